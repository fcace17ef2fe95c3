#pragma once

// What per-app volume reads of the sound server: the processes that play
// streams, the settings key each is remembered under, and the outputs an app
// can be sent to.
//
// A process is every playback stream with one process id (an app often
// opens several). Its settings key is its desktop id (the app unit its
// control group names, or a sandboxed app's portal id), else its
// executable's path, else "pid:" and the pid, which lives for one run only.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Audio/AudioVolumeError.h"
#include "Core/Records/AudioRecords.h"
#include "Platform/SoundStreams.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::audio {

struct AudioProcessInfo {
  std::vector<std::uint32_t> streams;  // its playback streams, in the server's order
  std::int32_t pid = 0;
  std::optional<std::string> bundleID;        // the desktop id; none when absent or empty
  std::optional<std::string> executablePath;  // read only without a desktop id, for pids from 1
  bool isRunningOutput = false;               // some stream is not paused

  std::string settingsKey() const;

  friend bool operator==(const AudioProcessInfo&, const AudioProcessInfo&) = default;
};

// How a process's names are read: `desktopID` from its control group,
// `executablePath` from its /proc entry.
struct ProcessNames {
  std::function<std::optional<std::string>(std::int32_t pid)> desktopID;
  std::function<std::optional<std::string>(std::int32_t pid)> executablePath;

  // Both from the given /proc.
  static ProcessNames under(const platform::SystemRoots& roots = {});
};

// The executable's path of a process: the /proc link, without the
// " (deleted)" mark an updated program leaves; none when it cannot be read
// (another user's process) or is not UTF-8.
std::optional<std::string> executablePathOf(std::int32_t pid, const platform::SystemRoots& roots = {});

// One record per process id, in the order each pid first appears; streams
// without a process id are left out.
std::vector<AudioProcessInfo> audioProcesses(const std::vector<platform::SoundStream>& streams,
                                             const ProcessNames& names);

// The outputs and the default one at one moment: what the stream rules
// choose an output from.
struct OutputSnapshot {
  std::string defaultUID;
  std::set<std::string> uids;                  // the listed outputs
  std::map<std::uint32_t, std::string> names;  // every output's index to its name

  friend bool operator==(const OutputSnapshot&, const OutputSnapshot&) = default;
};

// The outputs a user can choose: the machine's own devices (every output
// when `virtualToo`), uid = the output's name, name = its description (the
// uid when empty), marked default when it is the server's default.
std::vector<core::AudioOutputDevice> outputDeviceList(const std::vector<platform::SoundOutput>& outputs,
                                                      const std::string& defaultOutput, bool virtualToo = false);

// Fails with the server's code, or with soundServerNoEntity when the server
// has no default output.
std::expected<OutputSnapshot, AudioVolumeError> outputSnapshot(platform::SoundServer& server, bool virtualToo = false);

}  // namespace ombrelith::audio
