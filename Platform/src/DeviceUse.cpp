#include "Platform/DeviceUse.h"

#include <unistd.h>

#include <array>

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
