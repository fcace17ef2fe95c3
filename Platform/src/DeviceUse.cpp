#include "Platform/DeviceUse.h"

#include <unistd.h>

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
  std::vector<pid_t> holders;
  for (const auto& process : entriesOf(roots.proc)) {
    const auto pid = parseNumber<unsigned>(process.filename().native());
    if (!pid) continue;
    for (const auto& descriptor : entriesOf(process / "fd")) {
      std::array<char, 256> target{};
      const auto length = ::readlink(descriptor.c_str(), target.data(), target.size());
      if (length <= 0) continue;
      const std::string_view path(target.data(), static_cast<std::size_t>(length));
      if (path.starts_with(prefix) && parseNumber<unsigned>(path.substr(prefix.size()))) {
        holders.push_back(static_cast<pid_t>(*pid));
        break;
      }
    }
  }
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
