#include "Platform/DeviceUse.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <array>

#include "Core/Foundation/Files.h"
#include "Platform/AppScopes.h"
#include "Platform/FolderEntries.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

bool anyProcessHoldsDevice(std::string_view prefix, const SystemRoots& roots) {
  for (const auto& process : entriesOf(roots.proc)) {
    if (!parseNumber<unsigned>(process.filename().native())) continue;
    for (const auto& descriptor : entriesOf(process / "fd")) {
      std::array<char, 256> target{};
      const auto length = ::readlink(descriptor.c_str(), target.data(), target.size());
      if (length <= 0) continue;
      const std::string_view path(target.data(), static_cast<std::size_t>(length));
      if (path.starts_with(prefix) && parseNumber<unsigned>(path.substr(prefix.size()))) return true;
    }
  }
  return false;
}

std::vector<pid_t> processesHoldingDevice(std::string_view prefix, const SystemRoots& roots) {
  // Asked every few seconds over every descriptor of every process: the
  // walk stays on descriptors and one buffer, without building paths.
  std::vector<pid_t> holders;
  DIR* processes = ::opendir(roots.proc.c_str());
  if (!processes) return holders;
  const int procFd = ::dirfd(processes);
  std::array<char, 256> target{};
  while (const dirent* process = ::readdir(processes)) {
    const auto pid = parseNumber<unsigned>(process->d_name);
    if (!pid) continue;
    char fdPath[32];
    std::snprintf(fdPath, sizeof fdPath, "%u/fd", *pid);
    const int fdFolder = ::openat(procFd, fdPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder < 0) continue;
    DIR* descriptors = ::fdopendir(fdFolder);
    if (!descriptors) {
      ::close(fdFolder);
      continue;
    }
    while (const dirent* descriptor = ::readdir(descriptors)) {
      if (descriptor->d_name[0] == '.') continue;
      const auto length = ::readlinkat(fdFolder, descriptor->d_name, target.data(), target.size());
      if (length <= 0) continue;
      const std::string_view path(target.data(), static_cast<std::size_t>(length));
      if (path.starts_with(prefix) && parseNumber<unsigned>(path.substr(prefix.size()))) {
        holders.push_back(static_cast<pid_t>(*pid));
        break;
      }
    }
    ::closedir(descriptors);  // closes fdFolder too
  }
  ::closedir(processes);
  return holders;
}

std::optional<std::string> processAppIdentity(pid_t pid, const SystemRoots& roots) {
  const auto folder = roots.proc / std::to_string(pid);
  if (const auto cgroup = core::readFile(folder / "cgroup", 16 << 10))
    if (const auto path = unifiedCgroupPath(*cgroup))
      if (auto desktopID = desktopIDOfCgroup(*path)) return desktopID;
  auto name = readTrimmedText(folder / "comm");
  if (!name || name->empty()) return std::nullopt;
  return "other:" + *name;
}

bool anyCaptureStreamRunning(const SystemRoots& roots) {
  for (const auto& [card, cardFolder] : numberedEntries(roots.proc / "asound", "card")) {
    for (const auto& stream : entriesOf(cardFolder)) {
      const auto name = stream.filename().native();
      // "pcm0c" is a capture device, "pcm0p" a playback one.
      if (!name.starts_with("pcm") || !name.ends_with("c")) continue;
      for (const auto& [number, substream] : numberedEntries(stream, "sub")) {
        auto status = readTrimmedText(substream / "status");
        if (status && status->starts_with("state: RUNNING")) return true;
      }
    }
  }
  return false;
}

}  // namespace ombrelith::platform
