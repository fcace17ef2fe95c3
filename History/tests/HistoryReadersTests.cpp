#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "HistoryTestSupport.h"

namespace ombrelith::history::testing {
namespace readers_tests {

using core::Metric;

// A clock that holds every thread named in `held` inside the call until
// released: reads that ask the time in the middle of their work stay there,
// holding their connection, for as long as the test wants.
class HoldingClock {
 public:
  core::Date now() {
    std::unique_lock hold(lock_);
    if (held_.contains(std::this_thread::get_id())) {
      ++waiting_;
      changed_.notify_all();
      changed_.wait(hold, [this] { return released_; });
    }
    return unixDate(testNoon);
  }
  void hold(std::thread::id thread) {
    std::lock_guard hold(lock_);
    held_.insert(thread);
  }
  // Waits until `count` held threads are inside the call.
  bool waitForHeld(int count) {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return waiting_ >= count; });
  }
  void release() {
    std::lock_guard hold(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::set<std::thread::id> held_;
  int waiting_ = 0;
  bool released_ = false;
};

class ReadersTest : public HistoryStoreTest {
 public:
  HoldingClock holding;
  std::unique_ptr<SQLiteHistoryStore> owned;

  SQLiteHistoryStore& open() {
    auto opened = SQLiteHistoryStore::create(
        file(), 365, [this] { return holding.now(); }, core::LocalCalendar("UTC"));
    EXPECT_TRUE(opened.has_value());
    owned = std::move(*opened);
    return *owned;
  }
};

// Within 10 s, or the call is taken as blocked.
template <class Call>
bool finishes(Call call) {
  auto done = std::async(std::launch::async, std::move(call));
  return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

TEST_F(ReadersTest, LongReadsHoldNeitherWritesNorOtherReads) {
  auto& history = open();
  const auto app = testApp("a", "Alpha");
  ASSERT_TRUE(history.saveSpan(app, unixDate(testNoon - 600), unixDate(testNoon - 300)));

  // Five page loads stopped in the middle of a read: four on connections of
  // their own, the fifth on the writer's (every reader busy).
  std::vector<std::thread> loads;
  std::vector<std::expected<std::vector<core::DayValue>, core::StoreError>> answers(5);
  for (int i = 0; i < 4; ++i) {
    loads.emplace_back([&, i] {
      holding.hold(std::this_thread::get_id());
      answers[static_cast<std::size_t>(i)] = history.dailyValues(Metric::cpu, 7);
    });
    ASSERT_TRUE(holding.waitForHeld(i + 1));
  }
  // Meanwhile the recorder writes, and a read (on the writer's connection,
  // every reader being busy) sees what it wrote.
  EXPECT_TRUE(
      finishes([&] { ASSERT_TRUE(history.saveSpan(app, unixDate(testNoon - 200), unixDate(testNoon - 100))); }));
  EXPECT_TRUE(finishes([&] { EXPECT_EQ(history.totalTime(unixDate(testNoon - 3600), unixDate(testNoon)), 400.0); }));
  loads.emplace_back([&] {
    holding.hold(std::this_thread::get_id());
    answers[4] = history.dailyValues(Metric::cpu, 7);
  });
  ASSERT_TRUE(holding.waitForHeld(5));
  // Now the writer's connection is held too: a write waits for it.
  auto write = std::async(std::launch::async,
                          [&] { return history.saveSpan(app, unixDate(testNoon - 50), unixDate(testNoon - 40)); });
  EXPECT_EQ(write.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

  holding.release();
  for (auto& load : loads) load.join();
  EXPECT_TRUE(write.get());
  for (const auto& answer : answers) EXPECT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(history.totalTime(unixDate(testNoon - 3600), unixDate(testNoon)), 410.0);
}

TEST_F(ReadersTest, ReadsSeeEveryCommittedWriteAndOldSnapshotsHoldNothingBack) {
  auto& history = open();
  const auto app = testApp("a", "Alpha");
  const auto from = unixDate(testNoon - 3600), to = unixDate(testNoon);
  EXPECT_EQ(history.totalTime(from, to), 0.0);  // a reader is opened and kept
  ASSERT_TRUE(history.saveSpan(app, unixDate(testNoon - 600), unixDate(testNoon - 300)));
  EXPECT_EQ(history.totalTime(from, to), 300.0);

  // Another program's read transaction keeps its snapshot; the store writes,
  // reads its new rows and erases all the same.
  SQLite::Database other(file().string(), SQLite::OPEN_READONLY);
  other.exec("BEGIN");
  EXPECT_EQ(other.execAndGet("SELECT count(*) FROM focus").getInt(), 1);
  ASSERT_TRUE(history.saveSpan(app, unixDate(testNoon - 200), unixDate(testNoon - 100)));
  EXPECT_EQ(history.totalTime(from, to), 400.0);
  EXPECT_EQ(other.execAndGet("SELECT count(*) FROM focus").getInt(), 1);
  const auto erased = history.eraseAll();
  EXPECT_TRUE(erased) << erased.error().message;
  EXPECT_EQ(history.totalTime(from, to), 0.0);
  other.exec("COMMIT");
  EXPECT_EQ(other.execAndGet("SELECT count(*) FROM focus").getInt(), 0);
}

TEST_F(ReadersTest, ReadersFollowTheRetention) {
  // Quarter rows of ten days ago answer a 30-day retention; with 7 days
  // the same span is read from the hours, on the readers too.
  auto& history = open();
  insertApp("a", "Alpha");
  const long long t = static_cast<long long>(testNoon) - 10 * 86'400;
  insertTier("quarter", t, "*", 10, {{"cpuAvg", 50}}, 15);
  insertTier("quarter", t, "a", 10, {{"cpuAvg", 20}}, 15);
  // The hour holds the machine's row but not the app's, so a read from the
  // hours finds no app there and does not go on to the quarters.
  insertTier("hour", t, "*", 10, {{"cpuAvg", 50}}, 60);
  const auto from = unixDate(t - 3600), to = unixDate(t + 3600);
  EXPECT_EQ(history.topApps(Metric::cpu, from, to, 5)->size(), 1u);
  history.setRetentionDays(7);
  EXPECT_TRUE(history.topApps(Metric::cpu, from, to, 5)->empty());
}

}  // namespace readers_tests
}  // namespace ombrelith::history::testing
