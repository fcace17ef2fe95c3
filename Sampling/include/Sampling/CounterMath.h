#pragma once

// Turning two readings of keyed cumulative counters (bytes per disk, bytes per
// interface...) into one per-second rate. Counters only grow; one that went
// backwards was reset (a device re-attached, a driver reloaded) and its
// advance is unknown, so it adds nothing rather than a huge wrapped figure.

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace ombrelith::sampling {

struct CounterMath {
  // The summed advance of the keys present in both readings, per second.
  // 0 without a previous reading or when `seconds` is not above 0. Keys new
  // in `current` and counters that went backwards contribute nothing; the sum
  // wraps like the unsigned counters it adds up.
  template <class Key, class Hash = std::hash<Key>, class Eq = std::equal_to<Key>>
  static double rate(const std::optional<std::unordered_map<Key, std::uint64_t, Hash, Eq>>& previous,
                     const std::unordered_map<Key, std::uint64_t, Hash, Eq>& current, double seconds) {
    if (!previous || !(seconds > 0)) return 0;
    std::uint64_t sum = 0;
    for (const auto& [key, value] : current) {
      auto before = previous->find(key);
      if (before == previous->end() || value < before->second) continue;
      sum += value - before->second;
    }
    return static_cast<double>(sum) / seconds;
  }
};

}  // namespace ombrelith::sampling
