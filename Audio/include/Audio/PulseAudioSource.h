#pragma once

// The live per-app volume source: the apps playing sound as the sound server
// lists their streams, each app's remembered volume, mute and output, and
// the changes to them, made to the app's streams by the server itself.
//
// It works like an actor: one operation at a time, under one lock, whether
// it comes from the interface's workers or from the server's change reports.
// The server reports changes on the layer's thread; they are only queued, and
// a serial worker of the source's own runs them, a burst of them once.
//
// Switched on, it gives every process with a remembered setting that setting
// whenever one of its streams appears or starts playing, and moves or
// restores streams when outputs come and go or the default changes. Switched
// off (or stopped), every stream it changed is given back full volume,
// unmuted, on the default output; the remembered settings stay.
//
// Without a sound server (none runs, or it went away) the source lists no
// apps and each change fails with the connection's error; it connects again
// on the next call. That the server is missing is logged once.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Audio/AudioProcesses.h"
#include "Audio/AudioVolumeError.h"
#include "Audio/StreamControl.h"
#include "Audio/VolumeMemory.h"
#include "Core/Foundation/Log.h"
#include "Core/Records/AudioSource.h"
#include "Platform/SoundStreams.h"

namespace ombrelith::audio {

class PulseAudioSource final : public core::AudioSource {
 public:
  using Connect = std::function<std::expected<std::unique_ptr<platform::SoundServer>, platform::SoundServerError>()>;

  struct Options {
    // Connects to the user's server when empty.
    Connect connect;
    // How a process's desktop id and executable are read; from /proc when empty.
    std::optional<ProcessNames> names;
    // This process: never a client, never changed. Our own pid when absent.
    std::optional<std::int32_t> ownPID;
    // The server's virtual outputs (null, combined sinks) are choices too.
    bool virtualOutputs = false;
  };

  explicit PulseAudioSource(AudioSettingsStore store);
  PulseAudioSource(AudioSettingsStore store, Options options);
  ~PulseAudioSource() override;
  PulseAudioSource(const PulseAudioSource&) = delete;
  PulseAudioSource& operator=(const PulseAudioSource&) = delete;

  std::vector<core::AudioClient> clients() override;
  std::expected<void, core::AudioChangeFailure> setVolume(double volume, std::int32_t pid) override;
  std::expected<void, core::AudioChangeFailure> setMuted(bool muted, std::int32_t pid) override;
  std::expected<void, core::AudioChangeFailure> setOutputDevice(const std::optional<std::string>& deviceUID,
                                                                std::int32_t pid) override;
  std::expected<void, core::AudioChangeFailure> reset(std::int32_t pid) override;
  std::expected<std::vector<core::AudioOutputDevice>, core::AudioChangeFailure> outputDevices() override;
  // Returns at once; the switch is made on the source's worker (settle()
  // waits for it).
  void setEnabled(bool enabled) override;

  // Switches off without a log line, gives back every stream it changed and
  // lets the server go; the app calls it at quit.
  void stop();

  // The same operations with the source's own error.
  std::expected<void, AudioVolumeError> changeVolume(double volume, std::int32_t pid);
  std::expected<void, AudioVolumeError> changeMuted(bool muted, std::int32_t pid);
  std::expected<void, AudioVolumeError> changeOutputDevice(const std::optional<std::string>& deviceUID,
                                                           std::int32_t pid);
  std::expected<void, AudioVolumeError> resetProcess(std::int32_t pid);

  // For tests: waits until every queued change report has been handled.
  void settle();
  VolumeMemory memory() const;
  bool isEnabled() const;
  // The processes whose streams the source has changed now.
  std::vector<std::int32_t> changedPIDs() const;

 private:
  struct KnownProcess {
    std::vector<std::uint32_t> streams;
    std::string key;
    bool playing = false;
  };
  using Change = std::function<bool(VolumeMemory&, const std::string&)>;

  std::expected<void, AudioVolumeError> change(std::int32_t pid, const Change& apply);
  platform::SoundServer* server();
  std::expected<std::vector<AudioProcessInfo>, AudioVolumeError> processList();
  std::optional<OutputSnapshot> snapshotOrNone();
  void observeProcesses(const std::vector<AudioProcessInfo>& list, bool reapply);
  void reapplyAll();
  void switchTo(bool enabled);
  std::expected<void, AudioVolumeError> applySetting(std::int32_t pid, const OutputSnapshot& snapshot, bool requested);
  void applyRemembered(std::int32_t pid, const std::optional<OutputSnapshot>& snapshot);
  std::expected<void, AudioVolumeError> applyTo(const std::vector<std::uint32_t>& streams, float gain,
                                                const std::string& output, const OutputSnapshot& snapshot);
  void removeRig(std::int32_t pid, bool restore);
  void removeAllRigs();
  void save();

  // The worker.
  void post(std::function<void()> task);
  void runWorker();
  void serverChanged(platform::SoundFacility facility);

  const AudioSettingsStore store_;
  const Connect connect_;
  const ProcessNames names_;
  const std::int32_t ownPID_;
  const bool virtualOutputs_;

  mutable std::mutex mutex_;  // the actor: every field below
  VolumeMemory memory_;
  std::map<std::int32_t, StreamRig> rigs_;
  std::map<std::int32_t, KnownProcess> known_;
  bool enabled_ = false;
  std::unique_ptr<platform::SoundServer> server_;
  core::LogOnce unavailable_;

  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<std::function<void()>> queue_;
  bool working_ = false;
  bool stopping_ = false;
  std::atomic<bool> passQueued_{false};
  std::atomic<bool> reapplyQueued_{false};
  std::thread worker_;
};

}  // namespace ombrelith::audio
