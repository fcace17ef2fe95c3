/*
 * Turns raw block-device counters and mount entries into the disk figures of a reading, doing no
 * input or output of its own. Field lists become BlockCounters; an earlier and a current map of
 * those are each cut down to one counter per disk, and CounterMath::rate makes the rates from the
 * pair. The other functions work on volumes: filtering mounts, estimating free space, ordering and
 * naming. Nothing is kept between calls, so the caller holds the previous counters and passes them
 * in.
 */
#include "Sampling/DiskMath.h"

#include <algorithm>
#include <array>
#include <limits>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/NameOrder.h"
#include "Sampling/CounterMath.h"

namespace ombrelith::sampling {

OMBRELITH_JSON_FIELDS(BlockCounters);

namespace {

// Positions in a /proc/diskstats line after the name.
constexpr std::size_t readsCompleted = 0;
constexpr std::size_t sectorsRead = 2;
constexpr std::size_t writesCompleted = 4;
// The highest position used: counters() checks the length against it, so reading a later field
// means changing that check too.
constexpr std::size_t sectorsWritten = 6;

using CounterOf = std::unordered_map<std::string, std::uint64_t>;

// A disk whose counter is absent is left out of the result, not entered as zero.
template <class Pick>
CounterOf pick(const DiskCounterMap& counters, Pick value) {
  CounterOf out;
  for (const auto& [disk, c] : counters)
    if (auto v = value(c)) out.emplace(disk, *v);
  return out;
}

// A missing earlier map stays nullopt instead of becoming an empty map, so CounterMath::rate can
// tell the two apart.
template <class Pick>
std::optional<CounterOf> pick(const std::optional<DiskCounterMap>& counters, Pick value) {
  if (!counters) return std::nullopt;
  return pick(*counters, value);
}

}  // namespace

std::optional<BlockCounters> DiskMath::counters(const std::vector<std::uint64_t>& statistics) {
  // At least 7 fields are needed, as index 6 is the last one read; further fields are ignored.
  if (statistics.size() <= sectorsWritten) return std::nullopt;
  return BlockCounters{statistics[sectorsRead] * sectorBytes, statistics[sectorsWritten] * sectorBytes,
                       statistics[readsCompleted], statistics[writesCompleted]};
}

std::pair<double, double> DiskMath::byteRates(const std::optional<DiskCounterMap>& previous,
                                              const DiskCounterMap& current, double elapsed) {
  // Wrapped in an optional because pick() tests and dereferences whatever the picker returns.
  auto read = [](const BlockCounters& c) { return std::optional(c.bytesRead); };
  auto written = [](const BlockCounters& c) { return std::optional(c.bytesWritten); };
  return {CounterMath::rate(pick(previous, read), pick(current, read), elapsed),
          CounterMath::rate(pick(previous, written), pick(current, written), elapsed)};
}

// The member pointer lets one body serve both reads and writes. Note that current comes before
// previous here, the reverse of byteRates().
std::optional<double> DiskMath::operationRate(std::optional<std::uint64_t> BlockCounters::*counter,
                                              const DiskCounterMap& current,
                                              const std::optional<DiskCounterMap>& previous, double elapsed) {
  // One disk without the counter voids the whole rate, since a sum over the others would pass for
  // the full figure.
  for (const auto& [disk, c] : current)
    if (!(c.*counter)) return std::nullopt;
  auto value = [counter](const BlockCounters& c) { return c.*counter; };
  return CounterMath::rate(pick(previous, value), pick(current, value), elapsed);
}

std::optional<core::DiskTotals> DiskMath::totals(const DiskCounterMap& counters) {
  if (counters.empty()) return std::nullopt;
  // Both operation counts start at zero, not empty, because an empty one stays empty: disks with
  // 10, no and 5 reads give no read total rather than 15, while the bytes are still summed.
  core::DiskTotals totals{0, 0, std::uint64_t{0}, std::uint64_t{0}};
  for (const auto& [disk, c] : counters) {
    totals.bytesRead += c.bytesRead;
    totals.bytesWritten += c.bytesWritten;
    if (totals.reads && c.reads) *totals.reads += *c.reads;
    else totals.reads.reset();
    if (totals.writes && c.writes) *totals.writes += *c.writes;
    else totals.writes.reset();
  }
  return totals;
}

// Without a hardware device the name does not matter. With one, the prefix still decides: "nbd0"
// is virtual, "sda" is not.
bool DiskMath::isVirtual(std::string_view disk, bool hasHardwareDevice) {
  static constexpr std::array<std::string_view, 6> kernelMade{"loop", "ram", "zram", "dm-", "md", "nbd"};
  if (!hasHardwareDevice) return true;
  return std::any_of(kernelMade.begin(), kernelMade.end(),
                     [&](std::string_view prefix) { return disk.starts_with(prefix); });
}

std::vector<platform::MountInfoEntry> DiskMath::localVolumes(const std::vector<platform::MountInfoEntry>& volumes,
                                                             const std::set<std::string>& excluding) {
  std::vector<platform::MountInfoEntry> kept;
  for (const auto& volume : volumes)
    if (!excluding.contains(volume.mountPoint)) kept.push_back(volume);
  return kept;
}

// Moves the important figure by the change in available space since it was taken: important 50,
// available 30 then and 25 now give 45, held between 0 and total.
std::uint64_t DiskMath::estimatedFree(std::optional<std::uint64_t> important,
                                      std::optional<std::uint64_t> availableThen,
                                      std::optional<std::uint64_t> availableNow, std::uint64_t total) {
  if (!important) {
    auto available = availableNow ? availableNow : availableThen;
    return available ? std::min(total, *available) : 0;
  }
  // With only one of the two available figures the change is unknown, so the important figure
  // stands as it is.
  if (!availableThen || !availableNow) return std::min(total, *important);

  constexpr std::uint64_t cap = std::numeric_limits<std::int64_t>::max();
  // Wide enough that no capped combination overflows.
  const __int128 estimate = static_cast<__int128>(std::min(*important, cap)) +
                            (static_cast<__int128>(std::min(*availableNow, cap)) -
                             static_cast<__int128>(std::min(*availableThen, cap)));
  // Important 10 with available falling from 30 to 5 gives -15. This test must come before the
  // cast, which would turn a negative value into a huge one.
  if (estimate < 1) return 0;
  return estimate < static_cast<__int128>(total) ? static_cast<std::uint64_t>(estimate) : total;
}

std::vector<core::VolumeStats> DiskMath::sortedVolumes(std::vector<core::VolumeStats> volumes,
                                                       const std::optional<std::string>& bootID) {
  // Without a boot ID no volume counts as boot, and the order is by name alone.
  auto isBoot = [&](const core::VolumeStats& v) { return bootID && v.id == *bootID; };
  std::stable_sort(volumes.begin(), volumes.end(), [&](const core::VolumeStats& a, const core::VolumeStats& b) {
    bool aBoot = isBoot(a), bBoot = isBoot(b);
    if (aBoot != bBoot) return aBoot;
    return core::compareNames(a.name, b.name) < 0;
  });
  return volumes;
}

// "/mnt/data/" gives "data" and a name without a slash comes back whole. Trimming stops at one
// character, so "//" ends as "/".
std::string DiskMath::lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/" || path.empty()) return std::string(path.empty() ? "" : "/");
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace ombrelith::sampling
