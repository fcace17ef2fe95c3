/*
 * Builds one snapshot of a Linux machine's temperatures, fan speeds and peripheral batteries. The
 * first read opens hwmon and settles which sensor keys form which group, from the key cache when
 * it has a match and by a full scan otherwise; later reads go straight to those groups. A missing
 * processor temperature is filled in from thermal zones, and Bluetooth batteries are reused for a
 * short time. read and batteries take the mutex, and the helpers behind them use the shared state
 * without locking, so they must run under it.
 */
#include "Sensors/SensorSampler.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Core/Foundation/Log.h"
#include "Platform/MachineIdentity.h"
#include "Platform/PowerSupply.h"
#include "Platform/TextFields.h"
#include "PrivateAPIs/HIDTemperatures.h"

namespace ombrelith::sensors {

namespace {

std::shared_ptr<spdlog::logger> log() {
  static const auto logger = core::logger("sensors", "sampler");
  return logger;
}

// ["cpu", "gpu"]
std::string groupList(const std::vector<SensorKeys::Group>& groups) {
  std::string text = "[";
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) text += ", ";
    text += "\"" + groups[i].id + "\"";
  }
  return text + "]";
}

// fanKey(0, "Ac") gives "F0Ac"; the suffixes used below are Ac for the speed and Mn and Mx for the
// limits.
std::string fanKey(std::int64_t index, std::string_view suffix) {
  return "F" + std::to_string(index) + std::string(suffix);
}

// Parses as an integer first, so a text that is not one gives nullopt rather than a made-up
// percentage.
std::optional<double> wholePercent(std::string_view text) {
  const auto value = platform::parseNumber<long long>(text);
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "hid-aa:bb:cc:dd:ee:ff-battery": the kernel names the battery of a
// Bluetooth input device after the device's address.
std::optional<std::string> addressInEntryName(std::string_view name) {
  constexpr std::string_view prefix = "hid-", suffix = "-battery";
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
  // "hid-battery" passes both checks above because prefix and suffix share its dash. The count
  // then wraps to a huge number, substr clamps it to what is left, "battery", and the length check
  // below turns it away.
  const std::string_view address = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // Six pairs of hex digits and five colons make 17 characters.
  if (address.size() != 17) return std::nullopt;
  for (std::size_t i = 0; i < address.size(); ++i) {
    // Indexes 2, 5, 8, 11 and 14 must hold the colons, the other twelve a hex digit.
    const bool separator = i % 3 == 2;
    if (separator ? address[i] != ':' : !isHexDigit(address[i])) return std::nullopt;
  }
  return std::string(address);
}

}  // namespace

SensorSampler::SensorSampler(std::optional<std::string> chip, std::optional<SensorKeyCache> keyCache,
                             Environment environment)
    : environment_(std::move(environment)), keyCache_(std::move(keyCache)) {
  // Reads the roots from environment_, since the parameter has already been moved from. The chip
  // becomes part of the identity under which key groups are cached.
  chip_ = chip ? std::move(*chip) : platform::processorBrand(environment_.roots);
}

SensorSampler& SensorSampler::processWide() {
  // Never destroyed: callers on other threads may still use it while the
  // process ends.
  static auto* sampler = new SensorSampler();
  return *sampler;
}

std::expected<core::SensorStats, core::SamplingError> SensorSampler::read() {
  std::lock_guard lock(mutex_);
  return readSensors();
}

// Needs no hwmon, so it doesn't trigger discovery; it shares the remembered Bluetooth reading with
// read.
std::vector<core::PeripheralBattery> SensorSampler::batteries() {
  std::lock_guard lock(mutex_);
  auto hid = hidPeripherals(environment_.roots);
  return core::PeripheralMerge::merge(hid, bluetoothPeripherals());
}

// The caller holds mutex_. The loop runs a second time only after cached groups turned out
// incomplete; otherwise the first pass returns.
core::SensorStats SensorSampler::readSensors() {
  for (;;) {
    openIfNeeded();

    std::vector<core::TemperatureReading> temperatures;
    bool incomplete = false;
    if (smc_ && !groups_.empty()) {
      for (const auto& group : groups_) {
        std::vector<double> values;
        for (const auto& key : group.keys)
          if (auto value = smc_->read(key)) values.push_back(*value);
        // One key without a value is enough to mark the pass incomplete, yet the group still gets
        // a temperature from the values that did arrive.
        if (values.size() < group.keys.size()) incomplete = true;
        if (auto celsius = SensorKeys::temperature(values))
          temperatures.push_back({group.id, group.name, *celsius});
      }
    }

    // Cached groups are tried once: when a key no longer reads (another
    // driver, another device), scan again and read with the new groups.
    // Those are not marked as cached, so this happens at most once.
    if (groupsFromCache_) {
      // Cleared on the first pass whatever the outcome, so cached groups that read completely once
      // are not checked again.
      groupsFromCache_ = false;
      if (incomplete) {
        log()->info("Cached hwmon keys didn't all read; discovering again");
        // smc_ is set here: incomplete can become true only inside the branch that tested it.
        discover(*smc_, false);
        continue;
      }
    }

    const bool hasProcessor =
        std::ranges::any_of(temperatures, [](const auto& reading) { return reading.id == "cpu"; });
    // Covers both a missing "cpu" group and one that gave no temperature. The fallback goes to the
    // front so that the processor leads the list.
    if (!hasProcessor) {
      if (auto celsius = hidProcessorTemperature())
        temperatures.insert(temperatures.begin(), core::TemperatureReading{"cpu", "CPU", *celsius});
    }

    std::vector<core::FanReading> fans;
    if (smc_) {
      // A fan whose speed can't be read keeps its entry, so ids run from 0 to fanCount_ - 1
      // without gaps.
      for (std::int64_t i = 0; i < fanCount_; ++i) {
        const auto value = smc_->read(fanKey(i, "Ac"));
        // A speed that cannot be read, is negative or not a number is 0.
        const double rpm = value && *value >= 0 ? *value : 0;
        core::FanReading fan{.id = i, .rpm = rpm};
        if (auto limits = fanLimits_.find(i); limits != fanLimits_.end()) {
          fan.minRPM = limits->second.min;
          fan.maxRPM = limits->second.max;
        }
        fans.push_back(fan);
      }
    }

    auto hid = hidPeripherals(environment_.roots);
    auto peripherals = core::PeripheralMerge::merge(hid, bluetoothPeripherals());
    return core::SensorStats{std::move(temperatures), std::move(fans), std::move(peripherals)};
  }
}

void SensorSampler::openIfNeeded() {
  if (discovered_) return;
  // Set before the attempt, so a failed open is not repeated: smc_ stays empty and later reads
  // skip hwmon.
  discovered_ = true;  // tried once in the sampler's life
  smc_ = SMC::open(environment_.roots);
  if (smc_) {
    discover(*smc_, true);
  } else {
    log()->info("hwmon unavailable; temperatures from thermal zones only, no fans");
  }
}

// Replaces groups_ and reads the fan count and limits again, whether the groups came from the
// cache or a scan. readSensors passes false for useCache after a failed cached read, or it would
// get the same stale groups back.
void SensorSampler::discover(SMC& smc, bool useCache) {
  const SensorKeyCache::Identity identity{platform::machineModel(environment_.roots),
                                          platform::kernelRelease(environment_.roots), chip_};
  std::optional<std::vector<SensorKeys::Group>> cached;
  if (useCache && keyCache_) cached = keyCache_->groups(identity);
  if (cached) {
    groups_ = std::move(*cached);
    groupsFromCache_ = true;
    log()->info("hwmon: cached groups {}", groupList(groups_));
  } else {
    const auto keys = smc.allKeys();
    groups_ = SensorKeys::groups(keys);
    groupsFromCache_ = false;
    // Stored after a rescan too, which replaces the groups that no longer read.
    if (keyCache_) keyCache_->store(groups_, identity);
    log()->info("hwmon: {} keys, groups {}", keys.size(), groupList(groups_));
  }

  // A missing, non-finite or non-positive count means no fans. The comparison with maxFans comes
  // before the cast because converting a double too large for the integer type is undefined; 2.0
  // gives 2 fans.
  const double count = smc.read("FNum").value_or(0);
  if (!std::isfinite(count) || count <= 0) fanCount_ = 0;
  else fanCount_ = count >= static_cast<double>(maxFans) ? maxFans : static_cast<std::int64_t>(count);
  // Limits are read here and not on each sample; a limit that can't be read stays empty.
  for (std::int64_t i = 0; i < fanCount_; ++i)
    fanLimits_[i] = FanLimits{smc.read(fanKey(i, "Mn")), smc.read(fanKey(i, "Mx"))};
}

// The prefixes share one budget of hidLimit values: if the first yields 3, the next is asked for
// at most hidLimit - 3. Earlier prefixes therefore take precedence.
std::optional<double> SensorSampler::hidProcessorTemperature() const {
  std::vector<double> values;
  for (auto prefix : SensorKeys::cpuSensorPrefixes) {
    if (values.size() >= SensorKeys::hidLimit) break;
    const auto limit = static_cast<std::int64_t>(SensorKeys::hidLimit - values.size());
    auto found = privateapis::HIDTemperatures::read(prefix, limit, environment_.roots);
    if (!found) return std::nullopt;  // the system publishes no sensors at all
    for (const auto& [name, celsius] : *found) values.push_back(celsius);
  }
  return SensorKeys::temperature(values);
}

std::vector<core::PeripheralBattery> SensorSampler::bluetoothPeripherals() {
  // Taken before the query, so the time the query itself takes counts towards the age of the
  // result.
  const Instant now = environment_.clock();
  // A reading exactly bluetoothValidity old is already fetched again.
  if (lastBluetooth_ && now - lastBluetooth_->at < bluetoothValidity) return lastBluetooth_->peripherals;

  std::vector<core::PeripheralBattery> peripherals;
  if (environment_.bluetooth)
    for (const auto& reading : environment_.bluetooth()) peripherals.push_back(bluetoothBattery(reading));
  // An empty list is remembered like any other.
  lastBluetooth_ = BluetoothReading{now, peripherals};
  return peripherals;
}

// A single level wins, then the lower of the two sides, then the case, then 0. With left 80, right
// 60 and case 30 the result is 60; with only left 80 it is 80.
core::PeripheralBattery SensorSampler::bluetoothBattery(const privateapis::BluetoothBatteries::Reading& reading) {
  std::optional<int> pair = reading.left;
  if (reading.right) pair = pair ? std::min(*pair, *reading.right) : *reading.right;
  const int percent = reading.single ? *reading.single : pair ? *pair : reading.caseLevel.value_or(0);
  return core::PeripheralBattery{reading.address, reading.name, SensorKeys::kind(reading.name),
                                 static_cast<double>(percent)};
}

std::vector<core::PeripheralMerge::HIDReading> SensorSampler::hidPeripherals(const platform::SystemRoots& roots) {
  static const std::vector<std::string> attributes{"scope", "model_name", "capacity", "serial_number"};
  std::vector<core::PeripheralMerge::HIDReading> readings;
  for (const auto& supply : platform::readPowerSupplies(roots, attributes)) {
    // Scope "Device" marks a supply that powers a peripheral; the machine's own battery and mains
    // adapter must not appear in this list.
    if (supply.attribute("scope") != "Device") continue;
    const auto capacity = supply.attribute("capacity");
    const auto model = supply.attribute("model_name");
    if (!capacity || !model || model->empty()) continue;
    const auto percent = wholePercent(*capacity);
    if (!percent) continue;
    const auto serial = supply.attribute("serial_number");
    // The serial number is the id where there is one. Without it the model stands in, so two equal
    // models without serials get the same id.
    core::PeripheralBattery battery{std::string(serial && !serial->empty() ? *serial : *model), std::string(*model),
                                    SensorKeys::kind(*model), *percent};
    readings.push_back({std::move(battery), addressInEntryName(supply.name)});
  }
  return readings;
}

}  // namespace ombrelith::sensors
