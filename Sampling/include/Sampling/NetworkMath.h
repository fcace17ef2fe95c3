#pragma once

// The arithmetic behind the whole-machine network rates, kept apart from the
// sampler so that it runs without the system: interface counters from the
// kernel's statistics, which interfaces count, and the rates.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Platform/NetworkInterfaces.h"

namespace ombrelith::sampling {

// The cumulative counters of one interface.
struct InterfaceCounters {
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;

  friend bool operator==(const InterfaceCounters&, const InterfaceCounters&) = default;
};
OMBRELITH_RECORD(InterfaceCounters, bytesIn, bytesOut);

OMBRELITH_JSON_CODING(InterfaceCounters);

// Counters of every interface, by name.
using InterfaceCounterMap = std::unordered_map<std::string, InterfaceCounters>;

struct NetworkMath {
  NetworkMath() = delete;

  // Every interface's counters by name; a later entry with a name already
  // seen replaces the earlier one.
  static InterfaceCounterMap counters(const std::vector<platform::InterfaceStatistics>& interfaces);

  // Whether an interface's traffic counts: only interfaces on hardware (a
  // network card, a USB adapter, a modem) do, so that bytes passing through
  // bridges, container pairs, tunnels and loopback are not counted again.
  static bool isCounted(std::string_view name, bool hasDevice);

  // The names of the interfaces that count.
  static std::set<std::string> countedNames(const std::vector<platform::InterfaceStatistics>& interfaces);

  // Bytes in and out per second, summed over the counted interfaces present
  // in both maps; 0 and 0 without a previous map or when `elapsed` is not
  // above 0.
  static std::pair<double, double> rates(const std::optional<InterfaceCounterMap>& previous,
                                         const InterfaceCounterMap& current, double elapsed,
                                         const std::set<std::string>& counted);
};

}  // namespace ombrelith::sampling
