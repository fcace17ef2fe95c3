#pragma once

// The sound server's playback streams and outputs (PulseAudio, or PipeWire's
// Pulse service), as per-app volume reads and changes them: every stream an
// application plays (a sink input) with the process that plays it, the
// outputs (sinks) and the server's default output, and the three changes made
// to a stream: its volume, its mute flag and the output it plays on.
//
// The server reports changes of streams, outputs and its own settings on the
// layer's thread; whoever watches them must only hand the work on (post it to
// its own executor), never call back into the layer from there.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrelith::platform {

// The server's error code (PulseAudio's PA_ERR_* numbers), or the code of a
// connection that could not be made or was lost.
struct SoundServerError {
  std::int32_t code = 0;
  std::string describe() const;

  friend bool operator==(const SoundServerError&, const SoundServerError&) = default;
};

// PA_ERR_NOENTITY: the stream or output named is gone.
inline constexpr std::int32_t soundServerNoEntity = 5;
// PA_ERR_CONNECTIONREFUSED: no server answers.
inline constexpr std::int32_t soundServerConnectionRefused = 6;
// PA_ERR_TIMEOUT: the server did not answer in time.
inline constexpr std::int32_t soundServerTimeout = 8;
// PA_ERR_CONNECTIONTERMINATED: the connection ended.
inline constexpr std::int32_t soundServerConnectionTerminated = 11;

// One playback stream.
struct SoundStream {
  std::uint32_t index = 0;
  // The process that plays it ("application.process.id"); absent when the
  // client gave none or it is not a number.
  std::optional<std::int32_t> pid;
  // A sandboxed app's id as the desktop portal vouches for it
  // ("pipewire.access.portal.app_id"); absent outside a sandbox.
  std::optional<std::string> portalAppID;
  std::uint32_t output = 0;  // the index of the output it plays on
  bool corked = false;       // paused: not playing now
  bool muted = false;
  // The channels' average as the desktop's mixers and `pactl` show it: a
  // share of the server's normal volume (1 is 100 %), not an amplitude.
  double volume = 1;

  friend bool operator==(const SoundStream&, const SoundStream&) = default;
};

// One output.
struct SoundOutput {
  std::uint32_t index = 0;
  std::string name;  // stable across runs: what a remembered choice names
  std::string description;
  // A device of the machine's own (a sound card, a headset); false for the
  // server's virtual outputs (null, combined, remapped, network sinks).
  bool hardware = false;

  friend bool operator==(const SoundOutput&, const SoundOutput&) = default;
};

enum class SoundFacility { streams, outputs, server };

class SoundServer {
 public:
  virtual ~SoundServer() = default;

  // False once the connection has ended; every call then fails.
  virtual bool connected() const = 0;

  virtual std::expected<std::vector<SoundStream>, SoundServerError> streams() = 0;
  virtual std::expected<std::vector<SoundOutput>, SoundServerError> outputs() = 0;
  // The default output's name; empty when the server has none.
  virtual std::expected<std::string, SoundServerError> defaultOutput() = 0;

  // Every channel at the same level (0 ... 1), the share of the server's
  // normal volume that the desktop's own volume controls show.
  virtual std::expected<void, SoundServerError> setStreamVolume(std::uint32_t stream, double level) = 0;
  virtual std::expected<void, SoundServerError> setStreamMuted(std::uint32_t stream, bool muted) = 0;
  virtual std::expected<void, SoundServerError> moveStream(std::uint32_t stream, const std::string& output) = 0;

  // Calls `changed` on the layer's thread for every change the server
  // reports: a stream, an output or the server's settings (the default
  // output). One watcher; a later call replaces it, an empty one stops.
  virtual void watch(std::function<void(SoundFacility)> changed) = 0;
};

// Connects to the user's sound server, or to `server` when given (a
// PulseAudio server address such as "unix:/run/user/1000/pulse/native").
// Never starts a server. Fails when none answers within `limit`.
std::expected<std::unique_ptr<SoundServer>, SoundServerError> connectSoundServer(
    const std::optional<std::string>& server = std::nullopt,
    std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

}  // namespace ombrelith::platform
