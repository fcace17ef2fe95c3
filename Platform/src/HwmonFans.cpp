#include "Platform/HwmonFans.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

#include "Core/Files.h"

namespace ombrelith::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t smallFileLimit = 4096;

// The number between `prefix` and `suffix` when the whole name is made of the
// three.
std::optional<int> numberIn(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
    return std::nullopt;
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  int value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
  return value;
}

std::optional<std::string> attribute(const fs::path& file) {
  auto text = core::readFile(file, smallFileLimit);
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
  if (text->empty()) return std::nullopt;
  return std::move(*text);
}

std::vector<std::pair<int, fs::path>> numbered(const fs::path& folder, std::string_view prefix,
                                               std::string_view suffix) {
  std::vector<std::pair<int, fs::path>> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (auto n = numberIn(it->path().filename().native(), prefix, suffix)) entries.emplace_back(*n, it->path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace

std::optional<std::vector<FanChannel>> fanChannels(const SystemRoots& roots) {
  const fs::path hwmon = roots.sys / "class" / "hwmon";
  std::error_code error;
  if (!fs::is_directory(hwmon, error)) return std::nullopt;

  std::vector<FanChannel> fans;
  for (const auto& [n, monitor] : numbered(hwmon, "hwmon", "")) {
    const auto inputs = numbered(monitor, "fan", "_input");
    if (inputs.empty()) continue;
    const std::string chip = attribute(monitor / "name").value_or(monitor.filename().native());
    const std::string device = hwmonDeviceName(monitor);
    for (const auto& [index, input] : inputs) {
      const std::string stem = "fan" + std::to_string(index);
      fans.push_back({.chip = chip,
                      .device = device,
                      .index = index,
                      .input = input,
                      .minimum = monitor / (stem + "_min"),
                      .maximum = monitor / (stem + "_max")});
    }
  }
  return fans;
}

std::optional<double> readRPM(const fs::path& file) {
  auto text = attribute(file);
  if (!text) return std::nullopt;
  long long rpm = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), rpm);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return static_cast<double>(rpm);
}

std::string hwmonDeviceName(const fs::path& monitor) {
  std::error_code error;
  if (!fs::is_symlink(monitor, error)) return monitor.filename().native();
  const fs::path target = fs::canonical(monitor, error);
  if (error || !target.has_parent_path()) return monitor.filename().native();
  fs::path owner = target.parent_path();
  if (owner.filename() == "hwmon" && owner.has_parent_path()) owner = owner.parent_path();
  return owner.filename().empty() ? monitor.filename().native() : owner.filename().native();
}

}  // namespace ombrelith::platform
