/*
 * Tests when the daily and weekly digests go out. The fixture joins a manual clock, preferences in
 * a temporary folder and sources that record what was posted and which weeks were asked for. Each
 * test moves the clock and calls check(), whose result tells which digests were sent. What was
 * already sent is remembered between calls, so the order of the times matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "FakeHistory.h"
#include "Recorders/DigestChecks.h"
#include "Testing/TestFolder.h"

namespace ombrelith::recorders {
namespace digest_checks_tests {

// A fixed zone keeps the hours in these tests the same on any machine.
const core::LocalCalendar digestCalendar("Europe/Berlin");

// 2026-03-02 is a Monday.
core::Date digestTime(int day, int hour, int minute = 0) { return digestCalendar.date(2026, 3, day, hour, minute); }

// A history whose top-apps read can be held up, to overlap two checks.
class SlowHistory final : public testing::BareHistory {
 public:
  // Atomic because one test watches it from another thread while a check is reading.
  std::atomic<int> reads{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool holds = false;
  Result<std::vector<core::AppTotal>> topApps(core::Metric metric, core::HistoryRange, std::int64_t) override {
    // Counted before the wait, so a reader held up here is already visible to the test.
    ++reads;
    if (holds) released.wait();
    // Only the CPU ranking has an entry, which gives the digest one app to tell of.
    if (metric != core::Metric::cpu) return std::vector<core::AppTotal>{};
    core::AppTotal busy;
    busy.app.id = "org.gnome.Builder";
    busy.app.name = "Builder";
    busy.value = 50;
    return std::vector<core::AppTotal>{busy};
  }
};

class EmptyAlertLog final : public core::AlertStateStore {
 public:
  std::expected<core::AlertState, core::StoreError> loadState() override { return core::AlertState{}; }
  std::expected<void, core::StoreError> saveState(const core::AlertState&) override { return {}; }
  std::expected<std::vector<core::Alert>, core::StoreError> recentAlerts(std::int64_t) override {
    return std::vector<core::Alert>{};
  }
  std::expected<void, core::StoreError> recordAlert(const core::Alert&) override { return {}; }
};

// Checks comes last because it is built from the members above it. It is also destroyed first,
// while what its callbacks capture still exists.
struct DigestFixture {
  ombrelith::testing::TestFolder folder;
  core::Preferences preferences{folder / "preferences.json"};
  core::ManualClock clock{digestTime(2, 6, 59)};
  std::shared_ptr<SlowHistory> history = std::make_shared<SlowHistory>();
  std::shared_ptr<EmptyAlertLog> alertLog = std::make_shared<EmptyAlertLog>();
  bool simulated = false;
  std::mutex postedLock;
  std::vector<std::string> posted;
  std::vector<core::Date> weekEnds;
  DigestChecks checks{
      preferences, clock,
      DigestChecks::Sources{
          [this] { return simulated; }, [this] { return history; }, [this] { return alertLog; },
          [this](core::Date end) -> std::optional<core::WeeklyReport> {
            weekEnds.push_back(end);
            // No report is available, yet the tests expect the weekly check to count as sent.
            // Nothing is posted for it, so posted holds daily digests only.
            return std::nullopt;
          },
          [this](const std::string& title, const std::string&) -> std::expected<void, core::DeliveryError> {
            std::lock_guard lock(postedLock);
            posted.push_back(title);
            return {};
          }},
      digestCalendar};
  DigestFixture() { (void)preferences.setBool("dailyDigest", true); }
  void at(core::Date d) { clock.set(d); }
};

TEST(DigestChecks, DailyFromSevenOnceADayAndWeeklyFromNineOnItsDay) {
  DigestFixture f;
  EXPECT_EQ(f.checks.check(), (DigestChecks::Sent{false, false}));  // Monday 06:59; the weekly slot is a week old
  // Seven sharp is already due, one minute after the check that sent nothing.
  f.at(digestTime(2, 7));
  EXPECT_EQ(f.checks.check(), (DigestChecks::Sent{true, false}));
  EXPECT_EQ(f.posted.size(), 1u);
  f.at(digestTime(2, 8, 59));
  EXPECT_EQ(f.checks.check(), (DigestChecks::Sent{false, false}));
  f.at(digestTime(2, 9));
  EXPECT_EQ(f.checks.check(), (DigestChecks::Sent{false, true}));
  ASSERT_EQ(f.weekEnds.size(), 1u);
  EXPECT_EQ(f.weekEnds[0], digestTime(2, 0));  // the week ends at the start of Monday
  f.at(digestTime(2, 23, 30));
  EXPECT_EQ(f.checks.check(), (DigestChecks::Sent{false, false}));
  // Past midnight a new daily digest is owed, but not before seven, so the one for the 3rd waits
  // until the check at 07:05.
  f.at(digestTime(3, 0, 10));  // the next day, before seven
  EXPECT_EQ(f.checks.check(), (DigestChecks::Sent{false, false}));
  f.at(digestTime(3, 7, 5));
  EXPECT_EQ(f.checks.check(), (DigestChecks::Sent{true, false}));
  EXPECT_EQ(f.posted.size(), 2u);
}

TEST(DigestChecks, ACheckDuringASendOfTheSameDaySendsNothing) {
  DigestFixture f;
  f.at(digestTime(2, 7, 30));
  f.history->holds = true;
  // The async policy forces a real thread. A deferred task would run only at get(), and the loop
  // below would wait forever for its first read.
  auto first = std::async(std::launch::async, [&] { return f.checks.check(); });
  while (f.history->reads.load() == 0) std::this_thread::yield();
  // The first check is reading the history now.
  EXPECT_FALSE(f.checks.check().daily);
  // Lets the first check go on; without this, get() below would never return.
  f.history->release.set_value();
  EXPECT_TRUE(first.get().daily);
  EXPECT_EQ(f.posted.size(), 1u);
}

TEST(DigestChecks, TheDemonstrationModeNeitherSendsNorMarks) {
  DigestFixture f;
  f.simulated = true;
  f.at(digestTime(2, 9, 30));
  EXPECT_EQ(f.checks.check(), (DigestChecks::Sent{false, false}));
  // Nothing may be marked as sent, or the real check at the end would find both digests done for
  // the day.
  EXPECT_FALSE(f.preferences.contains("lastDigestSent"));
  EXPECT_FALSE(f.preferences.contains("lastWeeklyDigestSent"));
  f.simulated = false;
  // The clock has not moved since 09:30 on Monday, so both are still due once the simulation is
  // off.
  EXPECT_EQ(f.checks.check(), (DigestChecks::Sent{true, true}));
}

}  // namespace digest_checks_tests
}  // namespace ombrelith::recorders
