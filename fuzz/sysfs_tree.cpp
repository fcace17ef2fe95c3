// The one-value attribute files of sysfs, read by the readers of power
// supplies, network interfaces, fans, temperature sensors, thermal zones, the
// GPU and CPU clusters. The input describes a scratch /sys, one entry a line:
//   <path>=<value>     a file holding the value and a line break
//   <path>-><target>   a link to <target>; both are relative to the scratch
//                      /sys, so a link never leads out of it
// Paths are relative, without "." or ".." pieces. Every reader then runs on
// that tree, as the samplers do on the real one, and each battery and
// adapter found is described.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzScratch.h"
#include "Platform/DrmGraphics.h"
#include "Platform/HwmonFans.h"
#include "Platform/NetworkInterfaces.h"
#include "Platform/PowerSupply.h"
#include "Platform/ProcessorTicks.h"
#include "Platform/TemperatureSensors.h"
#include "Platform/TextFields.h"
#include "Platform/ThermalZones.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrelith::platform;

// Enough for a few devices; more would only slow every run down.
constexpr std::size_t entryLimit = 64;
constexpr std::size_t pathLimit = 256;

// A scratch root whose sys folder is rebuilt for every input.
using Scratch = ombrelith::fuzz::ScratchFolder;

// A relative path of plain pieces, or nothing.
std::optional<fs::path> relativePath(std::string_view text) {
  if (text.empty() || text.size() > pathLimit || text.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path path;
  for (const auto& piece : splitWords(text, "/")) {
    if (piece == "." || piece == "..") return std::nullopt;
    path /= piece;
  }
  if (path.empty() || text.front() == '/') return std::nullopt;
  return path;
}

void build(const fs::path& sys, std::string_view input) {
  std::vector<std::pair<fs::path, fs::path>> links;
  std::size_t entries = 0;
  forEachLine(input, [&](std::string_view line) {
    if (++entries > entryLimit) return;
    std::error_code ignored;
    // Links are made after every file, so no file is ever written through one.
    if (const auto arrow = line.find("->"); arrow != std::string_view::npos) {
      auto path = relativePath(line.substr(0, arrow)), target = relativePath(line.substr(arrow + 2));
      if (path && target) links.emplace_back(sys / *path, sys / *target);
      return;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    auto path = relativePath(line.substr(0, equals));
    if (!path) return;
    fs::create_directories((sys / *path).parent_path(), ignored);
    std::ofstream out(sys / *path, std::ios::binary | std::ios::trunc);
    const std::string_view value = line.substr(equals + 1);
    out.write(value.data(), static_cast<std::streamsize>(value.size()));
    out.put('\n');
  });
  for (const auto& [path, target] : links) {
    std::error_code ignored;
    // A folder along the way may be a link made just before, but every link
    // leads inside the scratch /sys, so the new one lands there too.
    fs::create_directories(path.parent_path(), ignored);
    fs::create_symlink(target, path, ignored);
  }
}

std::vector<std::string> allPowerSupplyAttributes() {
  std::vector<std::string> names;
  for (const auto* list : {&powerSourceAttributes(), &batteryHealthAttributes(), &batteryLiveAttributes()})
    for (const auto& name : *list)
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  return names;
}

void checkReal(std::optional<double> value) {
  if (value && std::isnan(*value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch("sysfs");
  static const std::vector<std::string> attributes = allPowerSupplyAttributes();
  const fs::path sys = scratch.root / "sys";
  std::error_code ignored;
  fs::remove_all(sys, ignored);
  fs::create_directory(sys, ignored);
  build(sys, std::string_view(reinterpret_cast<const char*>(data), size));
  const SystemRoots roots = SystemRoots::under(scratch.root);

  const auto supplies = readPowerSupplies(roots, attributes);
  if (auto description = internalBatteryDescription(supplies)) {
    if (description->timeToEmpty && *description->timeToEmpty < 0) std::abort();
    if (description->timeToFullCharge && *description->timeToFullCharge < 0) std::abort();
  }
  for (const auto& supply : supplies) {
    (void)isSystemBattery(supply);
    (void)describePowerSource(supply, supplies);
    (void)batteryHealth(supply);
    (void)batteryLive(supply);
  }
  checkReal(onlineAdapterWatts(supplies));

  (void)readInterfaceStatistics(roots);
  if (auto fans = fanChannels(roots))
    for (const auto& fan : *fans) checkReal(readRPM(fan.input));
  if (auto channels = temperatureChannels(roots))
    for (const auto& channel : *channels) checkReal(readCelsius(channel));
  (void)readThermalZones(roots);
  for (const auto& card : findDrmCards(roots, {})) (void)readDrmStatistics(card);
  (void)readClusterTypes(roots);
  return 0;
}
