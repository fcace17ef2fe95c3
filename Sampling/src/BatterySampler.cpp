/*
 * Reads the battery through two levels of caching and hands the result to BatteryMath. The scan of
 * power supplies is reused until it ages out or a change is announced; the health properties have
 * an age limit of their own, while the live ones are read on every call. The scan must come first,
 * because the battery's supply and the adapter's rating are taken from it.
 */
#include "Sampling/BatterySampler.h"

#include <utility>

#include "Sampling/BatteryMath.h"

namespace ombrelith::sampling {

BatterySampler::BatterySampler(platform::SystemRoots roots, NotifyWatch powerSourceChange, Clock clock)
    : roots_(std::move(roots)), clock_(std::move(clock)), powerSourceChange_(std::move(powerSourceChange)) {}

std::expected<std::optional<core::BatteryStats>, core::SamplingError> BatterySampler::read() {
  auto source = powerSourceDescription();
  if (!source) return std::optional<core::BatteryStats>{};
  auto battery = smartBatteryProperties();
  return BatteryMath::stats(*source, battery);
}

// One scan yields both the battery's description and the adapter's rating, so the two are cached
// and replaced together.
BatterySampler::PowerSourceReading BatterySampler::readPowerSource() {
  auto supplies = platform::readPowerSupplies(roots_, platform::powerSourceAttributes());
  return {platform::internalBatteryDescription(supplies), platform::onlineAdapterWatts(supplies)};
}

std::optional<platform::PowerSourceDescription> BatterySampler::powerSourceDescription() {
  auto now = clock_();
  // Asked on every call, so that a change announced while nothing was cached
  // is consumed too.
  bool changed = powerSourceChange_.changed();
  // A scan that found no battery is cached too, so its absence is not looked up again on every
  // call.
  if (powerSource_ && !changed && now - powerSource_->readAt < powerSourceValidity)
    return powerSource_->value.description;
  powerSource_ = Cached<PowerSourceReading>{readPowerSource(), now};
  return powerSource_->value.description;
}

// The supply is remembered after the first lookup and used until a read of it yields nothing.
std::optional<platform::BatteryProperties> BatterySampler::smartBatteryProperties() {
  if (!smartBattery_) {
    auto description = powerSource_ ? powerSource_->value.description : powerSourceDescription();
    if (!description) return std::nullopt;
    smartBattery_ = description->supply;
  }
  auto now = clock_();

  platform::BatteryProperties properties;
  if (health_ && now - health_->readAt < healthValidity) {
    properties = health_->value;
  } else {
    auto supply = platform::readPowerSupply(roots_, *smartBattery_, platform::batteryHealthAttributes());
    if (supply) properties = platform::batteryHealth(*supply);
    // An empty health reading is not cached, so the next call tries again instead of waiting out
    // the validity.
    if (properties.hasHealth()) {
      health_ = Cached<platform::BatteryProperties>{properties, now};
    } else {
      health_.reset();
    }
  }

  platform::BatteryProperties live;
  if (auto supply = platform::readPowerSupply(roots_, *smartBattery_, platform::batteryLiveAttributes()))
    live = platform::batteryLive(*supply);
  // The supply is forgotten only when there are neither live values nor cached health, and the
  // next call then takes it from the scan again. With health still cached, the answer carries
  // health and leaves the live fields absent.
  if (!live.hasLive() && !health_) {
    smartBattery_.reset();
    return std::nullopt;
  }
  // Every live field is overwritten even when absent, so a value from an earlier call cannot
  // linger beside cached health.
  properties.amperage = live.amperage;
  properties.voltage = live.voltage;
  properties.avgTimeToEmpty = live.avgTimeToEmpty;
  properties.avgTimeToFull = live.avgTimeToFull;
  properties.systemLoadMilliwatts = live.systemLoadMilliwatts;
  properties.systemPowerInMilliwatts = live.systemPowerInMilliwatts;
  properties.temperature = live.temperature;
  // The adapter's rating changes only when an adapter comes or goes, which
  // the power-source scan follows.
  properties.adapterWatts = powerSource_ ? powerSource_->value.adapterWatts : std::nullopt;
  return properties;
}

}  // namespace ombrelith::sampling
