/*
 * Checks the arithmetic behind looking back on a month or a year. LookingBack supplies the pieces:
 * the interval and the one before it, apps that came or went, the busiest days and the agents'
 * time. PeriodRecap answers two questions from its own fields, how active time changed and whether
 * there is anything to show. Dates are Berlin midnights, so spans follow the calendar and not a
 * fixed number of seconds.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Analyses/PeriodRecap.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace period_recap_tests {

// Built on the first call and shared by the tests after that.
const LocalCalendar& recapCalendar() {
  static const LocalCalendar calendar("Europe/Berlin");
  return calendar;
}

Date local(int year, int month, int day, int hour = 0, int minute = 0) {
  return recapCalendar().date(year, month, day, hour, minute);
}

TEST(LookingBack, SpansAndTheSpansBefore) {
  using Span = PeriodRecap::Span;
  struct IntervalCase {
    const char* what;
    Span span;
    Date date;
    Date now;
    DateInterval expected;
  };
  // The date picks the month or year, and now only limits the end. When now lies before the span,
  // the end stops at the start, giving no length instead of a negative one.
  const IntervalCase cases[] = {
      {"this month, clipped to now",
       Span::month,
       local(2026, 3, 15, 10),
       local(2026, 3, 20, 9, 30),
       {local(2026, 3, 1), local(2026, 3, 20, 9, 30)}},
      {"a past month whole",
       Span::month,
       local(2026, 3, 15, 10),
       local(2026, 4, 2),
       {local(2026, 3, 1), local(2026, 4, 1)}},
      {"December runs into the next year",
       Span::month,
       local(2025, 12, 31, 23),
       local(2026, 6, 1),
       {local(2025, 12, 1), local(2026, 1, 1)}},
      {"a year", Span::year, local(2025, 7, 1), local(2026, 3, 1), {local(2025, 1, 1), local(2026, 1, 1)}},
      {"a year after now has no length",
       Span::year,
       local(2027, 5, 1),
       local(2026, 3, 1),
       {local(2027, 1, 1), local(2027, 1, 1)}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LookingBack::interval(c.span, c.date, c.now, recapCalendar()), c.expected) << c.what;

  // Only the start of the given interval matters: twenty days of March are compared with all of
  // February, and half a year with the whole year before.
  EXPECT_EQ(LookingBack::previous(Span::month, {local(2026, 3, 1), local(2026, 3, 20, 9, 30)}, recapCalendar()),
            (DateInterval{local(2026, 2, 1), local(2026, 3, 1)}));
  EXPECT_EQ(LookingBack::previous(Span::year, {local(2025, 1, 1), local(2025, 6, 1)}, recapCalendar()),
            (DateInterval{local(2024, 1, 1), local(2025, 1, 1)}));
  EXPECT_EQ(fromString<Span>("year"), Span::year);
  EXPECT_EQ(fromString<Span>("Year"), std::nullopt);
}

TEST(PeriodRecap, ChangeAndEmptiness) {
  PeriodRecap recap;
  recap.activeSeconds = 5'400;
  struct ChangeCase {
    std::optional<double> previous;
    std::optional<Date> recordingSince;
    std::optional<double> expected;
  };
  // The change is a fraction of the earlier time: 5,400 against 3,600 gives 0.5, against 7,200 it
  // gives -0.25. Less than an hour before, or no number at all, gives no change, and neither does
  // a period with recordingSince set.
  const ChangeCase changes[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {3'599, std::nullopt, std::nullopt},
      {3'600, std::nullopt, 0.5},
      {7'200, std::nullopt, -0.25},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt},
      {3'600, local(2026, 3, 5), std::nullopt},
  };
  for (const auto& c : changes) {
    recap.previousActiveSeconds = c.previous;
    recap.recordingSince = c.recordingSince;
    EXPECT_EQ(recap.activeChange(), c.expected) << c.previous.value_or(-1);
  }

  PeriodRecap quiet;
  // One second short of the minute of active time that makes a recap worth showing.
  quiet.activeSeconds = 59;
  EXPECT_TRUE(quiet.isEmpty());
  quiet.agentSeconds = 9'000;
  quiet.slowdowns = 3;
  EXPECT_TRUE(quiet.isEmpty()) << "agent time and counts do not count";
  quiet.dataBytes = 1;
  EXPECT_FALSE(quiet.isEmpty());
  // Reset so that the minute of active time has to suffice by itself; the next step clears that in
  // turn and leaves a single app.
  quiet.dataBytes = 0;
  quiet.activeSeconds = 60;
  EXPECT_FALSE(quiet.isEmpty());
  quiet.activeSeconds = 0;
  quiet.topApps = {AppTotal{AppIdentity{"a", "A", std::nullopt, "a", {}}, 1}};
  EXPECT_FALSE(quiet.isEmpty());
}

AppTotal recapApp(const std::string& id, double seconds) {
  return AppTotal{AppIdentity{id, id, std::nullopt, id, {}}, seconds};
}

TEST(LookingBack, AppsThatCameAndWent) {
  // To have gone, an app needs an hour before and no entry now; to have come, half an hour now and
  // no entry before. So small does not come despite its 18,000 seconds, and kept does not go
  // although one second is left.
  const std::vector<AppTotal> before = {recapApp("gone", 3'600), recapApp("faded", 3'599), recapApp("small", 20),
                                        recapApp("kept", 9'000)};
  const std::vector<AppTotal> now = {recapApp("new", 1'800), recapApp("barely", 1'799), recapApp("small", 18'000),
                                     recapApp("kept", 1)};
  const auto result = LookingBack::cameAndWent(now, before);
  EXPECT_EQ(result.came, (std::vector<AppTotal>{recapApp("new", 1'800)}));
  EXPECT_EQ(result.went, (std::vector<AppTotal>{recapApp("gone", 3'600)}));

  std::vector<AppTotal> many;
  // Equal times in mixed order show that the limit of five takes the apps as given, without
  // sorting them by name.
  for (const char* id : {"g", "a", "f", "b", "e", "c", "d"}) many.push_back(recapApp(id, 4'000));
  const auto both = LookingBack::cameAndWent(many, {});
  EXPECT_EQ(both.came, std::vector<AppTotal>(many.begin(), many.begin() + 5)) << "the first five in input order";
  EXPECT_EQ(LookingBack::cameAndWent({}, many).went.size(), 5u);
}

TEST(LookingBack, BusiestDaysAndAgentTime) {
  const DayTotal idle{local(2026, 3, 1), 0};
  const DayTotal first{local(2026, 3, 2), 7'200};
  const DayTotal half{local(2026, 3, 3), 3'600};
  const DayTotal later{local(2026, 3, 4), 7'200};
  // A day that is not a number has to be left out before sorting, since NaN gives std::sort no
  // consistent order.
  const DayTotal unknown{local(2026, 3, 5), std::numeric_limits<double>::quiet_NaN()};
  const std::vector<DayTotal> days = {idle, later, half, unknown, first};
  // Longest first, and of the two days with 7,200 seconds the earlier one leads, although it
  // stands last in the input. The idle day is dropped, so asking for ten gives three.
  EXPECT_EQ(LookingBack::busiest(days, 3), (std::vector<DayTotal>{first, later, half}));
  EXPECT_EQ(LookingBack::busiest(days, 10).size(), 3u);
  EXPECT_TRUE(LookingBack::busiest(days, 0).empty());
  EXPECT_TRUE(LookingBack::busiest(days, -1).empty());

  const Date ten = local(2026, 3, 2, 10);
  const Date quarterPast = local(2026, 3, 2, 10, 15);
  auto row = [](Date start, std::string agent, std::string project, std::int64_t minutes) {
    return AgentUsage{start, std::move(agent), std::move(project), minutes, 0, 0};
  };
  // Two agents in the same quarter hour count once, with the longer time: 12 + 15 minutes is 1,620
  // seconds. Projects are added up separately, so X leads with 25 minutes against 12 for Y.
  EXPECT_EQ(LookingBack::agents({row(ten, "A", "X", 10), row(ten, "B", "Y", 12), row(quarterPast, "A", "X", 15)}),
            (LookingBack::AgentTime{1'620, "X"}));
  // Time without a project still counts, 10 + 5 minutes being 900 seconds, but an empty name is
  // not reported as the project.
  EXPECT_EQ(LookingBack::agents({row(ten, "A", "", 10), row(quarterPast, "B", "", 5)}),
            (LookingBack::AgentTime{900, std::nullopt}));
  EXPECT_EQ(LookingBack::agents({}), (LookingBack::AgentTime{0, std::nullopt}));
}

TEST(PeriodRecap, EveryFieldCounts) { testing::expectEveryFieldCounts(PeriodRecap{}); }

}  // namespace period_recap_tests
}  // namespace ombrelith::core
