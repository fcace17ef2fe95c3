/*
 * Checks how a list of startup items becomes counts, owner groups and the sentences shown for
 * them. Items and owners are made by two small helpers, then passed to StartupSummary::of or
 * StartupGroup::groups. The StartupText tests mostly skip that step and build summaries, schedules
 * and calendar entries directly. Where the text depends on the locale, the expected string is
 * built with StartupText's own helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Startup/StartupSummary.h"
#include "Testing/RecordChecks.h"
#include "Testing/SystemNameOverride.h"

namespace ombrelith::startup {
namespace startup_summary_tests {

// The name is copied into the id and label before it is moved into item.name, so the move has to
// stay last.
StartupItem summaryItem(std::string name, StartupState state, std::optional<bool> running = std::nullopt) {
  StartupItem item;
  item.id = "/x/" + name + ".plist";
  item.label = name;
  item.name = std::move(name);
  item.state = state;
  item.isRunning = running;
  item.owner = StartupOwner::unknown();
  return item;
}

// The path follows from the identifier: "com.app" gives /Applications/com.app.app. An owner
// without an identifier gets no path either, as for an app that is missing.
StartupOwner summaryOwner(std::string name, std::optional<std::string> id, StartupOwner::Evidence evidence) {
  return StartupOwner{std::move(name), id,
                      id ? std::optional<std::string>("/Applications/" + *id + ".app") : std::nullopt, evidence};
}

TEST(StartupSummary, CountsStartingAppsAndProblems) {
  using S = StartupState;
  // An item in state unknown counts as starting only if it is seen running. So "a" and "b" count,
  // while "c" (not running) and "d" (nothing known) don't.
  std::vector<StartupItem> items{summaryItem("a", S::on), summaryItem("b", S::unknown, true),
                                 summaryItem("c", S::unknown, false), summaryItem("d", S::unknown),
                                 summaryItem("e", S::disabledInPlist)};
  items[0].owner = summaryOwner("App", "com.app", StartupOwner::Evidence::labelPrefix);
  items[1].owner = summaryOwner("Gone", std::nullopt, StartupOwner::Evidence::missingApp);
  items[2].flags = {StartupFlag{StartupFlag::Kind::broken, "r"}};
  items[4].flags = {StartupFlag{StartupFlag::Kind::broken, "r"}, StartupFlag{StartupFlag::Kind::unusualLocation, "r"}};
  // Broken too, but turned off through Ombrelith, so it must not add to the problems. "e" is
  // disabled in its plist and still counts as one.
  auto off = summaryItem("f", S::disabledByOmbrelith);
  off.flags = {StartupFlag{StartupFlag::Kind::broken, "r"}};
  items.push_back(off);
  const auto s = StartupSummary::of(items, 400);
  // In order: 2 start (a, b), 1 belongs to an installed app (a, since b's app is missing), 2 are
  // broken (c, e), 1 is unusual (e), 4 don't start (c, d, e, f), and 400 is the system count
  // passed in. Starting and not starting add up to all 6 items.
  EXPECT_EQ(s, (StartupSummary{2, 1, 2, 1, 4, 400}));
  testing::expectEveryFieldCounts(s);
  EXPECT_EQ(StartupSummary::of({}, 7), (StartupSummary{0, 0, 0, 0, 0, 7}));
}

TEST(StartupSummary, GroupsByOwnerWithKindsInOrder) {
  using E = StartupOwner::Evidence;
  auto item = [](std::string name, StartupKind kind, StartupOwner owner) {
    auto i = summaryItem(std::move(name), StartupState::on);
    i.kind = kind;
    i.owner = std::move(owner);
    return i;
  };
  const auto zeta = summaryOwner("zeta", "com.z", E::labelPrefix);
  // Same identifier as zeta but a different name and evidence. Both must land in one group, so the
  // identifier is the key whenever there is one.
  const auto zetaOther = summaryOwner("Zeta by path", "com.z", E::executablePath);
  const std::vector<StartupItem> items{
      item("Z agent", StartupKind::agent, zeta),
      item("A daemon", StartupKind::daemon, zetaOther),
      item("login", StartupKind::loginItem, zeta),
      item("stray", StartupKind::agent, StartupOwner::unknown()),
      item("x", StartupKind::agent, summaryOwner("Beta", std::nullopt, E::missingApp)),
      item("y", StartupKind::agent, summaryOwner("Alpha", "com.a", E::associatedBundleIdentifier))};
  const auto groups = StartupGroup::groups(items);
  // Six items form four groups because three share com.z. Named owners are sorted by name and the
  // unknown owner comes last, although its item stands before those of Beta and Alpha.
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].owner.name, "Alpha");
  EXPECT_EQ(groups[1].owner.name, "Beta");
  EXPECT_EQ(groups[2].owner, zeta);  // the first item's owner
  std::vector<std::string> names;
  for (const auto& i : groups[2].items) names.push_back(i.name);
  // Kind decides the order: login item, agent, daemon. Sorting by name alone would have put "A
  // daemon" first.
  EXPECT_EQ(names, (std::vector<std::string>{"login", "Z agent", "A daemon"}));
  EXPECT_EQ(groups[3].owner, StartupOwner::unknown());
  EXPECT_TRUE(StartupGroup::groups({}).empty());
}

TEST(StartupText, SummaryAndFootnote) {
  // Fixes the system name so that the footnote reads the same on any computer.
  testing::SystemNameOverride system("Debian GNU/Linux");
  // A problem count of zero drops its part of the line, here the broken one. The last two numbers,
  // 1 and 9, belong to the footnote and don't appear.
  EXPECT_EQ(StartupText::summaryLine(StartupSummary{5, 3, 0, 2, 1, 9}),
            "5 things start with your computer · 3 from apps you have · 2 unusual");
  EXPECT_EQ(StartupText::summaryLine(StartupSummary{5, 3, 1, 0, 1, 9}),
            "5 things start with your computer · 3 from apps you have · 1 broken");
  // The system count is printed even when it is 0, but the second sentence disappears when nothing
  // is off.
  EXPECT_EQ(StartupText::footnote(StartupSummary{5, 3, 0, 0, 0, 0}), "Plus 0 from Debian GNU/Linux, not listed.");
  EXPECT_EQ(StartupText::footnote(StartupSummary{5, 3, 0, 0, 2, 9}),
            "Plus 9 from Debian GNU/Linux, not listed. 2 more are off or start only when their app turns them on.");
}

TEST(StartupText, IntervalsAndSchedules) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  // Units with a zero count are skipped: 90061 is 86400 + 3600 + 60 + 1 and shows all four, while
  // 86400 is just "1d". Zero seconds still needs a text, so it gives "0s".
  for (const Case& c : {Case{5400, "1h 30m"}, Case{90061, "1d 1h 1m 1s"}, Case{86400, "1d"}, Case{0, "0s"},
                        Case{3600, "1h"}, Case{59, "59s"}, Case{61, "1m 1s"}})
    EXPECT_EQ(StartupText::interval(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(StartupText::schedule(StartupSchedule::interval(5400, true), StartupKind::agent),
            "At login, then every 1h 30m");
  EXPECT_EQ(StartupText::schedule(StartupSchedule::interval(60, false), StartupKind::daemon), "Every 1m");
  // Daemons start with the computer, before anyone logs in, so the same schedule reads differently
  // for them than for agents and app helpers.
  EXPECT_EQ(StartupText::schedule(StartupSchedule::atLoad(), StartupKind::daemon), "At startup");
  EXPECT_EQ(StartupText::schedule(StartupSchedule::atLoad(), StartupKind::appHelper), "At login");
  EXPECT_EQ(StartupText::schedule(StartupSchedule::alwaysRunning(true), StartupKind::agent), "Kept running");
  EXPECT_EQ(StartupText::schedule(StartupSchedule::onDemand(), StartupKind::agent), "On demand");
  // The third member is the day, so this entry means day 1 of each month. After "then" the
  // calendar text continues the sentence in lower case.
  EXPECT_EQ(StartupText::schedule(StartupSchedule::calendar({CalendarInterval{{}, {}, 1, {}, {}}}, true),
                                  StartupKind::daemon),
            "At startup, then monthly on day 1");
}

TEST(StartupText, CalendarEntries) {
  auto one = [](CalendarInterval e) { return StartupText::calendar({e}, false); };
  EXPECT_EQ(StartupText::calendar({}, false), "On a schedule");
  // Several entries are only counted, not spelled out. The flag asks for the lower-case form used
  // in the middle of a sentence.
  EXPECT_EQ(StartupText::calendar({{}, {}, {}}, true), "on a schedule (3 times)");
  EXPECT_EQ(one({.minute = 15, .hour = 3}), "Daily at " + StartupText::time(3, 15));
  EXPECT_EQ(one({.minute = 5}), "Hourly at :05");
  EXPECT_EQ(one({}), "Every minute");
  // launchd accepts both 0 and 7 for Sunday, so 7 has to wrap round to the first name.
  EXPECT_EQ(one({.weekday = 7}), "Weekly on " + StartupText::weekdayNames().at(0));
  // There is no month 13, so the month is ignored and the day alone sets the text.
  EXPECT_EQ(one({.day = 2, .month = 13}), "Monthly on day 2");
  // Months count from 1 and the list from 0, so month 2 is at index 1. The weekday is left out of
  // the text when a month is given.
  EXPECT_EQ(one({.weekday = 1, .month = 2}), "Yearly in " + StartupText::monthNames().at(1));
  // A field that isn't set matches every value. Without an hour the job runs each hour that day,
  // and without a minute, as in the next check, each minute of that hour.
  EXPECT_EQ(one({.minute = 5, .day = 1}), "Monthly on day 1, every hour at :05");
  EXPECT_EQ(one({.hour = 4}), "Daily, every minute of " + StartupText::time(4, 0));
  EXPECT_EQ(StartupText::weekdayNames().size(), 7u);
  EXPECT_EQ(StartupText::monthNames().size(), 12u);
  // Time zone and locale are fixed to get an exact text. A narrow no-break space stands before
  // "AM".
  EXPECT_EQ(StartupText::time(3, 15, "UTC", "en_US"), "3:15\u202fAM");
  // Hour 25 can't be put in clock form, so the plain numbers are shown, with the minute padded to
  // two digits.
  EXPECT_EQ(StartupText::time(25, 7, "UTC", "en_US"), "25:07");
}

TEST(StartupText, Running) {
  // An unknown running state shows a dash instead of claiming that the item isn't running.
  EXPECT_EQ(StartupText::running(summaryItem("a", StartupState::on)), "\u2014");
  EXPECT_EQ(StartupText::running(summaryItem("a", StartupState::on, true)), "Running");
  EXPECT_EQ(StartupText::running(summaryItem("a", StartupState::on, false)), "Not running");
}

}  // namespace startup_summary_tests
}  // namespace ombrelith::startup
