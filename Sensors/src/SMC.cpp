#include "Sensors/SMC.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Platform/TextFields.h"
#include "Sensors/SensorKeys.h"

namespace ombrelith::sensors {

namespace {

namespace fs = std::filesystem;

std::string channelName(const platform::TemperatureChannel& channel) {
  return channel.label ? *channel.label : "temp" + std::to_string(channel.index);
}

// The file behind the monitor's link. Monitors are numbered afresh when a
// driver comes back, so a number may later belong to another device; the
// resolved path then no longer exists, and a kept key reads nothing rather
// than another device's sensor.
fs::path resolved(const fs::path& file) {
  std::error_code error;
  fs::path target = fs::canonical(file, error);
  return error ? file : target;
}

std::vector<platform::FanChannel> resolvedFans(const platform::SystemRoots& roots) {
  auto fans = platform::fanChannels(roots).value_or(std::vector<platform::FanChannel>{});
  for (auto& fan : fans) {
    fan.input = resolved(fan.input);
    fan.minimum = resolved(fan.minimum);
    fan.maximum = resolved(fan.maximum);
  }
  return fans;
}

}  // namespace

std::optional<SMC> SMC::open(const platform::SystemRoots& roots) {
  SMC smc(roots, resolvedFans(roots));
  const auto channels = smc.hwmonChannels();
  const bool hasProcessor = std::ranges::any_of(channels, [](const auto& channel) {
    return SensorKeys::role(channel.chip, channelName(channel)) == SensorKeys::Role::cpu;
  });
  if (!hasProcessor && smc.fans_.empty()) return std::nullopt;
  return smc;
}

std::vector<platform::TemperatureChannel> SMC::hwmonChannels() const {
  auto channels = platform::temperatureChannels(roots_).value_or(std::vector<platform::TemperatureChannel>{});
  std::erase_if(channels, [](const auto& channel) {
    return channel.source != platform::TemperatureChannel::Source::hwmon;
  });
  return channels;
}

std::string SMC::keyName(const platform::TemperatureChannel& channel) {
  return SensorKeys::Key{channel.chip, platform::hwmonDeviceName(channel.input.parent_path()), channelName(channel)}
      .name();
}

std::optional<platform::TemperatureChannel> SMC::keyInfo(const std::string& key) {
  if (auto it = infoCache_.find(key); it != infoCache_.end()) return it->second;
  // One walk over the monitors answers every key; later lookups find theirs
  // kept. Of two channels with one key the first counts.
  for (auto& channel : hwmonChannels()) {
    std::string name = keyName(channel);
    channel.input = resolved(channel.input);
    infoCache_.try_emplace(std::move(name), std::move(channel));
  }
  if (auto it = infoCache_.find(key); it != infoCache_.end()) return it->second;
  return std::nullopt;
}

std::optional<double> SMC::read(const std::string& key) {
  // Temperature keys always hold a "/"; fan keys never do.
  if (key.find('/') == std::string::npos) return readFanKey(key);
  auto info = keyInfo(key);
  if (!info) return std::nullopt;
  return platform::readCelsius(*info);
}

std::optional<double> SMC::readFanKey(std::string_view key) {
  if (key == "FNum") {
    fans_ = resolvedFans(roots_);
    return static_cast<double>(fans_.size());
  }
  if (key.size() < 4 || key.front() != 'F') return std::nullopt;
  const std::string_view digits = key.substr(1, key.size() - 3), suffix = key.substr(key.size() - 2);
  const auto index = platform::parseNumber<std::size_t>(digits);
  if (!index || *index >= fans_.size()) return std::nullopt;
  const auto& fan = fans_[*index];
  if (suffix == "Ac") return platform::readRPM(fan.input);
  if (suffix == "Mn") return platform::readRPM(fan.minimum);
  if (suffix == "Mx") return platform::readRPM(fan.maximum);
  return std::nullopt;
}

std::vector<std::string> SMC::allKeys() {
  std::vector<std::string> keys;
  for (const auto& channel : hwmonChannels()) keys.push_back(keyName(channel));
  return keys;
}

}  // namespace ombrelith::sensors
