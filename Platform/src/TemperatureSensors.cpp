/*
 * Finds the temperature inputs the kernel offers under sysfs and reads them in degrees Celsius.
 * temperatureChannels lists the hwmon inputs first and then adds the thermal zones that no hwmon
 * chip already covers. Each channel keeps the path of its input file, which readCelsius opens anew
 * on every call.
 */
#include "Platform/TemperatureSensors.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <system_error>

#include "Platform/FolderEntries.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

namespace fs = std::filesystem;

bool isFolder(const fs::path& path) {
  // With an error code passed in, a missing path gives false instead of an exception.
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

std::string TemperatureChannel::productName() const {
  if (source == Source::thermalZone) return chip;
  // A chip "k10temp" with the label "Tctl" gives "k10temp Tctl"; without a label, input 1 gives
  // "k10temp temp1".
  return chip + " " + (label ? *label : "temp" + std::to_string(index));
}

std::optional<std::vector<TemperatureChannel>> temperatureChannels(const SystemRoots& roots) {
  const fs::path hwmon = roots.sys / "class" / "hwmon";
  const fs::path thermal = roots.sys / "class" / "thermal";
  const bool haveHwmon = isFolder(hwmon), haveThermal = isFolder(thermal);
  // No value means that neither folder exists; an empty list means that they hold no usable
  // sensors.
  if (!haveHwmon && !haveThermal) return std::nullopt;

  std::vector<TemperatureChannel> channels;
  std::set<std::string> chips;
  for (const auto& [n, device] : numberedEntries(hwmon, "hwmon")) {
    const fs::path& folder = device;
    const std::string chip = readAttribute(folder / "name").value_or(device.filename().native());
    chips.insert(chip);
    for (const auto& [index, input] : numberedEntries(folder, "temp", "_input")) {
      TemperatureChannel channel;
      channel.source = TemperatureChannel::Source::hwmon;
      channel.chip = chip;
      channel.label = readAttribute(folder / ("temp" + std::to_string(index) + "_label"));
      channel.index = index;
      channel.input = input;
      channels.push_back(std::move(channel));
    }
  }
  // A zone that registered a monitor of its own is already listed under its
  // type (with "-" made "_", which monitor names cannot hold).
  for (const auto& [n, zone] : numberedEntries(thermal, "thermal_zone")) {
    auto type = readAttribute(zone / "type");
    if (!type) continue;
    std::string asChip = *type;
    std::replace(asChip.begin(), asChip.end(), '-', '_');
    // A zone of type "cpu-thermal" is looked up as "cpu_thermal" and skipped if a chip has that
    // name. The hwmon loop therefore has to finish first.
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
  auto text = readTrimmedText(channel.input);
  if (!text) return std::nullopt;
  auto millidegrees = parseNumber<long long>(*text);
  if (!millidegrees) return std::nullopt;
  // The kernel writes thousandths of a degree: 45500 is 45.5.
  return static_cast<double>(*millidegrees) / 1000.0;
}

}  // namespace ombrelith::platform
