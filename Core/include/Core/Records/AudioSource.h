#pragma once

// Per-app volume.
//
// Live and simulated implementations share this contract; the set of sources
// is chosen once at start-up and replaced together when the simulated-data
// setting changes. Every requirement is a blocking call made on the
// implementation's executor, never on the interface thread; a requirement
// that can fail answers std::expected and the caller decides what a failure
// means (the snapshot sampler goes on with an empty or absent figure).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "Core/Records/AudioRecords.h"

namespace ombrelith::core {

// Why a change to an app's audio failed.
struct AudioChangeFailure {
  // The app lacks the permission to change other apps' audio.
  bool needsPermission = false;
  // The localized sentence to show the user.
  std::string message;

  const std::string& describe() const { return message; }

  friend bool operator==(const AudioChangeFailure&, const AudioChangeFailure&) = default;
};

// Per-app volume: the apps playing sound and the changes made to them.
class AudioSource {
 public:
  virtual ~AudioSource() = default;

  // The apps currently playing audio, with their volume, mute state and output.
  virtual std::vector<AudioClient> clients() = 0;
  virtual std::expected<void, AudioChangeFailure> setVolume(double volume, std::int32_t pid) = 0;
  virtual std::expected<void, AudioChangeFailure> setMuted(bool muted, std::int32_t pid) = 0;
  // Absent: the system's default output.
  virtual std::expected<void, AudioChangeFailure> setOutputDevice(const std::optional<std::string>& deviceUID,
                                                                  std::int32_t pid) = 0;
  // Back to full volume, unmuted, on the system output.
  virtual std::expected<void, AudioChangeFailure> reset(std::int32_t pid) = 0;
  virtual std::expected<std::vector<AudioOutputDevice>, AudioChangeFailure> outputDevices() = 0;
  // Switches per-app volume handling on or off; returns at once.
  virtual void setEnabled(bool enabled) = 0;
};

}  // namespace ombrelith::core
