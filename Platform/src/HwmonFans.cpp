/*
 * Lists the fan inputs found under the sys root's class/hwmon and reads one speed file at a time.
 * fanChannels walks the monitors and stores paths rather than readings, with hwmonDeviceName
 * supplying the device name; readRPM turns such a path into a number when a caller wants one.
 */
#include "Platform/HwmonFans.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "Platform/FolderEntries.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace fs = std::filesystem;

std::optional<std::vector<FanChannel>> fanChannels(const SystemRoots& roots) {
  const fs::path hwmon = roots.sys / "class" / "hwmon";
  std::error_code error;
  // A missing hwmon folder gives none, while a folder without fan inputs gives an empty list.
  if (!fs::is_directory(hwmon, error)) return std::nullopt;

  std::vector<FanChannel> fans;
  for (const auto& [n, monitor] : numberedEntries(hwmon, "hwmon")) {
    const auto inputs = numberedEntries(monitor, "fan", "_input");
    if (inputs.empty()) continue;
    const std::string chip = readAttribute(monitor / "name").value_or(monitor.filename().native());
    const std::string device = hwmonDeviceName(monitor);
    for (const auto& [index, input] : inputs) {
      const std::string stem = "fan" + std::to_string(index);
      // The limit paths are composed from the index without a check that the files exist.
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
  auto text = readTrimmedText(file);
  if (!text) return std::nullopt;
  auto rpm = parseNumber<long long>(*text);
  if (!rpm) return std::nullopt;
  return static_cast<double>(*rpm);
}

std::string hwmonDeviceName(const fs::path& monitor) {
  std::error_code error;
  if (!fs::is_symlink(monitor, error)) return monitor.filename().native();
  const fs::path target = fs::canonical(monitor, error);
  if (error || !target.has_parent_path()) return monitor.filename().native();
  fs::path owner = target.parent_path();
  // With a class device the link may resolve to .../nct6775.656/hwmon/hwmon3; the parent is then
  // just "hwmon", so one more step up gives nct6775.656.
  if (owner.filename() == "hwmon" && owner.has_parent_path()) owner = owner.parent_path();
  return owner.filename().empty() ? monitor.filename().native() : owner.filename().native();
}

}  // namespace ombrelith::platform
