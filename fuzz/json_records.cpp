// Small JSON records read from preferences and tool output, chosen by the
// first byte of the input; the rest is the record's text:
//   0  the alert settings stored under "alertSettings"
//   1  the sensor key cache entry stored under "sensorKeyCache"
//   2  the NFS statistics tool's JSON (NFSCounters::parse)
//   3  a browser extension's manifest.json (its permissions)
// The stored records are read through a preferences store, as the program
// reads them, and must read the same after being written back.

#include <spdlog/logger.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Devices/NetworkDrives.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Privacy/Extensions.h"
#include "Core/Rules/AlertSettings.h"
#include "Sensors/SensorKeyCache.h"
#include "Sensors/SensorKeys.h"

namespace {

using namespace ombrelith;
namespace json = core::json;

// A store whose file is never there, holding one value as a launch argument:
// the value reads as the file's would, and nothing is written.
core::Preferences storeHolding(std::string_view key, std::string_view value) {
  static const std::filesystem::path absent = [] {
    core::logger("app", "preferences")->set_level(spdlog::level::off);
    core::logger("alerts", "settings")->set_level(spdlog::level::off);
    return std::filesystem::temp_directory_path() / "ombrelith-fuzz-absent" / "none" / "preferences.json";
  }();
  core::Preferences store(absent);
  const std::vector<std::string> arguments{"-" + std::string(key), std::string(value)};
  store.setLaunchArguments(arguments);
  return store;
}

// Written as storeAlertSettings writes them, then read again. Compared as
// text: a threshold may be NaN (written as null), which equals nothing.
void checkAlertSettingsKept(const core::AlertSettings& settings) {
  const std::string written = json::encodeText(settings);
  const auto again = core::readStoredAlertSettings(storeHolding(core::alertSettingsDefaultsKey, written));
  if (json::encodeText(again) != written) std::abort();
}

void alertSettings(std::string_view text) {
  // Most texts do not decode and give the defaults: their round trip is the
  // same each time and costs more than the rest of the run, so it is checked once.
  static const bool defaultsKept = (checkAlertSettingsKept(core::AlertSettings::defaults()), true);
  (void)defaultsKept;
  const auto settings = core::readStoredAlertSettings(storeHolding(core::alertSettingsDefaultsKey, text));
  if (settings != core::AlertSettings::defaults()) checkAlertSettingsKept(settings);
}

void sensorKeyCache(std::string_view text) {
  using sensors::SensorKeyCache;
  auto store = storeHolding(SensorKeyCache::preferenceKey, text);
  const SensorKeyCache cache(store);
  auto stored = store.jsonText(SensorKeyCache::preferenceKey);
  if (!stored) std::abort();
  auto entry = json::decodeText<SensorKeyCache::Entry>(*stored);
  if (!entry) {
    // An entry that does not read gives no groups for any machine.
    if (cache.groups({"", "", ""})) std::abort();
    return;
  }
  auto groups = cache.groups(entry->identity);
  if (!groups || *groups != entry->groups) std::abort();
  auto other = entry->identity;
  other.chip += '~';
  if (cache.groups(other)) std::abort();

  auto again = json::decodeText<SensorKeyCache::Entry>(json::encodeText(*entry));
  if (!again || *again != *entry) std::abort();
  for (const auto& group : entry->groups)
    for (const auto& name : group.keys)
      if (auto key = sensors::SensorKeys::Key::parse(name)) {
        if (key->name() != name || sensors::SensorKeys::Key::parse(key->name()) != key) std::abort();
      }
}

void nfsCounters(std::string_view text) {
  auto counters = core::NFSCounters::parse(text);
  if (!counters) return;
  // The same sums written as the tool writes them read back unchanged.
  json::Value tool = json::Value::object();
  tool["Client Info"]["NFSv4 Operation Counts"]["Read"] = counters->reads;
  tool["Client Info"]["NFSv4 Operation Counts"]["Write"] = counters->writes;
  if (core::NFSCounters::parse(json::dump(tool)) != counters) std::abort();
  auto rate = core::NFSCounters::rate(*counters, *counters, 1);
  if (!rate || rate->reads != 0 || rate->writes != 0) std::abort();
}

void extensionManifest(std::string_view text) {
  const auto permissions = core::manifestPermissions(text);
  const auto access = core::extensionAccessFrom(permissions);
  // Ascending, without repeats, and every site makes some sites redundant.
  if (std::adjacent_find(access.begin(), access.end(), [](auto a, auto b) { return !(a < b); }) != access.end())
    std::abort();
  const auto has = [&](core::ExtensionAccess a) { return std::find(access.begin(), access.end(), a) != access.end(); };
  if (has(core::ExtensionAccess::everySite) && has(core::ExtensionAccess::someSites)) std::abort();
  if (core::extensionAccessFrom(permissions) != access) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      alertSettings(text);
      break;
    case 1:
      sensorKeyCache(text);
      break;
    case 2:
      nfsCounters(text);
      break;
    case 3:
      extensionManifest(text);
      break;
  }
  return 0;
}
