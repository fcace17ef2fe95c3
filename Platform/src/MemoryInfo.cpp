/*
 * Reads memory, swap, zram and memory pressure figures from the kernel's text files. The parse
 * functions take text and do no input, and the read functions fetch the file and hand its contents
 * to them. The swaps table serves two questions: whether swap space is in use, and which zram
 * devices act as swap, whose mm_stat files are then summed. Only readMemoryInfo reports why a read
 * failed; the others give none.
 */
#include "Platform/MemoryInfo.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "Core/Foundation/Files.h"
#include "Platform/KernelFiles.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

// "12345 kB" or a bare count; absent for anything else or a byte count that
// would not fit.
std::optional<std::uint64_t> byteCount(std::string_view value) {
  value = trimmed(value);
  std::uint64_t scale = 1;
  // "12345 kB" becomes 12345 * 1024 = 12641280 bytes, while a bare count keeps the scale of 1.
  if (value.ends_with("kB")) {
    scale = 1024;
    value = trimmed(value.substr(0, value.size() - 2));
  }
  auto n = parseNumber<std::uint64_t>(value);
  // Dividing the maximum tests the product before it is formed, since an unsigned multiplication
  // would wrap silently.
  if (!n || *n > UINT64_MAX / scale) return std::nullopt;
  return *n * scale;
}

}  // namespace

MemoryInfo parseMemoryInfo(std::string_view text) {
  MemoryInfo info;
  // Each row ties a key to the member it fills. Keys are compared whole, so a plain "Active" line
  // does not fill activeFile, and keys outside the table are ignored.
  const std::pair<std::string_view, std::optional<std::uint64_t> MemoryInfo::*> fields[] = {
      {"MemTotal", &MemoryInfo::memTotal},
      {"MemAvailable", &MemoryInfo::memAvailable},
      {"AnonPages", &MemoryInfo::anonPages},
      {"Shmem", &MemoryInfo::shmem},
      {"Active(file)", &MemoryInfo::activeFile},
      {"Inactive(file)", &MemoryInfo::inactiveFile},
      {"KernelStack", &MemoryInfo::kernelStack},
      {"PageTables", &MemoryInfo::pageTables},
      {"SecPageTables", &MemoryInfo::secPageTables},
      {"SUnreclaim", &MemoryInfo::sUnreclaim},
      {"Zswap", &MemoryInfo::zswap},
      {"SwapTotal", &MemoryInfo::swapTotal},
      {"SwapFree", &MemoryInfo::swapFree},
  };
  forEachLine(text, [&](std::string_view line) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    auto key = line.substr(0, colon);
    for (const auto& [name, field] : fields) {
      if (key == name) {
        // A value that does not parse leaves the member absent, and a repeated key overwrites the
        // earlier value.
        info.*field = byteCount(line.substr(colon + 1));
        return;
      }
    }
  });
  return info;
}

std::expected<MemoryInfo, PlatformError> readMemoryInfo(const SystemRoots& roots) {
  const auto path = roots.proc / "meminfo";
  auto contents = readKernelFile(path, 1u << 20);
  if (!contents) return std::unexpected(PlatformError{contents.error(), path.string()});
  return parseMemoryInfo(*contents);
}

// One malformed row makes the whole answer none, even when another row shows swap in use.
std::optional<bool> parseSwapInUse(std::string_view text) {
  bool header = true, inUse = false, wellFormed = true;
  forEachLine(text, [&](std::string_view line) {
    // The first line is dropped whatever it says, because exchange returns true just once.
    if (std::exchange(header, false) || trimmed(line).empty()) return;
    // The fourth blank-separated word.
    std::string_view used;
    // In "/dev/sda2 partition 8388604 1024 -2" the fourth word is 1024, the used size. The min
    // calls turn npos into the line's length, so a short row ends with an empty word instead of an
    // exception from substr.
    for (int word = 0; word < 4; ++word) {
      line = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
      auto end = std::min(line.find_first_of(" \t"), line.size());
      used = line.substr(0, end);
      line = line.substr(end);
    }
    auto kilobytes = parseNumber<std::uint64_t>(used);
    if (!kilobytes)
      wellFormed = false;
    else if (*kilobytes > 0)
      inUse = true;
  });
  if (!wellFormed) return std::nullopt;
  return inUse;
}

std::optional<bool> readSwapInUse(const SystemRoots& roots) {
  auto contents = readKernelFile(roots.proc / "swaps", 1u << 20);
  if (!contents) return std::nullopt;
  return parseSwapInUse(*contents);
}

std::vector<std::string> parseZramSwapDevices(std::string_view swapsText) {
  std::vector<std::string> devices;
  bool header = true;
  forEachLine(swapsText, [&](std::string_view line) {
    if (std::exchange(header, false)) return;
    line = trimmed(line);
    auto name = line.substr(0, std::min(line.find_first_of(" \t"), line.size()));
    if (!name.starts_with("/dev/zram")) return;
    // Removing "/dev/" turns "/dev/zram0" into "zram0"; a length of 4 below then means a bare
    // "zram" without a number.
    name.remove_prefix(5);
    // Only "zram" and digits: the name becomes a path under /sys/block.
    if (name.size() == 4 || name.find_first_not_of("0123456789", 4) != std::string_view::npos) return;
    devices.emplace_back(name);
  });
  return devices;
}

std::optional<std::uint64_t> parseZramMemoryUsed(std::string_view mmStatText) {
  std::string_view word;
  // The third word of mm_stat is the memory that zram uses in total, including its own overhead,
  // not the size of the data stored in it.
  for (int field = 0; field < 3; ++field) {
    mmStatText = mmStatText.substr(std::min(mmStatText.find_first_not_of(" \t\n"), mmStatText.size()));
    auto end = std::min(mmStatText.find_first_of(" \t\n"), mmStatText.size());
    word = mmStatText.substr(0, end);
    mmStatText = mmStatText.substr(end);
  }
  return parseNumber<std::uint64_t>(word);
}

std::optional<std::uint64_t> readZramSwapMemory(const SystemRoots& roots) {
  auto swaps = readKernelFile(roots.proc / "swaps", 1u << 20);
  if (!swaps) return std::nullopt;
  auto devices = parseZramSwapDevices(*swaps);
  // No zram swap gives none, which stays distinct from a total of zero.
  if (devices.empty()) return std::nullopt;
  std::uint64_t total = 0;
  for (const auto& device : devices) {
    auto stat = core::readFile(roots.sys / "block" / device / "mm_stat", 1u << 12);
    // A device whose file cannot be read or parsed adds nothing, so the total may cover only some
    // of the devices.
    if (!stat) continue;
    total += parseZramMemoryUsed(*stat).value_or(0);
  }
  return total;
}

std::optional<MemoryStall> parseMemoryStall(std::string_view text) {
  std::optional<double> some, full;
  forEachLine(text, [&](std::string_view line) {
    // The blank after the word is part of the match, so only a complete first word selects a
    // target.
    std::optional<double>* target = line.starts_with("some ") ? &some : line.starts_with("full ") ? &full : nullptr;
    if (!target) return;
    auto at = line.find(" avg10=");
    if (at == std::string_view::npos) return;
    // Seven is the length of " avg10=", so "some avg10=1.25 avg60=0.80" gives 1.25.
    auto value = line.substr(at + 7);
    value = value.substr(0, value.find(' '));
    auto share = parseNumber<double>(value);
    // The finite check keeps texts such as "nan" or "inf" from becoming a share.
    if (!share || !std::isfinite(*share)) return;
    *target = share;
  });
  // The "some" line is required, while a missing or malformed "full" line just leaves that part
  // absent.
  if (!some) return std::nullopt;
  return MemoryStall{*some, full};
}

std::optional<MemoryStall> readMemoryStall(const SystemRoots& roots) {
  auto contents = readKernelFile(roots.proc / "pressure/memory", 1u << 16);
  if (!contents) return std::nullopt;
  return parseMemoryStall(*contents);
}

}  // namespace ombrelith::platform
