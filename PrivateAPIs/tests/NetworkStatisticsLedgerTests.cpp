/*
 * Drives NetworkStatisticsLedger with scripted steps and checks the bytes it adds up for each
 * process. A case in the table is a list of reports, closes and prunes, applied in order to a new
 * ledger, whose totals, closed records and need for descriptions are then compared. Live flows are
 * held by source, while closed ones are folded into one record per pid, so the order of the steps
 * decides what remains. FakeProbe answers the prune's questions about processes from fixed tables.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <variant>

#include "PrivateAPIs/NetworkStatisticsLedger.h"

namespace ombrelith::privateapis {
namespace network_statistics_ledger_tests {

using Ledger = NetworkStatisticsLedger;
using Update = Ledger::Update;

// Processes as the ledger's prune sees them: start times in seconds since
// 1970 where readable, and pids the kernel says are gone.
class FakeProbe final : public ProcessProbe {
 public:
  std::map<std::int32_t, std::int64_t> starts;
  std::set<std::int32_t> gone;
  // Nothing means the start time can't be read. If the pid is not in gone either, as with 46,
  // prune has no ground to drop the record and keeps it.
  std::optional<std::int64_t> startSeconds(std::int32_t pid) const override {
    auto it = starts.find(pid);
    return it == starts.end() ? std::nullopt : std::optional(it->second);
  }
  bool isGone(std::int32_t pid) const override { return gone.contains(pid); }
};

core::Date unixTime(double seconds) { return core::ReferenceClock::fromUnixSeconds(seconds); }

struct Report {
  Ledger::SourceID source;
  Update update;
};
// The time is in seconds since 1970, with fractions, so that a close can fall just before a
// process's start, as 1999.5 does before 2000.
struct Close {
  Ledger::SourceID source;
  double at;
};
struct Prune {};
using Step = std::variant<Report, Close, Prune>;

// A counts report with pid, unique id, received and sent.
Report counts(Ledger::SourceID source, std::optional<std::int32_t> pid, std::optional<std::uint64_t> unique,
              std::optional<std::uint64_t> rx, std::optional<std::uint64_t> tx) {
  // Loopback stays unknown and the description flag false, so a flow made this way needs a
  // description until another report for its source brings one.
  return {source, Update{pid, unique, rx, tx, std::nullopt, false}};
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  ProcessByteTotals totals;
  std::size_t closedRecords = 0;
  // True for a ledger without live flows as well. It turns false once the known flows are
  // described, and true again when a new one appears.
  bool needsDescriptions = true;
};

// Adding 1 gives 0 again. In the wrapping case the closed record receives max64 + 2 = 1, and the
// live flow's 5 makes 6; for sent bytes, 1 + max64 = 0 and then 5.
constexpr std::uint64_t max64 = ~std::uint64_t{0};

TEST(NetworkStatisticsLedger, Rules) {
  FakeProbe probe;
  // Prune drops a record if its pid's process started after the close. Pid 43 starts at 2000, so a
  // close at 1999.5 belongs to an earlier process; 42 starts at 1000, so a close at exactly 1000
  // stays.
  probe.starts = {{42, 1000}, {43, 2000}, {44, 1000}};
  probe.gone = {45};

  const Report loopback{3, Update{42, 7, 900, 900, true, false}};
  // Carries just the description flag. Absent fields leave what is known untouched, so the flow
  // keeps its pid and its bytes.
  const Report described{1, Update{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}};

  // The unique id separates processes that had the same pid: bytes closed under 7 are dropped once
  // 9 reports. Received and sent are judged separately, so 800/80 followed by 500/90 gives 800/90.
  // A process that is gone loses its record at the second prune, not the first, which leaves its
  // last bytes in the totals once more.
  const Case cases[] = {
      {"empty", {}, {}, 0, true},
      {"a flow without a pid counts for nobody", {counts(1, std::nullopt, 7, 100, 10), counts(2, 0, 7, 5, 5)}, {}},
      {"it counts once a report names the pid",
       {counts(1, std::nullopt, 7, 100, 10), counts(1, 42, std::nullopt, std::nullopt, std::nullopt)},
       {{42, {100, 10}}}},
      {"a later pid of 0 or below keeps the known pid",
       {counts(1, 42, 7, 100, 10), counts(1, 0, std::nullopt, 120, 12),
        counts(1, -1, std::nullopt, std::nullopt, std::nullopt)},
       {{42, {120, 12}}}},
      {"counts that go down are stale", {counts(1, 42, 7, 800, 80), counts(1, 42, 7, 500, 90)}, {{42, {800, 90}}}},
      {"loopback never counts and leaves no record", {loopback, Close{3, 50}}, {}, 0},
      {"a flow closed with no bytes leaves no record", {counts(1, 42, 7, 0, 0), Close{1, 50}}, {}, 0},
      {"a flow without a pid leaves no record", {counts(1, std::nullopt, 7, 10, 10), Close{1, 50}}, {}, 0},
      {"closing an unknown source changes nothing", {counts(1, 42, 7, 10, 1), Close{99, 50}}, {{42, {10, 1}}}, 0, true},
      {"closed flows keep counting for their process",
       {counts(1, 42, 7, 100, 10), counts(2, 42, 7, 50, 5), Close{1, 50}},
       {{42, {150, 15}}},
       1},
      {"all flows closed",
       {counts(1, 42, 7, 100, 10), counts(2, 42, 7, 50, 5), Close{1, 1500}, Close{2, 1600}, Prune{}},
       {{42, {150, 15}}},
       1},
      {"a new process with the same pid starts from its own bytes",
       {counts(1, 42, 7, 100, 10), Close{1, 50}, counts(2, 42, 9, 3, 4)},
       {{42, {3, 4}}},
       0},
      {"a closed flow of an unknown instance replaces another instance's record",
       {counts(1, 42, 7, 100, 10), Close{1, 50}, counts(2, 42, std::nullopt, 3, 4), Close{2, 60}},
       {{42, {3, 4}}},
       1},
      {"a live flow keeps its pid's record through a prune",
       {counts(1, 43, 7, 100, 10), Close{1, 50}, counts(2, 43, 7, 1, 1), Prune{}},
       {{43, {101, 11}}},
       1},
      {"prune drops a record when the pid now belongs to a later process",
       {counts(1, 43, 7, 100, 10), Close{1, 1999.5}, Prune{}},
       {},
       0},
      {"prune keeps it when the process started at or before the close",
       {counts(1, 42, 7, 100, 10), Close{1, 1000}, counts(2, 44, 7, 1, 1), Close{2, 1000.5}, Prune{}},
       {{42, {100, 10}}, {44, {1, 1}}},
       2},
      {"a record whose process is gone still counts until the next prune",
       {counts(1, 45, 7, 100, 10), Close{1, 50}, Prune{}},
       {{45, {100, 10}}},
       1},
      {"the next prune drops it", {counts(1, 45, 7, 100, 10), Close{1, 50}, Prune{}, Prune{}}, {}, 0},
      {"prune keeps a record it cannot judge",
       {counts(1, 46, 7, 100, 10), Close{1, 50}, Prune{}},
       {{46, {100, 10}}},
       1},
      {"sums wrap around",
       {counts(1, 42, 7, max64, 1), Close{1, 50}, counts(2, 42, 7, 2, max64), Close{2, 51}, counts(3, 42, 7, 5, 5)},
       {{42, {6, 5}}},
       1},
      {"every flow described", {counts(1, 42, 7, 1, 1), described}, {{42, {1, 1}}}, 0, false},
      {"a new flow without a description",
       {counts(1, 42, 7, 1, 1), described, counts(2, 42, 7, 1, 1)},
       {{42, {2, 2}}},
       0,
       true},
  };

  for (const auto& c : cases) {
    Ledger ledger;
    for (const auto& step : c.steps) {
      // The last branch takes whatever is neither a Report nor a Close. Another kind of Step would
      // be run as a prune unless it gets its own branch.
      if (auto* report = std::get_if<Report>(&step))
        ledger.update(report->update, report->source);
      else if (auto* close = std::get_if<Close>(&step))
        ledger.close(close->source, unixTime(close->at));
      else
        ledger.prune(probe);
    }
    EXPECT_EQ(ledger.totals(), c.totals) << c.name;
    EXPECT_EQ(ledger.closed().size(), c.closedRecords) << c.name;
    EXPECT_EQ(ledger.needsDescriptions(), c.needsDescriptions) << c.name;
  }
}

TEST(NetworkStatisticsLedger, ClosingIntoTheSameInstanceAddsAndMovesTheTime) {
  Ledger ledger;
  ledger.update({42, 7, 100, 10, false, true}, 1);
  ledger.update({42, 7, 50, 5, false, true}, 2);
  ledger.close(1, unixTime(50));
  // Both flows have unique id 7, so this close adds to the first one's record: 100 + 50 = 150 and
  // 10 + 5 = 15. The time moves from 50 to 60, the later close being the one to hold against a
  // process's start.
  ledger.close(2, unixTime(60));
  EXPECT_EQ(ledger.closed().at(42), (Ledger::Closed{7, 150, 15, unixTime(60)}));
  // A closed flow must leave the live ones, or its bytes would count twice.
  EXPECT_TRUE(ledger.sources().empty());
}

}  // namespace network_statistics_ledger_tests
}  // namespace ombrelith::privateapis
