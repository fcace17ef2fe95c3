#include "Platform/BlockDevices.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>

#include "Core/Files.h"

namespace ombrelith::platform {

namespace {

std::optional<std::uint64_t> wholeNumber(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The words of a line, split on spaces and tabs.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t\r", at);
    if (end == std::string_view::npos) end = line.size();
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

}  // namespace

std::vector<DiskStatsLine> parseDiskStats(std::string_view text) {
  std::vector<DiskStatsLine> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

    auto parts = words(line);
    if (parts.size() < 3 || !wholeNumber(parts[0]) || !wholeNumber(parts[1])) continue;
    DiskStatsLine entry{std::string(parts[2]), {}};
    for (std::size_t i = 3; i < parts.size(); ++i) {
      auto value = wholeNumber(parts[i]);
      if (!value) break;
      entry.fields.push_back(*value);
    }
    lines.push_back(std::move(entry));
  }
  return lines;
}

std::expected<std::vector<DiskStatsLine>, std::error_code> readDiskStats(const SystemRoots& roots) {
  auto contents = core::readFile(roots.proc / "diskstats", 4 << 20);
  if (!contents) return std::unexpected(contents.error());
  return parseDiskStats(*contents);
}

std::vector<std::string> wholeDisks(const SystemRoots& roots) {
  namespace fs = std::filesystem;
  std::vector<std::string> disks;
  std::error_code ec;
  for (fs::directory_iterator entry(roots.sys / "block", ec), end; !ec && entry != end; entry.increment(ec)) {
    std::string name = entry->path().filename().native();
    std::replace(name.begin(), name.end(), '!', '/');
    disks.push_back(std::move(name));
  }
  std::sort(disks.begin(), disks.end());
  return disks;
}

bool hasHardwareDevice(std::string_view disk, const SystemRoots& roots) {
  if (disk.empty() || disk == "." || disk == "..") return false;
  std::string folder(disk);
  std::replace(folder.begin(), folder.end(), '/', '!');
  std::error_code ec;
  return std::filesystem::exists(roots.sys / "block" / folder / "device", ec);
}

}  // namespace ombrelith::platform
