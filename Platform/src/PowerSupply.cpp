/*
 * Loads supply folders under class/power_supply into attribute maps, then works out battery and
 * adapter figures from those maps without touching the disk again. The caller passes the attribute
 * names to load, so a figure whose attribute was not in that list stays empty just as if the
 * driver lacked it. Describing a battery takes the full list of supplies as well, because outside
 * power is judged from the adapters before the battery's own status.
 */
#include "Platform/PowerSupply.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Platform/FolderEntries.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

// Attribute values are whole numbers in micro-units (µWh, µAh, µW, µA, µV),
// seconds, tenths of a degree, or a percent.
std::optional<std::int64_t> integer(const PowerSupply& supply, std::string_view key) {
  // A missing attribute and text that does not parse both come out empty; callers cannot tell them
  // apart.
  auto text = supply.attribute(key);
  if (!text) return std::nullopt;
  return parseNumber<std::int64_t>(*text);
}

std::optional<double> real(const PowerSupply& supply, std::string_view key) {
  auto value = integer(supply, key);
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

// An absent attribute compares unequal to any text, so a supply without a scope is not an
// accessory.
bool isAccessory(const PowerSupply& supply) { return supply.attribute("scope") == "Device"; }

std::optional<std::int64_t> wholeMinutes(double minutes) {
  // The range is checked before rounding, since llround has no defined result for NaN or a value
  // too big for its type. 1.5 minutes rounds to 2.
  if (!std::isfinite(minutes) || minutes < 0 || minutes > 1e9) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(minutes));
}

// The battery's charge and capacity in one unit family: energy (µWh) when it
// reports it, else charge (µAh), else the percent against 100.
struct Charge {
  std::optional<double> now, full;
};
Charge charge(const PowerSupply& battery) {
  // Both figures of a pair must be there, or the next family is tried: an energy_now without
  // energy_full is dropped rather than set against charge_full.
  if (auto now = real(battery, "energy_now"), full = real(battery, "energy_full"); now && full) return {now, full};
  if (auto now = real(battery, "charge_now"), full = real(battery, "charge_full"); now && full) return {now, full};
  if (auto percent = real(battery, "capacity")) return {percent, 100.0};
  return {};
}

// The rate at which the stored charge moves, in the unit of `charge` per
// hour: power for energy figures, current for charge figures.
std::optional<double> chargeRate(const PowerSupply& battery) {
  // Repeats the first test in charge(), so that power is never divided into µAh nor current into
  // µWh.
  bool energy = real(battery, "energy_now") && real(battery, "energy_full");
  auto rate = energy ? real(battery, "power_now") : real(battery, "current_now");
  // Callers divide by the rate, so zero counts as unknown.
  if (!rate || *rate == 0) return std::nullopt;
  return std::abs(*rate);
}

}  // namespace

// The view points into this supply's own map and must not outlive it.
std::optional<std::string_view> PowerSupply::attribute(std::string_view key) const {
  auto found = attributes.find(std::string(key));
  if (found == attributes.end()) return std::nullopt;
  return std::string_view(found->second);
}

std::optional<PowerSupply> readPowerSupply(const SystemRoots& roots, std::string_view name,
                                           const std::vector<std::string>& attributes) {
  auto folder = roots.sys / "class/power_supply" / std::string(name);
  std::error_code ec;
  // An empty name would pass the folder test, being the class folder itself, and a slash could
  // lead out of it. With `ec`, a failed test reads as "no folder" instead of throwing.
  if (name.empty() || name.find('/') != std::string_view::npos || !std::filesystem::is_directory(folder, ec))
    return std::nullopt;
  PowerSupply supply{.name = std::string(name)};
  for (const auto& attribute : attributes) {
    // Unreadable attributes are left out; the supply is returned even if none could be read.
    if (auto text = readTrimmedText(folder / attribute)) supply.attributes.emplace(attribute, std::move(*text));
  }
  return supply;
}

std::vector<PowerSupply> readPowerSupplies(const SystemRoots& roots, const std::vector<std::string>& attributes) {
  std::vector<std::string> names;
  for (const auto& entry : entriesOf(roots.sys / "class/power_supply")) names.push_back(entry.filename().string());
  // Directory order is arbitrary. Sorting makes the functions that take the first match below
  // steady between reads: BAT0 comes before BAT1.
  std::sort(names.begin(), names.end());
  std::vector<PowerSupply> supplies;
  for (const auto& name : names) {
    if (auto supply = readPowerSupply(roots, name, attributes)) supplies.push_back(std::move(*supply));
  }
  return supplies;
}

const std::vector<std::string>& powerSourceAttributes() {
  static const std::vector<std::string> names{
      "type",        "scope",        "present",     "status",       "online",
      "capacity",    "energy_now",   "energy_full", "charge_now",   "charge_full",
      "power_now",   "current_now",  "time_to_empty_now", "time_to_full_now",
      "voltage_max", "current_max"};
  return names;
}

const std::vector<std::string>& batteryHealthAttributes() {
  // With neither type nor scope here, isSystemBattery can judge a supply read with this list by
  // its name alone.
  static const std::vector<std::string> names{"cycle_count", "energy_full", "energy_full_design", "charge_full",
                                              "charge_full_design"};
  return names;
}

const std::vector<std::string>& batteryLiveAttributes() {
  // These are the attributes batteryLive reads; a new figure there needs its attribute added here.
  static const std::vector<std::string> names{"status",           "current_now",      "power_now", "voltage_now",
                                              "time_to_empty_avg", "time_to_full_avg", "temp"};
  return names;
}

bool isSystemBattery(const PowerSupply& supply) {
  if (isAccessory(supply)) return false;
  // A known type settles it; the name counts only when there is no type.
  if (auto type = supply.attribute("type")) return *type == "Battery";
  return supply.name.starts_with("BAT");
}

bool isAdapter(const PowerSupply& supply) {
  if (isAccessory(supply)) return false;
  if (auto type = supply.attribute("type")) return *type == "Mains" || type->starts_with("USB");
  return supply.name.starts_with("AC") || supply.name.starts_with("ADP") || supply.name.starts_with("Mains");
}

PowerSourceDescription describePowerSource(const PowerSupply& battery, const std::vector<PowerSupply>& supplies) {
  PowerSourceDescription description{.supply = battery.name, .type = "InternalBattery"};
  // Left unset when the driver does not say, which internalBatteryDescription treats as present.
  if (auto present = integer(battery, "present")) description.isPresent = *present != 0;

  auto [now, full] = charge(battery);
  description.currentCapacity = now;
  description.maxCapacity = full;

  auto status = battery.attribute("status");
  bool anyAdapter = false, adapterOnline = false;
  for (const auto& supply : supplies) {
    if (!isAdapter(supply)) continue;
    anyAdapter = true;
    if (integer(supply, "online").value_or(0) == 1) adapterOnline = true;
  }
  // Any listed adapter overrides the status: with one offline adapter, a "Charging" battery is
  // still on battery power. Without adapters, the three statuses that imply outside power decide,
  // and a missing status means battery.
  bool onAC = anyAdapter ? adapterOnline
                         : status == "Charging" || status == "Full" || status == "Not charging";
  description.powerSourceState = onAC ? "AC Power" : "Battery Power";
  if (status) description.isCharging = *status == "Charging";

  // The driver's own estimates when it has them, else charge over rate.
  auto rate = chargeRate(battery);
  // An estimate of zero is passed over. The fallback gives hours times 60: 27000000 µWh at 9000000
  // µW is 3 hours, so 180 minutes.
  if (auto seconds = integer(battery, "time_to_empty_now"); seconds && *seconds > 0)
    description.timeToEmpty = wholeMinutes(static_cast<double>(*seconds) / 60);
  else if (status == "Discharging" && now && rate)
    description.timeToEmpty = wholeMinutes(*now / *rate * 60);
  // The fallback needs full above now, or the time would be zero or negative. 20000000 µWh still
  // to go at 10000000 µW gives 120 minutes.
  if (auto seconds = integer(battery, "time_to_full_now"); seconds && *seconds > 0)
    description.timeToFullCharge = wholeMinutes(static_cast<double>(*seconds) / 60);
  else if (status == "Charging" && now && full && *full > *now && rate)
    description.timeToFullCharge = wholeMinutes((*full - *now) / *rate * 60);
  return description;
}

std::optional<PowerSourceDescription> internalBatteryDescription(const std::vector<PowerSupply>& supplies) {
  for (const auto& supply : supplies) {
    if (!isSystemBattery(supply)) continue;
    auto description = describePowerSource(supply, supplies);
    // Only an explicit false skips the battery; an unset optional does not equal false.
    if (description.isPresent == false) continue;
    return description;
  }
  return std::nullopt;
}

BatteryProperties batteryHealth(const PowerSupply& battery) {
  BatteryProperties properties;
  properties.cycleCount = integer(battery, "cycle_count");
  // One energy figure is enough to take both from that family, leaving the other empty, so wear is
  // never worked out from µWh against µAh.
  if (auto full = real(battery, "energy_full"), design = real(battery, "energy_full_design"); full || design) {
    properties.rawMaxCapacity = full;
    properties.designCapacity = design;
  } else {
    properties.rawMaxCapacity = real(battery, "charge_full");
    properties.designCapacity = real(battery, "charge_full_design");
  }
  return properties;
}

BatteryProperties batteryLive(const PowerSupply& battery) {
  BatteryProperties properties;
  auto microvolts = integer(battery, "voltage_now");
  // Millivolts, cut to a whole number: 12345678 µV gives 12345.
  if (microvolts) properties.voltage = *microvolts / 1000;

  // Drivers differ in the sign of the current; the status says the direction.
  std::optional<double> milliamperes;
  if (auto microamperes = integer(battery, "current_now")) {
    milliamperes = static_cast<double>(*microamperes) / 1000;
  } else if (auto microwatts = integer(battery, "power_now"); microwatts && microvolts && *microvolts > 0) {
    // µW over µV is amperes, hence the 1000: 15000000 over 12000000 gives 1250 mA.
    milliamperes = static_cast<double>(*microwatts) / static_cast<double>(*microvolts) * 1000;
  }
  if (milliamperes) {
    auto status = battery.attribute("status");
    // Negative means draining. With any other status the driver's sign is kept.
    if (status == "Discharging") *milliamperes = -std::abs(*milliamperes);
    else if (status == "Charging") *milliamperes = std::abs(*milliamperes);
    properties.amperage = std::llround(*milliamperes);
  }

  // Whole division drops the rest, unlike wholeMinutes: 119 seconds gives 1.
  if (auto seconds = integer(battery, "time_to_empty_avg")) properties.avgTimeToEmpty = *seconds / 60;
  if (auto seconds = integer(battery, "time_to_full_avg")) properties.avgTimeToFull = *seconds / 60;
  // Tenths become hundredths of a degree: 298 gives 2980.
  if (auto tenths = integer(battery, "temp")) properties.temperature = static_cast<double>(*tenths) * 10;
  return properties;
}

std::optional<double> onlineAdapterWatts(const std::vector<PowerSupply>& supplies) {
  for (const auto& adapter : supplies) {
    if (!isAdapter(adapter) || integer(adapter, "online").value_or(0) != 1) continue;
    auto microvolts = real(adapter, "voltage_max"), microamperes = real(adapter, "current_max");
    // An online adapter lacking either figure is passed over for the next one. 20000000 µV and
    // 3250000 µA give 65 W.
    if (microvolts && microamperes && *microvolts > 0 && *microamperes > 0)
      return *microvolts / 1e6 * (*microamperes / 1e6);
  }
  return std::nullopt;
}

}  // namespace ombrelith::platform
