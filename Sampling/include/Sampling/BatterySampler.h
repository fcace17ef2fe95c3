#pragma once

// The live battery source: the internal battery's charge and state, health,
// power draw, adapter and temperature, or nothing on a machine without one.
// Slow readings are cached with their read time, measured on a clock that
// keeps counting while the machine sleeps: the power-source scan for 60
// seconds (sooner when the kernel announces a power-supply change), the
// health figures for 300 seconds. Runs on the sampling executor, one call at
// a time.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Clock.h"
#include "Core/Records/BatterySource.h"
#include "Platform/PowerSupply.h"
#include "Platform/SystemRoots.h"
#include "Sampling/NotifyWatch.h"

namespace ombrelith::sampling {

class BatterySampler final : public core::BatterySource {
 public:
  using Instant = core::ContinuousClock::time_point;
  using Clock = std::function<Instant()>;

  static constexpr std::chrono::seconds powerSourceValidity{60};
  static constexpr std::chrono::seconds healthValidity{300};

  explicit BatterySampler(platform::SystemRoots roots = {},
                          NotifyWatch powerSourceChange = NotifyWatch(NotifyWatch::powerSources),
                          Clock clock = core::ContinuousClock::now);

  // Nothing on a machine without an internal battery. Never fails.
  std::expected<std::optional<core::BatteryStats>, core::SamplingError> read() override;

  // The internal battery's description, or nothing (cached; a desktop is
  // scanned again at most once a minute or on a power-supply change).
  std::optional<platform::PowerSourceDescription> powerSourceDescription();
  // The same straight from the system, with the online adapter's rating.
  struct PowerSourceReading {
    std::optional<platform::PowerSourceDescription> description;
    std::optional<double> adapterWatts;
  };
  PowerSourceReading readPowerSource();

  // The battery's properties (health cached, live figures read every call),
  // or nothing when the battery answers neither; it is then looked up afresh
  // on the next call.
  std::optional<platform::BatteryProperties> smartBatteryProperties();

 private:
  template <class T>
  struct Cached {
    T value;
    Instant readAt;
  };

  platform::SystemRoots roots_;
  std::optional<std::string> smartBattery_;  // the battery's entry name, "BAT0"
  std::optional<Cached<platform::BatteryProperties>> health_;
  Clock clock_;
  NotifyWatch powerSourceChange_;
  std::optional<Cached<PowerSourceReading>> powerSource_;
};

}  // namespace ombrelith::sampling
