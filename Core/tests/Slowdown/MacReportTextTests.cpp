/*
 * Checks what becomes of reports once parsed: how repeated ones fold into one record, how a record
 * reads as a sentence, and when a rise in hangs is worth a finding. Reports are built in memory
 * with times in seconds from the reference date. Collapsing sets the repeat count, and that count
 * then chooses between the sentence for a single event and the one for a process that keeps going
 * past a limit. The hang trend compares the last seven days with the weekly average of the three
 * weeks before, and its result is an input to the checkup texts.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Devices/SystemProcessDescriptions.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Slowdown/HangTrend.h"
#include "Core/Slowdown/MacReportText.h"
#include "Testing/SystemNameOverride.h"

namespace ombrelith::core {
namespace mac_report_text_tests {

// The id is made from the time alone, so two reports built with the same time share an id and a
// path.
MacReport flaggedReport(double at, MacReport::Kind kind, std::optional<std::string> process = std::nullopt) {
  MacReport r;
  r.id = "/reports/" + std::to_string(at);
  r.path = r.id;
  r.at = dateFromReference(at);
  r.kind = std::move(kind);
  r.process = std::move(process);
  return r;
}

std::vector<double> datesOf(const std::vector<MacReport>& reports) {
  std::vector<double> out;
  for (const auto& r : reports) out.push_back(referenceSeconds(r.at));
  return out;
}

// Panics, CPU folding and the notable bars are checked with the record; here
// the kinds that never fold, a CPU group without a process, and how a folded
// record reads.
TEST(MacReportCollapsing, FoldsCpuAndWakeupReportsPerProcessOnly) {
  std::vector<MacReport> reports;
  // The times are out of order on purpose: the folded record must carry the newest, 500, which is
  // neither the first nor the last one added.
  for (double at : {100, 500, 300, 200, 400}) reports.push_back(flaggedReport(at, MacReport::CPU{90, 113}, "node"));
  for (double at : {150, 250}) reports.push_back(flaggedReport(at, MacReport::CPU{90, 113}, "java"));
  reports.push_back(flaggedReport(260, MacReport::Wakeups{45001, 300}, "java"));
  reports.push_back(flaggedReport(50, MacReport::DiskWrites{9e9, 3600}, "mds"));
  reports.push_back(flaggedReport(60, MacReport::DiskWrites{9e9, 3600}, "mds"));
  reports.push_back(flaggedReport(70, MacReport::MemoryKill{}, "Safari"));
  reports.push_back(flaggedReport(80, MacReport::MemoryKill{}, "Safari"));
  auto unnamed = flaggedReport(90, MacReport::CPU{90, 113});
  unnamed.repeats = 7;  // a folded record's count is reset to its group's size
  reports.push_back(unnamed);

  const auto collapsed = MacReport::collapsed(reports);
  // Thirteen reports become eight. The five for node fold into 500 and the two CPU reports for
  // java into 250, while the wake-up report at 260, the unnamed one at 90, both memory kills and
  // both disk writes stay single. The list comes out newest first.
  EXPECT_EQ(datesOf(collapsed), (std::vector<double>{500, 260, 250, 90, 80, 70, 60, 50}));
  ASSERT_EQ(collapsed.size(), 8u);
  EXPECT_EQ(collapsed[0].process, "node");
  EXPECT_EQ(collapsed[0].repeats, 5);
  EXPECT_EQ(collapsed[1].repeats, 1) << "a wake-up report never joins the CPU group of its process";
  EXPECT_EQ(collapsed[2].repeats, 2);
  EXPECT_EQ(collapsed[3].repeats, 1);
  for (std::size_t i = 4; i < collapsed.size(); ++i) EXPECT_EQ(collapsed[i].repeats, 1) << "never folded";

  // The repeat count makes the difference: five CPU reports are worth raising, two are not.
  EXPECT_TRUE(collapsed[0].isNotable());
  EXPECT_FALSE(collapsed[2].isNotable()) << "two repeats are not yet worth raising";
  // More than one repeat switches to the sentence about a limit, so the seconds of the single
  // reports no longer appear in it. The second argument is the owner's name, none here.
  EXPECT_EQ(MacReportText::describe(collapsed[0], std::nullopt),
            "node went past Linux's limit for processor use 5 times");
  EXPECT_EQ(MacReportText::describe(collapsed[2], std::nullopt),
            "java went past Linux's limit for processor use 2 times");
}

TEST(MacReportText, WhoNamesTheProcessAndItsOwner) {
  // The description is looked up rather than written out, so the expected texts follow a change of
  // wording. If it were empty, the cases below would expect a pair of empty brackets, hence the
  // assertion.
  const std::string spotlight = SystemProcesses::describe("mds_stores").value_or("");
  ASSERT_FALSE(spotlight.empty());
  struct WhoCase {
    std::optional<std::string> process;
    std::optional<std::string> owner;
    std::string expected;
  };
  // An owner that differs from the process is added after a comma and takes the place of the
  // description. An owner that is equal, empty or absent adds nothing, so the description returns
  // where there is one. Without a process name the owner stands alone.
  const WhoCase cases[] = {
      {"Helper", "Slack", "Helper, in Slack"},
      {"mds_stores", "Finder", "mds_stores, in Finder"},  // no description after the pair
      {"Slack", "Slack", "Slack"},
      {"mds_stores", "mds_stores", "mds_stores (" + spotlight + ")"},
      {"mds_stores", "", "mds_stores (" + spotlight + ")"},
      {"mds_stores", std::nullopt, "mds_stores (" + spotlight + ")"},
      {std::nullopt, "Slack", "Slack"},
      {"", "Slack", "Slack"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto r = flaggedReport(0, MacReport::MemoryKill{}, c.process);
    EXPECT_EQ(MacReportText::who(r, c.owner), c.expected)
        << c.process.value_or("(none)") << " / " << c.owner.value_or("(none)");
  }
}

TEST(MacReportText, OneSentencePerKind) {
  // The expected sentences that name the system use this name, so they don't depend on the machine
  // running the test.
  testing::SystemNameOverride debian("Debian GNU/Linux");
  // Works on its own copy and returns it, because flaggedReport has no parameter for the repeat
  // count.
  auto repeated = [](MacReport r, std::int64_t repeats) {
    r.repeats = repeats;
    return r;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct SentenceCase {
    MacReport report;
    std::string expected;
  };
  // The edge values are in the times and counts. 3586 s reads as 59m 46s. A write time of 0 shows
  // as 1s with a rate of 0, so nothing is divided by zero. 0.4 s and NaN both show as 1s, 59.5 s
  // rounds up to 1m, and 45001.9 wakeups are cut to 45001, not rounded.
  const SentenceCase cases[] = {
      {flaggedReport(0, MacReport::DiskWrites{2'147'480'000, 3586}, "dbwriter"),
       "dbwriter wrote " + Formatters::bytes(2'147'480'000.0) + " to disk in 59m 46s, " +
           Formatters::bytes(2'147'480'000.0 / 3586) + " a second"},
      {flaggedReport(0, MacReport::DiskWrites{5e9, 0}, "dbwriter"),
       "dbwriter wrote " + Formatters::bytes(5e9) + " to disk in 1s, " + Formatters::bytes(0.0) + " a second"},
      {flaggedReport(0, MacReport::CPU{90, 7260}, "node"), "node kept the processor busy for 1m 30s of 2h 1m"},
      {flaggedReport(0, MacReport::CPU{0.4, 3600}, "node"), "node kept the processor busy for 1s of 1h"},
      {flaggedReport(0, MacReport::CPU{nan, 59.5}, "node"), "node kept the processor busy for 1s of 1m"},
      {flaggedReport(0, MacReport::Wakeups{45001.9, 300}, "java"),
       "java woke the processor " + Formatters::number(45001, 0) + " times in 5m"},
      {repeated(flaggedReport(0, MacReport::Wakeups{45001, 300}, "java"), 4),
       "java went past Debian GNU/Linux's limit for waking the processor 4 times"},
      {flaggedReport(0, MacReport::MemoryKill{}, "Safari"), "Debian GNU/Linux closed Safari because memory ran out"},
      {flaggedReport(0, MacReport::Panic{"panic(cpu 0)"}), "Your computer restarted on its own (a kernel panic)"},
      {flaggedReport(0, MacReport::ShutdownStall{}), "A shutdown hung before your computer turned off"},
  };
  for (const auto& c : cases) EXPECT_EQ(MacReportText::describe(c.report, std::nullopt), c.expected);
  EXPECT_EQ(MacReportText::describe(flaggedReport(0, MacReport::MemoryKill{}, "Helper"), "Slack"),
            "Debian GNU/Linux closed Helper, in Slack because memory ran out");
}

// Hang and crash reports dated `daysBack` before the trend's now.
const Date hangNow = dateFromReference(1e8);

// Days may be fractions, which lets the cases sit just inside or outside a limit. The id repeats
// when the same day is given twice for one app.
std::vector<CrashReport> hangsOf(const std::string& app, std::initializer_list<double> daysBack,
                                 CrashReport::Kind kind = CrashReport::Kind::hang) {
  std::vector<CrashReport> out;
  for (double days : daysBack) {
    CrashReport r;
    r.id = app + std::to_string(days);
    r.appName = app;
    r.kind = kind;
    r.at = dateFromReference(referenceSeconds(hangNow) - days * 86'400);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<CrashReport> joined(std::initializer_list<std::vector<CrashReport>> lists) {
  std::vector<CrashReport> out;
  for (const auto& list : lists) out.insert(out.end(), list.begin(), list.end());
  return out;
}

TEST(HangTrend, ThisWeekAgainstTheWeeklyAverageBefore) {
  // Stretches the history to 20 days without adding a hang. The trend stays silent on less than 14
  // days of reports, and a crash counts towards that length although it does not count as a hang.
  const auto oldCrash = hangsOf("Old", {20}, CrashReport::Kind::crash);
  struct TrendCase {
    const char* what;
    std::vector<CrashReport> reports;
    std::vector<HangTrend::Worse> expected;
  };
  // The average divides the hangs from day 7 to day 28 by three weeks. Five before give 1.67 a
  // week, and 3 now is less than twice that; two before give 0.67, so 3 now is worse. Two hangs
  // this week are too few even with none before. In the last row Xcode's two reports for day 1
  // share an id and both count, making five.
  const TrendCase cases[] = {
      {"history shorter than 14 days", hangsOf("Xcode", {1, 2, 3, 4, 5, 13.9}), {}},
      {"3 now, 5 before: not twice", joined({hangsOf("Xcode", {1, 2, 3, 8, 9, 10, 15, 20}), oldCrash}), {}},
      {"3 now, 2 before", joined({hangsOf("Xcode", {1, 2, 3, 8, 20}), oldCrash}), {{"Xcode", 3, 2.0 / 3}}},
      {"exactly 2 now", joined({hangsOf("Xcode", {1, 2}), oldCrash}), {}},
      {"crashes are not hangs", joined({hangsOf("Xcode", {1, 2, 3}, CrashReport::Kind::crash), oldCrash}), {}},
      {"28 days back counts, older does not",
       joined({hangsOf("Xcode", {1, 2, 3, 28, 28.01, 30, 40}), oldCrash}),
       {{"Xcode", 3, 1.0 / 3}}},
      {"the 7-day edge is this week", joined({hangsOf("Xcode", {1, 2, 7}), oldCrash}), {{"Xcode", 3, 0}}},
      {"worst first",
       joined({hangsOf("Mail", {1, 2, 3}), hangsOf("Xcode", {1, 1, 2, 3, 4}), oldCrash}),
       {{"Xcode", 5, 0}, {"Mail", 3, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(HangTrend::worse(c.reports, hangNow), c.expected) << c.what;
}

TEST(HangTrend, FindingNamesThreeAppsAndSpeaksOfTheFirst) {
  CheckupInputs in;
  // The trend is handed in ready made, so this covers the wording alone. Four apps are given to
  // show that the title stops after three.
  in.worseHangs = {{"Xcode", 9, 1.5}, {"Mail", 5, 0}, {"Notes", 4, 0}, {"Music", 3, 0}};
  const auto items = MacReportText::checkupItems(in);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "hangs");
  EXPECT_EQ(items[0].title, "Hanging more this week: Xcode, Mail, and Notes");
  // The average of 1.5 is shown as a whole number, rounded up to 2.
  EXPECT_EQ(items[0].detail, "Xcode stopped responding 9 times this week, about 2 a week before.");

  // Disk writes under the bar and a single CPU report give no finding at all.
  in = {};
  // 3e9 bytes in an hour stay below the bar for disk writes, and the CPU report has not been
  // repeated.
  in.flagged = {flaggedReport(0, MacReport::DiskWrites{3e9, 3600}, "dbwriter"),
                flaggedReport(10, MacReport::CPU{90, 113}, "node")};
  EXPECT_TRUE(MacReportText::checkupItems(in).empty());
}

}  // namespace mac_report_text_tests
}  // namespace ombrelith::core
