#pragma once

// Per-process network rates from cumulative per-process byte counts. The
// counts of a process instance (pid and start time) only grow; two queries
// turn them into bytes per second. The caller keeps the counters this returns
// for its next call; the rules themselves keep nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/ProcessReading.h"
#include "Core/Records/Snapshot.h"
#include "PrivateAPIs/NetworkStatisticsLedger.h"

namespace ombrelith::sampling {

struct ProcessNetworkMath {
  ProcessNetworkMath() = delete;

  // One process's counts as of one query.
  struct Counter {
    core::Date startTime;  // with the pid, names the process instance
    std::uint64_t rx = 0;  // bytes received since the process started
    std::uint64_t tx = 0;  // bytes sent
    friend bool operator==(const Counter&, const Counter&) = default;
  };

  // One process's rates over one interval.
  struct Rate {
    double inBPS = 0;
    double outBPS = 0;
    friend bool operator==(const Rate&, const Rate&) = default;
  };

  using Counters = std::unordered_map<std::int32_t, Counter>;
  using Rates = std::unordered_map<std::int32_t, Rate>;

  struct Result {
    Rates rates;
    Counters counters;  // keep for the next call
    friend bool operator==(const Result&, const Result&) = default;
  };

  // How far before `since` a start may read and still count as a start
  // since then. Start times are the boot time plus the ticks the process
  // started at, and the kernel gives the boot time in whole seconds: a start
  // reads up to a second early, which would take a process started just
  // after the previous query for one already running then.
  static constexpr double startLeeway = 1.5;

  // A rate and a counter for every reading of `userID` (of every user when
  // absent). `previous` is the counters of the previous call, `since` the
  // time of the previous query and `interval` the seconds since it (0 when
  // there was none). A process with no prior counter of the same instance
  // gets its whole count as this interval's when it started since `since`
  // (with `startLeeway`), else a zero rate; a count that went backwards
  // gives 0.
  static Result rates(const Counters& previous, const privateapis::ProcessByteTotals& current,
                      const std::vector<core::ProcessReading>& readings, std::optional<std::uint32_t> userID,
                      std::optional<core::Date> since, double interval);
  // The same, written into `out`: whatever `out` held before is replaced,
  // its map entries reused for the new ones rather than allocated afresh.
  static void ratesInto(const Counters& previous, const privateapis::ProcessByteTotals& current,
                        const std::vector<core::ProcessReading>& readings, std::optional<std::uint32_t> userID,
                        std::optional<core::Date> since, double interval, Result& out);

  // A process that ended since the previous query, as the passes last
  // showed it.
  struct Ended {
    std::int32_t pid = 0;
    core::Date startTime;
    // The seconds of its last rate's span that no pass charged it for,
    // because it was gone: the last rate measured what it moved over the
    // span before the query, and each pass while it ran charged a share.
    double unchargedSeconds = 0;
  };
  struct Bytes {
    double rx = 0;
    double tx = 0;
    friend bool operator==(const Bytes&, const Bytes&) = default;
  };

  // What each ended process moved that no rate charged it, in the order of
  // `ended`: what `current` still counts for its pid beyond its counter at
  // the previous query (`previous`, of the same instance; from zero for one
  // that started since `since`, with the same leeway as `rates`; nothing
  // for one whose earlier count is unknown), and its last rate (`lastRates`)
  // over its uncharged seconds. Without this a process that moved data and
  // ended between two queries (a download that ends) lost its last bytes.
  static std::vector<Bytes> endedBytes(const std::vector<Ended>& ended, const Counters& previous,
                                       const Rates& lastRates, const privateapis::ProcessByteTotals& current,
                                       std::optional<core::Date> since);

  // The samples in the same order, each with a rate given its network
  // figures; the others unchanged.
  static std::vector<core::ProcessSample> apply(const Rates& rates, std::vector<core::ProcessSample> samples);
};
OMBRELITH_RECORD(ProcessNetworkMath::Counter, startTime, rx, tx);
OMBRELITH_RECORD(ProcessNetworkMath::Rate, inBPS, outBPS);

OMBRELITH_JSON_CODING(ProcessNetworkMath::Counter);
OMBRELITH_JSON_CODING(ProcessNetworkMath::Rate);

}  // namespace ombrelith::sampling
