#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ContinuousTimer.h"

namespace ombrelith::platform {
namespace continuous_timer_tests {

using namespace std::chrono_literals;
using Clock = core::ContinuousClock;

// What the timer's calls did, and a way to wait for them without a fixed sleep.
struct Record {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls;
  std::vector<Clock::time_point> times;

  ContinuousTimer::Fire note(std::string name) {
    return [this, name = std::move(name)] {
      std::lock_guard lock(mutex);
      calls.push_back(name);
      times.push_back(Clock::now());
      changed.notify_all();
    };
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return calls.size() >= count; });
  }
};

// A call that holds the timer's thread until opened, so calls scheduled
// meanwhile are all due together when it returns.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;

  ContinuousTimer::Fire hold() {
    return [this] {
      std::unique_lock lock(mutex);
      entered = true;
      changed.notify_all();
      changed.wait(lock, [&] { return open; });
    };
  }
  void waitEntered() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(ContinuousTimer, DueCallsComeInDeadlineOrderThenSchedulingOrder) {
  Record record;
  Gate gate;
  ContinuousTimer timer("app.ombrelith.test-timer");
  timer.after(0s, gate.hold());
  gate.waitEntered();
  const auto now = Clock::now();
  timer.at(now - 1s, record.note("third"));
  timer.at(now - 3s, record.note("first"));
  timer.at(now - 2s, record.note("second a"));
  timer.at(now - 2s, record.note("second b"));
  timer.after(-5s, record.note("fourth"));  // a negative delay is none: due now
  gate.release();
  ASSERT_TRUE(record.waitFor(5));
  EXPECT_EQ(record.calls, (std::vector<std::string>{"first", "second a", "second b", "third", "fourth"}));
}

TEST(ContinuousTimer, AnEarlierDeadlineIsNotHeldUpByALaterOneAndNeverComesEarly) {
  Record record;
  ContinuousTimer timer;
  timer.after(1h, record.note("later"));
  const auto deadline = Clock::now() + 20ms;
  timer.at(deadline, record.note("sooner"));
  ASSERT_TRUE(record.waitFor(1));
  std::lock_guard lock(record.mutex);
  EXPECT_EQ(record.calls, std::vector<std::string>{"sooner"});
  EXPECT_GE(record.times[0], deadline);
}

// A call with a tolerance rides along with an earlier wake-up once its
// deadline has passed, and alone it comes by its deadline plus the tolerance,
// never before its deadline.
TEST(ContinuousTimer, ACallWithAToleranceSharesAWakeUpButNeverComesEarly) {
  Record record;
  ContinuousTimer timer;
  const auto start = Clock::now();
  timer.at(start + 20ms, record.note("tolerant"), 1h);
  timer.at(start + 200ms, record.note("exact"));
  ASSERT_TRUE(record.waitFor(2));
  {
    std::lock_guard lock(record.mutex);
    EXPECT_EQ(record.calls, (std::vector<std::string>{"tolerant", "exact"}));
    EXPECT_GE(record.times[0], start + 200ms);  // woken with the exact call, not on its own
  }
  const auto alone = Clock::now();
  timer.at(alone + 20ms, record.note("alone"), 30ms);
  ASSERT_TRUE(record.waitFor(3));
  std::lock_guard lock(record.mutex);
  EXPECT_GE(record.times[2], alone + 20ms);
}

TEST(ContinuousTimer, EndingDropsCallsNotYetMade) {
  auto held = std::make_shared<int>(0);
  bool called = false;
  {
    ContinuousTimer timer;
    timer.after(1h, [held, &called] { called = true; });
    EXPECT_EQ(held.use_count(), 2);
  }
  EXPECT_FALSE(called);
  EXPECT_EQ(held.use_count(), 1);  // the dropped call was released with the timer
}

TEST(ContinuousTimer, MayBeEndedFromOneOfItsOwnCalls) {
  Record record;
  auto timer = std::make_unique<ContinuousTimer>();
  auto* raw = timer.get();
  raw->after(0s, [&timer, &record, note = record.note("ended")]() mutable {
    timer.reset();
    note();
  });
  ASSERT_TRUE(record.waitFor(1));
  std::lock_guard lock(record.mutex);
  EXPECT_EQ(timer, nullptr);
}

TEST(SleepContinuous, WaitsAtLeastItsDurationOrEndsOnAStop) {
  const auto start = Clock::now();
  EXPECT_TRUE(sleepContinuous(20ms));
  EXPECT_GE(Clock::now() - start, 20ms);

  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_FALSE(sleepContinuous(1h, stopped.get_token()));

  std::optional<bool> whole;
  std::jthread sleeper([&](std::stop_token stop) { whole = sleepContinuous(1h, stop); });
  sleeper.request_stop();
  sleeper.join();
  EXPECT_EQ(whole, false);
}

}  // namespace continuous_timer_tests
}  // namespace ombrelith::platform
