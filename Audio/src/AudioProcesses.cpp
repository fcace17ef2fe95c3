/*
 * Turns the sound server's lists of streams and outputs into the per-process records and output
 * choices that per-app volume works from. Streams are first grouped by process id, then each
 * process is named once, from its desktop id, its portal id or its executable's path; settingsKey
 * later picks from those names in the same order of preference. The output snapshot reuses the
 * filter of the user's device list, so what the stream rules may choose matches what the user is
 * offered when both use the same virtualToo.
 */
#include "Audio/AudioProcesses.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "Core/Foundation/UnicodeText.h"
#include "Platform/AppScopes.h"

namespace ombrelith::audio {

std::string AudioProcessInfo::settingsKey() const {
  // An empty name counts as absent here and on the next line; otherwise unrelated apps could share
  // the empty key and with it one setting.
  if (bundleID && !bundleID->empty()) return *bundleID;
  if (executablePath && !executablePath->empty()) return *executablePath;
  return "pid:" + std::to_string(pid);
}

std::optional<std::string> executablePathOf(std::int32_t pid, const platform::SystemRoots& roots) {
  if (pid < 1) return std::nullopt;
  std::error_code error;
  // The error_code form reports an unreadable link or a vanished process through error instead of
  // throwing.
  const auto link = std::filesystem::read_symlink(roots.proc / std::to_string(pid) / "exe", error);
  if (error) return std::nullopt;
  std::string path = link.string();
  // A program replaced while it runs (an update) still names its old file.
  constexpr std::string_view deleted = " (deleted)";
  // "/usr/bin/player (deleted)" becomes "/usr/bin/player", so an app keeps its settings key when
  // it is updated while running.
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  // The path can become a settings key, and those are stored as JSON text, which has to be valid
  // Unicode.
  if (path.empty() || !core::unicode::isValidUTF8(path)) return std::nullopt;
  return path;
}

ProcessNames ProcessNames::under(const platform::SystemRoots& roots) {
  // Both closures copy the roots, since the argument may be the default temporary, which is gone
  // once this call returns.
  return {[roots](std::int32_t pid) { return platform::readProcessScope(pid, roots).desktopID; },
          [roots](std::int32_t pid) { return executablePathOf(pid, roots); }};
}

std::vector<AudioProcessInfo> audioProcesses(const std::vector<platform::SoundStream>& streams,
                                             const ProcessNames& names) {
  std::vector<AudioProcessInfo> processes;
  std::unordered_map<std::int32_t, std::size_t> byPID;
  std::unordered_map<std::int32_t, std::optional<std::string>> portalIDs;
  for (const auto& stream : streams) {
    if (!stream.pid) continue;
    // Offers the next free index; a pid seen before keeps its old one and added is false. Pids 40,
    // 52, 40 give indexes 0, 1, 0. Indexes are stored rather than pointers because push_back may
    // move the records, which is also why the reference below is taken only after it.
    const auto [at, added] = byPID.emplace(*stream.pid, processes.size());
    if (added) {
      AudioProcessInfo process;
      process.pid = *stream.pid;
      processes.push_back(std::move(process));
    }
    AudioProcessInfo& process = processes[at->second];
    process.streams.push_back(stream.index);
    // One stream that is not paused is enough; a paused one later in the list does not clear the
    // flag.
    if (!stream.corked) process.isRunningOutput = true;
    auto& portal = portalIDs[*stream.pid];
    // The first non-empty portal id among the process's streams wins.
    if (!portal && stream.portalAppID && !stream.portalAppID->empty()) portal = stream.portalAppID;
  }
  for (auto& process : processes) {
    // Runs after the grouping so that an app with several streams is looked up once, not once per
    // stream. Pids below 1 and empty closures are skipped, leaving the portal id or the "pid:"
    // key.
    if (process.pid >= 1 && names.desktopID) process.bundleID = names.desktopID(process.pid);
    if (!process.bundleID || process.bundleID->empty()) process.bundleID = portalIDs[process.pid];
    if ((!process.bundleID || process.bundleID->empty()) && process.pid >= 1 && names.executablePath)
      process.executablePath = names.executablePath(process.pid);
    if (process.bundleID && process.bundleID->empty()) process.bundleID.reset();
  }
  return processes;
}

std::vector<core::AudioOutputDevice> outputDeviceList(const std::vector<platform::SoundOutput>& outputs,
                                                      const std::string& defaultOutput, bool virtualToo) {
  std::vector<core::AudioOutputDevice> devices;
  for (const auto& output : outputs) {
    // An output without a name is left out even when virtual ones are wanted, because the name is
    // the uid it would be chosen by.
    if (output.name.empty() || (!output.hardware && !virtualToo)) continue;
    devices.push_back({output.name, output.description.empty() ? output.name : output.description,
                       !defaultOutput.empty() && output.name == defaultOutput});
  }
  return devices;
}

std::expected<OutputSnapshot, AudioVolumeError> outputSnapshot(platform::SoundServer& server, bool virtualToo) {
  const auto defaultOutput = server.defaultOutput();
  if (!defaultOutput) return std::unexpected(AudioVolumeError::coreAudio(defaultOutput.error().code));
  if (defaultOutput->empty()) return std::unexpected(AudioVolumeError::coreAudio(platform::soundServerNoEntity));
  const auto outputs = server.outputs();
  if (!outputs) return std::unexpected(AudioVolumeError::coreAudio(outputs.error().code));
  OutputSnapshot snapshot;
  snapshot.defaultUID = *defaultOutput;
  for (const auto& device : outputDeviceList(*outputs, *defaultOutput, virtualToo)) snapshot.uids.insert(device.uid);
  // Unlike uids, this covers the unlisted outputs too, so the index of a virtual output can still
  // be turned into its name. For the same reason defaultUID may be missing from uids when the
  // default is virtual.
  for (const auto& output : *outputs) snapshot.names[output.index] = output.name;
  return snapshot;
}

}  // namespace ombrelith::audio
