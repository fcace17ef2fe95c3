#include "Sensors/SensorKeys.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

#include "Core/JsonCoding.h"

namespace ombrelith::sensors {

namespace {

using Role = SensorKeys::Role;

// The hardware monitors' chip names, as their drivers register them.
struct ChipRule {
  std::string_view chip;
  bool prefix;  // the chip's name begins with `chip` rather than equals it
  Role role;
};

constexpr ChipRule chipRules[] = {
    // Processors: Intel's and AMD's on-die sensors (zenpower is the
    // out-of-tree driver some AMD owners use in place of k10temp), VIA's,
    // and the thermal zones of boards' system chips, which register their
    // monitors as "cpu_thermal", "cpu0_thermal"...
    {"coretemp", false, Role::cpu},
    {"k10temp", false, Role::cpu},
    {"k8temp", false, Role::cpu},
    {"zenpower", false, Role::cpu},
    {"via_cputemp", false, Role::cpu},
    {"cpu", true, Role::cpu},
    // Graphics: AMD, NVIDIA's open driver, Intel.
    {"amdgpu", false, Role::gpu},
    {"radeon", false, Role::gpu},
    {"nouveau", false, Role::gpu},
    {"i915", false, Role::gpu},
    {"xe", false, Role::gpu},
    // Drives: NVMe controllers, SATA drives.
    {"nvme", false, Role::ssd},
    {"drivetemp", false, Role::ssd},
    // The machine's own batteries: the power-supply class names them BAT0...
    {"BAT", true, Role::battery},
};

// A graphics card's memory sits beside the processor it cools and runs
// hotter; it is not the GPU's temperature.
constexpr std::string_view graphicsMemoryChannels[] = {"mem", "vram"};

// AMD's control temperature carries an offset for fan control on some
// processors; where the driver also gives the true die temperature, that one
// counts instead.
constexpr std::string_view controlChannel = "Tctl";
constexpr std::string_view dieChannel = "Tdie";

bool containsLower(std::string_view text, std::string_view needle) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find(needle) != std::string::npos;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The key without the number that tells sensors of one kind apart:
// "coretemp/coretemp.0/Core 12" is of the kind "coretemp/coretemp.0/Core".
std::string_view kindOf(std::string_view key) {
  while (!key.empty() && isDigit(key.back())) key.remove_suffix(1);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  return key;
}

bool isGraphicsMemory(std::string_view channel) {
  return std::ranges::find(graphicsMemoryChannels, channel) != std::end(graphicsMemoryChannels);
}

}  // namespace

std::string SensorKeys::Key::name() const { return chip + "/" + device + "/" + channel; }

std::optional<SensorKeys::Key> SensorKeys::Key::parse(std::string_view name) {
  const auto first = name.find('/');
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  const auto second = name.find('/', first + 1);
  if (second == std::string_view::npos || second == first + 1 || second + 1 >= name.size()) return std::nullopt;
  return Key{std::string(name.substr(0, first)), std::string(name.substr(first + 1, second - first - 1)),
             std::string(name.substr(second + 1))};
}

SensorKeys::Role SensorKeys::role(std::string_view chip, std::string_view channel) {
  for (const auto& rule : chipRules) {
    const bool matches = rule.prefix ? chip.starts_with(rule.chip) : chip == rule.chip;
    if (!matches) continue;
    if (rule.role == Role::gpu && isGraphicsMemory(channel)) return Role::other;
    return rule.role;
  }
  // Batteries behind a fuel-gauge chip ("sbs_battery", "bq27xxx_battery").
  if (containsLower(chip, "battery")) return Role::battery;
  return Role::other;
}

bool SensorKeys::keyLess(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t endA = i, endB = j;
      while (endA < a.size() && isDigit(a[endA])) ++endA;
      while (endB < b.size() && isDigit(b[endB])) ++endB;
      std::string_view runA = a.substr(i, endA - i), runB = b.substr(j, endB - j);
      const std::size_t lengthA = runA.size(), lengthB = runB.size();
      while (runA.size() > 1 && runA.front() == '0') runA.remove_prefix(1);
      while (runB.size() > 1 && runB.front() == '0') runB.remove_prefix(1);
      if (runA.size() != runB.size()) return runA.size() < runB.size();
      if (runA != runB) return runA < runB;
      if (lengthA != lengthB) return lengthA < lengthB;  // "7" before "07"
      i = endA;
      j = endB;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

std::vector<std::string> SensorKeys::thinned(const std::vector<std::string>& sortedKeys) {
  if (sortedKeys.size() <= groupLimit) return sortedKeys;

  // Buckets by kind, each in the list's order; the buckets ordered by their
  // first key, which the list's order gives.
  std::vector<std::vector<std::string>> buckets;
  std::map<std::string_view, std::size_t> bucketOf;
  for (const auto& key : sortedKeys) {
    auto [it, added] = bucketOf.emplace(kindOf(key), buckets.size());
    if (added) buckets.emplace_back();
    buckets[it->second].push_back(key);
  }

  const std::size_t b = buckets.size();
  const std::size_t quota = std::max<std::size_t>((b + groupLimit - 1) / b, 1);
  std::vector<std::string> result;
  for (std::size_t r = 0; result.size() < groupLimit; ++r) {
    bool took = false;
    for (const auto& bucket : buckets) {
      if (result.size() >= groupLimit) break;
      const std::size_t c = bucket.size(), n = std::min(c, quota);
      if (n <= r) continue;
      result.push_back(bucket[r * c / n]);
      took = true;
    }
    if (!took) break;
  }
  std::sort(result.begin(), result.end(), [](const auto& x, const auto& y) { return keyLess(x, y); });
  return result;
}

std::vector<SensorKeys::Group> SensorKeys::groups(const std::vector<std::string>& keys) {
  struct Candidate {
    std::string name;
    Key key;
    Role role;
  };
  std::set<std::string> seen;
  std::vector<Candidate> candidates;
  for (const auto& name : keys) {
    auto key = Key::parse(name);
    if (!key || !seen.insert(name).second) continue;
    const Role role = SensorKeys::role(key->chip, key->channel);
    candidates.push_back({name, std::move(*key), role});
  }
  std::sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) { return keyLess(x.name, y.name); });

  // Monitors that give the true die temperature beside the control one.
  std::set<std::pair<std::string, std::string>> withDie;
  for (const auto& c : candidates)
    if (c.role == Role::cpu && c.key.channel == dieChannel) withDie.emplace(c.key.chip, c.key.device);

  std::vector<std::string> cpu, gpu, battery;
  const Candidate* ssd = nullptr;
  // NVMe's composite temperature is the drive's own summary; then its other
  // sensors; then other drives.
  auto ssdRank = [](const Candidate& c) {
    if (c.key.chip == "nvme") return c.key.channel == "Composite" ? 0 : 1;
    return 2;
  };
  for (const auto& c : candidates) {
    switch (c.role) {
      case Role::cpu:
        if (c.key.channel == controlChannel && withDie.contains({c.key.chip, c.key.device})) break;
        cpu.push_back(c.name);
        break;
      case Role::gpu: gpu.push_back(c.name); break;
      case Role::battery:
        if (battery.size() < batteryLimit) battery.push_back(c.name);
        break;
      case Role::ssd:
        if (!ssd || ssdRank(c) < ssdRank(*ssd)) ssd = &c;
        break;
      case Role::other: break;
    }
  }

  std::vector<Group> result;
  if (!cpu.empty()) result.push_back({"cpu", "CPU", thinned(cpu)});
  if (!gpu.empty()) result.push_back({"gpu", "GPU", thinned(gpu)});
  if (!battery.empty()) result.push_back({"battery", "Battery", std::move(battery)});
  if (ssd) result.push_back({"ssd", "SSD", {ssd->name}});
  return result;
}

std::optional<double> SensorKeys::temperature(const std::vector<double>& values) {
  double sum = 0;
  std::size_t count = 0;
  for (double v : values) {
    if (!(v >= plausibleMinimum && v <= plausibleMaximum)) continue;  // NaN fails both
    sum += v;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return sum / static_cast<double>(count);
}

core::PeripheralBattery::Kind SensorKeys::kind(std::string_view productName) {
  using Kind = core::PeripheralBattery::Kind;
  static constexpr std::pair<std::string_view, Kind> table[] = {
      {"airpods", Kind::airPods}, {"beats", Kind::airPods},     {"trackpad", Kind::trackpad},
      {"mouse", Kind::mouse},     {"keyboard", Kind::keyboard},
  };
  for (const auto& [needle, kind] : table)
    if (containsLower(productName, needle)) return kind;
  return Kind::other;
}

void toJSON(core::json::Value& out, const SensorKeys::Group& v, core::json::Encoder& e) {
  core::json::ObjectWriter(out, e).field("id", v.id).field("name", v.name).field("keys", v.keys);
}

void fromJSON(const core::json::Value& in, SensorKeys::Group& v, core::json::Decoder& d) {
  core::json::ObjectReader o(in, d);
  v = SensorKeys::Group{o.required<std::string>("id"), o.required<std::string>("name"),
                        o.required<std::vector<std::string>>("keys")};
}

}  // namespace ombrelith::sensors
