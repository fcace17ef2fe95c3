#include "Platform/TemperatureSensors.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>
#include <system_error>

#include "Core/Files.h"

namespace ombrelith::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t smallFileLimit = 4096;

// The number after `prefix` when the whole name is prefix, digits, suffix.
std::optional<int> numberIn(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
    return std::nullopt;
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  int value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
  return value;
}

// A one-line attribute without its line end; nothing when missing or empty.
std::optional<std::string> attribute(const fs::path& file) {
  auto text = core::readFile(file, smallFileLimit);
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
  if (text->empty()) return std::nullopt;
  return std::move(*text);
}

// The numbered entries of a folder whose names are prefix, digits, suffix,
// by number.
std::vector<std::pair<int, fs::path>> numbered(const fs::path& folder, std::string_view prefix,
                                               std::string_view suffix) {
  std::vector<std::pair<int, fs::path>> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (auto n = numberIn(it->path().filename().native(), prefix, suffix)) entries.emplace_back(*n, it->path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}


}  // namespace

std::string TemperatureChannel::productName() const {
  if (source == Source::thermalZone) return chip;
  return chip + " " + (label ? *label : "temp" + std::to_string(index));
}

std::optional<std::vector<TemperatureChannel>> temperatureChannels(const SystemRoots& roots) {
  const fs::path hwmon = roots.sys / "class" / "hwmon";
  const fs::path thermal = roots.sys / "class" / "thermal";
  const bool haveHwmon = isFolder(hwmon), haveThermal = isFolder(thermal);
  if (!haveHwmon && !haveThermal) return std::nullopt;

  std::vector<TemperatureChannel> channels;
  std::set<std::string> chips;
  for (const auto& [n, device] : numbered(hwmon, "hwmon", "")) {
    const fs::path& folder = device;
    const std::string chip = attribute(folder / "name").value_or(device.filename().native());
    chips.insert(chip);
    for (const auto& [index, input] : numbered(folder, "temp", "_input")) {
      TemperatureChannel channel;
      channel.source = TemperatureChannel::Source::hwmon;
      channel.chip = chip;
      channel.label = attribute(folder / ("temp" + std::to_string(index) + "_label"));
      channel.index = index;
      channel.input = input;
      channels.push_back(std::move(channel));
    }
  }
  // A zone that registered a monitor of its own is already listed under its
  // type (with "-" made "_", which monitor names cannot hold).
  for (const auto& [n, zone] : numbered(thermal, "thermal_zone", "")) {
    auto type = attribute(zone / "type");
    if (!type) continue;
    std::string asChip = *type;
    std::replace(asChip.begin(), asChip.end(), '-', '_');
    if (chips.contains(asChip)) continue;
    TemperatureChannel channel;
    channel.source = TemperatureChannel::Source::thermalZone;
    channel.chip = std::move(*type);
    channel.index = n;
    channel.input = zone / "temp";
    channels.push_back(std::move(channel));
  }
  return channels;
}

std::optional<double> readCelsius(const TemperatureChannel& channel) {
  auto text = attribute(channel.input);
  if (!text) return std::nullopt;
  long long millidegrees = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), millidegrees);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return static_cast<double>(millidegrees) / 1000.0;
}

}  // namespace ombrelith::platform
