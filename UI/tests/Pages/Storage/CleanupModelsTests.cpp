/*
 * Checks the models behind the storage clean-ups step by step, with queued work, a clock moved by
 * hand and scripted answers in place of scans and moves. A model given queue.runner() leaves its
 * work in Queue, and nothing arrives until step() or settle() runs that work and turns the event
 * loop. Results are read from the model or from an events list, to which finders, onMoved and the
 * closing report append, so the list also proves their order. The hub tests keep hold of the cache
 * they hand to StorageCleanups, so an invalidation can be seen from outside.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <map>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Testing/SystemNameOverride.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Storage/DeviceBackupsModel.h"
#include "UI/Pages/Storage/MessagesCleanupModel.h"
#include "UI/Pages/Storage/PurgeableModel.h"
#include "UI/Pages/Storage/StorageCleanups.h"
#include "UI/Pages/Storage/UninstallModel.h"

namespace ombrelith::ui {
namespace cleanup_models_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrelith::testing::TestFolder;

// Work handed to a runner waits here until the test lets it run, so a test
// can act between the steps of a run.
struct Queue {
  // Oldest work sits at the front, so work runs in the order in which it was handed over.
  std::vector<std::function<void()>> waiting;
  // The returned function keeps a pointer to this queue, so the queue must outlive whatever holds
  // the runner. The fixtures declare it before their model, which is therefore destroyed first.
  std::function<void(std::function<void()>)> runner() {
    return [this](std::function<void()> work) { waiting.push_back(std::move(work)); };
  }
  // Runs one waiting piece of work and lets its answer land.
  bool step() {
    if (waiting.empty()) return false;
    // The work leaves the vector before it runs, because running it or handling its answer may
    // push more work and move the vector's elements.
    auto work = std::move(waiting.front());
    waiting.erase(waiting.begin());
    work();
    QCoreApplication::processEvents();
    return true;
  }
  // Alternates between the event loop and the queue until both are quiet, because an answer that
  // lands may hand over the next piece of work. The round limit ends the loop when work keeps
  // producing work, so a test fails on its expectations instead of hanging.
  void settle() {
    for (int round = 0; round < 10'000; ++round) {
      QCoreApplication::processEvents();
      if (!step()) {
        QCoreApplication::processEvents();
        if (waiting.empty()) return;
      }
    }
  }
};

// Answers each path as moved, or with the error the test scripted for it.
class ScriptedTrasher final : public storage::StorageTrashing {
 public:
  // Keyed by the full path. A path without an entry is answered as moved.
  std::map<std::string, storage::StorageTrashError> errors;
  // Mutable because trash() is const.
  mutable std::vector<std::string> asked;
  std::expected<std::optional<fs::path>, storage::StorageTrashError> trash(
      const storage::TrashConfirmation& confirmation) const override {
    // Recorded before the error lookup, so a refused path shows up here too. A path missing from
    // the list was held back by the model and not by the trasher.
    asked.push_back(confirmation.path);
    if (auto found = errors.find(confirmation.path); found != errors.end()) return std::unexpected(found->second);
    return std::optional<fs::path>("/trash/" + fs::path(confirmation.path).filename().string());
  }
};

// A fixed moment from which the manual clocks start and the ages below are counted back, so no
// result depends on the day the tests run.
const core::Date start = core::dateFromReference(800'000'000);

// ---- Hub ------------------------------------------------------------------

struct CleanupHubTest : ::testing::Test {
  TestFolder t;
  Queue queue;
  core::ManualClock clock{start};
  int computations = 0;
  int cloudLoads = 0;
  // The cache takes its runner from the queue and reads the clock through this fixture, so it is
  // declared after both.
  ReclaimableCache cache{[this](core::Date) {
                           Reclaimable figures;
                           // Each gathering gives a different figure, 100,000,000 for the first
                           // and 200,000,000 for the second, so the figure alone tells which
                           // gathering the hub is showing.
                           figures.developer = 100'000'000 * static_cast<std::uint64_t>(++computations);
                           return figures;
                         },
                         queue.runner(), [this] { return clock.now(); }};

  // Builds a hub whose figures and cloud folders both go through the queue. Tests call it
  // themselves, so that one of them can destroy the hub early while the cache and the queue live
  // on.
  std::unique_ptr<StorageCleanups> hub() {
    auto made = std::make_unique<StorageCleanups>((t / "home").string());
    made->setCache(cache);
    made->setClock([this] { return clock.now(); });
    made->setScreenshotMode(false);
    made->cloud().setRunner(queue.runner());
    made->cloud().setFinder([this](const std::string&, const std::string&) {
      ++cloudLoads;
      return CloudFoldersModel::Found{};
    });
    return made;
  }
};

// The figures have an age limit and the cloud folders do not: the second refresh gathers nothing
// but still counts a second cloud load.
TEST_F(CleanupHubTest, RefreshAnswersTheCacheWithinTenMinutesButReloadsTheCloudFolders) {
  auto cleanups = hub();
  EXPECT_FALSE(cleanups->reclaimable());
  int changes = 0;
  QObject::connect(cleanups.get(), &StorageCleanups::reclaimableChanged, [&] { ++changes; });
  cleanups->refresh();
  queue.settle();
  ASSERT_TRUE(cleanups->reclaimable());
  EXPECT_EQ(cleanups->reclaimable()->developer, 100'000'000u);
  EXPECT_EQ(computations, 1);
  EXPECT_EQ(cloudLoads, 1);
  // One second short of ten minutes. The further second below brings the age to exactly 600
  // seconds, which already counts as too old.
  clock.advance(599s);
  cleanups->refresh();
  queue.settle();
  EXPECT_EQ(computations, 1);
  EXPECT_EQ(cloudLoads, 2);
  // Equal figures notify nobody.
  EXPECT_EQ(changes, 1);
  clock.advance(1s);
  cleanups->refresh();
  queue.settle();
  EXPECT_EQ(computations, 2);
  EXPECT_EQ(changes, 2);
}

TEST_F(CleanupHubTest, EveryCompletionForgetsTheFiguresAndRefreshes) {
  auto cleanups = hub();
  cleanups->refresh();
  queue.settle();
  // Each clean-up reports through its own callback, so a new clean-up needs a row here and a
  // higher count below. The name is printed when its row fails.
  const std::vector<std::pair<const char*, std::function<void()>>> completions{
      {"uninstall", cleanups->uninstall().onMoved()}, {"messages", cleanups->messages().onMoved()},
      {"backups", cleanups->backups().onMoved()},     {"downloads", cleanups->downloads().onMoved()},
      {"unopened", cleanups->unopened().onMoved()},   {"mail", cleanups->mail().onMoved()},
      {"developer", cleanups->developer().onMoved()}, {"screenshots", cleanups->screenshots().onMoved()},
      {"forgotten", cleanups->forgotten().onMoved()}, {"duplicates", cleanups->duplicates().onMoved()},
      {"oldApps", cleanups->oldApps().onMoved()},     {"purgeable", cleanups->purgeable().onMoved()},
      {"cloud", cleanups->cloud().onRemoved()}};
  ASSERT_EQ(completions.size(), 13u);
  // The refresh above was the first gathering, so the first completion must bring the count to 2
  // and the figure to 200,000,000, and the thirteenth to 14 and 1,400,000,000.
  int expected = 1;
  for (const auto& [name, completion] : completions) {
    // Well within ten minutes of the last gathering: only the invalidation
    // makes it gather again.
    clock.advance(30s);
    // Read before the completion, since the test is that this one call raises it by exactly one,
    // before any queued work has run.
    const auto generation = cache.generation();
    completion();
    EXPECT_EQ(cache.generation(), generation + 1) << name;
    queue.settle();
    ++expected;
    EXPECT_EQ(computations, expected) << name;
    EXPECT_EQ(cleanups->reclaimable()->developer, 100'000'000u * static_cast<std::uint64_t>(expected)) << name;
  }
}

// A move can finish after its page is gone. The callback must then still drop the outdated
// figures, but must not reach into the destroyed hub or start a gathering.
TEST_F(CleanupHubTest, ACompletionAfterThePageWentRefreshesNothing) {
  auto cleanups = hub();
  cleanups->refresh();
  queue.settle();
  // Taken while the hub exists and called after its destruction, so it may not rely on the hub
  // being alive.
  auto completion = cleanups->messages().onMoved();
  cleanups.reset();
  const auto generation = cache.generation();
  completion();
  EXPECT_EQ(cache.generation(), generation + 1);
  EXPECT_FALSE(cache.cache());
  queue.settle();
  EXPECT_EQ(computations, 1);
}

// Screenshot mode fills in fixed figures and bypasses both the cache and the cloud finder, as the
// two zero counts at the end show.
TEST_F(CleanupHubTest, ScreenshotModeSetsExactlyTheSampleFigures) {
  auto cleanups = hub();
  cleanups->setScreenshotMode(true);
  cleanups->refresh();
  queue.settle();
  ASSERT_TRUE(cleanups->reclaimable());
  const auto& sample = StorageCleanups::sampleReclaimable();
  EXPECT_EQ(*cleanups->reclaimable(), sample);
  // Nothing that only a Mac's folders hold.
  EXPECT_FALSE(sample.messages);
  EXPECT_FALSE(sample.backups);
  EXPECT_FALSE(sample.mail);
  EXPECT_EQ(sample.downloads, 12'000'000'000u);
  EXPECT_EQ(sample.trash, 14'000'000'000u);
  // The total leaves the Trash out: downloads and Trash alone would make 26,000,000,000. Taking
  // the 12,000,000,000 of downloads away leaves 9,700,000,000 for the other kinds.
  EXPECT_EQ(sample.total(), 21'700'000'000u);
  EXPECT_EQ(computations, 0);
  EXPECT_EQ(cloudLoads, 0);
}

// ---- Uninstaller ----------------------------------------------------------

struct UninstallFixture : ::testing::Test {
  TestFolder t;
  std::string home = (t / "home").string();
  std::string library = home + "/Library";
  Queue queue;
  std::vector<std::string> events;
  std::vector<std::string> recycled;
  // What the recycler answers. It is read at each call, so a test can change it after SetUp().
  bool recycles = false;
  std::shared_ptr<ScriptedTrasher> trasher = std::make_shared<ScriptedTrasher>();
  UninstallModel model{home};

  // Four items of 650,000,000 bytes together. The application support folder is the one whose two
  // flags are the other way round, and the one that starts unticked, which leaves 550,000,000
  // bytes selected.
  storage::UninstallPlan plan() const {
    using K = storage::UninstallItem::Kind;
    return {"Sketchy",
            "com.example.sketchy",
            "/Applications/Sketchy.app",
            {{"/Applications/Sketchy.app", K::app, 300'000'000, false, true},
             {library + "/Caches/com.example.sketchy", K::caches, 200'000'000, false, true},
             {library + "/Application Support/Sketchy", K::applicationSupport, 100'000'000, true, false},
             {library + "/Logs/com.example.sketchy", K::logs, 50'000'000, false, true}}};
  }

  // Leaves the model with a finished plan, ready to move. A test may call it again to get the same
  // plan back after a run.
  void SetUp() override {
    model.setRunner(queue.runner());
    model.setPlanner([this](const std::string& app, const std::string&)
                         -> std::expected<storage::UninstallPlan, storage::UninstallError> {
      // Must come before the general check, which would otherwise answer notAnApp for this path as
      // well.
      if (app == "/System/Applications/Chess.app") return std::unexpected(storage::UninstallError::systemApp);
      if (app != "/Applications/Sketchy.app") return std::unexpected(storage::UninstallError::notAnApp);
      return plan();
    });
    // Stands for the second way of removing a bundle, used after the trasher has failed. It
    // records each path, so a test can tell whether that way was taken.
    model.setRecycler([this](const std::string& path) {
      recycled.push_back(path);
      return recycles;
    });
    model.setOnMoved([this] { events.push_back("onMoved"); });
    model.prepare("/Applications/Sketchy.app");
    queue.settle();
  }
  // Runs a whole move to its end. The closing report goes into the same list as onMoved, so their
  // order can be compared.
  void move() {
    model.moveToTrash(trasher, [this](std::string text) { events.push_back(text); });
    queue.settle();
  }
};

TEST_F(UninstallFixture, ItemsFoundByNameStartUntickedAndTheTitleFollowsTheAppTick) {
  ASSERT_TRUE(model.plan());
  EXPECT_EQ(model.selected(), (std::set<std::string>{"/Applications/Sketchy.app", library + "/Caches/com.example.sketchy",
                                                     library + "/Logs/com.example.sketchy"}));
  EXPECT_FALSE(model.isPreparing());
  // 300,000,000 for the app, 200,000,000 for caches and 50,000,000 for logs. With the app
  // unticked, two items of 250,000,000 bytes remain and the title speaks of leftovers.
  EXPECT_EQ(model.confirmationTitle(),
            "Move Sketchy and its files (" + core::Formatters::bytes(550'000'000.0) + ") to the Trash?");
  model.setTicked("/Applications/Sketchy.app", false);
  EXPECT_EQ(model.confirmationTitle(),
            "Move Sketchy's leftover files (2, " + core::Formatters::bytes(250'000'000.0) + ") to the Trash?");
  // Paths outside the plan cannot be ticked.
  model.setTicked("/etc/passwd", true);
  EXPECT_EQ(model.selected().size(), 2u);
}

TEST_F(UninstallFixture, AFailedPreparationKeepsThePlanAndSaysWhy) {
  ombrelith::testing::SystemNameOverride name("Debian GNU/Linux");
  // Changes the ticks from their starting state, so a failed preparation that reset them would be
  // noticed.
  model.setTicked(library + "/Logs/com.example.sketchy", false);
  const auto ticks = model.selected();
  model.prepare("/home/someone/notes.txt");
  // The work is still waiting in the queue here, so this sees the state between the request and
  // its answer.
  EXPECT_TRUE(model.isPreparing());
  queue.settle();
  EXPECT_EQ(model.problem(), "That isn't an app.");
  EXPECT_EQ(model.plan(), plan());
  EXPECT_EQ(model.selected(), ticks);
  model.prepare("/System/Applications/Chess.app");
  EXPECT_FALSE(model.problem());  // cleared as the preparation starts
  queue.settle();
  EXPECT_EQ(model.problem(), "Apps that come with Debian GNU/Linux can't be removed.");
}

TEST_F(UninstallFixture, AWholeRunNamesTheAppAfterOnMoved) {
  move();
  // The fourth item was found by name and never ticked, so the trasher is not asked about it.
  EXPECT_EQ(trasher->asked.size(), 3u);
  EXPECT_EQ(events, (std::vector<std::string>{
                        "onMoved", "Moved Sketchy and its files to the Trash. You can put them back from there."}));
  EXPECT_FALSE(model.plan());
  EXPECT_TRUE(model.selected().empty());
  EXPECT_FALSE(model.isRunning());
}

TEST_F(UninstallFixture, LeftoversAloneAreCountedNotNamedAsTheApp) {
  model.setTicked("/Applications/Sketchy.app", false);
  move();
  EXPECT_EQ(events.back(), "Moved to the Trash: 2.");
}

// The recycler is tried for the app bundle alone, and only after an ordinary failure. A refusal
// for a protected place is final, and a leftover that failed is not recycled either.
TEST_F(UninstallFixture, OnlyAFailedBundleGoesTheDesktopsRoad) {
  using E = storage::StorageTrashError;
  // The bundle refused as a protected place: no second road.
  trasher->errors.emplace("/Applications/Sketchy.app", E::protectedLocation("/Applications/Sketchy.app"));
  trasher->errors.emplace(library + "/Logs/com.example.sketchy", E::failed("busy"));
  move();
  EXPECT_TRUE(recycled.empty());
  // Of the three ticked items only the caches moved. Failed items are named by the last part of
  // their path.
  EXPECT_EQ(events.back(), "Moved to the Trash: 1. Couldn't move: Sketchy.app and com.example.sketchy.");

  // A bundle whose move failed is recycled, and counts as moved when that works.
  SetUp();
  events.clear();
  recycles = true;
  trasher->errors.clear();
  trasher->errors.emplace("/Applications/Sketchy.app", E::failed("cross-device"));
  move();
  EXPECT_EQ(recycled, (std::vector<std::string>{"/Applications/Sketchy.app"}));
  EXPECT_EQ(events.back(), "Moved Sketchy and its files to the Trash. You can put them back from there.");
}

// The model checks every path against the plan's app and the known leftover folders before it
// hands anything over, so even a faulty plan cannot send other files to the Trash.
TEST_F(UninstallFixture, ItemsOutsideTheLeftoverFoldersNeverReachTheTrasher) {
  using K = storage::UninstallItem::Kind;
  auto odd = plan();
  // One good item and three that must be held back: a bundle other than the plan's app, a folder
  // outside the Library, and a path one level too deep inside a cache folder. All are flagged to
  // start ticked, so ticks don't explain the result.
  odd.items = {{"/Applications/Sketchy.app", K::app, 1, false, true},
               {"/Applications/Other.app", K::app, 1, false, true},
               {home + "/Documents/thesis", K::caches, 1, false, true},
               {library + "/Caches/com.example.sketchy/deeper", K::caches, 1, false, true}};
  model.setPlanner([odd](const std::string&, const std::string&) { return odd; });
  model.prepare("/Applications/Sketchy.app");
  queue.settle();
  move();
  EXPECT_EQ(trasher->asked, (std::vector<std::string>{"/Applications/Sketchy.app"}));
  // Items held back count as not moved, so the user hears about them.
  EXPECT_EQ(events.back(), "Moved to the Trash: 1. Couldn't move: Other.app, thesis, and deeper.");
}

// Ticks are read as the run goes along and not just at its start. One item is handed to the queue
// at a time, and its answer brings the next.
TEST_F(UninstallFixture, AnUntickDuringTheRunSparesItsItemAndASecondRunIsIgnored) {
  model.moveToTrash(trasher, [this](std::string text) { events.push_back(text); });
  EXPECT_TRUE(model.isRunning());
  model.moveToTrash(trasher, [this](std::string text) { events.push_back("second " + text); });
  ASSERT_TRUE(queue.step());  // the app bundle moves
  // The app has moved and the caches are already waiting in the queue, so the logs are the one
  // item that can still be spared.
  model.setTicked(library + "/Logs/com.example.sketchy", false);
  queue.settle();
  EXPECT_EQ(trasher->asked,
            (std::vector<std::string>{"/Applications/Sketchy.app", library + "/Caches/com.example.sketchy"}));
  EXPECT_EQ(events, (std::vector<std::string>{"onMoved", "Moved to the Trash: 2."}));

  // Cancel spares everything not handed to the trasher yet (the item after
  // the app already is).
  events.clear();
  trasher->asked.clear();
  model.prepare("/Applications/Sketchy.app");
  queue.settle();
  model.moveToTrash(trasher, [this](std::string text) { events.push_back(text); });
  ASSERT_TRUE(queue.step());
  model.dismiss();
  queue.settle();
  // The app was moved before the cancel and the caches were already queued, so these two go and
  // the logs stay. The run still ends with onMoved and its report.
  EXPECT_EQ(trasher->asked.size(), 2u);
  EXPECT_EQ(events, (std::vector<std::string>{"onMoved", "Moved to the Trash: 2."}));
  // Without a plan nothing runs.
  model.moveToTrash(trasher, [this](std::string text) { events.push_back(text); });
  queue.settle();
  EXPECT_EQ(events.size(), 2u);
}

// ---- Messages -------------------------------------------------------------

struct MessagesFixture : ::testing::Test {
  TestFolder t;
  std::string home = (t / "home").string();
  std::string folder = home + "/Library/Messages/Attachments";
  Queue queue;
  core::ManualClock clock{start};
  // What the next scan answers, a list or an error. The finder reads it when its work runs, so it
  // has to be set before the queue is settled.
  std::expected<std::vector<storage::MessageAttachment>, storage::MessagesAttachmentsError> found =
      std::vector<storage::MessageAttachment>{};
  int finds = 0;
  std::vector<std::string> events;
  MessagesCleanupModel model{home};

  void SetUp() override {
    model.setRunner(queue.runner());
    model.setClock([this] { return clock.now(); });
    // Each scan leaves "loaded" in the events, which lets a test place the reload after a move
    // relative to onMoved and the report.
    model.setFinder([this](const fs::path&) {
      ++finds;
      events.push_back("loaded");
      return found;
    });
    model.setOnMoved([this] { events.push_back("onMoved"); });
  }
  // Ages are given in days and turned into seconds, so a fraction can express a single second: 1.0
  // / 86,400 of a day.
  storage::MessageAttachment attachment(const std::string& name, std::uint64_t size, double daysAgo,
                                        storage::MessageAttachment::Kind kind) const {
    return {folder + "/" + name, size, start - std::chrono::duration<double>(daysAgo * 86'400), kind};
  }
  void load(std::vector<storage::MessageAttachment> all) {
    found = std::move(all);
    model.load();
    queue.settle();
  }
};

// An attachment must be older than the cut-off, not just as old. At 365 days exactly it stays out,
// and one second more lets it in.
TEST_F(MessagesFixture, TheCutOffAndTheMinimumSizeAreExact) {
  using K = storage::MessageAttachment::Kind;
  EXPECT_EQ(model.filter(), (storage::MessageAttachmentFilter{365, std::nullopt, 0}));
  auto undated = attachment("undated.bin", 10, 0, K::other);
  // The distant past stands for a missing date and is older than any cut-off, so such a file
  // matches every age.
  undated.date = storage::cleanupDistantPast;
  load({attachment("exactly.jpg", 5'000, 365, K::photo), attachment("older.jpg", 1'000, 365 + 1.0 / 86'400, K::photo),
        undated});
  EXPECT_EQ(model.state(), MessagesCleanupModel::State::loaded);
  ASSERT_EQ(model.matching().size(), 2u);
  EXPECT_EQ(model.matching()[0].path, folder + "/older.jpg");
  // 1,000 bytes of older.jpg and 10 of the undated file.
  EXPECT_EQ(model.matchingBytes(), 1'010u);
  // The same filter again reads the clock again.
  clock.advance(1s);
  // Setting an equal filter must not be skipped as a change of nothing: exactly.jpg is now a
  // second past the limit and joins the list.
  model.setFilter(model.filter());
  EXPECT_EQ(model.matching().size(), 3u);
  // A size equal to the minimum matches; undated attachments match every age.
  model.setFilter({730, std::nullopt, 1'000});
  // The two photos are younger than 730 days, and the undated file has 10 bytes against a minimum
  // of 1,000.
  ASSERT_EQ(model.matching().size(), 0u);
  model.setFilter({std::nullopt, std::nullopt, 1'000});
  // Without an age limit both photos pass, older.jpg with exactly the minimum of 1,000 bytes. The
  // undated file is still too small.
  EXPECT_EQ(model.matching().size(), 2u);
  model.setFilter({730, K::other, 0});
  EXPECT_EQ(model.matching().size(), 1u);
  EXPECT_EQ(model.confirmationTitle(), "Move " + core::Formatters::bytes(10.0) + " of attachments to the Trash?");
}

TEST_F(MessagesFixture, TheSummaryListsKindsLargestFirstTiesInKindOrder) {
  using K = storage::MessageAttachment::Kind;
  load({});
  const std::string none = "Attachments on this computer: 0 · " + core::Formatters::bytes(0.0);
  EXPECT_EQ(model.summaryLine(), none);
  // Audio is loaded before the photo of equal size, yet Photos must come first, so the order of
  // ties does not come from the scan.
  load({attachment("a.mov", 300, 1, K::video), attachment("b.m4a", 100, 1, K::audio),
        attachment("c.jpg", 100, 1, K::photo)});
  const auto b = [](double bytes) { return core::Formatters::bytes(bytes); };
  EXPECT_EQ(model.summaryLine(), "Attachments on this computer: 3 · " + b(500) + " · Videos " + b(300) + " · Photos " +
                                     b(100) + " · Audio " + b(100));
}

TEST_F(MessagesFixture, AFailedLoadEmptiesTheLists) {
  using K = storage::MessageAttachment::Kind;
  load({attachment("old.jpg", 1'000, 400, K::photo)});
  EXPECT_EQ(model.matchingBytes(), 1'000u);
  // Errors replace the earlier list instead of leaving it on screen, so files that can no longer
  // be read can't be moved from a stale list.
  found = std::unexpected(storage::MessagesAttachmentsError::notFound);
  model.load();
  EXPECT_EQ(model.state(), MessagesCleanupModel::State::loading);
  queue.settle();
  EXPECT_EQ(model.state(), MessagesCleanupModel::State::notFound);
  EXPECT_TRUE(model.all().empty());
  EXPECT_TRUE(model.matching().empty());
  EXPECT_EQ(model.matchingBytes(), 0u);
  found = std::unexpected(storage::MessagesAttachmentsError::noAccess);
  model.load();
  queue.settle();
  EXPECT_EQ(model.state(), MessagesCleanupModel::State::noAccess);
}

TEST_F(MessagesFixture, EveryMatchingAttachmentMovesWithProgressThenReloadsBeforeOnMovedAndTheToast) {
  using K = storage::MessageAttachment::Kind;
  // Old enough to match, but outside the attachments folder. It is counted in the progress and
  // refused before the trasher sees it.
  auto outside = attachment("x", 7, 400, K::other);
  outside.path = home + "/Documents/x";
  load({attachment("a.mov", 3'000, 400, K::video), attachment("b.jpg", 2'000, 400, K::photo), outside,
        attachment("new.jpg", 1'000, 2, K::photo)});
  ASSERT_EQ(model.matching().size(), 3u);
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  // Notes a pair only when the done count differs from the last one, so extra change signals don't
  // add entries.
  QObject::connect(&model, &MessagesCleanupModel::changed, [&] {
    if (model.moving() && (progress.empty() || progress.back().first != model.moving()->done))
      progress.emplace_back(model.moving()->done, model.moving()->total);
  });
  auto trasher = std::make_shared<ScriptedTrasher>();
  // Drops the "loaded" of the first scan, so the one expected below can only come from the reload
  // after the move.
  events.clear();
  model.moveMatching(trasher, [this](std::string text) { events.push_back(text); });
  // A second move while one runs does nothing.
  model.moveMatching(trasher, [this](std::string) { events.push_back("second"); });
  queue.settle();
  // The total is 3 although the trasher is asked twice: the refused file also advances the count.
  // new.jpg is two days old and does not match.
  EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(trasher->asked, (std::vector<std::string>{folder + "/a.mov", folder + "/b.jpg"}));
  EXPECT_FALSE(model.moving());
  // 3,000 and 2,000 bytes moved. The reload comes first, so the lists are already fresh when
  // onMoved and the toast arrive.
  EXPECT_EQ(events, (std::vector<std::string>{"loaded", "onMoved",
                                              "Moved " + core::Formatters::bytes(5'000.0) +
                                                  " of attachments to the Trash. Couldn't move: 1."}));
  EXPECT_EQ(MessagesCleanupModel::resultText(5'000, 0),
            "Moved " + core::Formatters::bytes(5'000.0) + " of attachments to the Trash. Empty the Trash to free the space.");
}

// ---- Purgeable ------------------------------------------------------------

struct PurgeableFixture : ::testing::Test {
  Queue queue;
  std::expected<std::vector<storage::ICloudDownload>, storage::ProtectedFolderError> found =
      std::vector<storage::ICloudDownload>{};
  std::vector<core::Date> snapshots{start - 3h, start - 1h};
  std::vector<std::string> events;
  PurgeableModel model{"/home/someone"};

  void SetUp() override {
    model.setRunner(queue.runner());
    model.setFinder([this](const std::string&, const std::string& place) {
      EXPECT_EQ(place, "iCloud Drive");
      events.push_back("loaded");
      return found;
    });
    model.setSnapshotLister([this] { return snapshots; });
    // Refuses every removal, so no real file is touched and each ticked file counts as failed.
    model.setEvicter([](const std::string&, const std::string&) { return false; });
    model.setOnMoved([this] { events.push_back("onMoved"); });
  }
};

TEST_F(PurgeableFixture, TicksSurviveAReloadOnlyForFilesStillListed) {
  found = std::vector<storage::ICloudDownload>{{"/i/a.mov", "iCloud Drive", 5'000'000}, {"/i/b.zip", "Pages", 2'000'000}};
  model.load();
  queue.settle();
  // The last path is in no list. It adds nothing to the selected bytes, which are 5,000,000 and
  // 2,000,000.
  model.setSelected({"/i/a.mov", "/i/b.zip", "/i/never-listed"});
  EXPECT_EQ(model.selectedBytes(), 7'000'000u);
  found = std::vector<storage::ICloudDownload>{{"/i/b.zip", "Pages", 2'000'000}};
  model.load();
  queue.settle();
  EXPECT_EQ(model.selected(), (std::set<std::string>{"/i/b.zip"}));
  // An unreadable folder keeps the snapshot dates.
  found = std::unexpected(storage::ProtectedFolderError::noAccess);
  model.load();
  queue.settle();
  EXPECT_EQ(model.state(), PurgeableModel::State::noAccess);
  EXPECT_TRUE(model.downloads().empty());
  // Snapshots are listed apart from the downloads, so an error in the folder scan must not clear
  // them.
  EXPECT_EQ(model.snapshots(), snapshots);
}

TEST_F(PurgeableFixture, ARemovalReloadsThenCallsOnMovedThenReports) {
  found = std::vector<storage::ICloudDownload>{{"/i/a.mov", "iCloud Drive", 5'000'000}, {"/i/b.zip", "Pages", 2'000'000}};
  model.load();
  queue.settle();
  model.setSelected({"/i/a.mov", "/i/b.zip"});
  events.clear();
  model.remove([this](std::string text) { events.push_back(text); });
  EXPECT_TRUE(model.isRemoving());
  // A call during a running removal is dropped together with its report, so "second" must not
  // appear in the events.
  model.remove([this](std::string) { events.push_back("second"); });
  queue.settle();
  EXPECT_FALSE(model.isRemoving());
  // The ticks go even though both removals failed and the reload lists both files again.
  EXPECT_TRUE(model.selected().empty());
  EXPECT_EQ(events, (std::vector<std::string>{"loaded", "onMoved", "Removed downloads, but some couldn't be removed: 2."}));
  // Nothing ticked: nothing evicted, and the success text with zero bytes.
  events.clear();
  model.remove([this](std::string text) { events.push_back(text); });
  queue.settle();
  EXPECT_EQ(events.back(), "Removed " + core::Formatters::bytes(0.0) + " of downloads. The files are still in the cloud.");
}

// ---- Device backups -------------------------------------------------------

TEST(DeviceBackupsModelTest, SecondLines) {
  struct Case {
    storage::DeviceBackup backup;
    std::string line;
  };
  // The product name decides between iOS and iPadOS, and the backup's own name is used only when
  // there is none. So a backup called "iPad" from an iPhone 15 reads iOS, and "iPad de Ana"
  // without a product reads iPadOS. Missing parts are left out along with their separators.
  const std::vector<Case> cases{
      {{"/b/1", "Phone", std::nullopt, std::nullopt, std::nullopt, 1, false}, ""},
      {{"/b/2", "Phone", std::nullopt, std::string("17.5"), std::nullopt, 1, false}, "iOS 17.5"},
      {{"/b/3", "iPad de Ana", std::nullopt, std::string("17.5"), std::nullopt, 1, false}, "iPadOS 17.5"},
      {{"/b/4", "Tablet", std::string("iPad Pro"), std::string("18.0"), std::nullopt, 1, true},
       "iPad Pro · iPadOS 18.0 · Encrypted"},
      {{"/b/5", "iPad", std::string("iPhone 15"), std::string("18.0"), std::nullopt, 1, false}, "iPhone 15 · iOS 18.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceBackupsModel::secondLine(c.backup), c.line) << c.backup.path;
}

TEST(DeviceBackupsModelTest, UpdatesStartTickedAndAMoveCountsWhatStayed) {
  TestFolder t;
  const std::string home = (t / "home").string();
  const std::string backups = home + "/Library/Application Support/MobileSync/Backup/";
  const std::string updates = home + "/Library/iTunes/iPhone Software Updates/";
  Queue queue;
  DeviceBackupsModel model(home);
  model.setRunner(queue.runner());
  model.setScanner([&](const std::string&) -> std::expected<storage::DeviceBackupsScan, storage::ProtectedFolderError> {
    // One backup and two updates, of which the second lies outside the updates folder. It is there
    // to be ticked and then refused.
    return storage::DeviceBackupsScan{{{backups + "A", "Phone", std::nullopt, std::nullopt, std::nullopt, 5'000, false}},
                                      {{updates + "x.ipsw", 700, start}, {home + "/elsewhere.ipsw", 300, start}}};
  });
  std::vector<std::string> events;
  model.setOnMoved([&] { events.push_back("onMoved"); });
  model.load();
  queue.settle();
  EXPECT_EQ(model.selected(), (std::set<std::string>{updates + "x.ipsw", home + "/elsewhere.ipsw"}));
  // The updates alone, 700 and 300 bytes. The backup of 5,000 starts unticked, because a backup
  // can't be downloaded again.
  EXPECT_EQ(model.selectedBytes(), 1'000u);
  auto trasher = std::make_shared<ScriptedTrasher>();
  model.moveSelected(trasher, [&](std::string text) { events.push_back(text); });
  queue.settle();
  // The update outside its folder never reaches the trasher and is the 1 in the report.
  EXPECT_EQ(trasher->asked, (std::vector<std::string>{updates + "x.ipsw"}));
  EXPECT_EQ(events, (std::vector<std::string>{"onMoved", "Moved to the Trash, but some items couldn't be moved: 1."}));
}

}  // namespace cleanup_models_tests
}  // namespace ombrelith::ui
