/*
 * Turns a power source's description and the battery's raw properties into one set of battery
 * figures. The stats method is where they meet: it rejects a source that cannot give a charge
 * level, then passes the properties through the smaller rules, each of which turns a raw value
 * into a usable one or into nothing. No state is kept, so a result depends only on the arguments.
 */
#include "Sampling/BatteryMath.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ombrelith::sampling {

namespace {

// Written as a negated comparison so that NaN is refused along with zero and negative values. A
// reading of 12500 gives 12.5.
std::optional<double> wattsFromMilliwatts(const std::optional<double>& milliwatts) {
  if (!milliwatts || !(*milliwatts > 0)) return std::nullopt;
  return *milliwatts / 1000;
}

}  // namespace

// A source that does not say whether it is present counts as present.
bool BatteryMath::isInternalBattery(const platform::PowerSourceDescription& source) {
  return source.type == "InternalBattery" && source.isPresent.value_or(true);
}

// The average wins over the plain estimate while it lies within 1 to 65534. With an average of
// 65535 and 90 minutes the answer is 90 minutes; with neither usable it is absent.
std::optional<core::Duration> BatteryMath::timeRemaining(std::optional<std::int64_t> minutes,
                                                         std::optional<std::int64_t> averageMinutes) {
  if (averageMinutes && *averageMinutes >= 1 && *averageMinutes <= 65534) return std::chrono::minutes(*averageMinutes);
  if (minutes && *minutes >= 1) return std::chrono::minutes(*minutes);
  return std::nullopt;
}

std::optional<double> BatteryMath::maxCapacityPercent(const platform::BatteryProperties& battery) {
  if (!battery.rawMaxCapacity || !battery.designCapacity) return std::nullopt;
  double full = *battery.rawMaxCapacity, design = *battery.designCapacity;
  // The design capacity is the divisor, so zero and NaN must both stop here.
  if (!(design > 0) || full < 0 || std::isnan(full)) return std::nullopt;
  // A battery holding 4500 of a designed 5000 gives 90; one that holds more than its design is
  // shown as 100.
  return std::min(full / design * 100, 100.0);
}

std::optional<double> BatteryMath::powerDrawWatts(const platform::BatteryProperties& battery, bool onAC) {
  if (!battery.amperage || !battery.voltage) return std::nullopt;
  // On AC a current of zero or more means the battery supplies nothing. A negative one still
  // counts as draw, since the battery is then helping the adapter.
  if (onAC && *battery.amperage >= 0) return 0.0;
  // The sign is dropped, so a discharge reads as a positive draw: -1500 mA at 12000 mV gives 18 W.
  return std::abs(static_cast<double>(*battery.amperage) * static_cast<double>(*battery.voltage)) / 1'000'000;
}

std::optional<double> BatteryMath::systemLoadWatts(const platform::BatteryProperties& battery) {
  return wattsFromMilliwatts(battery.systemLoadMilliwatts);
}

std::optional<double> BatteryMath::adapterInputWatts(const platform::BatteryProperties& battery) {
  return wattsFromMilliwatts(battery.systemPowerInMilliwatts);
}

std::optional<double> BatteryMath::adapterWatts(const platform::BatteryProperties& battery) {
  if (!battery.adapterWatts || !(*battery.adapterWatts > 0)) return std::nullopt;
  return battery.adapterWatts;
}

// The raw value is in hundredths of a degree, so 3000 gives 30. Exactly 0 is taken as no reading,
// and results outside -30 to 90 are dropped.
std::optional<double> BatteryMath::temperatureCelsius(const platform::BatteryProperties& battery) {
  if (!battery.temperature || *battery.temperature == 0) return std::nullopt;
  double celsius = *battery.temperature / 100;
  if (!(celsius >= -30 && celsius <= 90)) return std::nullopt;
  return celsius;
}

std::optional<core::BatteryStats> BatteryMath::stats(const platform::PowerSourceDescription& source,
                                                     const std::optional<platform::BatteryProperties>& battery) {
  if (!isInternalBattery(source)) return std::nullopt;
  if (!source.currentCapacity) return std::nullopt;
  if (!source.maxCapacity || !(*source.maxCapacity > 0)) return std::nullopt;
  bool onAC = source.powerSourceState == "AC Power";

  double percent = *source.currentCapacity / *source.maxCapacity * 100;
  // The negated test also turns NaN into 0, which a plain comparison with zero would let through.
  if (!(percent > 0)) percent = 0;
  if (percent > 100) percent = 100;

  core::BatteryStats stats;
  stats.percent = percent;
  stats.isCharging = source.isCharging.value_or(false);
  stats.source = onAC ? core::BatteryStats::PowerSource::ac : core::BatteryStats::PowerSource::battery;
  // The estimate follows the source: time until full on AC, time until empty otherwise. The
  // averages below are chosen the same way, so the two never describe different directions.
  auto minutes = onAC ? source.timeToFullCharge : source.timeToEmpty;
  // The source alone still gives charge, state and time; the remaining fields stay as they were
  // default-constructed.
  if (!battery) {
    stats.timeRemaining = timeRemaining(minutes, std::nullopt);
    return stats;
  }
  stats.timeRemaining = timeRemaining(minutes, onAC ? battery->avgTimeToFull : battery->avgTimeToEmpty);
  stats.cycleCount = battery->cycleCount;
  stats.maxCapacityPercent = maxCapacityPercent(*battery);
  stats.powerDrawWatts = powerDrawWatts(*battery, onAC);
  stats.systemLoadWatts = systemLoadWatts(*battery);
  stats.temperatureCelsius = temperatureCelsius(*battery);
  if (onAC) {
    stats.adapterWatts = adapterWatts(*battery);
    stats.adapterInputWatts = adapterInputWatts(*battery);
  }
  return stats;
}

}  // namespace ombrelith::sampling
