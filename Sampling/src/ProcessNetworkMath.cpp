#include "Sampling/ProcessNetworkMath.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::sampling {

OMBRELITH_JSON_FIELDS(ProcessNetworkMath::Counter);
OMBRELITH_JSON_FIELDS(ProcessNetworkMath::Rate);

namespace {

double perSecond(std::uint64_t now, std::uint64_t base, double interval) {
  return now < base ? 0 : static_cast<double>(now - base) / interval;
}

}  // namespace

ProcessNetworkMath::Result ProcessNetworkMath::rates(const Counters& previous,
                                                     const privateapis::ProcessByteTotals& current,
                                                     const std::vector<core::ProcessReading>& readings,
                                                     std::optional<std::uint32_t> userID,
                                                     std::optional<core::Date> since, double interval) {
  Result result;
  for (const auto& reading : readings) {
    if (userID && *userID != reading.uid) continue;
    const std::int32_t pid = reading.pid;
    const core::Date start = reading.startTime;

    privateapis::ByteCounts now;
    if (auto found = current.find(pid); found != current.end()) now = found->second;
    result.counters.insert_or_assign(pid, Counter{start, now.rx, now.tx});

    std::optional<Counter> prior;
    if (auto found = previous.find(pid); found != previous.end() && found->second.startTime == start)
      prior = found->second;

    Rate rate;
    if (interval > 0) {
      std::optional<Counter> base = prior;
      // A process that started since the previous query made all its traffic
      // within this interval; one that ran unseen before has no known base.
      if (!base && since && start >= *since) base = Counter{start, 0, 0};
      if (base) rate = Rate{perSecond(now.rx, base->rx, interval), perSecond(now.tx, base->tx, interval)};
    }
    result.rates.insert_or_assign(pid, rate);
  }
  return result;
}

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
