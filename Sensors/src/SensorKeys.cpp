#include "Sensors/SensorKeys.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

#include "Core/Foundation/JsonCoding.h"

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

// At most groupLimit keys of a sorted list, spread evenly over its buckets:
// the buckets are the runs of keys with the same `bucketOf`, ordered by their
// first key; each offers up to the ceiling of groupLimit / buckets keys, and
// in passes r = 0, 1... each bucket of c keys offering n gives its key at
// r * c / n. The picks come in pass order, not sorted.
template <class BucketOf>
std::vector<std::string> spreadOverBuckets(const std::vector<std::string>& sortedKeys, BucketOf bucketOf) {
  constexpr std::size_t limit = SensorKeys::groupLimit;
  std::vector<std::vector<std::string>> buckets;
  std::map<std::string_view, std::size_t> indexOf;
  for (const auto& key : sortedKeys) {
    auto [it, added] = indexOf.emplace(bucketOf(key), buckets.size());
    if (added) buckets.emplace_back();
    buckets[it->second].push_back(key);
  }

  const std::size_t b = buckets.size();
  const std::size_t quota = std::max<std::size_t>((b + limit - 1) / b, 1);
  std::vector<std::string> result;
  for (std::size_t r = 0; result.size() < limit; ++r) {
    bool took = false;
    for (const auto& bucket : buckets) {
      if (result.size() >= limit) break;
      const std::size_t c = bucket.size(), n = std::min(c, quota);
      if (n <= r) continue;
      result.push_back(bucket[r * c / n]);
      took = true;
    }
    if (!took) break;
  }
  return result;
}

// The byte length of the first `count` characters (code points) of UTF-8
// text, or of all of it when it is shorter.
std::size_t leadingCharacters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;  // inside a character
    if (seen++ == count) break;
  }
  return at;
}

std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A character of a word, as regular expressions' "\w" has it: letters and
// other alphabetic characters, marks, decimal digits, connectors such as "_",
// and the zero-width joiners.
bool isWordCharacter(UChar32 c) {
  if (c < 0) return false;
  if (c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  return (U_MASK(u_charType(c)) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// Whether a word starts or ends at byte offset `at` of UTF-8 text.
bool isWordBoundary(std::string_view text, std::size_t at) {
  const auto size = static_cast<std::int32_t>(text.size());
  auto i = static_cast<std::int32_t>(at);
  UChar32 after = -1, before = -1;
  if (i < size) U8_NEXT(text.data(), i, size, after);
  i = static_cast<std::int32_t>(at);
  if (i > 0) U8_PREV(text.data(), 0, i, before);
  return isWordCharacter(before) != isWordCharacter(after);
}

bool containsWord(std::string_view text, std::string_view word) {
  if (word.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1))
    if (isWordBoundary(text, at) && isWordBoundary(text, at + word.size())) return true;
  return false;
}

std::uint32_t bigEndian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (auto byte : bytes) value = (value << 8) | byte;
  return value;
}

}  // namespace

// clang-format off
const std::vector<SensorKeys::Family> SensorKeys::families{
    {"M1", {"Tp0", "Te0"}, {"Tg0"}},
    {"M2", {"Tp0", "Te0"}, {"Tg0"}},
    {"M3", {"Tp", "Te"}, {"Tg"}},
    {"M4", {"Tp", "Te"}, {"Tg"}},
    {"M5", {"Tp", "Tm", "Ts"}, {"Tg"}},
};
// clang-format on

const SensorKeys::Family SensorKeys::fallbackFamily{"Apple silicon", {"Tp", "Te", "Tm", "Ts"}, {"Tg"}};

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
  // Buckets by kind; the list's order puts each kind's keys together and
  // orders the kinds by their first key.
  auto result = spreadOverBuckets(sortedKeys, kindOf);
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

const SensorKeys::Family& SensorKeys::family(std::string_view brand) {
  for (const auto& f : families)
    if (containsWord(brand, f.name)) return f;
  return fallbackFamily;
}

std::vector<SensorKeys::Group> SensorKeys::groups(const std::vector<std::string>& keys, const Family& family) {
  // In plain text order (byte order, which is code point order).
  std::set<std::string_view> candidates;
  for (const auto& key : keys)
    if (key.starts_with('T') && characterCount(key) == 4) candidates.insert(key);

  // Sorted, then spread over the keys' first two characters ("Tp", "Te").
  auto withPrefixes = [&](const std::vector<std::string>& prefixes) {
    std::vector<std::string> chosen;
    for (auto key : candidates)
      if (std::ranges::any_of(prefixes, [&](const auto& prefix) { return key.starts_with(prefix); }))
        chosen.emplace_back(key);
    if (chosen.size() <= groupLimit) return chosen;
    chosen = spreadOverBuckets(chosen, [](std::string_view key) { return key.substr(0, leadingCharacters(key, 2)); });
    std::sort(chosen.begin(), chosen.end());
    return chosen;
  };

  std::vector<Group> result;
  if (auto cpu = withPrefixes(family.cpuPrefixes); !cpu.empty()) result.push_back({"cpu", "CPU", std::move(cpu)});
  if (auto gpu = withPrefixes(family.gpuPrefixes); !gpu.empty()) result.push_back({"gpu", "GPU", std::move(gpu)});
  std::vector<std::string> battery;
  for (auto key : batteryKeys)
    if (candidates.contains(key)) battery.emplace_back(key);
  if (!battery.empty()) result.push_back({"battery", "Battery", std::move(battery)});
  for (auto key : ssdKeys) {
    if (!candidates.contains(key)) continue;
    result.push_back({"ssd", "SSD", {std::string(key)}});
    break;
  }
  return result;
}

std::optional<double> SensorKeys::value(std::string_view type, std::span<const std::uint8_t> bytes) {
  auto first = [&](std::size_t count) -> std::optional<std::span<const std::uint8_t>> {
    if (bytes.size() < count) return std::nullopt;
    return bytes.first(count);
  };
  if (type == "flt ") {
    auto b = first(4);
    if (!b) return std::nullopt;
    const std::uint32_t bits = std::uint32_t{(*b)[0]} | std::uint32_t{(*b)[1]} << 8 | std::uint32_t{(*b)[2]} << 16 |
                               std::uint32_t{(*b)[3]} << 24;
    return static_cast<double>(std::bit_cast<float>(bits));
  }
  if (type == "ui8 " || type == "si8 ") {
    auto b = first(1);
    if (!b) return std::nullopt;
    if (type == "si8 ") return static_cast<double>(static_cast<std::int8_t>((*b)[0]));
    return static_cast<double>((*b)[0]);
  }
  if (type == "ui16" || type == "fpe2" || type == "sp78") {
    auto b = first(2);
    if (!b) return std::nullopt;
    const auto raw = static_cast<std::uint16_t>(bigEndian(*b));
    if (type == "fpe2") return raw / 4.0;
    if (type == "sp78") return static_cast<std::int16_t>(raw) / 256.0;
    return static_cast<double>(raw);
  }
  if (type == "ui32") {
    auto b = first(4);
    if (!b) return std::nullopt;
    return static_cast<double>(bigEndian(*b));
  }
  return std::nullopt;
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

OMBRELITH_JSON_FIELDS(SensorKeys::Group);

}  // namespace ombrelith::sensors
