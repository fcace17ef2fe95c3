/*
 * Turns interface statistics into traffic rates. One step keys the byte counters by interface
 * name, another chooses the interfaces whose traffic counts, and rates() compares two sets of
 * counters restricted to those names. The caller keeps the previous counters and measures the
 * elapsed time; nothing is stored here.
 */
#include "Sampling/NetworkMath.h"

#include <algorithm>
#include <array>

#include "Core/Foundation/JsonCoding.h"
#include "Sampling/CounterMath.h"

namespace ombrelith::sampling {

OMBRELITH_JSON_FIELDS(InterfaceCounters);

InterfaceCounterMap NetworkMath::counters(const std::vector<platform::InterfaceStatistics>& interfaces) {
  InterfaceCounterMap map;
  // Should a name appear twice, the later entry replaces the earlier one.
  for (const auto& interface : interfaces)
    map.insert_or_assign(interface.name, InterfaceCounters{interface.bytesIn, interface.bytesOut});
  return map;
}

bool NetworkMath::isCounted(std::string_view name, bool hasDevice) {
  // Interfaces the kernel or a tool makes up; none of them has a device,
  // but a name alone must never let one through.
  static constexpr std::array<std::string_view, 9> madeUp{"lo",  "veth", "docker", "br",   "virbr",
                                                          "tun", "tap",  "vnet",   "wg"};
  if (!hasDevice) return false;
  // The match is by prefix, so br0 and wg0 are refused along with any longer name that begins the
  // same way, while eth0 and wlan0 pass.
  return std::none_of(madeUp.begin(), madeUp.end(), [&](std::string_view prefix) { return name.starts_with(prefix); });
}

std::set<std::string> NetworkMath::countedNames(const std::vector<platform::InterfaceStatistics>& interfaces) {
  std::set<std::string> names;
  for (const auto& interface : interfaces)
    if (isCounted(interface.name, interface.hasDevice)) names.insert(interface.name);
  return names;
}

std::pair<double, double> NetworkMath::rates(const std::optional<InterfaceCounterMap>& previous,
                                             const InterfaceCounterMap& current, double elapsed,
                                             const std::set<std::string>& counted) {
  using Counts = std::unordered_map<std::string, std::uint64_t>;
  // The same set of names filters both readings, so an interface that no longer counts drops out
  // of the earlier one too. The member pointer selects the direction.
  auto pick = [&](const InterfaceCounterMap& map, std::uint64_t InterfaceCounters::*field) {
    Counts out;
    for (const auto& [name, c] : map)
      if (counted.contains(name)) out.emplace(name, c.*field);
    return out;
  };
  // These stay absent on a first reading, which tells CounterMath::rate apart "no earlier reading"
  // from "no interfaces counted".
  std::optional<Counts> previousIn, previousOut;
  if (previous) {
    previousIn = pick(*previous, &InterfaceCounters::bytesIn);
    previousOut = pick(*previous, &InterfaceCounters::bytesOut);
  }
  return {CounterMath::rate(previousIn, pick(current, &InterfaceCounters::bytesIn), elapsed),
          CounterMath::rate(previousOut, pick(current, &InterfaceCounters::bytesOut), elapsed)};
}

}  // namespace ombrelith::sampling
