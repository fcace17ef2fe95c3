/*
 * Checks the wording and timing of the daily and weekly digests, then the scheduler that sends
 * them. The first tests call Digest's functions with made-up totals, alerts and times, so
 * thresholds, titles and due times are tried without any storage. DigestSchedulerTest joins those
 * rules to a preferences file, a clock set by hand and callbacks that record what is asked for and
 * posted. The order of steps in its tests matters, because a check's answer depends on the time,
 * the preferences and the send recorded by an earlier check.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "Alerts/Digest.h"
#include "Alerts/DigestScheduler.h"
#include "Core/Foundation/Preferences.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::alerts {
namespace digest_tests {

using core::WeeklySummaryDay;

const core::LocalCalendar digestZone("UTC");

// A time in the week of Monday 2027-01-18 (UTC): day 0 is that Monday.
core::Date weekTime(int day, int hour, int minute = 0) {
  return core::ReferenceClock::fromUnixSeconds(1'800'230'400.0 + day * 86'400 + hour * 3'600 + minute * 60);
}

// A braced list is evaluated left to right, so the id is built from the name before the name is
// moved away.
core::AppTotal total(std::string name, double value, core::AppIdentity::Kind kind = core::AppIdentity::Kind::app) {
  return {{"id." + name, std::move(name), std::nullopt, "app", kind}, value};
}

core::Alert alertAbout(std::string name) {
  return {core::UUID::random(),
          core::AlertRule::highCPU,
          {"id." + name, std::move(name), std::nullopt, "app", {}},
          weekTime(0, 8),
          "t",
          "b"};
}

TEST(Digest, DailyLinesNeedTheirFiguresAndSomethingBesidesNetwork) {
  const auto system = core::AppIdentity::Kind::system;
  // The kernel's 40% is passed over because it is of the system kind, and Mail's 3% is too little
  // to name, so there is no Busiest line. At 99'999 bytes per second the network line is dropped
  // too, which leaves memory alone.
  auto content = Digest::daily({total("kernel", 40, system), total("Mail", 3)}, {total("Safari", 2.5e9)},
                               {total("Mail", 99'999)}, {});
  ASSERT_TRUE(content);
  EXPECT_EQ(content->title, "Your computer over the last day");
  EXPECT_EQ(content->body, "Most memory: Safari, 2.5 GB.");

  // 200'000 bytes per second earns a line in the next case, but a network line can't carry a
  // digest by itself, and 4.9% CPU is too low to join it.
  EXPECT_FALSE(Digest::daily({total("Xcode", 4.9)}, {}, {total("Mail", 200'000)}, {}));

  // Both alerts about Zed are counted, but names are listed once and stop after three. The order
  // ignores case and reads digits as numbers, so App 9 precedes App 10, and Zed comes fourth and
  // is left out.
  content = Digest::daily(
      {total("Xcode", 84.4)}, {total("Safari", 2.5e9)}, {total("Mail", 200'000)},
      {alertAbout("b app"), alertAbout("Zed"), alertAbout("App 10"), alertAbout("App 9"), alertAbout("Zed")});
  ASSERT_TRUE(content);
  EXPECT_EQ(content->body,
            "Busiest: Xcode, 84% CPU on average. Most memory: Safari, 2.5 GB. Most network: Mail, 200 kB/s on "
            "average. 5 alerts: App 9, App 10, and b app.");
  EXPECT_EQ(Digest::daily({}, {}, {}, {alertAbout("Zed"), alertAbout("Zed")})->body, "2 alerts: Zed.");
  EXPECT_EQ(Digest::daily({}, {}, {}, {alertAbout("Zed")})->body, "1 alert: Zed.");
}

core::WeeklyReport weekReport(double activeSeconds) {
  core::WeeklyReport report;
  report.start = weekTime(-7, 0);
  report.end = weekTime(0, 0);
  report.activeSeconds = activeSeconds;
  return report;
}

TEST(Digest, WeeklySummaryLinesAndTitles) {
  EXPECT_FALSE(Digest::weekly(weekReport(3'599), WeeklySummaryDay::monday, weekTime(0, 9), digestZone));
  auto partial = weekReport(40'000);
  // Recording began on Friday, four days into the week, so even 40'000 seconds of use give no
  // summary.
  partial.recordingSince = weekTime(-3, 0);
  EXPECT_FALSE(Digest::weekly(partial, WeeklySummaryDay::monday, weekTime(0, 9), digestZone));

  auto report = weekReport(45'000);
  report.topApps = {total("Xcode", 30'000)};
  report.averageSleepSeconds = 27'000;
  report.agentSeconds = 3'600;
  report.topAgent = core::AgentWeek::Total{"Claude Code", "shop"};
  report.crashes = 2;
  auto content = Digest::weekly(report, WeeklySummaryDay::monday, weekTime(0, 9), digestZone);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->title, "Your computer last week");
  EXPECT_EQ(content->body,
            "In use for 12h 30m, most of it in Xcode. Asleep 7h 30m a night. Agents worked 1h, mostly Claude Code in "
            "shop. Crashes: 2.");

  report.topApps.clear();
  report.averageSleepSeconds.reset();
  // One second short of an hour removes the agents line even though topAgent is still set.
  report.agentSeconds = 3'599;
  report.crashes = 0;
  EXPECT_EQ(Digest::weekly(report, WeeklySummaryDay::friday, weekTime(4, 9), digestZone)->body, "In use for 12h 30m.");

  // Sunday evening: "this week" only when sent on the day the week ends.
  report.start = weekTime(-8, 18);
  report.end = weekTime(-1, 18);
  EXPECT_EQ(Digest::weekly(report, WeeklySummaryDay::sundayEvening, weekTime(-1, 18), digestZone)->title,
            "Your computer this week");
  // On the next day "this week" would mean another week, so the title gives the dates. Checking
  // just its two ends leaves the separator between them open.
  const auto nextMorning = Digest::weekly(report, WeeklySummaryDay::sundayEvening, weekTime(0, 8), digestZone)->title;
  EXPECT_TRUE(nextMorning.starts_with("Your computer, Jan 10")) << nextMorning;
  EXPECT_TRUE(nextMorning.ends_with("17")) << nextMorning;
}

TEST(Digest, DueTimes) {
  EXPECT_FALSE(Digest::dailyDue(weekTime(1, 6, 59), std::nullopt, digestZone));
  // The calendar day decides, not the hours passed: 23:00 to 7:00 is only 8 hours but due, while
  // 7:00 to 23:00 on one day is 16 hours and not due.
  EXPECT_TRUE(Digest::dailyDue(weekTime(1, 7), weekTime(0, 23), digestZone));
  EXPECT_FALSE(Digest::dailyDue(weekTime(1, 23), weekTime(1, 7), digestZone));

  const auto monday = WeeklySummaryDay::monday;
  EXPECT_EQ(Digest::lastWeeklySlot(weekTime(0, 9), monday, digestZone), weekTime(0, 9));
  EXPECT_EQ(Digest::lastWeeklySlot(weekTime(0, 8, 59), monday, digestZone), weekTime(-7, 9));
  EXPECT_EQ(Digest::lastWeeklySlot(weekTime(2, 12), WeeklySummaryDay::sundayEvening, digestZone), weekTime(-1, 18));
  // weekEnd turns a slot into the end of the week it reports on: the Sunday evening slot itself,
  // but for Monday the midnight nine hours before the slot.
  EXPECT_EQ(Digest::weekEnd(weekTime(-1, 18), WeeklySummaryDay::sundayEvening, digestZone), weekTime(-1, 18));
  EXPECT_EQ(Digest::weekEnd(weekTime(0, 9), monday, digestZone), weekTime(0, 0));

  // Never sent: within a day of the send time.
  EXPECT_TRUE(Digest::weeklyDue(weekTime(1, 8, 59), std::nullopt, monday, std::nullopt, digestZone));
  EXPECT_FALSE(Digest::weeklyDue(weekTime(1, 9), std::nullopt, monday, std::nullopt, digestZone));
  // Sent this week already, last week, or "in the future" (the clock went back).
  EXPECT_FALSE(Digest::weeklyDue(weekTime(3, 9), weekTime(0, 10), monday, std::nullopt, digestZone));
  // With an earlier send on record the one-day limit doesn't apply, so Monday's slot is still due
  // on Thursday.
  EXPECT_TRUE(Digest::weeklyDue(weekTime(3, 9), weekTime(-7, 10), monday, std::nullopt, digestZone));
  EXPECT_TRUE(Digest::weeklyDue(weekTime(3, 9), weekTime(5, 9), monday, std::nullopt, digestZone));
  // Sent on Friday, switched to Monday on Sunday: Monday is 3 days on, skipped;
  // the Monday after is due.
  EXPECT_FALSE(Digest::weeklyDue(weekTime(0, 10), weekTime(-3, 9), monday, weekTime(-1, 9), digestZone));
  EXPECT_TRUE(Digest::weeklyDue(weekTime(7, 10), weekTime(-3, 9), monday, weekTime(-1, 9), digestZone));
  // Here the day was changed before the last send, so the change no longer matters and a gap of
  // three days is accepted.
  EXPECT_TRUE(Digest::weeklyDue(weekTime(0, 10), weekTime(-3, 9), monday, weekTime(-4, 9), digestZone));
}

// ---- The scheduler ------------------------------------------------------------------

class DigestSchedulerTest : public ::testing::Test {
 protected:
  testing::TestFolder folder;
  core::Preferences preferences{folder / "preferences.json"};
  core::ManualClock clock{weekTime(1, 6, 59)};
  std::mutex postedMutex;
  std::vector<std::string> posted;
  std::vector<core::Date> weekEnds;
  bool failPost = false;

  // The callbacks capture the fixture, so a scheduler must not outlive it. Without a reader of its
  // own, a test gets 50% CPU for Xcode, which is enough for a digest.
  DigestScheduler scheduler(DigestScheduler::ReadDaily readDaily = nullptr) {
    if (!readDaily)
      readDaily = [](core::Date) { return DigestScheduler::DailyFigures{{total("Xcode", 50)}, {}, {}, {}}; };
    return DigestScheduler(
        preferences, clock, std::move(readDaily),
        [this](core::Date end) {
          weekEnds.push_back(end);
          auto report = weekReport(7'200);
          report.end = end;
          return std::optional(report);
        },
        [this](const std::string& title, const std::string&) -> std::expected<void, core::DeliveryError> {
          std::lock_guard lock(postedMutex);
          // Recorded before the failure is returned, so posted counts attempts, not successes.
          posted.push_back(title);
          if (failPost) return std::unexpected(core::DeliveryError{"no service"});
          return {};
        },
        digestZone);
  }
};

TEST_F(DigestSchedulerTest, DailyFromSevenOncePerDayMarkedEvenWhenThePostFails) {
  testing::LogCapture log("alerts", "digest");
  auto digests = scheduler();
  clock.set(weekTime(1, 8));
  EXPECT_FALSE(digests.checkDaily());  // off until switched on
  ASSERT_TRUE(preferences.setBool("dailyDigest", true));
  clock.set(weekTime(1, 6, 59));
  EXPECT_FALSE(digests.checkDaily());
  clock.set(weekTime(1, 7));
  failPost = true;
  EXPECT_TRUE(digests.checkDaily());
  // The failed send is marked all the same, which is what holds back the 20:00 check and makes the
  // next one due on Wednesday.
  EXPECT_EQ(preferences.number("lastDigestSent"), core::referenceSeconds(weekTime(1, 7)));
  EXPECT_EQ(log.count("Digest delivery failed: no service"), 1u);
  clock.set(weekTime(1, 20));
  EXPECT_FALSE(digests.checkDaily());
  clock.set(weekTime(2, 7, 30));
  EXPECT_TRUE(digests.checkDaily());
  EXPECT_EQ(posted.size(), 2u);
}

TEST_F(DigestSchedulerTest, ACheckDuringASendOfTheSameDaySendsNothing) {
  ASSERT_TRUE(preferences.setBool("dailyDigest", true));
  clock.set(weekTime(1, 7, 5));
  std::mutex gate;
  std::condition_variable changed;
  bool reading = false, release = false;
  // The reader reports that it was entered and then blocks, which keeps the first send open at a
  // known point while the test makes its own check.
  auto digests = scheduler([&](core::Date) {
    std::unique_lock lock(gate);
    reading = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    return DigestScheduler::DailyFigures{{total("Xcode", 50)}, {}, {}, {}};
  });
  std::thread first([&] { EXPECT_TRUE(digests.checkDaily()); });
  {
    std::unique_lock lock(gate);
    changed.wait(lock, [&] { return reading; });
  }
  // Were this check to read as well, it would block on the same gate and the test would hang,
  // since release is set further down.
  EXPECT_FALSE(digests.checkDaily());  // the first send is still reading
  {
    std::lock_guard lock(gate);
    release = true;
  }
  changed.notify_all();
  first.join();
  EXPECT_EQ(posted, std::vector<std::string>{"Your computer over the last day"});
}

TEST_F(DigestSchedulerTest, WeeklyAtNineOnItsDayForTheWeekEndingThatMorning) {
  auto digests = scheduler();
  // With no send on record a slot must be less than a day old, and this one is a minute short of
  // seven days.
  clock.set(weekTime(0, 8, 59));
  EXPECT_FALSE(digests.checkWeekly());  // last Monday's slot is a week old
  clock.set(weekTime(0, 9));
  EXPECT_TRUE(digests.checkWeekly());
  EXPECT_EQ(weekEnds, std::vector<core::Date>{weekTime(0, 0)});
  EXPECT_EQ(posted, std::vector<std::string>{"Your computer last week"});
  clock.set(weekTime(2, 9));
  EXPECT_FALSE(digests.checkWeekly());

  // The Sunday slot below falls 6 days and 9 hours after the Monday send, far enough on not to be
  // skipped because of the switch.
  ASSERT_TRUE(preferences.setText("weeklyDigestDay", "sundayEvening"));
  clock.set(weekTime(6, 18));
  EXPECT_TRUE(digests.checkWeekly());
  EXPECT_EQ(weekEnds.back(), weekTime(6, 18));
  EXPECT_EQ(posted.back(), "Your computer this week");

  ASSERT_TRUE(preferences.setBool("weeklyDigest", false));
  clock.set(weekTime(13, 18));
  EXPECT_FALSE(digests.checkWeekly());
}

}  // namespace digest_tests
}  // namespace ombrelith::alerts
