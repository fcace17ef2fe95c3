#include <gtest/gtest.h>
#include <unistd.h>

#include "Core/Foundation/JsonCoding.h"
#include "Sampling/ProcessNetworkMath.h"
#include "Sampling/ProcessNetworkSampler.h"

namespace ombrelith::sampling {
namespace process_network_tests {

using Counter = ProcessNetworkMath::Counter;
using Rate = ProcessNetworkMath::Rate;
using privateapis::ProcessByteTotals;

const core::Date S = core::dateFromReference(1000);      // the process's start
const core::Date since = core::dateFromReference(5000);  // the previous query

core::ProcessReading ownedReading(std::int32_t pid, core::Date start, std::uint32_t uid = 501) {
  core::ProcessReading r;
  r.pid = pid;
  r.uid = uid;
  r.name = "p" + std::to_string(pid);
  r.startTime = start;
  return r;
}

TEST(ProcessNetworkMath, FirstPassRecordsCountersWithZeroRates) {
  auto result = ProcessNetworkMath::rates({}, {{10, {6000, 700}}}, {ownedReading(10, S), ownedReading(11, S)}, 501,
                                          std::nullopt, 0);
  EXPECT_EQ(result.rates, (ProcessNetworkMath::Rates{{10, {0, 0}}, {11, {0, 0}}}));
  // A process without flows is counted from zero.
  EXPECT_EQ(result.counters, (ProcessNetworkMath::Counters{{10, {S, 6000, 700}}, {11, {S, 0, 0}}}));
}

TEST(ProcessNetworkMath, RatesOverTheInterval) {
  const core::Date later = core::dateFromReference(5002);    // started since the previous query
  const core::Date earlier = core::dateFromReference(4000);  // ran unseen before it
  // A start reads up to a second early (the boot time is whole seconds): one
  // that reads a second before the previous query started after it.
  const core::Date justAfter = core::dateFromReference(4999);
  const core::Date wellBefore = core::dateFromReference(4998);
  ProcessNetworkMath::Counters previous{
      {10, {S, 1000, 200}}, {20, {S, 1000, 200}},  // pid 20 now belongs to a new process
      {30, {S, 1000, 200}},                        // pid 30 too, but that one started before the previous query
      {40, {S, 9000, 100}},                        // received count went backwards
      {50, {S, 0, 0}},
  };
  ProcessByteTotals current{{10, {6000, 700}}, {20, {500, 50}}, {30, {500, 50}}, {40, {8000, 600}},
                            {60, {100, 100}},  {80, {1000, 5}}, {90, {1000, 5}}};
  std::vector<core::ProcessReading> readings{
      ownedReading(10, S),         ownedReading(20, later),     ownedReading(30, earlier), ownedReading(40, S),
      ownedReading(50, S),         ownedReading(60, S),         ownedReading(70, S, 0),  // another user's
      ownedReading(80, justAfter), ownedReading(90, wellBefore)};

  auto result = ProcessNetworkMath::rates(previous, current, readings, 501, since, 5);
  EXPECT_EQ(result.rates, (ProcessNetworkMath::Rates{
                              {10, {1000, 100}},
                              {20, {100, 10}},
                              {30, {0, 0}},
                              {40, {0, 100}},
                              {50, {0, 0}},
                              {60, {0, 0}},  // no prior counter and not started since
                              {80, {200, 1}},
                              {90, {0, 0}},
                          }));
  EXPECT_EQ(result.counters.at(20), (Counter{later, 500, 50}));
  EXPECT_FALSE(result.counters.contains(70));
  EXPECT_EQ(result.counters.size(), 8u);

  // Without a user every reading counts.
  auto everyone = ProcessNetworkMath::rates(previous, current, readings, std::nullopt, since, 5);
  EXPECT_TRUE(everyone.rates.contains(70));

  // Processes no longer among the readings drop out of the counters.
  auto next = ProcessNetworkMath::rates(result.counters, current, {ownedReading(10, S)}, 501, since, 5);
  EXPECT_EQ(next.counters.size(), 1u);

  // Written over an earlier result, of more and of fewer processes, with
  // pids in common: the same as a fresh one.
  for (auto reused : {everyone, next}) {
    ProcessNetworkMath::ratesInto(previous, current, readings, 501, since, 5, reused);
    EXPECT_EQ(reused, result);
  }
}

TEST(ProcessNetworkMath, AProcessThatEndedSinceThePreviousQueryIsChargedWhatNoRateCharged) {
  using Ended = ProcessNetworkMath::Ended;
  using Bytes = ProcessNetworkMath::Bytes;
  const core::Date after = core::dateFromReference(5003);  // started since the previous query
  const ProcessNetworkMath::Counters previous{{10, {S, 1000, 200}}, {30, {S, 1000, 200}}, {50, {S, 1000, 200}}};
  const ProcessNetworkMath::Rates lastRates{{10, {100, 10}}, {50, {100, 10}}};
  const ProcessByteTotals current{
      {10, {6000, 700}}, {20, {4000, 40}}, {30, {1000, 200}}, {40, {900, 9}}, {50, {900, 100}}};
  const std::vector<Ended> ended{
      {10, S, 2},      // moved 5000 more, and its last rate went 2 s uncharged
      {20, after, 0},  // started and ended between the queries: all of it
      {30, S, 0},      // nothing more
      {40, S, 0},      // older than the previous query and unknown to it: no base
      {50, after, 3},  // pid 50 was another process at the previous query
      {60, after, 0},  // the ledger knows nothing of it
  };
  EXPECT_EQ(ProcessNetworkMath::endedBytes(ended, previous, lastRates, current, since),
            (std::vector<Bytes>{{5200, 520}, {4000, 40}, {0, 0}, {0, 0}, {900, 100}, {0, 0}}));
}

TEST(ProcessNetworkMath, ApplyWritesRatesIntoSamples) {
  core::ProcessSample a{.pid = 1, .name = "a"};
  core::ProcessSample b{.pid = 2, .name = "b"};
  b.netInBPS = 3;
  std::vector<core::ProcessSample> samples{a, b};
  EXPECT_EQ(ProcessNetworkMath::apply({}, samples), samples);

  auto applied = ProcessNetworkMath::apply({{1, {10, 20}}}, samples);
  EXPECT_EQ(applied[0].netInBPS, 10.0);
  EXPECT_EQ(applied[0].netOutBPS, 20.0);
  EXPECT_EQ(applied[1], b);  // unchanged
}

TEST(ProcessNetworkMath, Coding) {
  EXPECT_EQ(core::json::encodeText(Counter{S, 5, 6}), R"({"startTime":1000,"rx":5,"tx":6})");
  EXPECT_EQ(core::json::decodeText<Counter>(R"({"startTime":1000,"rx":5,"tx":6})"), (Counter{S, 5, 6}));
  EXPECT_EQ(core::json::encodeText(Rate{1.5, 2}), R"({"inBPS":1.5,"outBPS":2})");
  EXPECT_EQ(core::json::decodeText<Rate>(R"({"inBPS":1.5,"outBPS":2})"), (Rate{1.5, 2}));
  EXPECT_FALSE(core::json::decodeText<Counter>(R"({"rx":5,"tx":6})"));
}

// A facility with one flow of this user's; its owner is the test itself.
class OneFlow final : public privateapis::NetworkStatisticsMonitor::Facility {
 public:
  std::expected<std::vector<platform::TCPSocketStats>, platform::SocketStatsError> flows() override {
    return std::vector<platform::TCPSocketStats>{{1, 11, ::getuid(), 1, 300, 40, false}};
  }
  std::unordered_map<std::uint64_t, platform::SocketOwner> owners() override { return {{11, {::getpid(), 1}}}; }
  std::unordered_map<std::uint64_t, platform::SocketOwner> ownersAmong(std::span<const pid_t>) override { return {}; }
  std::optional<std::int64_t> startSeconds(std::int32_t) const override { return 1; }
  bool isGone(std::int32_t) const override { return false; }
};

TEST(ProcessNetworkSampler, PassesTheMonitorsCountsOn) {
  core::ManualClock clock;
  ProcessNetworkSampler sampler(std::make_unique<OneFlow>(), clock);
  EXPECT_EQ(sampler.counters(), (ProcessByteTotals{{::getpid(), {300, 40}}}));
  EXPECT_EQ(sampler.userID(), static_cast<std::uint32_t>(::getuid()));

  ProcessNetworkSampler off(nullptr, clock);
  EXPECT_EQ(off.counters(), std::nullopt);
}

}  // namespace process_network_tests
}  // namespace ombrelith::sampling
