/*
 * Exercises the day timeline, the comparison of two dates and the sheet that shows it, against
 * simulated services and a fixed UTC noon. The fixture's runner does its work at once, but answers
 * reach the models through the Qt event loop, so a test calls settle() before it reads a result.
 * Tests that need loads to finish in a chosen order hand over the held runner instead. The fake
 * history is shared between hub and test: changing its fields changes what the next load or save
 * meets.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateEdit>
#include <QToolButton>
#include <chrono>

#include "../../Shared/Day/YourDayFakes.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Rules/AlertSettings.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/YourDay/CompareSheet.h"
#include "UI/Foundation/ContinuousRepeat.h"
#include "UI/Shared/Day/DayTimelineModel.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/CompareModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryYourDay.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace day_timeline_tests {

using core::DayEvent;
using std::chrono::hours;
using std::chrono::minutes;

// Must stay above `noon`, which is computed from it: constants in one file are initialised in the
// order they are written.
const core::LocalCalendar utc("UTC");
const core::Date noon = utc.date(2026, 3, 4, 12);

TEST(DayTimelineTimes, StartRangeOrAcrossMidnight) {
  const auto at = [](int h, int m) { return utc.date(2026, 3, 4, h, m); };
  const auto e = [](core::Date start, std::optional<core::Date> end) { return DayEvent{start, end, DayEvent::Sleep{}}; };
  EXPECT_EQ(DayTimelineModel::timeText(e(at(14, 10), std::nullopt), utc), "2:10\u202fPM");
  // Both ends fall in the afternoon, so PM is written once, with thin spaces around the dash.
  EXPECT_EQ(DayTimelineModel::timeText(e(at(14, 10), at(14, 45)), utc), "2:10\u2009\u2013\u20092:45\u202fPM");
  // 23:40 plus 40 minutes is 00:20 the next day: each end carries its own AM or PM.
  EXPECT_EQ(DayTimelineModel::timeText(e(at(23, 40), at(23, 40) + minutes(40)), utc),
            "11:40\u202fPM \u2013 12:20\u202fAM");
  // An end before the start (13:00 against 14:10) is dropped, and the start stands alone.
  EXPECT_EQ(DayTimelineModel::timeText(e(at(14, 10), at(13, 0)), utc), "2:10\u202fPM");
}

// Members are built in the order written and later ones use earlier ones: `prefs` needs the
// folder's path, and `hub` takes the metrics, history, servers and preferences. Keep that order.
struct YourDayHub : ::testing::Test {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<LiveMetrics> metrics =
      std::make_shared<LiveMetrics>(std::make_shared<simulated::SimulatedSnapshotSource>(), true);
  std::shared_ptr<simulated::SimulatedDevServers> devServers =
      std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  std::shared_ptr<your_day_fakes::DayHistory> history = std::make_shared<your_day_fakes::DayHistory>();
  AppServices hub{metrics,
                  history,
                  std::make_shared<simulated::SimulatedAlertStateStore>(),
                  core::AlertSettings::defaults(),
                  devServers,
                  devServers,
                  [](const core::AlertSettings&) {},
                  prefs};
  // Keeps jobs until a test runs them by index. A job that has run leaves the list, so runAt(0)
  // twice runs the first two in turn.
  your_day_fakes::HeldRunner held;

  YourDayHub() {
    hub.setRunner([](std::function<void()> work) { work(); });
    hub.sources().crashReports.reset();
    // One point the day before and one at 11:00 on the day itself, so a load up to noon finds a
    // processor figure.
    history->points[core::Metric::cpu] = {{utc.date(2026, 3, 3, 9), 10, 12}, {noon - hours(1), 10, 12}};
    history->inUse = 59;
  }
  // Handles what is already pending and doesn't wait, so work left on another thread could be
  // missed.
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Call this before setDay() and start(): with the clock pinned, 4 March 2026 counts as today
  // whatever the real date is.
  DayTimelineModel& timeline(DayTimelineModel& model, core::Date now) {
    model.setClock([now] { return now; });
    model.pinCalendar(utc);
    return model;
  }
};

TEST_F(YourDayHub, TimelineLoadsKeepsOrClearsAndFollowsToday) {
  DayTimelineModel model(hub.pageServices(), *metrics, hub.models().appHistory());
  timeline(model, noon).setDay(noon);
  model.start();
  // The runner has already finished the work here; the model stays loading until the event loop
  // delivers the answer.
  EXPECT_TRUE(model.isLoading());
  settle();
  ASSERT_TRUE(model.result());
  EXPECT_EQ(model.inUseText(), "");  // 59 seconds: no time in use
  EXPECT_TRUE(model.repeat().isRunning());  // today is followed

  history->inUse = 60;
  hub.bumpHistoryGeneration();
  EXPECT_TRUE(model.result());  // the same day keeps its story while it reloads
  settle();
  EXPECT_EQ(model.inUseText(), "1m in use");

  model.setDay(noon - hours(24));
  EXPECT_FALSE(model.result());  // another day clears the screen
  settle();
  EXPECT_TRUE(model.result());
  EXPECT_FALSE(model.repeat().isRunning());  // a past day loads once

  // A newer key replaces a slower load: its answer is dropped.
  hub.setRunner(held.runner());
  model.setDay(noon);
  model.setDay(noon - hours(48));
  // Job 0 loads 4 March and job 1 loads 2 March. Running job 1 first makes the outdated answer
  // arrive last, where it would overwrite the newer one if the model didn't check.
  ASSERT_EQ(held.held.size(), 2u);
  held.runAt(1);
  held.runAt(0);
  settle();
  ASSERT_TRUE(model.result());
  EXPECT_EQ(model.key().day, noon - hours(48));
}

TEST_F(YourDayHub, NotesThatFailAreSaidAndKept) {
  DayTimelineModel model(hub.pageServices(), *metrics, hub.models().appHistory());
  timeline(model, noon).setDay(noon);
  model.start();
  settle();
  EXPECT_TRUE(model.canAddNote());
  model.addNote();
  ASSERT_TRUE(model.noteDraft());
  EXPECT_FALSE(model.noteDraft()->note);

  history->failsNotes = true;
  const auto note = core::HistoryNote::tidied(core::UUID::random(), noon - hours(1), "New driver");
  model.saveNote(note);
  model.closeEditor();  // the editor closes as it saves
  // Read after saving but before settle(), so the step of one comes from the failure being
  // delivered.
  const auto before = model.key().notes;
  settle();
  EXPECT_EQ(hub.toast(), "Couldn't save the note.");
  ASSERT_TRUE(model.noteDraft());  // opened again with what was typed
  EXPECT_EQ(model.keptText(), "New driver");
  EXPECT_EQ(model.key().notes, before + 1);  // and the day reads again

  history->failsNotes = false;
  model.saveNote(note);
  model.closeEditor();
  settle();
  // Exactly one: the failed attempt with the same note left nothing behind.
  ASSERT_EQ(history->kept.size(), 1u);
  bool shown = false;
  for (const auto& e : model.result()->story.events)
    if (const auto* n = std::get_if<DayEvent::Note>(&e.kind)) shown = n->text == "New driver";
  EXPECT_TRUE(shown);

  // A note row opens the editor on the stored note; other rows do nothing.
  model.editNote(DayEvent{noon, std::nullopt, DayEvent::Note{note.id, "New driver"}});
  ASSERT_TRUE(model.noteDraft() && model.noteDraft()->note);
  EXPECT_EQ(model.noteDraft()->note->id, note.id);
  model.closeEditor();
  model.editNote(DayEvent{noon, std::nullopt, DayEvent::Sleep{}});
  EXPECT_FALSE(model.noteDraft());

  model.compare();
  EXPECT_TRUE(hub.models().compare().isPresented());
  // This test doesn't pin the compare model's calendar, so the expected start of day is taken from
  // that calendar and not from `utc`.
  EXPECT_EQ(hub.models().compare().first(), hub.models().compare().calendar().startOfDay(noon));
}

TEST_F(YourDayHub, CompareOpensSpansAndDropsLoadsOfOldDates) {
  auto& compare = hub.models().compare();
  compare.pinCalendar(utc);
  compare.setClock([] { return noon; });
  // Set beforehand to show that open() goes back to a span of one day.
  compare.setSpan(CompareModel::Span::week);
  compare.open(noon);
  EXPECT_EQ(compare.first(), utc.date(2026, 3, 4));
  EXPECT_EQ(compare.second(), utc.date(2026, 3, 3));
  EXPECT_EQ(compare.span(), CompareModel::Span::day);
  compare.setSpan(CompareModel::Span::week);
  // Seven days before 4 March is 25 February, as February 2026 has 28 days. The second date
  // follows the span both ways.
  EXPECT_EQ(compare.second(), utc.date(2026, 2, 25));
  compare.setSpan(CompareModel::Span::day);
  EXPECT_EQ(compare.second(), utc.date(2026, 3, 3));

  const auto sources = DayStorySources::from(hub.pageServices(), hub.metrics());
  compare.load(held.runner(), sources);
  compare.setSecond(utc.date(2026, 3, 1));  // changed while the load runs
  compare.load(held.runner(), sources);
  // Runs the load begun for 3 March, although the second date is 1 March by now.
  held.runAt(0);
  settle();
  EXPECT_FALSE(compare.sides());  // the old dates' sides are never stored
  held.runAt(0);
  settle();
  ASSERT_TRUE(compare.sides());
  // Nothing recorded: no figures, not zeros; the counts still count.
  EXPECT_EQ(compare.sides()->right.cpu, std::nullopt);
  EXPECT_EQ(compare.sides()->right.received, std::nullopt);
  EXPECT_EQ(compare.sides()->right.slowdowns, 0);
  EXPECT_TRUE(compare.sides()->left.cpu.has_value());  // today until now has a point
  EXPECT_TRUE(compare.shifts(core::Metric::cpu).empty());
}

TEST(CompareSheetRows, ChangesAndCounts) {
  // The change is relative to the second value: (30 - 20) / 20 is +50%. With a second value of 0
  // there is no ratio, hence the dash.
  EXPECT_EQ(CompareSheet::changeText(30, 20), "+50%");
  EXPECT_EQ(CompareSheet::changeText(0.5, 1), "-50%");
  EXPECT_EQ(CompareSheet::changeText(10.05e9, 10e9), "\u2013");  // below one percent
  EXPECT_EQ(CompareSheet::changeText(5, 0), "\u2013");
  EXPECT_EQ(CompareSheet::changeText(std::nullopt, 3), "\u2013");
  // Counts show a plain difference, 0 - 2, so a zero on either side still gives a result.
  EXPECT_EQ(CompareSheet::countRow("Slowdowns", 0, 2), (CompareSheet::Row{"Slowdowns", "0", "2", "-2"}));
  EXPECT_EQ(CompareSheet::countRow("Slowdowns", 3, 3).change, "\u2013");
  EXPECT_EQ(CompareSheet::countRow("Alerts", 1300, 100).change, "+" + core::Formatters::number(1200, 0));

  CompareModel::Side left, right;
  left.inUse = 3 * 3600;
  left.cpu = 30;
  right.cpu = 20;
  const auto rows = CompareSheet::rows(left, right);
  // Rows without figures are kept and filled with dashes, so the positions checked below stay
  // fixed.
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0].first, "3h");
  EXPECT_EQ(rows[0].change, "\u2013");  // nothing on the right to compare with
  EXPECT_EQ(rows[3], (CompareSheet::Row{"Processor", "30.0%", "20.0%", "+50%"}));
  EXPECT_EQ(rows[4], (CompareSheet::Row{"Memory", "\u2013", "\u2013", "\u2013"}));
  EXPECT_EQ(rows[8].label, "Written to disk");
}

TEST_F(YourDayHub, CompareSheetLoadsClosesAndCapsTheDates) {
  hub.models().compare().pinCalendar(utc);
  hub.models().compare().open(noon);
  CompareSheet sheet(yourDayServices(hub));
  EXPECT_TRUE(sheet.showsProgress());
  settle();
  EXPECT_FALSE(sheet.showsProgress());
  EXPECT_EQ(sheet.shownRows().size(), 9u);
  // At most, not equal: midnight may pass between building the sheet and this check.
  EXPECT_LE(sheet.firstPicker().maximumDate(), QDate::currentDate());
  sheet.spanButton(CompareModel::Span::week).click();
  EXPECT_EQ(hub.models().compare().span(), CompareModel::Span::week);
  EXPECT_FALSE(sheet.showsProgress());  // the old figures stay while it reloads
  sheet.show();
  sheet.reject();  // Escape
  EXPECT_FALSE(hub.models().compare().isPresented());
}

}  // namespace day_timeline_tests
}  // namespace ombrelith::ui
