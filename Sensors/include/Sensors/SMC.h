#pragma once

// The machine's sensor controller: the temperature sensors and fans of the
// kernel's hardware monitors (/sys/class/hwmon). A connection answers
// temperature keys (see SensorKeys) in degrees Celsius and the fan keys
// "FNum" (how many fans), "F<i>Ac" (fan i's speed), "F<i>Mn" and "F<i>Mx"
// (its minimum and maximum) in revolutions per minute, fan i being the i-th
// fan in the monitors' order. Thermal zones are not the controller's: they
// are read as the other temperature services.
//
// No lock of its own: its owner, the sensor sampler, uses it on the sampling
// thread only.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/HwmonFans.h"
#include "Platform/SystemRoots.h"
#include "Platform/TemperatureSensors.h"

namespace ombrelith::sensors {

class SMC {
 public:
  // A connection to the monitors under `roots`; nothing when they offer
  // neither a processor temperature nor a fan (the machine has no such
  // controller, as in most virtual machines).
  static std::optional<SMC> open(const platform::SystemRoots& roots = {});

  // Where a temperature key is read, looked up once per key and kept for
  // the connection's life; a failed lookup is not kept, so the next one
  // looks again.
  std::optional<platform::TemperatureChannel> keyInfo(const std::string& key);

  // A key's value: degrees Celsius for a temperature key, revolutions per
  // minute or a count for a fan key; nothing when the key is unknown or its
  // sensor gives no value now.
  std::optional<double> read(const std::string& key);

  // Every temperature key the monitors offer, in their order (not sorted,
  // not de-duplicated).
  std::vector<std::string> allKeys();

  // The key of a monitor's temperature channel.
  static std::string keyName(const platform::TemperatureChannel& channel);

 private:
  explicit SMC(platform::SystemRoots roots, std::vector<platform::FanChannel> fans)
      : roots_(std::move(roots)), fans_(std::move(fans)) {}

  std::vector<platform::TemperatureChannel> hwmonChannels() const;
  std::optional<double> readFanKey(std::string_view key);

  platform::SystemRoots roots_;
  std::vector<platform::FanChannel> fans_;
  std::unordered_map<std::string, platform::TemperatureChannel> infoCache_;
};

}  // namespace ombrelith::sensors
