#pragma once

// A temporary /sys tree for one test, shaped like the kernel's: monitor and
// zone class entries are links into the device folders. Removed afterwards.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "Platform/SystemRoots.h"
#include "Testing/TestFolder.h"

namespace ombrelith::testing {

class SensorTree {
 public:
  const std::filesystem::path& path() const { return folder_.path(); }
  platform::SystemRoots roots() const { return platform::SystemRoots::under(folder_.path()); }

  void write(const std::filesystem::path& relative, std::string_view contents) const {
    folder_.write(relative, contents);
  }

  // hwmon<n> of the device folder `device` (under sys/devices), named
  // `chip`, with the given attribute files.
  void monitor(int n, const std::string& device, const std::string& chip,
               const std::map<std::string, std::string>& files) const {
    const std::filesystem::path folder = std::filesystem::path("sys/devices") / device / ("hwmon" + std::to_string(n));
    write(folder / "name", chip + "\n");
    for (const auto& [name, text] : files) write(folder / name, text + "\n");
    link("hwmon", "hwmon" + std::to_string(n), std::filesystem::path("devices") / device / ("hwmon" + std::to_string(n)));
  }

  // thermal_zone<n> of the given type and temperature in millidegrees.
  void zone(int n, const std::string& type, const std::string& milliCelsius) const {
    const std::string name = "thermal_zone" + std::to_string(n);
    const std::filesystem::path folder = std::filesystem::path("sys/devices/virtual/thermal") / name;
    write(folder / "type", type + "\n");
    write(folder / "temp", milliCelsius + "\n");
    link("thermal", name, std::filesystem::path("devices/virtual/thermal") / name);
  }

  // The class entry sys/class/<cls>/<entry> pointing at sys/<target>.
  void link(const std::string& cls, const std::string& entry, const std::filesystem::path& target) const {
    const auto folder = folder_ / "sys/class" / cls;
    std::filesystem::create_directories(folder);
    std::error_code ec;
    std::filesystem::remove(folder / entry, ec);
    std::filesystem::create_symlink(std::filesystem::path("../..") / target, folder / entry);
  }

  void remove(const std::filesystem::path& relative) const {
    std::error_code ec;
    std::filesystem::remove_all(folder_ / relative, ec);
  }

 private:
  TestFolder folder_;
};

}  // namespace ombrelith::testing
