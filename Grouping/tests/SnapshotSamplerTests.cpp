// The sampler as an object: the loop, its waits and wake-ups, subscribers
// and publishing. Time and the timer are the test's: a wait ends only when
// the test fires its timer, so nothing here depends on real time.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "SnapshotFakes.h"

namespace ombrelith::grouping::testing {
namespace snapshot_sampler_tests {

using core::SamplingCadence;

// Subscribes and lets the loop run its unpublished first tick; the fixed
// first wait is then pending.
core::LatestValueStream<core::SharedSnapshot> subscribe(Rig& rig, SnapshotSampler& sampler) {
  auto stream = sampler.snapshots();
  rig.drain();
  return stream;
}

// Ends the pending wait after `wait` and waits for the snapshot it brings.
// (A snapshot reaches its subscriber before its loop schedules the next
// wait, hence the drain.)
std::optional<core::SharedSnapshot> nextTick(Rig& rig, core::LatestValueStream<core::SharedSnapshot>& stream,
                                             Duration wait) {
  rig.drain();
  rig.time.advance(wait);
  if (!rig.timer->fireOldest()) return std::nullopt;
  return stream.next(10s);  // a guard against a hang, not a timing check
}

TEST(SnapshotSampler, PublishesSnapshotsOneIntervalApartAfterAnUnpublishedFirstTick) {
  Rig rig;
  auto sampler = rig.make();
  sampler->setCadence(SamplingCadence::visible);
  auto stream = subscribe(rig, *sampler);
  EXPECT_EQ(rig.cpu->calls, 1);    // the baseline tick ran...
  EXPECT_FALSE(stream.tryNext());  // ...and was not published

  std::vector<core::Snapshot> got;
  for (int i = 0; i < 3; ++i) {
    auto snapshot = nextTick(rig, stream, 1s);
    ASSERT_TRUE(snapshot) << "tick " << i;
    got.push_back(**snapshot);
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].interval, 1s);
    if (i > 0) {
      EXPECT_EQ(core::durationBetween(got[i - 1].at, got[i].at), 1s);
    }
  }
  // The fixed first wait has no tolerance; visible waits take 0.1 s.
  rig.drain();
  auto waits = rig.timer->scheduled();
  ASSERT_EQ(waits.size(), 4u);
  EXPECT_EQ(waits[0].delay, 1s);
  EXPECT_EQ(waits[0].tolerance, 0s);
  for (std::size_t i = 1; i < waits.size(); ++i) {
    EXPECT_EQ(waits[i].delay, 1s);
    EXPECT_EQ(waits[i].tolerance, 100ms);
  }
}

TEST(SnapshotSampler, NewSubscriberGetsTheLatestSnapshotAtOnce) {
  Rig rig;
  auto sampler = rig.make();
  auto first = subscribe(rig, *sampler);

  // After the unpublished first tick: a later subscriber gets that tick.
  auto early = subscribe(rig, *sampler);
  auto baseline = early.tryNext();
  ASSERT_TRUE(baseline);
  EXPECT_EQ((*baseline)->interval, 0s);
  EXPECT_FALSE(first.tryNext());

  auto published = nextTick(rig, first, 1s);
  ASSERT_TRUE(published);
  auto late = subscribe(rig, *sampler);
  auto atOnce = late.tryNext();  // no timer fired since: it can only be the latest
  ASSERT_TRUE(atOnce);
  EXPECT_EQ(*atOnce, *published);            // the very same shared snapshot
  EXPECT_EQ(rig.timer->pendingCount(), 1u);  // and no extra loop or tick was started
}

TEST(SnapshotSampler, SlowSubscriberSeesOnlyTheNewest) {
  Rig rig;
  auto sampler = rig.make();
  sampler->setCadence(SamplingCadence::visible);
  auto fast = subscribe(rig, *sampler);
  auto slow = subscribe(rig, *sampler);
  ASSERT_TRUE(slow.tryNext());  // the baseline it got on arrival; from here it reads nothing

  std::optional<core::SharedSnapshot> newest;
  for (int i = 0; i < 3; ++i) newest = nextTick(rig, fast, 1s);
  ASSERT_TRUE(newest);

  auto read = slow.tryNext();
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, *newest);
  EXPECT_FALSE(slow.tryNext());
}

struct WaitCase {
  const char* name;
  SamplingCadence cadence;
  Duration visibleInterval;
  bool lowPower;
  Duration delay;
  Duration tolerance;
};

class SnapshotSamplerWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(SnapshotSamplerWaits, WaitFollowsCadenceIntervalAndPowerSaving) {
  const auto& c = GetParam();
  Rig rig;
  rig.lowPower = c.lowPower;
  auto sampler = rig.make();
  sampler->setCadence(c.cadence);
  sampler->setVisibleInterval(c.visibleInterval);
  auto stream = subscribe(rig, *sampler);
  ASSERT_TRUE(nextTick(rig, stream, 1s));
  rig.drain();
  auto waits = rig.timer->scheduled();
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[0].delay, 1s);  // the first wait is never stretched
  EXPECT_EQ(waits[1].delay, c.delay);
  EXPECT_EQ(waits[1].tolerance, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapshotSamplerWaits,
                         ::testing::Values(WaitCase{"visible", SamplingCadence::visible, 1s, false, 1s, 100ms},
                                           WaitCase{"visibleHalfSecondIsOne", SamplingCadence::visible, 500ms, false,
                                                    1s, 100ms},
                                           WaitCase{"visibleFive", SamplingCadence::visible, 5s, false, 5s, 100ms},
                                           WaitCase{"visibleLowPower", SamplingCadence::visible, 1s, true, 2s, 100ms},
                                           WaitCase{"idle", SamplingCadence::idle, 1s, false, 10s, 2s},
                                           WaitCase{"idleLowPower", SamplingCadence::idle, 1s, true, 20s, 2s}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SnapshotSampler, SwitchingToVisibleEndsTheIdleWaitAndItsTimerEndsNothingLater) {
  Rig rig;
  auto sampler = rig.make();
  auto stream = subscribe(rig, *sampler);
  ASSERT_TRUE(nextTick(rig, stream, 1s));  // now in a 10-second idle wait
  const int before = rig.cpu->calls;

  sampler->setCadence(SamplingCadence::visible);
  auto prompt = stream.next(10s);
  ASSERT_TRUE(prompt);
  EXPECT_EQ(rig.cpu->calls, before + 1);

  // The idle wait's timer fires late, while the new visible wait runs: it
  // must not end that wait.
  rig.timer->fireOldest();
  rig.drain();
  EXPECT_EQ(rig.cpu->calls, before + 1);
  EXPECT_FALSE(stream.tryNext());
  // The visible wait's own timer still works.
  ASSERT_TRUE(nextTick(rig, stream, 1s));
  EXPECT_EQ(rig.cpu->calls, before + 2);

  // Visible to idle, and a repeated value, start nothing.
  sampler->setCadence(SamplingCadence::idle);
  sampler->setCadence(SamplingCadence::idle);
  rig.drain();
  EXPECT_EQ(rig.cpu->calls, before + 2);
}

TEST(SnapshotSampler, TurningSystemDetailOnWhileVisibleTicksAtOnce) {
  Rig rig;
  auto sampler = rig.make();
  auto stream = subscribe(rig, *sampler);
  ASSERT_TRUE(nextTick(rig, stream, 1s));
  int calls = rig.cpu->calls;

  sampler->setSystemDetail(true);  // idle: nothing
  rig.drain();
  EXPECT_EQ(rig.cpu->calls, calls);
  sampler->setSystemDetail(false);

  sampler->setCadence(SamplingCadence::visible);
  ASSERT_TRUE(stream.next(10s));
  calls = rig.cpu->calls;
  sampler->setSystemDetail(true);  // visible, was off: a tick now
  ASSERT_TRUE(stream.next(10s));
  EXPECT_EQ(rig.cpu->calls, calls + 1);
  sampler->setSystemDetail(true);  // already on: nothing
  rig.drain();
  EXPECT_EQ(rig.cpu->calls, calls + 1);
}

TEST(SnapshotSampler, LastSubscriberLeavingEndsTheLoopAndALaterOneStartsAnother) {
  Rig rig;
  auto sampler = rig.make();
  std::optional<core::SharedSnapshot> last;
  {
    auto stream = subscribe(rig, *sampler);
    last = nextTick(rig, stream, 1s);
    ASSERT_TRUE(last);
    EXPECT_EQ(sampler->runningLoops(), 1);
  }  // leaves during the wait
  rig.drain();
  EXPECT_EQ(sampler->runningLoops(), 0);
  const int calls = rig.cpu->calls;
  rig.timer->fireOldest();  // the ended wait's timer does nothing
  rig.drain();
  EXPECT_EQ(rig.cpu->calls, calls);

  // A later subscriber gets the kept snapshot at once; its loop begins with
  // another unpublished tick.
  auto again = subscribe(rig, *sampler);
  auto kept = again.tryNext();
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, *last);
  EXPECT_EQ(rig.cpu->calls, calls + 1);
  EXPECT_FALSE(again.tryNext());
  EXPECT_EQ(sampler->runningLoops(), 1);
}

TEST(SnapshotSampler, SubscriberArrivingWhileTheLastLoopFinishesLeavesOneLoopAndNoneWaitingForEver) {
  Rig rig;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> holdNext{false};
  rig.cpu->script = [&]() -> Result<core::CPUStats> {
    if (holdNext.exchange(false)) {
      entered.set_value();
      released.wait();
    }
    return core::CPUStats{};
  };
  auto sampler = rig.make();
  sampler->setCadence(SamplingCadence::visible);

  auto first = std::make_unique<core::LatestValueStream<core::SharedSnapshot>>(subscribe(rig, *sampler));
  ASSERT_TRUE(nextTick(rig, *first, 1s));

  // The next tick is held inside its first read; meanwhile the last
  // subscriber leaves and a new one arrives.
  holdNext = true;
  rig.drain();
  rig.time.advance(1s);
  rig.timer->fireOldest();
  entered.get_future().wait();
  first.reset();
  auto second = sampler->snapshots();
  release.set_value();
  rig.drain();

  EXPECT_EQ(sampler->runningLoops(), 1);
  EXPECT_TRUE(second.tryNext());  // the held tick's snapshot, as the latest

  // Every timer that is pending fires; the surviving loop keeps publishing.
  while (rig.timer->pendingCount() > 1) rig.timer->fireOldest();
  rig.drain();
  ASSERT_TRUE(nextTick(rig, second, 1s));
  ASSERT_TRUE(nextTick(rig, second, 1s));
  EXPECT_EQ(sampler->runningLoops(), 1);

  // When that subscriber leaves too, no loop is left running or waiting.
  { auto leaving = std::move(second); }
  rig.drain();
  EXPECT_EQ(sampler->runningLoops(), 0);
  const int calls = rig.cpu->calls;
  while (rig.timer->fireOldest()) {
  }
  rig.drain();
  EXPECT_EQ(rig.cpu->calls, calls);
}

TEST(SnapshotSampler, CancelledStreamStillHeldLeavesAtTheNextPublication) {
  Rig rig;
  auto sampler = rig.make();
  sampler->setCadence(SamplingCadence::visible);
  auto stream = subscribe(rig, *sampler);
  stream.cancel();
  rig.time.advance(1s);
  rig.timer->fireOldest();  // a tick whose snapshot goes to no one
  rig.drain();
  EXPECT_EQ(sampler->runningLoops(), 0);
  EXPECT_EQ(rig.timer->pendingCount(), 0u);
}

TEST(SnapshotSampler, ReleasedSamplerEndsItsStreamsAndItsTimerDoesNothing) {
  Rig rig;
  auto sampler = rig.make();
  auto stream = subscribe(rig, *sampler);
  std::weak_ptr<SnapshotSampler> weak = sampler;
  sampler.reset();
  rig.drain();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(rig.timer->fireOldest());  // finds no sampler
  rig.drain();
  EXPECT_FALSE(stream.next(10s));  // the stream has ended: no wait for ever
  EXPECT_TRUE(stream.isEnded());
}

// The sampler writes a new pass over the rows of a snapshot only once no
// subscriber holds it: snapshots held stay as they arrived, and those let go
// give later passes rows of their own pass alone (names, apps, figures),
// whatever the earlier passes held.
TEST(SnapshotSampler, HeldSnapshotsStayAsTheyArrivedAndOnesLetGoServeLaterPasses) {
  Rig rig;
  std::atomic<int> pass{0};
  // Each pass its own processes: a count, names and apps of its own.
  auto readingsOf = [](int n) {
    std::vector<core::ProcessReading> readings;
    for (int i = 0; i <= n % 4; ++i)
      readings.push_back(reading(100 + i + 10 * (n % 3),
                                 "a long process name " + std::to_string(n) + "-" + std::to_string(i),
                                 Duration(std::chrono::milliseconds(100 * n)), 1000 + n));
    return readings;
  };
  for (int n = 0; n < 3; ++n)
    for (int i = 0; i < 4; ++i)
      rig.resolver->table[100 + i + 10 * n] =
          appIdentity("org.example.app-number-" + std::to_string(10 * n + i), "App " + std::to_string(10 * n + i));
  rig.processes->script = [&](const auto&) { return Result<std::vector<core::ProcessReading>>(readingsOf(pass++)); };
  auto sampler = rig.make();
  sampler->setCadence(SamplingCadence::visible);
  auto stream = subscribe(rig, *sampler);

  auto matchesItsPass = [&](const core::Snapshot& snapshot, int n) {
    const auto readings = readingsOf(n);
    if (snapshot.processes.size() != readings.size()) return false;
    for (std::size_t i = 0; i < readings.size(); ++i) {
      const auto& sample = snapshot.processes[i];
      if (sample.pid != readings[i].pid || sample.name != readings[i].name ||
          sample.app != rig.resolver->table.at(sample.pid).id || sample.footprintBytes != readings[i].footprintBytes)
        return false;
    }
    return true;
  };
  std::vector<core::SharedSnapshot> held;
  std::vector<core::Snapshot> copies;
  for (int tick = 1; tick <= 6; ++tick) {
    auto snapshot = nextTick(rig, stream, 1s);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(matchesItsPass(**snapshot, tick)) << "tick " << tick;
    held.push_back(*snapshot);
    copies.push_back(**snapshot);
  }
  for (std::size_t i = 0; i < held.size(); ++i) EXPECT_EQ(*held[i], copies[i]) << "held snapshot " << i;

  held.clear();
  for (int tick = 7; tick <= 14; ++tick) {
    auto snapshot = nextTick(rig, stream, 1s);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(matchesItsPass(**snapshot, tick)) << "tick " << tick;
  }
}

// A subscriber with no thread of its own, as an interface model is: its
// call-back only posts a read to the owner's queue, which the test runs the
// way an event loop runs queued calls.
TEST(SnapshotSampler, CallBackSubscriberReceivesEveryPublishedSnapshotWithoutAThread) {
  Rig rig;
  auto sampler = rig.make();
  sampler->setCadence(SamplingCadence::visible);

  std::mutex mutex;
  std::vector<std::function<void()>> posted;
  std::vector<core::SharedSnapshot> received;
  core::LatestValueStream<core::SharedSnapshot> model;
  model = sampler->snapshots([&] {
    std::lock_guard lock(mutex);
    posted.push_back([&] {
      while (auto snapshot = model.tryNext()) received.push_back(*snapshot);
    });
  });
  auto runPosted = [&] {
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard lock(mutex);
      calls.swap(posted);
    }
    for (auto& call : calls) call();
    return calls.size();
  };
  auto plain = subscribe(rig, *sampler);  // runs the unpublished first tick
  EXPECT_EQ(runPosted(), 0u);

  for (int i = 0; i < 3; ++i) {
    auto snapshot = nextTick(rig, plain, 1s);
    ASSERT_TRUE(snapshot);
    rig.drain();  // the publish has reached every subscriber
    EXPECT_EQ(runPosted(), 1u) << "tick " << i;
    ASSERT_EQ(received.size(), static_cast<std::size_t>(i + 1));
    EXPECT_EQ(received.back(), *snapshot);  // one shared value, not a copy each
  }
  model.cancel();
  ASSERT_TRUE(nextTick(rig, plain, 1s));
  rig.drain();
  EXPECT_EQ(runPosted(), 0u);  // no call after the stream was cancelled
}

// The live timer: calls come once each, in deadline order, on its own thread.
TEST(SnapshotTimer, ContinuousTimerFiresEachCallOnceInDeadlineOrder) {
  struct Fired {
    std::mutex mutex;
    std::condition_variable all;
    std::vector<int> order;
  };
  auto fired = std::make_shared<Fired>();
  auto record = [fired](int which) {
    return [fired, which] {
      std::lock_guard lock(fired->mutex);
      fired->order.push_back(which);
      fired->all.notify_all();
    };
  };
  auto timer = SnapshotTimer::continuous();
  timer->schedule(60ms, 0s, record(2));
  timer->schedule(20ms, 0s, record(1));
  timer->schedule(-1s, 0s, record(0));  // already due: at once
  std::unique_lock lock(fired->mutex);
  ASSERT_TRUE(fired->all.wait_for(lock, 30s, [&] { return fired->order.size() == 3; }));
  EXPECT_EQ(fired->order, (std::vector<int>{0, 1, 2}));
}

}  // namespace snapshot_sampler_tests
}  // namespace ombrelith::grouping::testing
