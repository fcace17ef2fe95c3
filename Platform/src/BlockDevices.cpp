/*
 * Reads the kernel's disk counters and lists the whole disks. Sysfs cannot have a slash in a
 * folder name and writes "!" instead, so names are handed out with "/" and turned back when a path
 * is built: "cciss!c0d0" is the disk "cciss/c0d0". That keeps them equal to the names in
 * diskstats.
 */
#include "Platform/BlockDevices.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "Core/Foundation/Files.h"
#include "Platform/KernelFiles.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

std::vector<DiskStatsLine> parseDiskStats(std::string_view text) {
  std::vector<DiskStatsLine> lines;
  forEachLine(text, [&](std::string_view line) {
    auto parts = splitWords(line);
    // A line without two leading numbers and a name is skipped whole.
    if (parts.size() < 3 || !parseNumber<std::uint64_t>(parts[0]) || !parseNumber<std::uint64_t>(parts[1])) return;
    DiskStatsLine entry{std::string(parts[2]), {}};
    for (std::size_t i = 3; i < parts.size(); ++i) {
      auto value = parseNumber<std::uint64_t>(parts[i]);
      // Fields are known by their position, so reading stops at the first bad one; skipping it
      // would shift the rest. Callers must check how many there are.
      if (!value) break;
      entry.fields.push_back(*value);
    }
    lines.push_back(std::move(entry));
  });
  return lines;
}

std::expected<std::vector<DiskStatsLine>, std::error_code> readDiskStats(const SystemRoots& roots) {
  auto contents = readKernelFile(roots.proc / "diskstats", 4 << 20);
  if (!contents) return std::unexpected(contents.error());
  return parseDiskStats(*contents);
}

std::vector<std::string> wholeDisks(const SystemRoots& roots) {
  namespace fs = std::filesystem;
  std::vector<std::string> disks;
  std::error_code ec;
  // An error ends the walk: a missing folder gives an empty list, and a failure midway leaves the
  // names read so far.
  for (fs::directory_iterator entry(roots.sys / "block", ec), end; !ec && entry != end; entry.increment(ec)) {
    std::string name = entry->path().filename().native();
    std::replace(name.begin(), name.end(), '!', '/');
    disks.push_back(std::move(name));
  }
  std::sort(disks.begin(), disks.end());
  return disks;
}

bool hasHardwareDevice(std::string_view disk, const SystemRoots& roots) {
  // These would lead to a folder other than one disk's own.
  if (disk.empty() || disk == "." || disk == "..") return false;
  std::string folder(disk);
  std::replace(folder.begin(), folder.end(), '/', '!');
  std::error_code ec;
  // Virtual disks such as loop devices have no "device" entry.
  return std::filesystem::exists(roots.sys / "block" / folder / "device", ec);
}

}  // namespace ombrelith::platform
