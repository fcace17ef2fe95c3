/*
 * Drives two models through a hub of fake services: a search for apps left unused, and a
 * comparison of today's app totals with those of past days. A test fills a fake history, feeds a
 * snapshot where one is needed, starts the model and then settles the hub, because most answers
 * arrive through callbacks. Results read before that step would still show the loading state. The
 * quit tests also pass through the hub's one confirmed action, which other requests share, so they
 * check that a foreign request leaves the list alone.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "CheckupFakes.h"
#include "UI/Shared/Checkup/UnusedAppsModel.h"
#include "UI/Shared/Checkup/UnusualModel.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace unused_unusual_tests {

using namespace checkup_fakes;
// In seconds and as a double, so that fractions such as 4.9 * day keep their part of a day.
constexpr double day = 86'400;

// Turns the callback search into a plain call. The callback writes to a local variable by
// reference, so the hub is settled before the function returns. A search that never answers also
// returns an empty list, but the failed expectation tells it apart from a real empty answer.
std::vector<core::UnusedApp> search(AppServices& services, Date now) {
  std::optional<std::vector<core::UnusedApp>> answer;
  UnusedAppsModel::find(services.pageServices(), services.preferences(), services.launchedAt(), now,
                        [&](std::vector<core::UnusedApp> apps) { answer = std::move(apps); });
  Hub::settle();
  EXPECT_TRUE(answer) << "the search always answers";
  return answer.value_or(std::vector<core::UnusedApp>{});
}

// Four apps, of which the searches below find two: Maps, then Builder. Slack and the busy app
// never come up, so a result of exactly two also proves that they were left out.
core::Snapshot idleApps() {
  core::Snapshot snapshot;
  snapshot.apps = {aggregate("org.gnome.Builder", "Builder", 400'000'000, 0.5),
                   aggregate("org.gnome.Maps", "Maps", 900'000'000, 0.1),
                   aggregate("com.slack.Slack", "Slack", 2'000'000'000, 0.1),  // kept open on purpose
                   aggregate("org.busy.App", "Busy", 900'000'000, 5.0)};
  // The quit test names this same process id as the survivor, so the two numbers must stay equal.
  snapshot.processes = {process(999'991, "org.gnome.Builder", "builder")};
  return snapshot;
}

TEST(UnusedAppsSearch, AnswersEmptyWithoutItsInputs) {
  auto history = std::make_shared<FullHistory>();
  history->firstSpan = at(0);
  const Date now = at(40 * day);
  {
    Hub hub(true, history);  // no snapshot yet
    EXPECT_TRUE(search(*hub, now).empty());
  }
  {
    Hub hub(true, history);
    hub.feed(idleApps());
    // Snapshot and history are both in place here, so the switch alone empties the answer.
    hub.prefs.setBool("recordsTimeInFront", false);
    EXPECT_TRUE(search(*hub, now).empty());
    hub.prefs.setText("recordsTimeInFront", "no");  // not a Boolean: the recording counts as on
    EXPECT_FALSE(search(*hub, now).empty());
  }
  {
    Hub hub(true, std::make_shared<PlainHistory>());  // keeps no time in front
    hub.feed(idleApps());
    EXPECT_TRUE(search(*hub, now).empty());
  }
  {
    auto empty = std::make_shared<FullHistory>();  // nothing recorded: no start
    Hub hub(true, empty);
    hub.feed(idleApps());
    EXPECT_TRUE(search(*hub, now).empty());
  }
}

TEST(UnusedAppsSearch, SimulatedAppsCountAsLaunchedTwentyDaysAgo) {
  auto history = std::make_shared<FullHistory>();
  const Date now = at(40 * day);
  // Recording began 30 days ago, before the simulated launch 20 days ago. The later of the two
  // counts, so Maps, with no recorded use, gets 20 days and not 30.
  history->firstSpan = now - secs(30 * day);
  history->lastFront = {{"org.gnome.Builder", now - secs(4.9 * day)}};
  Hub hub(true, history);
  hub.feed(idleApps());
  const auto found = search(*hub, now);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].app.id, "org.gnome.Maps");  // the larger first
  EXPECT_DOUBLE_EQ(found[0].unusedFor, 20 * day);
  EXPECT_FALSE(found[0].lastUsed);
  EXPECT_EQ(found[1].app.id, "org.gnome.Builder");
  // The cast cuts 4.9 days to 4, which spares the test an exact comparison of a fractional span.
  EXPECT_EQ(static_cast<std::int64_t>(found[1].unusedFor / day), 4);
}

TEST(UnusedAppsSearch, ALiveSearchCountsNoEarlierThanThisRunOfTheApp) {
  auto history = std::make_shared<FullHistory>();
  Hub hub(false, history);
  const Date launched = hub->launchedAt();
  // Recording starts ten days before the launch. If that start counted, the search at 2.9 days
  // would see 12.9 idle days and find the apps; it finds none.
  history->firstSpan = launched - secs(10 * day);
  hub.feed(idleApps());
  EXPECT_TRUE(search(*hub, launched + secs(2.9 * day)).empty());
  const auto found = search(*hub, launched + secs(4 * day));
  ASSERT_EQ(found.size(), 2u);
  // Counted from the launch this is 4 days; counted from the start of the recording it would be
  // 14.
  EXPECT_DOUBLE_EQ(found[1].unusedFor, 4 * day);
}

// Opens the sheet over a simulated hub with Builder and Maps listed. The order of the members
// matters: the hub takes the history, and the model is a reference into the hub. The history is
// dated from the reference clock because open() is given no time.
struct UnusedSheetModel : ::testing::Test {
  std::shared_ptr<FullHistory> history = std::make_shared<FullHistory>();
  Hub hub{true, history};
  UnusedAppsModel& model = hub->models().unusedApps();
  void SetUp() override {
    history->firstSpan = core::ReferenceClock::now() - secs(30 * day);
    hub.feed(idleApps());
    model.open();
    EXPECT_TRUE(model.isLoading());
    Hub::settle();
    ASSERT_EQ(model.apps().size(), 2u);
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.isPresented());
  }
  // Takes the pending request, runs it and settles, so that its end has reached the model before
  // the caller looks. A failed ASSERT leaves only this helper; the calling test goes on.
  void confirm() {
    auto accepted = hub->confirmedAction().accept();
    ASSERT_TRUE(accepted);
    hub->confirmedAction().run(std::move(*accepted));
    Hub::settle();
  }
};

TEST_F(UnusedSheetModel, AConfirmedQuitRemovesItsRowWhateverTheResult) {
  hub.terminator->survivors = {999'991};  // the app survives: the row still goes
  model.quit("org.gnome.Builder");
  EXPECT_EQ(model.quitting(), "org.gnome.Builder");
  confirm();
  ASSERT_EQ(model.apps().size(), 1u);
  EXPECT_EQ(model.apps()[0].app.id, "org.gnome.Maps");
  EXPECT_FALSE(model.quitting());
}

TEST_F(UnusedSheetModel, ACancelledQuitClearsTheRowBeingQuitAndAnotherRunRemovesNothing) {
  model.quit("org.gnome.Builder");
  hub->confirmedAction().cancel();
  Hub::settle();
  EXPECT_FALSE(model.quitting());
  // Another surface's stop ends: the list stays as it was.
  ASSERT_TRUE(hub->confirmedAction().request({}));
  // Runs the unrelated request to its end. The cancel has already cleared the row being quit, so
  // this end has no row to remove.
  confirm();
  EXPECT_EQ(model.apps().size(), 2u);
  // A request replaced by another (dropped) is no longer being quit either.
  model.quit("org.gnome.Maps");
  ConfirmedAction::Request other;
  other.title = "another";
  hub->confirmedAction().request(std::move(other));
  Hub::settle();
  EXPECT_FALSE(model.quitting());
  confirm();
  EXPECT_EQ(model.apps().size(), 2u);
}

// ---- out of the ordinary ---------------------------------------------------------

struct Unusual : ::testing::Test {
  // A history in which one app uses a steady 100 a day and then 2000 today, with the clock at nine
  // in the morning of 4 March 2026.
  std::shared_ptr<FullHistory> history = std::make_shared<FullHistory>();
  Hub hub{true, history};
  UnusualModel& model = hub->models().unusual();
  const core::LocalCalendar utc{"UTC"};
  // Built from utc, which therefore has to be declared before it.
  const Date morning = utc.date(2026, 3, 4, 9);

  void SetUp() override {
    // Without this the model could cut days in the machine's own time zone and miss the totals
    // stored under UTC day starts.
    model.useCalendar(utc);
    // Five past days of a steady CPU amount, and today far above it.
    for (int d = 1; d <= 14; ++d) {
      // Each past day needs its own entry, since the key holds the start of the day: d = 1 gives 3
      // March and d = 14 gives 18 February.
      const Date dayStart = utc.addingDays(utc.startOfDay(morning), -d);
      core::AppTotal total;
      total.app = aggregate("org.gnome.Maps", "Maps", 1).app;
      total.value = 100;
      history->totals[{core::Metric::cpu, core::referenceSeconds(dayStart)}] = {total};
    }
    core::AppTotal today;
    today.app = aggregate("org.gnome.Maps", "Maps", 1).app;
    today.value = 2000;
    history->todayTotals[core::Metric::cpu] = {today};
  }
  // Returns how many top-app reads this one refresh caused. The counter only grows, so the value
  // from before is subtracted.
  int refresh(Date now) {
    const int before = history->topAppsReads;
    bool done = false;
    model.refresh(hub->pageServices(), now, [&] { done = true; });
    Hub::settle();
    EXPECT_TRUE(done);
    return history->topAppsReads - before;
  }
};

TEST_F(Unusual, LoadsAtMostEveryHalfHourPerGenerationAndRereadsThePastOnANewDay) {
  // Three reads a day: 42 for the fourteen past days and 3 for today, so a full load costs 45.
  constexpr int past = 3 * 14, today = 3;
  EXPECT_EQ(model.loadedGeneration, -1);
  EXPECT_EQ(refresh(morning), past + today);
  EXPECT_EQ(model.loadedGeneration, hub->historyGeneration());
  ASSERT_EQ(model.found().size(), 1u);
  EXPECT_EQ(model.found()[0].app.id, "org.gnome.Maps");
  EXPECT_EQ(model.usual("org.gnome.Maps", core::Metric::cpu), 100);
  EXPECT_FALSE(model.usual("org.gnome.Maps", core::Metric::gpu));

  EXPECT_EQ(refresh(morning + secs(600)), 0);
  // 1860 seconds is 31 minutes after the first load, just past the half hour.
  EXPECT_EQ(refresh(morning + secs(1860)), today);  // today again, the past kept
  hub->bumpHistoryGeneration();
  // Only 40 seconds after the previous load, so the new generation alone forces the full read.
  EXPECT_EQ(refresh(morning + secs(1900)), past + today);
  // Past midnight and past the half hour: the past is read again.
  EXPECT_EQ(refresh(utc.date(2026, 3, 5, 0, 40)), past + today);
  // Within the half hour after that load, nothing happens.
  EXPECT_EQ(refresh(utc.date(2026, 3, 5, 1, 0)), 0);
}

TEST_F(Unusual, TwoRefreshesShareOneLoadAndEqualFindingsSayNothing) {
  // Holding the work in a list keeps the first load unfinished while the second refresh arrives.
  // That one joins the load, so one piece of work is queued and both callbacks still run.
  std::vector<std::function<void()>> queued;
  hub->setRunner([&](std::function<void()> work) { queued.push_back(std::move(work)); });
  int done = 0;
  model.refresh(hub->pageServices(), morning, [&] { ++done; });
  model.refresh(hub->pageServices(), morning, [&] { ++done; });
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_TRUE(model.isLoading());
  QSignalSpy changed(&model, &UnusualModel::foundChanged);
  queued[0]();
  Hub::settle();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(changed.count(), 1);
  // A later load with the same findings tells nobody.
  hub->setRunner([](std::function<void()> work) { work(); });
  // An hour later the half-hour wait is over, so this really loads again. It needs the immediate
  // runner set above; with the queueing one the work would never run.
  refresh(morning + secs(3600));
  EXPECT_EQ(changed.count(), 1);
}

// The callback runs inside refresh itself, so no settling is needed here. The load time stays
// unset, which lets the next refresh try again at once.
TEST(UnusualWithoutDailyHistory, ChangesNothingAndTriesAgainNextTime) {
  Hub hub(true, std::make_shared<PlainHistory>());
  bool done = false;
  hub->models().unusual().refresh(hub->pageServices(), at(1000), [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_FALSE(hub->models().unusual().loadedAt());
  EXPECT_TRUE(hub->models().unusual().found().empty());
}

}  // namespace unused_unusual_tests
}  // namespace ombrelith::ui
