#include "Platform/ThermalZones.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "Core/Files.h"

namespace ombrelith::platform {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::optional<std::string> readText(const std::filesystem::path& file) {
  auto contents = core::readFile(file, 4096);
  if (!contents) return std::nullopt;
  return std::string(trimmed(*contents));
}

std::optional<std::int64_t> readMilliCelsius(const std::filesystem::path& file) {
  auto text = readText(file);
  if (!text) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size() || text->empty()) return std::nullopt;
  return value;
}

// N of "<prefix>N", absent for any other name.
std::optional<int> numberAfter(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
  int value = 0;
  auto digits = name.substr(prefix.size());
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::vector<ThermalZone> readThermalZones(const SystemRoots& roots) {
  std::vector<std::pair<int, std::filesystem::path>> folders;
  std::error_code ec;
  std::filesystem::directory_iterator it(roots.sys / "class/thermal", ec), end;
  while (!ec && it != end) {
    if (auto number = numberAfter(it->path().filename().string(), "thermal_zone"))
      folders.emplace_back(*number, it->path());
    it.increment(ec);
  }
  std::sort(folders.begin(), folders.end());

  std::vector<ThermalZone> zones;
  for (const auto& [number, folder] : folders) {
    if (readText(folder / "mode") == "disabled") continue;
    auto temperature = readMilliCelsius(folder / "temp");
    if (!temperature) continue;
    ThermalZone zone{readText(folder / "type").value_or(""), *temperature, {}};
    // Trip points are numbered from 0 without gaps.
    for (int trip = 0;; ++trip) {
      auto base = "trip_point_" + std::to_string(trip);
      auto type = readText(folder / (base + "_type"));
      if (!type) break;
      if (auto at = readMilliCelsius(folder / (base + "_temp"))) zone.trips.push_back({*type, *at});
    }
    zones.push_back(std::move(zone));
  }
  return zones;
}

}  // namespace ombrelith::platform
