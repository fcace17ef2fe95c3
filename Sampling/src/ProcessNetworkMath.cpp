/*
 * Turns cumulative per-process byte totals into rates, and into the bytes ended processes moved
 * before they went. ratesInto compares the current totals with the counters of an earlier call and
 * leaves new counters beside the rates, for the caller to hand back as the previous ones next
 * time. apply then copies the rates onto samples by pid, while endedBytes settles processes that
 * are gone. A counter counts as a process's own only when pid and start time both match, so a
 * reused pid does not inherit the old totals.
 */
#include "Sampling/ProcessNetworkMath.h"

#include <utility>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::sampling {

OMBRELITH_JSON_FIELDS(ProcessNetworkMath::Counter);
OMBRELITH_JSON_FIELDS(ProcessNetworkMath::Rate);

namespace {

// A total below its base gives 0, because the unsigned difference would wrap to a huge figure. The
// interval must be above zero, which ratesInto checks. From 3000 to 5000 bytes in 2 seconds is
// 1000 per second.
double perSecond(std::uint64_t now, std::uint64_t base, double interval) {
  return now < base ? 0 : static_cast<double>(now - base) / interval;
}

// Sets `key` in `map` to `value`, taking the entry from `spare` when the key
// is new and `spare` has one left.
template <class Map>
void put(Map& map, Map& spare, typename Map::key_type key, typename Map::mapped_type value) {
  if (auto found = map.find(key); found != map.end()) {
    found->second = value;
  } else if (!spare.empty()) {
    // The extracted entry is given its new key while outside the map, the only time a key may
    // change, and goes back in without a new allocation.
    auto entry = spare.extract(spare.begin());
    entry.key() = key;
    entry.mapped() = value;
    map.insert(std::move(entry));
  } else {
    map.emplace(key, value);
  }
}

}  // namespace

ProcessNetworkMath::Result ProcessNetworkMath::rates(const Counters& previous,
                                                     const privateapis::ProcessByteTotals& current,
                                                     const std::vector<core::ProcessReading>& readings,
                                                     std::optional<std::uint32_t> userID,
                                                     std::optional<core::Date> since, double interval) {
  Result result;
  ratesInto(previous, current, readings, userID, since, interval, result);
  return result;
}

// Entries already in `out` are reused, so passing the same result again saves allocations.
// `previous` must not be `out.counters` itself: that map is emptied before `previous` is read.
void ProcessNetworkMath::ratesInto(const Counters& previous, const privateapis::ProcessByteTotals& current,
                                   const std::vector<core::ProcessReading>& readings,
                                   std::optional<std::uint32_t> userID, std::optional<core::Date> since,
                                   double interval, Result& out) {
  Counters spareCounters = std::exchange(out.counters, {});
  Rates spareRates = std::exchange(out.rates, {});
  out.counters.reserve(readings.size());
  out.rates.reserve(readings.size());
  for (const auto& reading : readings) {
    if (userID && *userID != reading.uid) continue;
    const std::int32_t pid = reading.pid;
    const core::Date start = reading.startTime;

    privateapis::ByteCounts now;
    if (auto found = current.find(pid); found != current.end()) now = found->second;
    // Stored even when no rate can be worked out, so that the next call has a base.
    put(out.counters, spareCounters, pid, Counter{start, now.rx, now.tx});

    std::optional<Counter> prior;
    if (auto found = previous.find(pid); found != previous.end() && found->second.startTime == start)
      prior = found->second;

    Rate rate;
    if (interval > 0) {
      std::optional<Counter> base = prior;
      // A process that started since the previous query made all its traffic
      // within this interval; one that ran unseen before has no known base.
      if (!base && since && start >= *since - core::ReferenceClock::duration(startLeeway)) base = Counter{start, 0, 0};
      if (base) rate = Rate{perSecond(now.rx, base->rx, interval), perSecond(now.tx, base->tx, interval)};
    }
    // Without a base or a positive interval the process still gets an entry, holding a default
    // rate.
    put(out.rates, spareRates, pid, rate);
  }
}

// The result has one entry per ended process, in the same order. A process with neither a matching
// counter nor a start recent enough for a zero base keeps its default entry, since its share of
// the total is unknown.
std::vector<ProcessNetworkMath::Bytes> ProcessNetworkMath::endedBytes(const std::vector<Ended>& ended,
                                                                      const Counters& previous, const Rates& lastRates,
                                                                      const privateapis::ProcessByteTotals& current,
                                                                      std::optional<core::Date> since) {
  std::vector<Bytes> out(ended.size());
  for (std::size_t i = 0; i < ended.size(); ++i) {
    const auto& process = ended[i];
    std::optional<Counter> base;
    if (auto prior = previous.find(process.pid);
        prior != previous.end() && prior->second.startTime == process.startTime) {
      base = prior->second;
      // Time not yet charged is estimated at the last known rate, on top of the counted difference
      // below: 200 bytes per second over 3 uncharged seconds adds 600.
      if (auto rate = lastRates.find(process.pid); rate != lastRates.end() && process.unchargedSeconds > 0) {
        out[i].rx += rate->second.inBPS * process.unchargedSeconds;
        out[i].tx += rate->second.outBPS * process.unchargedSeconds;
      }
    } else if (since && process.startTime >= *since - core::ReferenceClock::duration(startLeeway)) {
      base = Counter{process.startTime, 0, 0};
    }
    if (!base) continue;
    if (auto last = current.find(process.pid); last != current.end()) {
      if (last->second.rx > base->rx) out[i].rx += static_cast<double>(last->second.rx - base->rx);
      if (last->second.tx > base->tx) out[i].tx += static_cast<double>(last->second.tx - base->tx);
    }
  }
  return out;
}

// A sample whose pid has no rate keeps the network figures it came with.
std::vector<core::ProcessSample> ProcessNetworkMath::apply(const Rates& rates,
                                                           std::vector<core::ProcessSample> samples) {
  for (auto& sample : samples) {
    if (auto rate = rates.find(sample.pid); rate != rates.end()) {
      sample.netInBPS = rate->second.inBPS;
      sample.netOutBPS = rate->second.outBPS;
    }
  }
  return samples;
}

}  // namespace ombrelith::sampling
