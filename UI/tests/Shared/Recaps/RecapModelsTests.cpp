/*
 * Tests the models and cards around updates, computer comparison, launch times and recaps against
 * recorded stores. The update rules are first read directly, without a hub; the rest goes through
 * RecapHub, which builds the app's services on simulated parts and decides when background work
 * runs. Work runs at once by default, or is put in a queue that a test empties in an order of its
 * choice to show which of several loads may land. After work has run, the event loop must be
 * turned before results are checked. Reads are verified through the log that the views share.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QImage>
#include <QToolButton>
#include <deque>
#include <fstream>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Rules/AlertSettings.h"
#include "RecapFakes.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/CompareMacsModel.h"
#include "UI/Shared/History/UpdatesModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Recaps/AfterUpdatesCard.h"
#include "UI/Shared/Recaps/CompareMacsCard.h"
#include "UI/Shared/Recaps/LaunchTimesCard.h"
#include "UI/Shared/Recaps/LookingBackCard.h"
#include "UI/Shared/History/SavedFiles.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace recap_models_tests {

using namespace recap_fakes;

// UTC has no clock changes, so each day here lasts 86,400 seconds and dates can be moved by plain
// seconds.
const core::LocalCalendar utc("UTC");
// Noon unless an hour is given; dayStart gives midnight, the instant at which rankings for a day
// are filed.
core::Date day(int d, int h = 12) { return utc.date(2026, 3, d, h); }
core::Date dayStart(int d) { return utc.date(2026, 3, d); }

// ---- Update impacts ------------------------------------------------------------------

core::InstalledUpdate update(std::optional<core::AppIdentity> who, std::string version, core::Date installed) {
  // An update without an app stands for the system and gets a fixed name.
  return {who, who ? who->name : "Debian", std::move(version), installed};
}

// Calls the model's reading step directly, so results come back at once without a runner or an
// event loop.
struct UpdatesFixture : ::testing::Test {
  Recorded recorded;
  std::shared_ptr<FullHistory> history = std::make_shared<FullHistory>(recorded);
  ListedUpdates source;
  core::Date now = day(30);  // March 30, noon

  // An app's cpu figure on each day from `first` to `last`.
  void appDays(const core::AppIdentity& who, int first, int last, double value) {
    // Filed under the midnight of the day, which must equal the start of the window the model asks
    // for. Adding to the list lets several apps share a day. Only the processor figure is set.
    for (int d = first; d <= last; ++d) recorded.dayTop[{Metric::cpu, at(dayStart(d))}].push_back({who, value});
  }
  UpdatesModel::Loaded read() { return UpdatesModel::read(*history, &source, now, utc); }
};

TEST_F(UpdatesFixture, CandidatesAreAppsLeadingProcessorThenMemory) {
  // The list mixes in a system part and a terminal, which are no candidates for app updates.
  recorded.top[Metric::cpu] = {{app("editor"), 9}, {app("sys", core::AppIdentity::Kind::system), 8},
                               {app("shell", core::AppIdentity::Kind::terminal), 7}, {app("browser"), 6}};
  recorded.top[Metric::memory] = {{app("browser"), 9}, {app("mail"), 8}};
  read();
  // "browser" leads in both rankings but is asked for once, at its place in the processor list;
  // "mail" follows from the memory list.
  EXPECT_EQ(source.askedApps, (std::vector<core::AppIdentity>{app("editor"), app("browser"), app("mail")}));
  // 2,592,000 seconds are 30 days of 86,400.
  EXPECT_EQ(source.askedSince, core::dateFromReference(at(now) - 2'592'000));
  EXPECT_EQ(recorded.count("topApps cpu 40"), 1u);
  EXPECT_EQ(recorded.count("topApps memory 40"), 1u);
}

// Four kinds of result in one read: heavier, lighter, about the same and still waiting. The day of
// an update belongs to neither side of its comparison.
TEST_F(UpdatesFixture, ComparesAppsOnTheirOwnDaysAndTheSystemOnTheWholeComputerInOrder) {
  const auto editor = app("editor"), browser = app("browser");
  // The editor's update on the 20th doubled its processor use.
  appDays(editor, 13, 19, 10);
  // Seven days at 10 before the 20th and seven at 20 after it. The 20th itself has no figure.
  appDays(editor, 21, 27, 20);
  // The browser's on the 21st: about the same.
  appDays(browser, 13, 20, 10);
  // From 10 to 11 is a rise of 10%, which is not enough to be notable.
  appDays(browser, 22, 28, 11);
  // The system's on the 15th halved the whole computer's.
  for (int d = 8; d <= 23; ++d)
    recorded.daily[Metric::cpu].push_back({dayStart(d), d < 15 ? 40.0 : 20.0, 50});
  // Installed today, with days of use before: waits. Ten days old, no figures: left out.
  const auto mail = app("mail");
  // Five days of use before an update made this morning. No day has passed since, so there is
  // nothing to compare yet.
  appDays(mail, 25, 29, 5);
  recorded.firstRecorded = dayStart(1);
  // The order here differs from the expected one, so the checks below show that the model sorts
  // its results.
  source.list = {update(browser, "2", day(21, 9)), update(std::nullopt, "12.5", day(15, 9)),
                 update(editor, "3", day(20, 9)), update(mail, "4", day(30, 8)),
                 update(app("old"), "1", day(20, 9))};
  const auto loaded = read();
  // The app without figures is found in neither list: nothing to compare, and nothing worth
  // waiting for.
  ASSERT_EQ(loaded.impacts.size(), 3u);
  EXPECT_EQ(loaded.impacts[0].update.version, "3");     // heavier
  EXPECT_EQ(loaded.impacts[1].update.version, "12.5");  // a notable fall
  EXPECT_EQ(loaded.impacts[2].update.version, "2");     // nothing notable
  EXPECT_TRUE(loaded.impacts[0].isHeavier());
  // The mean of the days before the 15th, each of which has 40.
  EXPECT_EQ(loaded.impacts[1].notable()->before, 40);
  ASSERT_EQ(loaded.waiting.size(), 1u);
  EXPECT_EQ(loaded.waiting[0].version, "4");
  // The whole computer's days are read once; each app day and metric once,
  // however many updates share it.
  EXPECT_EQ(recorded.count("dailyValues cpu 45"), 1u);
  // Counts the rankings read for single days. Their limit of 200 tells them apart from the two
  // candidate reads, which ask for 40.
  std::size_t perDay = 0;
  for (const auto& call : recorded.calls)
    if (call.starts_with("topApps") && call.ends_with(" 200")) ++perDay;
  // Days 13 to 29 (the editor's, browser's, mail's and old's spans together), three metrics.
  EXPECT_EQ(perDay, 17u * 3u);
  EXPECT_EQ(AfterUpdatesCard::tone(loaded.impacts[0]), AfterUpdatesCard::Tone::strain);
  EXPECT_EQ(AfterUpdatesCard::tone(loaded.impacts[1]), AfterUpdatesCard::Tone::good);
  EXPECT_EQ(AfterUpdatesCard::tone(loaded.impacts[2]), AfterUpdatesCard::Tone::secondary);
  // (20 − 10) / 10 gives +100%. The next line's fall from 40 to 20 is measured against 40 and
  // gives −50%.
  EXPECT_EQ(AfterUpdatesCard::changeText(loaded.impacts[0]), "Processor 10% \u2192 20% (+100%)");
  EXPECT_EQ(AfterUpdatesCard::changeText(loaded.impacts[1]), "Processor 40% \u2192 20% (-50%)");
  EXPECT_EQ(AfterUpdatesCard::changeText(loaded.impacts[2]), "About the same as before");
}

TEST(AfterUpdates, MemoryChangeText) {
  // The processor goes from 10 to 11, too little to mention, so the text passes on to memory: 0.4
  // of 1.2 is a third, shown as +33%.
  core::UpdateImpact impact{update(app("a"), "1", day(1)), 7, 7,
                            {{Metric::cpu, 10, 11}, {Metric::memory, 1.2e9, 1.6e9}}};
  EXPECT_EQ(AfterUpdatesCard::changeText(impact), "Memory 1.2 GB \u2192 1.6 GB (+33%)");
}

// Common ground for the model and card tests. The services are real, while the data behind them is
// simulated or recorded, and preferences live in a test folder.
struct RecapHub : ::testing::Test {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<LiveMetrics> metrics =
      std::make_shared<LiveMetrics>(std::make_shared<simulated::SimulatedSnapshotSource>(), true);
  std::shared_ptr<simulated::SimulatedDevServers> devServers =
      std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  Recorded recorded;
  std::shared_ptr<FullHistory> history = std::make_shared<FullHistory>(recorded);
  std::shared_ptr<ListedUpdates> updates = std::make_shared<ListedUpdates>();
  AppServices hub{metrics,
                  history,
                  std::make_shared<simulated::SimulatedAlertStateStore>(),
                  core::AlertSettings::defaults(),
                  devServers,
                  devServers,
                  [](const core::AlertSettings&) {},
                  prefs};
  // Work waiting to be run, oldest first. It fills only while `holding` is set.
  std::deque<std::function<void()>> held;
  bool holding = false;

  RecapHub() {
    // Replaces the runner, so loads run on the test's own thread, either at once or when the test
    // takes them from the queue. No test has to wait for time to pass.
    hub.setRunner([this](std::function<void()> work) {
      if (holding)
        held.push_back(std::move(work));
      else
        work();
    });
    hub.sources().softwareUpdates = updates;
  }
  // Turns the loop several times, because handling one event can post another that a single turn
  // might leave behind.
  static void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  // Runs one piece of held work and lets its result arrive. The pieces behind it move up by one,
  // so a later call must count its index in the shortened queue.
  void runHeld(std::size_t index = 0) {
    // Moved out and removed before it runs: the work may itself add to the queue, which would make
    // a reference into it invalid.
    auto work = std::move(held[index]);
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
    work();
    settle();
  }
};

// A load is reused for less than six hours, and only for the same history generation.
TEST_F(RecapHub, UpdateRefreshRule) {
  UpdatesModel model;
  model.useCalendar(utc);
  const auto now = day(30);
  int done = 0;
  model.refresh(hub.pageServices(), now, [&] { ++done; });
  settle();
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(model.isLoaded());
  EXPECT_EQ(updates->asked, 1);
  // Within six hours for the same generation: nothing.
  model.refresh(hub.pageServices(), core::dateFromReference(at(now) + 21'599), [&] { ++done; });
  // 21,599 seconds is one short of six hours, so the source was not asked again.
  EXPECT_EQ(updates->asked, 1);
  // A clock that went back is fresh too.
  model.refresh(hub.pageServices(), core::dateFromReference(at(now) - 100));
  EXPECT_EQ(updates->asked, 1);
  // Exactly six hours is no longer fresh. This load also sets a new starting time for the rule.
  model.refresh(hub.pageServices(), core::dateFromReference(at(now) + 21'600));
  settle();
  EXPECT_EQ(updates->asked, 2);
  // Only 100 seconds pass before the next refresh, so it is the new generation alone that makes it
  // load.
  hub.bumpHistoryGeneration();
  model.refresh(hub.pageServices(), core::dateFromReference(at(now) + 21'700));
  settle();
  EXPECT_EQ(updates->asked, 3);
  // Two refreshes were given a callback and both ran, including the one that found its figures
  // fresh and loaded nothing.
  EXPECT_EQ(done, 2);
}

TEST_F(RecapHub, ARefreshDuringALoadWaitsAndLoadsAgainForANewGeneration) {
  UpdatesModel model;
  model.useCalendar(utc);
  const auto now = day(30);
  // From here on loads wait in the queue, which leaves room for further refreshes while one is
  // under way.
  holding = true;
  int first = 0, second = 0, third = 0;
  model.refresh(hub.pageServices(), now, [&] { ++first; });
  // Starts no load of its own. Its callback waits for the one already under way.
  model.refresh(hub.pageServices(), now, [&] { ++second; });
  ASSERT_EQ(held.size(), 1u);  // one load for two refreshes
  // The held load was started for the generation before this one, so its result is already out of
  // date when it arrives.
  hub.bumpHistoryGeneration();
  model.refresh(hub.pageServices(), now, [&] { ++third; });
  runHeld();
  EXPECT_EQ(first, 1);
  // The load read the older generation: the waiting refreshes apply the
  // rule again, which loads once more for both.
  EXPECT_EQ(second, 0);
  EXPECT_EQ(third, 0);
  // A single new load serves both waiting refreshes.
  ASSERT_EQ(held.size(), 1u);
  runHeld();
  EXPECT_EQ(second, 1);
  EXPECT_EQ(third, 1);
  // Three refreshes cost two reads of the source.
  EXPECT_EQ(updates->asked, 2);
  EXPECT_EQ(model.loadedGeneration, hub.historyGeneration());
}

// Figures from the old store must not stay on screen once the new one cannot provide them.
TEST_F(RecapHub, AStoreWithoutDailyViewsClearsTheFigures) {
  UpdatesModel model;
  model.useCalendar(utc);
  const auto now = day(30);
  // Installed today with five days of use before, so it lands in the waiting list and there is
  // something to clear.
  updates->list = {update(app("mail"), "4", day(30, 8))};
  for (int d = 25; d <= 29; ++d) recorded.dayTop[{Metric::cpu, at(dayStart(d))}] = {{app("mail"), 5}};
  recorded.firstRecorded = dayStart(1);
  model.refresh(hub.pageServices(), now);
  settle();
  ASSERT_EQ(model.waiting().size(), 1u);
  Recorded none;
  hub.replaceStores(std::make_shared<BareHistory>(none), hub.alertLog());
  // The same moment as before, which the six-hour rule alone would call fresh. There is no settle
  // after it: the lists are cleared before refresh returns.
  model.refresh(hub.pageServices(), now);
  EXPECT_TRUE(model.waiting().empty());
  // Having nothing to show still counts as loaded, so a card can tell this from a first load that
  // is under way.
  EXPECT_TRUE(model.isLoaded());
  EXPECT_TRUE(model.notableImpacts().empty());
}

TEST_F(RecapHub, AfterUpdatesCardShowsNothingBeforeTheFirstLoadThenItsRows) {
  UpdatesModel own;
  // Given a model, the card only displays it and leaves refreshing to the owner. The second card
  // gets none and has its model loaded when shown.
  AfterUpdatesCard card(hub.pageServices(), hub.models().appHistory(), &own);
  card.show();
  settle();
  EXPECT_FALSE(card.showsEmptyText());  // its own model is never refreshed
  EXPECT_EQ(updates->asked, 0);
  AfterUpdatesCard shared(hub.pageServices(), hub.models().appHistory());
  shared.show();
  settle();
  // A finished load without rows brings up the empty text; before any load the card shows nothing.
  EXPECT_TRUE(shared.showsEmptyText());
  EXPECT_EQ(shared.rowCount(), 0);
}

// ---- Computer comparison -------------------------------------------------------------

core::MacProfile profile(std::int64_t days, std::string name = "Other") {
  core::MacProfile p;
  p.name = std::move(name);
  p.model = "Model";
  p.chip = "Chip";
  // 8 GiB, since shifting by 30 multiplies by 1,073,741,824.
  p.memory = 8ull << 30;
  p.system = "Linux";
  p.days = days;
  p.start = core::dateFromReference(0);
  // The interval is exactly as long as the number of days says: 7 days end at 604,800 seconds.
  p.end = core::dateFromReference(days * 86'400.0);
  return p;
}

TEST(MacComparisonRows, BoldRuleAndMemoryText) {
  using Side = MacComparisonRow::Side;
  struct Case {
    double a, b;
    std::optional<Side> higher;
  };
  // A side is marked when the gap is more than a fifth of the larger value: 20 of 100 is not
  // enough, 21 is. Equal values, two zeros and a value that is not a number mark nobody.
  const Case cases[] = {{100, 80, std::nullopt}, {100, 79, Side::thisMac}, {79, 100, Side::otherMac},
                        {5, 5, std::nullopt},    {0, 0, std::nullopt},      {0, 0.1, Side::otherMac},
                        {NAN, 3, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(MacComparisonRow::higherSide(c.a, c.b), c.higher) << c.a << " " << c.b;
  // Negative and non-numeric amounts read as zero, and 1e30 is cut to 10^18. Converting such
  // values to an unsigned integer without these limits would be undefined.
  EXPECT_EQ(MacComparisonRow::memoryText(-5), core::Formatters::memory(std::uint64_t{0}));
  EXPECT_EQ(MacComparisonRow::memoryText(NAN), core::Formatters::memory(std::uint64_t{0}));
  EXPECT_EQ(MacComparisonRow::memoryText(1e30), core::Formatters::memory(std::uint64_t{1'000'000'000'000'000'000}));

  auto mine = profile(30, "This Mac"), other = profile(30, "This Mac");
  EXPECT_EQ(MacComparisonRow::rows(mine, other).size(), 10u);
  mine.figures.onBatteryShare = 0.5;
  // One computer alone with a battery adds no row; the eleventh appears once both sides have a
  // share to compare.
  EXPECT_EQ(MacComparisonRow::rows(mine, other).size(), 10u);
  other.figures.onBatteryShare = 0.1;
  const auto rows = MacComparisonRow::rows(mine, other);
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows.back(), (MacComparisonRow{"On battery", "50%", "10%", MacComparisonRow::Side::thisMac}));
  EXPECT_EQ(CompareMacsSheet::title(7), "Two computers, the last 7 days each");
}

TEST(CompareMacsNames, SuggestedNameAndDateInUTC) {
  // Half past eleven at night in UTC is already the 10th in zones further east. Both names must
  // still carry the 9th.
  const auto late = utc.date(2026, 3, 9, 23, 30);
  // The slash and the tab become hyphens, while spaces and the apostrophe stay.
  EXPECT_EQ(CompareMacsModel::suggestedName("Ada's A/B\tbox", late), "Ada's A-B-box 2026-03-09");
  EXPECT_EQ(CompareMacsModel::suggestedName("", late), "Computer 2026-03-09");
}

struct CompareFixture : RecapHub {
  CompareMacsModel model;
  CompareFixture() {
    // Fixed machine details, so the results do not depend on the computer running the tests. The
    // computer name is left empty to bring out the fallbacks.
    model.setMachineReader([] { return CompareMacsModel::Machine{"", "Model X", "Chip Y", "Debian GNU/Linux 12"}; });
  }
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto file = folder / name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  // Imports and lets the result arrive. While `holding` is set this would only queue the work, so
  // the test of two imports calls the model itself.
  void import(const std::filesystem::path& file) {
    model.importReport(file, hub.pageServices(), core::ReferenceClock::now());
    settle();
  }
};

TEST_F(CompareFixture, BuildsThisComputerOverTheOtherReportsDays) {
  // The recorded totals are the same for any window; divided by the report's 7 days they give 1e9
  // written and 2e9 downloaded a day.
  recorded.totals = {{Metric::diskWrite, 7e9}, {Metric::netIn, 14e9}};
  import(write("seven.ombrelithreport", *profile(7).encoded()));
  ASSERT_TRUE(model.thisMac() && model.other());
  EXPECT_TRUE(model.isPresented());
  EXPECT_EQ(model.thisMac()->days, 7);
  EXPECT_EQ(model.thisMac()->name, "Model X");  // no computer name: the model
  EXPECT_EQ(model.thisMac()->system, "Debian GNU/Linux 12");
  EXPECT_EQ(model.thisMac()->figures.writtenPerDay, 1e9);
  EXPECT_EQ(model.thisMac()->figures.downloadedPerDay, 2e9);
  EXPECT_FALSE(model.problem());

  // A store without daily totals: 0 a day, still compared.
  Recorded none;
  hub.replaceStores(std::make_shared<BareHistory>(none), hub.alertLog());
  import(write("thirty.ombrelithreport", *profile(30).encoded()));
  EXPECT_EQ(model.thisMac()->days, 30);
  // The comparison goes ahead without daily totals, and this side of it reads zero.
  EXPECT_EQ(model.thisMac()->figures.writtenPerDay, 0);
}

TEST_F(CompareFixture, HostileFilesRaiseTheOneAlertAndKeepTheComparison) {
  import(write("good.ombrelithreport", *profile(30).encoded()));
  const auto kept = model.other();
  ASSERT_TRUE(kept);
  // Closed by hand, so an import that wrongly opened the comparison again would show up in the
  // loop.
  model.setPresented(false);

  // Opening a pipe for reading normally blocks until someone writes to it. No one does here, so an
  // import that simply opened it would hang the test.
  const auto fifo = folder / "pipe.ombrelithreport";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // One byte over the limit. The device file in the list below goes further: it has no end at all.
  std::string large(core::MacProfile::largestFile + 1, ' ');
  auto exact = *profile(30, "Exact").encoded();
  // A valid report filled up with spaces to exactly the largest size allowed. The blanks after it
  // must not make it unreadable.
  exact.resize(core::MacProfile::largestFile, ' ');
  // Besides pipe, device and oversized file: well-formed JSON that is no report, a file that does
  // not exist, and a folder.
  const std::vector<std::filesystem::path> hostile = {
      fifo, "/dev/zero", write("large.ombrelithreport", large), write("object.ombrelithreport", "{}"),
      write("array.json", "[1,2]"), folder / "missing.ombrelithreport", folder.path()};
  for (const auto& file : hostile) {
    import(file);
    EXPECT_EQ(model.problem(), CompareMacsModel::problemText()) << file;
    EXPECT_EQ(model.other(), kept) << file;
    EXPECT_FALSE(model.isPresented()) << file;
    // Cleared after each file, so the next round cannot pass on the alert of the one before.
    model.setProblem(std::nullopt);
  }
  // Exactly at the limit is read.
  import(write("exact.ombrelithreport", exact));
  EXPECT_EQ(model.other()->name, "Exact");
  EXPECT_FALSE(model.problem());
}

// An import has two steps, reading the file and then building this computer's side, and another
// import can come between them.
TEST_F(CompareFixture, OfTwoImportsAtOnceOnlyTheNewerLands) {
  const auto thirty = write("thirty.ombrelithreport", *profile(30, "Thirty").encoded());
  const auto seven = write("seven.ombrelithreport", *profile(7, "Seven").encoded());
  holding = true;
  model.importReport(thirty, hub.pageServices(), core::ReferenceClock::now());
  runHeld(0);  // the 30-day file is read; this computer's 30 days are being built
  model.importReport(seven, hub.pageServices(), core::ReferenceClock::now());
  runHeld(1);  // the 7-day file is read
  // The queue now holds the 30-day build at index 0 and the 7-day build at index 1.
  ASSERT_EQ(held.size(), 2u);
  // This computer's 7-day profile is done first; the 30-day one, finishing
  // last, must not land.
  runHeld(1);
  // The older import finishes last. If it landed, the other computer's 7 days would stand beside
  // 30 days of this one.
  runHeld(0);
  ASSERT_TRUE(model.other() && model.thisMac());
  EXPECT_EQ(model.other()->name, "Seven");
  // Both sides come from the same import and cover the same number of days.
  EXPECT_EQ(model.thisMac()->days, 7);
}

TEST_F(CompareFixture, ExportBuildsTheReportAndSavesItWholeOrSaysItFailed) {
  model.prepareExport(hub.pageServices(), utc.date(2026, 3, 9, 10));
  settle();
  ASSERT_TRUE(model.document());
  EXPECT_TRUE(model.isExporting());
  // An export has no other report to match, so it covers 30 days.
  EXPECT_EQ(model.document()->days, 30);
  // With the computer name empty the file is called "Computer", whereas the profile's own name
  // falls back to the model.
  EXPECT_EQ(model.documentName(), "Computer 2026-03-09");
  const auto file = folder / "saved.ombrelithreport";
  ASSERT_TRUE(CompareMacsModel::writeReport(file, *model.document()));
  // Reading the saved file back gives an equal profile, so nothing is lost on the way to disk.
  EXPECT_EQ(core::MacProfile::readFile(file), model.document());
  // A folder that does not exist is not created; the failure comes back as the result.
  EXPECT_FALSE(CompareMacsModel::writeReport(folder / "no-such-folder" / "x.ombrelithreport", *model.document()));
}

// ---- Launch times ----------------------------------------------------------------------

TEST(LaunchTimes, RowsAndTheirBeforeTexts) {
  std::vector<core::AppLaunchTimes> apps;
  // Twelve apps with recent times falling from 12 seconds to 1, more than the card shows.
  for (int i = 0; i < 12; ++i) apps.push_back({"app" + std::to_string(i), "App", 3, 12.0 - i, std::nullopt});
  // Placed third, but without a recent time, so it is left out and takes none of the eight places.
  // The app behind it moves up.
  apps.insert(apps.begin() + 2, {"twice", "Twice", 2, std::nullopt, 1.0});
  const auto shown = LaunchTimesCard::shown(apps);
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown[2].appID, "app2");

  struct Case {
    std::optional<double> recent, earlier;
    std::string text;
  };
  // The second case is not called slower: it rises by 56%, more than the first case's 50%, but
  // only by half a second. Without an earlier time there is no text.
  const Case cases[] = {{3.0, 2.0, "Slower: was 2.0s"},
                        {1.4, 0.9, "was 0.9s"},
                        {3.0, std::nullopt, ""},
                        {14.0, 9.0, "Slower: was 9.0s"}};
  for (const auto& c : cases)
    EXPECT_EQ(LaunchTimesCard::beforeText({"a", "A", 3, c.recent, c.earlier}), c.text);
}

TEST_F(RecapHub, LaunchTimesKeepRowsWhileLoadingAndClearThemForAStoreWithout) {
  // The real time, unlike the fixed dates above: the card is given no moment of its own, so the
  // launches must be recent when the test runs.
  const auto now = core::ReferenceClock::now();
  for (int i = 0; i < 3; ++i)
    recorded.launches.push_back({core::dateFromReference(at(now) - 3600.0 * (i + 1)), "editor", "Editor", 2.0});
  LaunchTimesCard card(hub.pageServices());
  card.show();
  settle();
  // Three launches of the same app make one row.
  ASSERT_EQ(card.apps().size(), 1u);
  holding = true;
  hub.bumpHistoryGeneration();
  EXPECT_EQ(card.apps().size(), 1u);  // the old rows stay while the new load runs
  // Thrown away without running, so no result from the old store can arrive after the new one is
  // in place.
  held.clear();
  holding = false;
  Recorded none;
  hub.replaceStores(std::make_shared<BareHistory>(none), hub.alertLog());
  settle();
  EXPECT_TRUE(card.apps().empty());
  // A sample never reads.
  const auto before = recorded.count("launches");
  // Rows passed in from outside are shown as they are, and the read count taken just before stays
  // the same.
  LaunchTimesCard sample(hub.pageServices(), std::vector<core::AppLaunchTimes>{{"x", "X", 3, 1.0, std::nullopt}});
  sample.show();
  settle();
  EXPECT_EQ(sample.apps().size(), 1u);
  EXPECT_EQ(recorded.count("launches"), before);
}

// ---- Looking Back card and picture -----------------------------------------------------

TEST_F(RecapHub, LookingBackDropsALoadThatANewerKeyReplaced) {
  const auto now = core::ReferenceClock::now();
  // Two hours of use 400 days ago, early enough for the month before the current one to be open to
  // the card.
  recorded.front.push_back({app("a"), core::dateFromReference(at(now) - 400 * 86'400.0),
                            core::dateFromReference(at(now) - 400 * 86'400.0 + 7200)});
  LookingBackCard card(hub.pageServices(), now);
  // Set by hand, since the span the card opens with depends on today's date.
  card.setSpan(LookingBackCard::Span::month);
  holding = true;
  card.show();
  card.setSpan(LookingBackCard::Span::year);
  card.setSpan(LookingBackCard::Span::month);
  // One load from showing the card and one from each change of span, held in that order: month,
  // year, month.
  ASSERT_EQ(held.size(), 3u);
  runHeld(2);  // the month, the newest
  ASSERT_TRUE(card.recap());
  EXPECT_EQ(card.recap()->span, LookingBackCard::Span::month);
  // The queue has shrunk to the first month and the year, so index 1 is the year. Its result no
  // longer matches what the card asks for last.
  runHeld(1);  // the year, replaced: dropped
  EXPECT_EQ(card.recap()->span, LookingBackCard::Span::month);
  runHeld(0);
  // The first recording is known by now, which the button for earlier periods depends on.
  EXPECT_TRUE(card.first());
  EXPECT_TRUE(card.earlierButton().isEnabled());
  // The next month has not begun.
  EXPECT_FALSE(card.laterButton().isEnabled());
}

TEST(RecapPicture, WideAsDesignedWithASafeName) {
  core::PeriodRecap recap;
  recap.span = core::PeriodRecap::Span::month;
  // The interval ends on the 20th, but the title names the month as a whole.
  recap.interval = {utc.date(2026, 10, 1), utc.date(2026, 10, 20)};
  recap.activeSeconds = 3600;
  EXPECT_EQ(RecapImageView::shareTitle(recap, utc), "My computer in October");
  EXPECT_EQ(RecapImageView::fileName(recap, utc), "My computer in October.png");
  recap.span = core::PeriodRecap::Span::year;
  EXPECT_EQ(RecapImageView::fileName(recap, utc), "My computer in 2026.png");
  // A slash would split the name into folders and a line break has no place in it; both become
  // hyphens.
  EXPECT_EQ(SavedFiles::suggestedName("a/b\nc"), "a-b-c");
  const auto small = RecapImageView::png(recap, ColorScheme::dark, utc);
  ASSERT_TRUE(small);
  // Five apps in each of two lists, so the second picture has rows that the first one lacks.
  for (int i = 0; i < 5; ++i) recap.topApps.push_back({app("app" + std::to_string(i)), 3600});
  for (int i = 0; i < 5; ++i) recap.came.push_back({app("new" + std::to_string(i)), 3600});
  const auto tall = RecapImageView::png(recap, ColorScheme::light, utc);
  ASSERT_TRUE(tall);
  const QImage a = QImage::fromData(*small, "PNG"), b = QImage::fromData(*tall, "PNG");
  // The width stays at 1,440 pixels whatever the content or colour scheme; only the height grows
  // with the lists.
  EXPECT_EQ(a.width(), 1440);
  EXPECT_EQ(b.width(), 1440);
  EXPECT_GT(b.height(), a.height());
}

}  // namespace recap_models_tests
}  // namespace ombrelith::ui
