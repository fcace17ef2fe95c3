/*
 * Sets volume, mute and output per app on the sound server's streams and remembers the choice
 * under the app's settings key. A change goes into memory_ first; applySetting then compares it
 * with rigs_, the record of what each pid has been given, and makes the one step that closes the
 * gap. Server reports and the on/off switch run as tasks on one worker thread, while other calls
 * work on the caller's thread. mutex_ guards the audio state and queueMutex_ only the task queue,
 * so a task can hold the first while new work is posted.
 */
#include "Audio/PulseAudioSource.h"

#include <unistd.h>

#include <algorithm>
#include <set>

#include "Core/Foundation/Thread.h"

namespace ombrelith::audio {

namespace {

std::shared_ptr<spdlog::logger> volumeLog() { return core::logger("audio", "volume"); }

// Only the "no such entity" code is turned into processNotFound; other codes are kept as they are,
// so the user message can show the number.
AudioVolumeError streamError(const platform::SoundServerError& error) {
  // A stream that vanished under the call: its app stopped playing.
  if (error.code == platform::soundServerNoEntity) return AudioVolumeError::processNotFound();
  return AudioVolumeError::coreAudio(error.code);
}

template <class T>
std::expected<T, core::AudioChangeFailure> asFailure(std::expected<T, AudioVolumeError> result) {
  if (!result) return std::unexpected(result.error().failure());
  // A void result has no value to move out, so it needs a branch of its own to compile.
  if constexpr (std::is_void_v<T>)
    return {};
  else
    return std::move(*result);
}

}  // namespace

PulseAudioSource::PulseAudioSource(AudioSettingsStore store) : PulseAudioSource(std::move(store), Options()) {}

// Options left out fall back to the real server, process names and pid. The worker starts in the
// body, when the members are already built, because it uses the queue at once. No connection is
// made here; the first call to server() does that.
PulseAudioSource::PulseAudioSource(AudioSettingsStore store, Options options)
    : store_(std::move(store)),
      connect_(options.connect ? std::move(options.connect) : Connect([] { return platform::connectSoundServer(); })),
      names_(options.names ? std::move(*options.names) : ProcessNames::under()),
      ownPID_(options.ownPID.value_or(static_cast<std::int32_t>(::getpid()))),
      virtualOutputs_(options.virtualOutputs),
      memory_(VolumeMemory::fromData(store_.load ? store_.load() : std::nullopt)) {
  worker_ = std::thread([this] { runWorker(); });
}

PulseAudioSource::~PulseAudioSource() {
  {
    // The server goes first: its thread then reports nothing more.
    std::lock_guard lock(mutex_);
    server_.reset();
  }
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  queueChanged_.notify_all();
  // Joined with neither lock held: a task still running may need mutex_, and the worker needs
  // queueMutex_ to see stopping_. Tasks still in the queue are dropped.
  worker_.join();
}

// ---- The worker ----------------------------------------------------------------

void PulseAudioSource::post(std::function<void()> task) {
  {
    std::lock_guard lock(queueMutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  // The worker and callers of settle() wait on the same condition, so waking just one thread could
  // miss the worker.
  queueChanged_.notify_all();
}

void PulseAudioSource::runWorker() {
  core::setCurrentThreadName("app.ombrelith.audio");
  std::unique_lock lock(queueMutex_);
  while (true) {
    queueChanged_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Tested before the queue is looked at, so stopping wins over tasks that are still waiting.
    if (stopping_) return;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    // Marks the task taken off the queue as unfinished; without it settle() would see an empty
    // queue and return while the task runs.
    working_ = true;
    // The task runs unlocked, so the server's thread can post meanwhile without waiting for it.
    lock.unlock();
    task();
    lock.lock();
    working_ = false;
    queueChanged_.notify_all();
  }
}

// Waits until the queue is empty and the last task has returned. Calling it with mutex_ held would
// deadlock, since the tasks take that lock, and calling it from a task would wait for itself.
void PulseAudioSource::settle() {
  std::unique_lock lock(queueMutex_);
  queueChanged_.wait(lock, [this] { return stopping_ || (queue_.empty() && !working_); });
}

void PulseAudioSource::serverChanged(platform::SoundFacility facility) {
  // On the layer's thread: only queue the work, and a burst of reports once.
  if (facility == platform::SoundFacility::streams) {
    if (passQueued_.exchange(true)) return;
    post([this] {
      // Cleared before the streams are read, so a report that arrives during this pass queues
      // another one. Clearing it afterwards could lose that change.
      passQueued_ = false;
      std::lock_guard lock(mutex_);
      // With the switch off there can still be rigs, made by explicit changes, and those must be
      // kept in step with the streams. With neither there is nothing to follow.
      if (!enabled_ && rigs_.empty()) return;
      if (auto list = processList()) observeProcesses(*list, true);
    });
  } else {
    if (reapplyQueued_.exchange(true)) return;
    post([this] {
      reapplyQueued_ = false;
      std::lock_guard lock(mutex_);
      if (!enabled_ && rigs_.empty()) return;
      // A change of outputs or of the default can alter the target of an app whose own streams did
      // not change, so the whole set is gone through again.
      reapplyAll();
    });
  }
}

// ---- Reading -------------------------------------------------------------------

platform::SoundServer* PulseAudioSource::server() {
  // Connects on first use and, after a lost connection, tries once more within the same call. Call
  // it with mutex_ held. The pointer belongs to server_ and a later call may replace it, clearing
  // rigs_ and known_ as well, so copy what is needed from those maps before calling.
  if (server_ && server_->connected()) return server_.get();
  if (server_) {
    volumeLog()->info("The sound server went away");
    server_.reset();
    // Whatever was applied went with the server's streams.
    rigs_.clear();
    known_.clear();
  }
  auto connected = connect_();
  if (!connected) {
    if (unavailable_())
      volumeLog()->info("No sound server; per-app volume is unavailable ({})", connected.error().describe());
    return nullptr;
  }
  unavailable_.reset();
  server_ = std::move(*connected);
  server_->watch([this](platform::SoundFacility facility) { serverChanged(facility); });
  return server_.get();
}

// Groups the server's current streams by process. A missing server is reported with the
// "connection refused" code, a failed read with the server's own code.
std::expected<std::vector<AudioProcessInfo>, AudioVolumeError> PulseAudioSource::processList() {
  auto* sound = server();
  if (!sound) return std::unexpected(AudioVolumeError::coreAudio(platform::soundServerConnectionRefused));
  auto streams = sound->streams();
  if (!streams) return std::unexpected(AudioVolumeError::coreAudio(streams.error().code));
  return audioProcesses(*streams, names_);
}

// For callers that have nobody to report an error to: the reason is dropped, and applyRemembered
// does nothing when it gets no snapshot.
std::optional<OutputSnapshot> PulseAudioSource::snapshotOrNone() {
  auto* sound = server();
  if (!sound) return std::nullopt;
  auto snapshot = outputSnapshot(*sound, virtualOutputs_);
  if (!snapshot) return std::nullopt;
  return std::move(*snapshot);
}

// Lists the apps that can be adjusted, with their remembered settings. A failed read gives an
// empty list, the same as when nothing plays.
std::vector<core::AudioClient> PulseAudioSource::clients() {
  std::lock_guard lock(mutex_);
  auto list = processList();
  if (!list) return {};
  // Refreshes known_ and drops the rigs of vanished processes, but with false it changes no
  // stream, so listing has no audible effect.
  observeProcesses(*list, false);
  std::vector<AudioProcessInfo> processes = *list;
  // The stable sort keeps entries with equal pids in their list order, so the first one wins
  // below, as it does in observeProcesses.
  std::stable_sort(processes.begin(), processes.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  std::vector<core::AudioClient> clients;
  std::set<std::int32_t> seen;
  for (const auto& process : processes) {
    if (process.pid < 1 || process.pid == ownPID_ || !seen.insert(process.pid).second) continue;
    // A silent process stays listed while it has a rig, so a paused app whose sound was changed
    // can still be adjusted.
    if (!process.isRunningOutput && !rigs_.contains(process.pid)) continue;
    const std::string key = process.settingsKey();
    const core::AudioAppSetting setting = memory_.setting(key);
    // Without a bundle ID, pid 4312 becomes "other:4312".
    const std::string app =
        process.bundleID && !process.bundleID->empty() ? *process.bundleID : "other:" + std::to_string(process.pid);
    clients.push_back({process.pid, app, setting.volume, setting.isMuted, setting.outputDeviceUID, key, false});
  }
  return clients;
}

std::expected<std::vector<core::AudioOutputDevice>, core::AudioChangeFailure> PulseAudioSource::outputDevices() {
  std::lock_guard lock(mutex_);
  auto* sound = server();
  if (!sound) return std::unexpected(AudioVolumeError::coreAudio(platform::soundServerConnectionRefused).failure());
  const auto outputs = sound->outputs();
  if (!outputs) return std::unexpected(AudioVolumeError::coreAudio(outputs.error().code).failure());
  // No default is only a list without a mark.
  const auto defaultOutput = sound->defaultOutput();
  return outputDeviceList(*outputs, defaultOutput.value_or(std::string()), virtualOutputs_);
}

// ---- Changes -------------------------------------------------------------------

std::expected<void, core::AudioChangeFailure> PulseAudioSource::setVolume(double volume, std::int32_t pid) {
  return asFailure(changeVolume(volume, pid));
}
std::expected<void, core::AudioChangeFailure> PulseAudioSource::setMuted(bool muted, std::int32_t pid) {
  return asFailure(changeMuted(muted, pid));
}
std::expected<void, core::AudioChangeFailure> PulseAudioSource::setOutputDevice(
    const std::optional<std::string>& deviceUID, std::int32_t pid) {
  return asFailure(changeOutputDevice(deviceUID, pid));
}
std::expected<void, core::AudioChangeFailure> PulseAudioSource::reset(std::int32_t pid) {
  return asFailure(resetProcess(pid));
}

std::expected<void, AudioVolumeError> PulseAudioSource::changeVolume(double volume, std::int32_t pid) {
  // The function passed on returns whether the memory really changed; change() uses that answer to
  // decide if there is anything to save and apply.
  return change(pid, [volume](VolumeMemory& memory, const std::string& key) { return memory.setVolume(volume, key); });
}

std::expected<void, AudioVolumeError> PulseAudioSource::changeMuted(bool muted, std::int32_t pid) {
  return change(pid, [muted](VolumeMemory& memory, const std::string& key) { return memory.setMuted(muted, key); });
}

std::expected<void, AudioVolumeError> PulseAudioSource::changeOutputDevice(const std::optional<std::string>& deviceUID,
                                                                           std::int32_t pid) {
  return change(pid, [deviceUID](VolumeMemory& memory, const std::string& key) {
    return memory.setOutputDevice(deviceUID, key);
  });
}

std::expected<void, AudioVolumeError> PulseAudioSource::resetProcess(std::int32_t pid) {
  // True only if there was a setting to remove, so resetting an app without one saves nothing and
  // touches no stream.
  return change(pid,
                [](VolumeMemory& memory, const std::string& key) { return memory.removeSetting(key).has_value(); });
}

// Remembers first and applies second, because applySetting reads its target from memory_. If
// applying fails, the memory is put back and the first error is returned.
std::expected<void, AudioVolumeError> PulseAudioSource::change(std::int32_t pid, const Change& apply) {
  std::lock_guard lock(mutex_);
  // A process that plays nothing (or ourselves): only asking for what an
  // untouched app has anyway succeeds.
  auto notFound = [&]() -> std::expected<void, AudioVolumeError> {
    // An empty memory answers untouched() for every key, so apply returns true here only if the
    // request differs from that.
    VolumeMemory scratch;
    if (apply(scratch, "pid:" + std::to_string(pid))) return std::unexpected(AudioVolumeError::processNotFound());
    return {};
  };
  if (pid < 1 || pid == ownPID_) return notFound();
  auto list = processList();
  if (!list) return std::unexpected(list.error());
  const auto found = std::find_if(list->begin(), list->end(), [pid](const auto& p) { return p.pid == pid; });
  if (found == list->end()) return notFound();
  // The key stands for the app rather than the process, so several pids may share it and the
  // change reaches them all.
  const std::string key = found->settingsKey();
  // A fresh view of every process, so that those sharing the key follow.
  observeProcesses(*list, false);

  const core::AudioAppSetting before = memory_.setting(key);
  // The memory already says what was asked for: success, with no save and no stream call.
  if (!apply(memory_, key)) return {};
  // Read back after the change, because set() may have adjusted the values; restore() compares
  // against what was really stored.
  const core::AudioAppSetting wrote = memory_.setting(key);
  save();

  auto failed = [&](AudioVolumeError error) -> std::expected<void, AudioVolumeError> {
    // The old setting returns only if the entry still equals what this call wrote. The streams are
    // then brought back to it, and a failure there is only logged.
    if (memory_.restore(key, before, wrote)) save();
    applyRemembered(pid, snapshotOrNone());
    return std::unexpected(error);
  };
  auto* sound = server();
  if (!sound) return failed(AudioVolumeError::coreAudio(platform::soundServerConnectionRefused));
  const auto snapshot = outputSnapshot(*sound, virtualOutputs_);
  if (!snapshot) return failed(snapshot.error());
  // The true marks an explicit request, which may make a rig even while the switch is off or the
  // app is silent.
  if (auto applied = applySetting(pid, *snapshot, true); !applied) return failed(applied.error());

  // Every other process of the same app follows.
  const auto fresh = snapshotOrNone();
  // The pids are gathered before anything is applied, since applying calls server(), which may
  // clear known_. A failure for one of these processes is logged and does not fail the call.
  std::vector<std::int32_t> sharing;
  for (const auto& [other, process] : known_)
    if (other != pid && process.key == key) sharing.push_back(other);
  for (const std::int32_t other : sharing) applyRemembered(other, fresh);
  return {};
}

void PulseAudioSource::save() { store_.write(memory_); }

// ---- Stream control --------------------------------------------------------------

std::expected<void, AudioVolumeError> PulseAudioSource::applyTo(const std::vector<std::uint32_t>& streams, float gain,
                                                                const std::string& output,
                                                                const OutputSnapshot& snapshot) {
  // Sets volume, then mute, then output on each stream, and stops at the first failure. Streams
  // handled before that keep their new state, so callers must reckon with a half-done change.
  auto* sound = server();
  if (!sound) return std::unexpected(AudioVolumeError::coreAudio(platform::soundServerConnectionRefused));
  auto current = sound->streams();
  if (!current) return std::unexpected(AudioVolumeError::coreAudio(current.error().code));
  for (const std::uint32_t index : streams) {
    const auto stream =
        std::find_if(current->begin(), current->end(), [index](const auto& s) { return s.index == index; });
    if (stream == current->end()) continue;  // ended meanwhile
    if (auto done = sound->setStreamVolume(index, gain); !done) return std::unexpected(streamError(done.error()));
    // Mute follows from the gain: 0.4 sets volume 0.4 unmuted, while 0 sets volume 0 and mutes as
    // well. It is sent each time, which also lifts an earlier mute.
    if (auto done = sound->setStreamMuted(index, gain <= 0); !done) return std::unexpected(streamError(done.error()));
    // Only a stream on another output is moved: a moved stream stops
    // following the default output.
    const auto on = snapshot.names.find(stream->output);
    // A stream whose output index is not in the snapshot counts as being elsewhere and is moved.
    if (on == snapshot.names.end() || on->second != output)
      if (auto done = sound->moveStream(index, output); !done) return std::unexpected(streamError(done.error()));
  }
  return {};
}

// Brings one process in line with its remembered setting. Call it after observeProcesses: a pid
// missing from known_ is skipped as a success.
std::expected<void, AudioVolumeError> PulseAudioSource::applySetting(std::int32_t pid, const OutputSnapshot& snapshot,
                                                                     bool requested) {
  const auto known = known_.find(pid);
  if (known == known_.end()) return {};
  // A copy, because the calls below go through server(), which may clear known_.
  const KnownProcess process = known->second;
  const auto target = tapTarget(memory_.setting(process.key), snapshot);
  auto rig = rigs_.find(pid);
  const RigAction action = rigAction(rig == rigs_.end() ? nullptr : &rig->second, target);
  const std::set<std::uint32_t> streams(process.streams.begin(), process.streams.end());
  using Kind = RigAction::Kind;
  switch (action.kind) {
    case Kind::none: {
      // Streams the process opened since: they get what the others have.
      if (rig == rigs_.end()) return {};
      std::vector<std::uint32_t> fresh;
      for (const std::uint32_t index : streams)
        if (!rig->second.streams.contains(index)) fresh.push_back(index);
      if (fresh.empty()) return {};
      if (auto done = applyTo(fresh, rig->second.gain, rig->second.outputUID, snapshot); !done) return done;
      rig->second.streams = streams;
      return {};
    }
    case Kind::setGain:
    case Kind::move: {
      const std::string old = rig->second.outputUID;
      auto done = applyTo(process.streams, action.gain, action.outputUID, snapshot);
      // Recorded even when applyTo failed. Say 0.8 to 0.3 fails halfway: the rig says 0.3,
      // change() puts 0.8 back in memory, and rigAction then answers setGain 0.8. Had the rig kept
      // 0.8, it would answer none and leave some streams at 0.3.
      rig->second.gain = action.gain;
      rig->second.streams = streams;
      if (!done) {
        // A move that failed leaves the streams where they were.
        if (action.kind == Kind::move) rig->second.outputUID = old;
        return done;
      }
      rig->second.outputUID = action.outputUID;
      if (action.kind == Kind::move) volumeLog()->info("Moved the streams of pid {} to {}", pid, action.outputUID);
      return {};
    }
    case Kind::remove:
      removeRig(pid, true);
      return {};
    case Kind::create: {
      // Without an explicit request, a new rig is made only while the switch is on and the process
      // is playing.
      if (!requested && !(enabled_ && process.playing)) return {};
      auto done = applyTo(process.streams, action.gain, action.outputUID, snapshot);
      if (!done) {
        // What did get through is given back.
        rigs_[pid] = {action.gain, action.outputUID, streams};
        // removeRig works from the recorded rig, which is why one is entered just before it is
        // undone.
        removeRig(pid, true);
        return done;
      }
      rigs_[pid] = {action.gain, action.outputUID, streams};
      volumeLog()->info("Streams of pid {} on {} at gain {:f}", pid, action.outputUID, action.gain);
      return {};
    }
  }
  return {};
}

// Applies a setting nobody is waiting for, so a failure ends in the log.
void PulseAudioSource::applyRemembered(std::int32_t pid, const std::optional<OutputSnapshot>& snapshot) {
  if (!snapshot) return;
  if (auto done = applySetting(pid, *snapshot, false); !done)
    volumeLog()->error("Couldn't apply settings to pid {}: {}", pid, done.error().describe());
}

// Forgets what was applied to a pid and, with restore, gives its streams back. A process that has
// exited is removed without restore, having no streams left to change.
void PulseAudioSource::removeRig(std::int32_t pid, bool restore) {
  const auto rig = rigs_.find(pid);
  if (rig == rigs_.end()) return;
  const std::set<std::uint32_t> streams = std::move(rig->second.streams);
  // Erased before server() is called, because that may clear rigs_ and leave the iterator
  // dangling.
  rigs_.erase(rig);
  if (!restore) return;
  {
    if (auto* sound = server()) {
      // Full volume, unmuted, on the default output; a stream that ended
      // meanwhile needs nothing.
      const auto defaultOutput = sound->defaultOutput();
      const auto current = sound->streams();
      const auto outputs = sound->outputs();
      for (const std::uint32_t index : streams) {
        const platform::SoundStream* stream = nullptr;
        if (current)
          for (const auto& each : *current)
            if (each.index == index) stream = &each;
        if (!stream) continue;
        (void)sound->setStreamVolume(index, 1.0);
        (void)sound->setStreamMuted(index, false);
        // If the default or the outputs can't be read, volume and mute are still restored but the
        // stream stays on its output.
        if (!defaultOutput || defaultOutput->empty() || !outputs) continue;
        const auto on = std::find_if(outputs->begin(), outputs->end(),
                                     [stream](const auto& o) { return o.index == stream->output; });
        if (on == outputs->end() || on->name != *defaultOutput) (void)sound->moveStream(index, *defaultOutput);
      }
    }
  }
  volumeLog()->info("Restored the streams of pid {}", pid);
}

void PulseAudioSource::removeAllRigs() {
  // The pids are copied first, as removeRig erases from the map being walked.
  std::vector<std::int32_t> pids;
  for (const auto& [pid, rig] : rigs_) pids.push_back(pid);
  for (const std::int32_t pid : pids) removeRig(pid, true);
  known_.clear();
}

// ---- Watching ------------------------------------------------------------------

void PulseAudioSource::observeProcesses(const std::vector<AudioProcessInfo>& list, bool reapply) {
  // Replaces known_ with the new list, keeping the first entry of each pid, and then fits rigs_ to
  // it. The second half, which changes streams, runs only with reapply set and the switch on.
  std::map<std::int32_t, KnownProcess> next;
  for (const auto& process : list) {
    if (process.pid < 1 || process.pid == ownPID_ || next.contains(process.pid)) continue;
    next[process.pid] = {process.streams, process.settingsKey(), process.isRunningOutput};
  }
  known_ = std::move(next);
  std::vector<std::int32_t> gone;
  for (auto& [pid, rig] : rigs_) {
    const auto found = known_.find(pid);
    if (found == known_.end()) {
      gone.push_back(pid);
      continue;
    }
    // Streams that ended are no longer the rig's.
    std::erase_if(rig.streams, [&](std::uint32_t index) {
      return std::find(found->second.streams.begin(), found->second.streams.end(), index) ==
             found->second.streams.end();
    });
  }
  for (const std::int32_t pid : gone) {
    volumeLog()->info("Pid {} exited", pid);
    removeRig(pid, false);
  }
  if (!reapply || !enabled_) return;
  std::vector<std::int32_t> candidates;
  for (const auto& [pid, process] : known_) {
    if (!memory_.hasSetting(process.key) || !process.playing) continue;
    const auto rig = rigs_.find(pid);
    // A rig on streams 10 and 11 does not cover a process that now has 10, 11 and 12, so that pid
    // becomes a candidate and the new stream gets its gain.
    const bool covered =
        rig != rigs_.end() && std::all_of(process.streams.begin(), process.streams.end(),
                                          [&](std::uint32_t index) { return rig->second.streams.contains(index); });
    if (!covered) candidates.push_back(pid);
  }
  volumeLog()->debug("Process list: {} processes, reapplying {}", known_.size(), candidates.size());
  if (candidates.empty()) return;
  // One snapshot serves all candidates, so they are judged against the same outputs and default.
  const auto snapshot = snapshotOrNone();
  for (const std::int32_t pid : candidates) applyRemembered(pid, snapshot);
}

void PulseAudioSource::reapplyAll() {
  auto list = processList();
  if (!list) return;
  observeProcesses(*list, false);
  const auto snapshot = snapshotOrNone();
  if (!snapshot) return;
  std::set<std::int32_t> pids;
  for (const auto& [pid, rig] : rigs_) pids.insert(pid);
  // Remembered apps without a rig count too. An app set to the headset needs none while the
  // headset is the default, but does once the default moves to the speakers.
  if (enabled_)
    for (const auto& [pid, process] : known_)
      if (memory_.hasSetting(process.key)) pids.insert(pid);
  for (const std::int32_t pid : pids) applyRemembered(pid, snapshot);
}

// ---- Switching -------------------------------------------------------------------

void PulseAudioSource::setEnabled(bool enabled) {
  // Returns at once: switching reads and changes streams, so it runs on the
  // worker, in the order the switch was flipped.
  post([this, enabled] { switchTo(enabled); });
}

void PulseAudioSource::switchTo(bool enabled) {
  std::lock_guard lock(mutex_);
  if (enabled == enabled_) return;
  // Set before the list is observed, since observeProcesses and applySetting both check it.
  enabled_ = enabled;
  if (enabled) {
    volumeLog()->info("Per-app volume on; {} remembered apps", memory_.settings().size());
    auto list = processList();
    if (!list) return;
    observeProcesses(*list, true);
  } else {
    volumeLog()->info("Per-app volume off; every app plays untouched, remembered settings are kept");
    removeAllRigs();
  }
}

void PulseAudioSource::stop() {
  // A switch still queued would otherwise come after.
  settle();
  std::lock_guard lock(mutex_);
  enabled_ = false;
  removeAllRigs();
  server_.reset();
}

VolumeMemory PulseAudioSource::memory() const {
  std::lock_guard lock(mutex_);
  return memory_;
}

bool PulseAudioSource::isEnabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

// Gives the pids with something applied now, which is not the same as the apps with a remembered
// setting.
std::vector<std::int32_t> PulseAudioSource::changedPIDs() const {
  std::lock_guard lock(mutex_);
  std::vector<std::int32_t> pids;
  for (const auto& [pid, rig] : rigs_) pids.push_back(pid);
  return pids;
}

}  // namespace ombrelith::audio
