#pragma once

// The live source of the machine's temperatures, fan speeds and accessory
// batteries.
//
// Temperatures and fans come from the sensor controller (SMC: the hardware
// monitors) through the sensor groups of SensorKeys; when the controller
// gives no processor temperature, the processor's thermal zones stand in.
// Accessory batteries come from two places at once: input devices that
// report their battery to the kernel (the power-supply class's "Device"
// entries) and connected Bluetooth devices; the two lists are merged.
//
// The app builds two: the pipeline's sampler with a key cache over the
// user's preferences, read by the snapshot sampler; and one process-wide
// sampler without a cache (processWide()), used only for accessory
// batteries, which never opens the controller because only read() does.
//
// Runs on the sampling executor, one call at a time; a mutex keeps calls
// that arrive from elsewhere from overlapping.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/PeripheralMerge.h"
#include "Core/Foundation/Clock.h"
#include "Core/Records/PeripheralBatterySource.h"
#include "Core/Records/SensorSource.h"
#include "Platform/SystemRoots.h"
#include "PrivateAPIs/BluetoothBatteries.h"
#include "Sensors/SMC.h"
#include "Sensors/SensorKeyCache.h"
#include "Sensors/SensorKeys.h"

namespace ombrelith::sensors {

// What a sensor sampler reads from; tests point it at fixture trees.
struct SensorSamplerEnvironment {
  platform::SystemRoots roots{};
  // Keeps counting while the machine sleeps.
  std::function<core::ContinuousClock::time_point()> clock = core::ContinuousClock::now;
  // The connected Bluetooth devices' levels (empty when the Bluetooth service
  // cannot be reached).
  std::function<std::vector<privateapis::BluetoothBatteries::Reading>()> bluetooth = [] {
    return privateapis::BluetoothBatteries::readings();
  };
};

class SensorSampler final : public core::SensorSource, public core::PeripheralBatterySource {
 public:
  using Instant = core::ContinuousClock::time_point;
  using Environment = SensorSamplerEnvironment;

  // A Bluetooth reading is reused for this long.
  static constexpr std::chrono::seconds bluetoothValidity{60};
  static constexpr std::int64_t maxFans = 8;

  // `chip`: the processor's brand text; read here, once, when absent (empty
  // when the system does not say).
  explicit SensorSampler(std::optional<std::string> chip = std::nullopt,
                         std::optional<SensorKeyCache> keyCache = std::nullopt, Environment environment = {});

  // The process-wide sampler for accessory batteries: no key cache; built on
  // first use and kept until the process ends.
  static SensorSampler& processWide();

  // Temperatures, fans and accessory batteries. Never fails.
  std::expected<core::SensorStats, core::SamplingError> read() override;

  // The accessory batteries alone; never touches the controller.
  std::vector<core::PeripheralBattery> batteries() override;

  // Input devices' batteries from the power-supply class: entries of the
  // scope "Device" with a model name and a whole-number capacity, by entry
  // name. The serial number is the id (the model name without one); the
  // address is the Bluetooth address in a "hid-<address>-battery" entry name.
  static std::vector<core::PeripheralMerge::HIDReading> hidPeripherals(const platform::SystemRoots& roots = {});

  // A Bluetooth reading as an accessory battery: its single level, else the
  // lower of its left and right levels, else its case's, else 0.
  static core::PeripheralBattery bluetoothBattery(const privateapis::BluetoothBatteries::Reading& reading);

  const std::string& chip() const { return chip_; }

 private:
  struct FanLimits {
    std::optional<double> min;
    std::optional<double> max;
  };
  struct BluetoothReading {
    Instant at;
    std::vector<core::PeripheralBattery> peripherals;
  };

  core::SensorStats readSensors();
  void openIfNeeded();
  void discover(SMC& smc, bool useCache);
  std::vector<core::PeripheralBattery> bluetoothPeripherals();
  std::optional<double> hidProcessorTemperature() const;

  std::mutex mutex_;
  Environment environment_;
  std::optional<SMC> smc_;
  std::vector<SensorKeys::Group> groups_;
  std::int64_t fanCount_ = 0;
  std::map<std::int64_t, FanLimits> fanLimits_;
  bool discovered_ = false;
  bool groupsFromCache_ = false;
  std::string chip_;
  std::optional<SensorKeyCache> keyCache_;
  std::optional<BluetoothReading> lastBluetooth_;
};

}  // namespace ombrelith::sensors
