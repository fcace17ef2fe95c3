#pragma once

// The kernel's power-supply class (/sys/class/power_supply): the machine's own
// batteries (BAT0...) and its adapters (AC, ADP1, Mains, USB-C ports), read
// into the two shapes the battery figures are computed from: the description
// of the internal battery as a power source (charge, state, time estimates)
// and the battery's electrical and health properties.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// One entry of the class with the attribute files that were asked for and
// could be read (their text without the line break).
struct PowerSupply {
  std::string name;
  std::map<std::string, std::string> attributes;

  std::optional<std::string_view> attribute(std::string_view key) const;

  friend bool operator==(const PowerSupply&, const PowerSupply&) = default;
};

// Every entry, by name, with the named attributes.
std::vector<PowerSupply> readPowerSupplies(const SystemRoots& roots, const std::vector<std::string>& attributes);
// One entry; absent when its folder is gone.
std::optional<PowerSupply> readPowerSupply(const SystemRoots& roots, std::string_view name,
                                           const std::vector<std::string>& attributes);

// The attributes the descriptions below read.
const std::vector<std::string>& powerSourceAttributes();
const std::vector<std::string>& batteryHealthAttributes();
const std::vector<std::string>& batteryLiveAttributes();

// A battery of the machine itself: type Battery (or, without a type, a name
// beginning "BAT") and not the scope "Device", which marks an accessory's
// battery (a mouse, a headset).
bool isSystemBattery(const PowerSupply& supply);
// A source of external power for the machine: type Mains or USB... (or,
// without a type, a name beginning "AC", "ADP" or "Mains"), not of an accessory.
bool isAdapter(const PowerSupply& supply);

// The internal battery as a power source, with the meanings the battery rules
// expect. Capacities are in the battery's own units (energy or charge), or a
// percent of 100 when it reports only that.
struct PowerSourceDescription {
  std::string supply;                          // the entry's name, "BAT0"
  std::string type;                            // "InternalBattery"
  std::optional<bool> isPresent;               // absent when the driver does not say
  std::optional<double> currentCapacity;
  std::optional<double> maxCapacity;
  std::optional<std::string> powerSourceState;  // "AC Power" or "Battery Power"
  std::optional<bool> isCharging;
  std::optional<std::int64_t> timeToFullCharge;  // minutes, the driver's or estimated from the rate
  std::optional<std::int64_t> timeToEmpty;

  friend bool operator==(const PowerSourceDescription&, const PowerSourceDescription&) = default;
};

// The description of one battery entry, given all entries (for the adapters'
// state): "AC Power" when an adapter is online; with no adapter entry at all,
// from the battery's own status (charging, full or not charging all mean
// external power).
PowerSourceDescription describePowerSource(const PowerSupply& battery, const std::vector<PowerSupply>& supplies);

// The first system battery, by name, that is not marked absent; absent when
// there is none (a desktop).
std::optional<PowerSourceDescription> internalBatteryDescription(const std::vector<PowerSupply>& supplies);

// The battery's own properties, in the units the battery rules take:
// milliamperes (negative while discharging), millivolts, minutes, hundredths
// of a degree, watts.
struct BatteryProperties {
  // Slowly changing.
  std::optional<std::int64_t> cycleCount;
  std::optional<double> rawMaxCapacity;  // full-charge capacity now
  std::optional<double> designCapacity;  // in the same unit
  // Read on every tick.
  std::optional<std::int64_t> amperage;
  std::optional<std::int64_t> voltage;
  std::optional<std::int64_t> avgTimeToEmpty;
  std::optional<std::int64_t> avgTimeToFull;
  std::optional<double> systemLoadMilliwatts;      // no Linux driver reports these two
  std::optional<double> systemPowerInMilliwatts;
  std::optional<double> adapterWatts;              // the online adapter's rating
  std::optional<double> temperature;               // hundredths of a degree Celsius

  bool hasHealth() const { return cycleCount || rawMaxCapacity || designCapacity; }
  bool hasLive() const {
    return amperage || voltage || avgTimeToEmpty || avgTimeToFull || systemLoadMilliwatts ||
           systemPowerInMilliwatts || adapterWatts || temperature;
  }

  friend bool operator==(const BatteryProperties&, const BatteryProperties&) = default;
};

// The health fields only (cycle count, full and design capacity of one unit
// family).
BatteryProperties batteryHealth(const PowerSupply& battery);
// The live fields only, except the adapter's rating (see below).
BatteryProperties batteryLive(const PowerSupply& battery);

// The rating of the first online adapter that gives one (USB Power Delivery
// ports give their negotiated maximum voltage and current; mains adapters
// usually nothing), in watts.
std::optional<double> onlineAdapterWatts(const std::vector<PowerSupply>& supplies);

}  // namespace ombrelith::platform
