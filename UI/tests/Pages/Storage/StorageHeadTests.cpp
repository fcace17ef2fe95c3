/*
 * Checks the top of the storage page from its arithmetic up to the assembled page: bar widths,
 * volume figures and texts, legend, progress row, scan model, and the clean-up sheets the page
 * opens. A scripted scanner supplies volume, access status and scan events; the model turns these
 * into phase, progress and result, and the widgets follow the model. How the model's work runs is
 * set through its runner: one fixture holds it in a queue so that states in between can be seen,
 * the page tests run it inline. After work has run, draining the event loop delivers what it
 * posted.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <mutex>

#include "../../Shared/Checkup/CheckupFakes.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/RecordedApps.h"
#include "Core/Records/Stores.h"
#include "Storage/SimulatedStorage.h"
#include "Testing/EmptyHistory.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Pages/Storage/CapacityBar.h"
#include "UI/Pages/Storage/CapacityLegend.h"
#include "UI/Pages/Storage/FileCleanupSheet.h"
#include "UI/Pages/Storage/FullDiskAccessExplainer.h"
#include "UI/Pages/Storage/ScanProgressRow.h"
#include "UI/Pages/Storage/SegmentedBar.h"
#include "UI/Pages/Storage/StorageCleanups.h"
#include "UI/Pages/Storage/StorageView.h"
#include "UI/Pages/Storage/StorageVolumeCard.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Storage/StorageModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryStorage.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace storage_head_tests {

using storage::VolumeSummary;
using Segment = SegmentedBar::Segment;

// Several passes, because a handled event may post the next one. It does not wait for worker
// threads, so tests that may use the thread pool wait for that first.
void drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(SegmentedBarTest, Widths) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> fractions;
    bool lastFills;
    std::vector<double> widths;
  };
  // On a bar 200 wide the spacing is 1. Without filling, each segment gives up 1 of its share: 0.5
  // * 200 - 1 = 99. With filling, the earlier ones keep their full share and the last takes the
  // rest: 200 - 100 - 1 = 99. An empty first segment still costs its spacing, hence 199. Shares of
  // 160 and 120 already exceed the bar; they are not shrunk, and the last stops at 0 instead of
  // going negative.
  const Case cases[] = {
      {"one whole segment gives up its gap", {1}, false, {199}},
      {"the last fills what the spacing leaves", {0.5, 0.5}, true, {100, 99}},
      {"halves without filling", {0.5, 0.5}, false, {99, 99}},
      {"negative and undefined fractions are empty", {-0.2, nan, 1}, false, {0, 0, 199}},
      {"an empty first segment", {0, 0.3}, true, {0, 199}},
      {"shares beyond the bar leave the last nothing", {0.8, 0.6, 0.1}, true, {160, 120, 0}},
      {"no segments", {}, true, {}},
  };
  for (const auto& c : cases) {
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < c.fractions.size(); ++i)
      segments.push_back({"s" + std::to_string(i), c.fractions[i], Qt::red, std::nullopt});
    EXPECT_EQ(SegmentedBar::widths(segments, 200, c.lastFills), c.widths) << c.name;
  }
  // Only the final segment's id marks the last.
  const std::vector<Segment> shared{{"a", 0.25, Qt::red, {}}, {"b", 0.25, Qt::red, {}}, {"a", 0.5, Qt::red, {}}};
  // Both segments named a count as the last one. b takes 0.25 * 200 = 50 and two spacings take 2,
  // so the remaining 148 is split into 74 for each a, whatever their own fractions say.
  EXPECT_EQ(SegmentedBar::widths(shared, 200, true), (std::vector<double>{74, 50, 74}));
}

TEST(SegmentedBarTest, TooltipsFollowTheSegmentUnderThePoint) {
  // Without filling, the segments are 99 wide each: the first covers 0 to 99, the second starts at
  // 100, and 99.5 falls between. A segment without a tooltip is still found.
  SegmentedBar bar({{"a", 0.5, Qt::red, "first"}, {"b", 0.5, Qt::blue, std::nullopt}}, false);
  bar.resize(200, 22);
  EXPECT_EQ(bar.segmentAt(10), 0u);
  EXPECT_EQ(bar.segmentAt(99.5), std::nullopt);  // the spacing between them
  EXPECT_EQ(bar.segmentAt(150), 1u);
}

TEST(StorageVolumeTextTest, Figures) {
  struct Case {
    const char* name;
    VolumeSummary volume;
    std::uint64_t free, purgeable, used;
    StorageVolumeText::Fractions fractions;
  };
  // The three numbers in a volume are capacity, available space and the larger figure that
  // includes purgeable space. Free is available capped at the capacity, purgeable is the third
  // minus the second but at least 0, and used is what remains, also at least 0. In the worked
  // example that gives 100, 130 - 100 = 30 and 500 - 130 = 370 billion. With 80 and 130 on a
  // capacity of 100 the shares add up to 1.3, since they are not scaled back. Capacity 0 must give
  // zeros, not a division by zero.
  const Case cases[] = {
      {"the worked example",
       {"System", "/", "ext4", 500'000'000'000, 100'000'000'000, 130'000'000'000},
       100'000'000'000,
       30'000'000'000,
       370'000'000'000,
       {0.74, 0.06, 0.2}},
      {"important usage below available", {"S", "/", "", 100, 40, 30}, 40, 0, 60, {0.6, 0, 0.4}},
      {"available above the capacity", {"S", "/", "", 100, 150, 150}, 100, 0, 0, {0, 0, 1}},
      {"free and purgeable above the capacity", {"S", "/", "", 100, 80, 130}, 80, 50, 0, {0, 0.5, 0.8}},
      {"capacity 0", {"S", "/", "", 0, 0, 0}, 0, 0, 0, {0, 0, 0}},
      {"capacity 1", {"S", "/", "", 1, 0, 0}, 0, 0, 1, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.volume.free(), c.free) << c.name;
    EXPECT_EQ(c.volume.purgeable(), c.purgeable) << c.name;
    EXPECT_EQ(c.volume.used(), c.used) << c.name;
    const auto shares = StorageVolumeText::fractions(c.volume);
    // The shares are quotients in floating point, so they are compared with a tolerance; the byte
    // counts above must match exactly.
    EXPECT_NEAR(shares.used, c.fractions.used, 1e-12) << c.name;
    EXPECT_NEAR(shares.purgeable, c.fractions.purgeable, 1e-12) << c.name;
    EXPECT_NEAR(shares.free, c.fractions.free, 1e-12) << c.name;
  }
}

TEST(StorageVolumeTextTest, Subtitle) {
  // Read once and passed to each call, so the backup's age below is exactly two hours however long
  // the test takes.
  const auto now = core::ReferenceClock::now();
  EXPECT_EQ(StorageVolumeText::subtitle(std::nullopt, std::nullopt, now), "Reading volume…");
  EXPECT_EQ(StorageVolumeText::title(std::nullopt), "System Disk");
  const VolumeSummary worked{"System", "/", "ext4", 500'000'000'000, 100'000'000'000, 130'000'000'000};
  const auto bytes = [](double b) { return core::Formatters::bytes(b); };
  // The available figure is free plus purgeable.
  EXPECT_EQ(StorageVolumeText::subtitle(worked, std::nullopt, now),
            "ext4 \u00B7 " + bytes(500e9) + " \u00B7 " + bytes(130e9) + " available");
  // An empty format and a backup state without a date leave only two parts.
  const VolumeSummary bare{"S", "/", "", 100'000, 80'000, 130'000};
  // Free 80,000 plus purgeable 50,000 gives 130,000, which is shown as it is even though the
  // capacity is only 100,000.
  EXPECT_EQ(StorageVolumeText::subtitle(bare, core::TimeMachineStatus{true, std::nullopt, "Disk"}, now),
            bytes(100'000) + " \u00B7 " + bytes(130'000) + " available");
  const auto backedUp = StorageVolumeText::subtitle(
      bare, core::TimeMachineStatus{true, now - std::chrono::duration<double>(7'200), "Disk"}, now);
  EXPECT_TRUE(backedUp.ends_with(" \u00B7 Backed up 2 hours ago")) << backedUp;
}

TEST(StorageVolumeTextTest, ScanControlTexts) {
  EXPECT_EQ(StorageVolumeText::scanLabel(false), "Scan");
  EXPECT_EQ(StorageVolumeText::scanLabel(true), "Rescan");
  EXPECT_EQ(StorageVolumeText::scanHelp(StorageModel::Target::home()),
            "Scan your home folder again. Use the menu to pick another place.");
  EXPECT_EQ(StorageVolumeText::scanHelp(StorageModel::Target::startupDisk()),
            "Scan the startup disk again. Use the menu to pick another place.");
  EXPECT_EQ(StorageVolumeText::scanHelp(StorageModel::Target::of("/home/ana/Projects")),
            "Scan Projects again. Use the menu to pick another place.");
  // A trailing slash leaves a standard path with an empty file name, so the folder's name has to
  // be found in spite of it.
  EXPECT_EQ(StorageVolumeText::scanHelp(StorageModel::Target::of("/home/ana/Projects/")),
            "Scan Projects again. Use the menu to pick another place.");
}

// A scanner whose scans hand out what the test queues, one event per call,
// and end when told.
class ScriptedScanner final : public storage::StorageScanning {
 public:
  // One script is shared by the scanner and every stream it opens, so events that one scan leaves
  // behind go to the next. The mutex guards the queue, as the stream may be read on another thread
  // than the one that fills it.
  struct Script {
    std::mutex mutex;
    std::deque<storage::StorageScanEvent> events;
    std::optional<storage::StorageScanError> error;
  };
  class Stream final : public storage::StorageScanStream {
   public:
    explicit Stream(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    std::optional<storage::StorageScanEvent> next() override {
      std::lock_guard lock(script_->mutex);
      // An empty queue ends the stream at once; it never waits for more. Events therefore have to
      // be queued before the model's work runs, though not necessarily before the scan is asked
      // for.
      if (script_->events.empty()) return std::nullopt;
      auto event = std::move(script_->events.front());
      script_->events.pop_front();
      return event;
    }
    std::optional<storage::StorageScanError> error() const override { return script_->error; }
    // Does nothing, so a stopped scan can still answer. That leaves it to the model to ignore what
    // arrives after a stop.
    void cancel() override {}

   private:
    std::shared_ptr<Script> script_;
  };

  std::filesystem::path home() const override { return homeFolder; }
  // The same volume is returned for every path, so tests change the member to change what is read.
  std::optional<VolumeSummary> volume(const std::filesystem::path&) const override { return volume_; }
  storage::FullDiskAccessStatus fullDiskAccess() const override { return access; }
  std::unique_ptr<storage::StorageScanStream> scan(const std::filesystem::path& folder) const override {
    // Folders are kept in the order they were scanned, including repeats, so a test can check both
    // which place was scanned and how often.
    scanned.push_back(folder);
    return std::make_unique<Stream>(script);
  }
  std::vector<storage::DeveloperItem> developerLens(const storage::StorageScan*) const override { return {}; }
  const storage::StorageTrashing& trasher() const override { return trasher_; }
  std::optional<std::filesystem::path> sizesFile() const override { return std::nullopt; }
  std::optional<core::TimeMachineStatus> timeMachine() const override { return std::nullopt; }

  std::shared_ptr<Script> script = std::make_shared<Script>();
  std::filesystem::path homeFolder = "/home/ana";
  storage::FullDiskAccessStatus access = storage::FullDiskAccessStatus::granted;
  // Available and the figure with purgeable space are equal, so this volume has nothing purgeable.
  std::optional<VolumeSummary> volume_ = VolumeSummary{"System", "/", "ext4", 500, 100, 100};
  // Mutable because the scanner interface declares scan const, yet the call has to be recorded.
  mutable std::vector<std::filesystem::path> scanned;

 private:
  storage::SimulatedStorageTrasher trasher_;
};

struct StorageModelFixture : ::testing::Test {
  std::shared_ptr<ScriptedScanner> scanner = std::make_shared<ScriptedScanner>();
  StorageModel model{scanner};
  // Work handed to the runner waits here until the test runs it.
  std::vector<std::function<void()>> queued;
  void SetUp() override {
    // Holding the work back leaves the model in the state between a request and its answer for as
    // long as a test needs to look at it.
    model.setRunner([this](std::function<void()> work) { queued.push_back(std::move(work)); });
  }
  void runQueued() {
    // The list is moved out before it is run, because work may hand more work to the runner, and
    // adding to a vector during the loop would invalidate its iterators. Such new work waits for
    // the next call. The clear puts the moved-from vector into a known empty state.
    auto work = std::move(queued);
    queued.clear();
    for (auto& each : work) each();
    drain();
  }
};

TEST_F(StorageModelFixture, ScansTargetsAndShowsProgressThenStops) {
  storage::StorageScanProgress progress{12, 3, 4'096, "/home/ana/Music", {}};
  scanner->script->events.push_back(progress);
  model.scan();
  // The phase changes with the request itself, before any work has run; there is no progress to
  // show yet.
  EXPECT_EQ(model.phase(), StorageModel::Phase::scanning);
  EXPECT_FALSE(model.progress());
  runQueued();
  // The scan of the home folder ran out of events without a result: idle,
  // no result, progress gone with the phase.
  ASSERT_EQ(scanner->scanned, (std::vector<std::filesystem::path>{"/home/ana"}));
  EXPECT_EQ(model.phase(), StorageModel::Phase::idle);
  EXPECT_EQ(model.lastScan(), nullptr);

  // A given target becomes the target; a bare scan repeats it.
  model.scan(StorageModel::Target::startupDisk());
  // Asked for while the first scan's work still waits in the queue, so both pieces of work run in
  // the same call below.
  model.scan();
  EXPECT_EQ(model.target(), StorageModel::Target::startupDisk());
  scanner->script->events.push_back(progress);
  runQueued();
  EXPECT_EQ(scanner->scanned.back(), "/");

  // Stop returns to idle at once and keeps the last result.
  storage::StorageScan done;
  done.root = storage::StorageNode::make("ana", "/home/ana", storage::StorageNode::Kind::directory, 1, 1);
  // A finished scan travels through the same queue as progress reports and becomes the model's
  // last result.
  scanner->script->events.push_back(std::move(done));
  model.scan(StorageModel::Target::home());
  runQueued();
  ASSERT_NE(model.lastScan(), nullptr);
  // This scan is stopped before its work has run at all. The result checked afterwards is
  // therefore the one from the scan before it.
  model.scan();
  model.stop();
  EXPECT_EQ(model.phase(), StorageModel::Phase::idle);
  EXPECT_FALSE(model.scanTask());
  runQueued();  // the stopped scan's late answer changes nothing
  EXPECT_EQ(model.phase(), StorageModel::Phase::idle);
  EXPECT_NE(model.lastScan(), nullptr);
}

TEST_F(StorageModelFixture, ProgressArrivesWhileScanning) {
  // Two reports in a row come through as the newer one, before the end.
  scanner->script->events.push_back(storage::StorageScanProgress{12, 3, 4'096, "/home/ana/Music", {}});
  // The work reads both reports in one go, before the event loop turns, so listeners are told only
  // once and find the newer report. The Music report is never seen.
  scanner->script->events.push_back(storage::StorageScanProgress{40, 9, 8'192, "/home/ana/Videos", {}});
  std::vector<std::string> seen;
  QObject::connect(&model, &StorageModel::changed, [&] {
    // Changes that carry no progress are skipped, so the list holds just the paths a progress
    // display would have shown.
    if (model.progress()) seen.push_back(model.progress()->currentPath);
  });
  model.scan();
  runQueued();
  EXPECT_EQ(seen, (std::vector<std::string>{"/home/ana/Videos"}));
  EXPECT_EQ(model.phase(), StorageModel::Phase::idle);
  EXPECT_FALSE(model.progress());
}

TEST_F(StorageModelFixture, FailureAndVolumeAndAccess) {
  // With no events queued, the stream ends at once and its error decides the outcome: failed
  // rather than idle. The message names only the last part of the path.
  scanner->script->error = storage::StorageScanError::unreadableRoot("/home/ana/x", EACCES);
  model.scan(StorageModel::Target::of("/home/ana/x"));
  runQueued();
  EXPECT_EQ(model.phase(), StorageModel::Phase::failed);
  EXPECT_EQ(model.failure(), "Ombrelith can't read x.");

  scanner->access = storage::FullDiskAccessStatus::denied;
  // One read brings both the volume and the access status, so no separate request is needed for
  // the latter.
  model.readVolume();
  runQueued();
  ASSERT_TRUE(model.volume());
  EXPECT_EQ(model.volume()->name, "System");
  EXPECT_EQ(model.access(), storage::FullDiskAccessStatus::denied);
  // Only the newest of two reads lands.
  model.readVolume();
  scanner->volume_->name = "Root";
  model.readVolume();
  runQueued();
  EXPECT_EQ(model.volume()->name, "Root");
}

TEST_F(StorageModelFixture, VolumeCardFollowsTheModel) {
  StorageCleanups cleanups;
  StorageVolumeCard card(model, cleanups);
  EXPECT_EQ(card.title(), "System Disk");
  EXPECT_EQ(card.subtitle(), "Reading volume…");
  EXPECT_EQ(card.scanControlText(), "Scan");
  // The card is never put on screen, so isVisible would be false for its children throughout.
  // isHidden tells what the card decided for the child itself.
  EXPECT_TRUE(card.capacityBar()->isHidden());
  model.readVolume();
  runQueued();
  EXPECT_EQ(card.title(), "System");
  EXPECT_FALSE(card.capacityBar()->isHidden());
  // The startup item of the menu carries the volume's name.
  QStringList items;
  for (auto* action : card.scanButton()->menu()->actions())
    if (!action->isSeparator()) items << action->text();
  // Before the volume was read there was no name to use; now System, as the scanner reports it,
  // labels the startup disk's entry.
  EXPECT_EQ(items, (QStringList{"Home Folder", "System", "Choose Folder…"}));

  model.scan();
  EXPECT_EQ(card.scanControlText(), "Stop");
  EXPECT_FALSE(card.progressRow()->isHidden());
  // The scan's work is still in the queue, so the row has no path to show and falls back to its
  // starting text.
  EXPECT_EQ(card.progressRow()->pathText(), "Starting…");
  // The button must stop the scan through the model, and the card's text must turn back to Scan
  // without any queued work being run.
  card.stopButton()->click();
  EXPECT_EQ(model.phase(), StorageModel::Phase::idle);
  EXPECT_EQ(card.scanControlText(), "Scan");

  // The legend's purgeable entry opens the purgeable model.
  bool opened = false;
  QObject::connect(&cleanups.purgeable(), &PurgeableModel::presentedChanged, [&] { opened = true; });
  cleanups.purgeable().open();
  EXPECT_TRUE(opened);
}

TEST(CapacityLegendTest, FiguresAndThePurgeableEntry) {
  int opened = 0;
  CapacityLegend legend([&opened] { ++opened; });
  // Used is 500 - 130 = 370 billion, purgeable 130 - 100 = 30 billion and free 100 billion, the
  // same split as in the volume figures.
  legend.setVolume({"S", "/", "ext4", 500'000'000'000, 100'000'000'000, 130'000'000'000});
  EXPECT_EQ(legend.usedText().toStdString(), core::Formatters::bytes(370e9));
  EXPECT_EQ(legend.purgeableText().toStdString(), core::Formatters::bytes(30e9));
  EXPECT_EQ(legend.freeText().toStdString(), core::Formatters::bytes(100e9));
  legend.purgeableEntry()->activate();
  EXPECT_EQ(opened, 1);
  // The note stands at the end of a wide legend's line, under a narrow one's
  // (inside a page, whatever its own minimum width).
  QWidget page;
  page.resize(1000, 200);
  // The page is its parent and deletes it, so the legend needs no owner of its own.
  auto* placed = new CapacityLegend({}, &page);
  page.show();
  // The width goes from wide to narrow and back, so that moving the note down and returning it to
  // the line are both checked on one legend. Draining after each change lets the layout settle
  // before the position is read.
  for (const auto& [width, beside] : {std::pair{900, true}, {340, false}, {900, true}}) {
    placed->setGeometry(0, 0, width, 60);
    drain();
    EXPECT_EQ(placed->noteBesideEntries(), beside) << width;
  }
  // Without a sheet to open the entry does nothing, yet shows its figure.
  CapacityLegend inert({});
  // The last figure is below the available one, so purgeable comes out as 0 rather than as a
  // negative number wrapped around to a huge one.
  inert.setVolume({"S", "/", "ext4", 100, 40, 30});
  EXPECT_FALSE(inert.purgeableEntry()->hasAction());
  EXPECT_EQ(inert.purgeableText().toStdString(), core::Formatters::bytes(0.0));
}

// A volume with no purgeable space, as every one here is, has no Purgeable
// entry; the note on snapshots in Used stands only on btrfs, which keeps its
// snapshots inside the volume.
TEST(CapacityLegendTest, PurgeableAndTheSnapshotNoteOnlyWhereTheyExist) {
  CapacityLegend legend({});
  legend.setVolume({"S", "/", "ext4", 100, 40, 40});
  EXPECT_TRUE(legend.purgeableEntry()->isHidden());
  EXPECT_TRUE(legend.note()->isHidden());
  EXPECT_TRUE(legend.note()->toolTip().isEmpty());
  // The same legend takes one volume after another, so each setVolume must undo what the last one
  // showed. Going from btrfs to ext4 has to hide the note again, and a figure of 70 over 40
  // available, 30 purgeable, has to bring the entry back.
  legend.setVolume({"S", "/", "btrfs", 100, 40, 40});
  EXPECT_TRUE(legend.purgeableEntry()->isHidden());
  EXPECT_FALSE(legend.note()->isHidden());
  EXPECT_TRUE(legend.note()->toolTip().contains("btrfs snapshots"));
  legend.setVolume({"S", "/", "ext4", 100, 40, 70});
  EXPECT_FALSE(legend.purgeableEntry()->isHidden());
  EXPECT_TRUE(legend.note()->isHidden());
}

// Used and available read as df shows them; the blocks kept back for root
// stand apart in the bar and the legend when they are 1% or more.
TEST(CapacityLegendTest, TheReserveIsNeitherUsedNorFree) {
  struct Case {
    const char* name;
    VolumeSummary volume;
    double used;
    bool apart;
  };
  // Used is capacity less available less reserve: 271 - 64 - 168 = 39, 100 - 50 - 5 = 45 and 100 -
  // 50 - 0.9 = 49.1 billion. The last reserve is 0.9% of the volume, just under the limit, so it
  // gets no segment, yet it still is not counted as used.
  const Case cases[] = {
      {"a large reserve",
       {"S", "/", "ext4", 271'000'000'000, 64'000'000'000, 64'000'000'000, 168'000'000'000},
       39e9,
       true},
      {"ext4's usual 5%",
       {"S", "/", "ext4", 100'000'000'000, 50'000'000'000, 50'000'000'000, 5'000'000'000},
       45e9,
       true},
      {"a small reserve",
       {"S", "/", "ext4", 100'000'000'000, 50'000'000'000, 50'000'000'000, 900'000'000},
       49.1e9,
       false},
      {"none", {"S", "/", "xfs", 100'000'000'000, 50'000'000'000, 50'000'000'000, 0}, 50e9, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CapacityLegend legend({});
    legend.setVolume(c.volume);
    EXPECT_EQ(legend.usedText().toStdString(), core::Formatters::bytes(c.used));
    EXPECT_EQ(legend.freeText().toStdString(), core::Formatters::bytes(static_cast<double>(c.volume.available)));
    EXPECT_EQ(!legend.reservedEntry()->isHidden(), c.apart);
    // The text holds the figure even where the entry itself is hidden.
    EXPECT_EQ(legend.reservedText().toStdString(), core::Formatters::bytes(static_cast<double>(c.volume.reserved)));
    CapacityBar bar;
    bar.setVolume(c.volume);
    std::vector<std::string> ids;
    for (const auto& segment : bar.findChild<SegmentedBar*>()->segments()) ids.push_back(segment.id);
    // The purgeable segment stays in the list at zero size: available and the figure with
    // purgeable space are equal in all four cases. Only the reserved one comes and goes, and it
    // sits right after used.
    const std::vector<std::string> apart{"used", "reserved", "purgeable", "free"}, folded{"used", "purgeable", "free"};
    EXPECT_EQ(ids, c.apart ? apart : folded);
    EXPECT_EQ(StorageVolumeText::barDescription(c.volume).ends_with(" reserved for the system"), c.apart);
    const auto shares = StorageVolumeText::fractions(c.volume);
    // A reserve shown apart completes the whole. A folded one is missing from the sum: 900 million
    // of 100 billion leaves 0.991.
    EXPECT_NEAR(shares.used + shares.purgeable + shares.free + shares.reserved,
                c.apart ? 1 : 1 - static_cast<double>(c.volume.reserved) / c.volume.capacity, 1e-9);
  }
}

TEST(ScanProgressRowTest, Paths) {
  ScanProgressRow row;
  row.setProgress(storage::StorageScanProgress{2, 1, 1'000, "/home/ana", {}}, "/home/ana");
  // The home folder itself is shortened to a tilde, while a path outside it stays in full.
  EXPECT_EQ(row.pathText(), "~");
  EXPECT_EQ(row.figuresText().toStdString(), "2 files \u00B7 " + core::Formatters::bytes(1'000.0));
  row.setProgress(storage::StorageScanProgress{1, 1, 0, "/srv/data", {}}, "/home/ana");
  EXPECT_EQ(row.pathText(), "/srv/data");
  // The space after the word matters: without it, the wrong plural "1 files" would pass as well.
  EXPECT_TRUE(row.figuresText().startsWith("1 file "));
  row.setProgress(std::nullopt, "/home/ana");
  EXPECT_EQ(row.pathText(), "Starting…");
}

TEST(StorageViewTest, ExplainerShowsOnlyWhileDeniedAndUntilDismissed) {
  ombrelith::testing::TestFolder folder;
  core::Preferences preferences{folder / "preferences.json"};
  auto scanner = std::make_shared<ScriptedScanner>();
  auto model = std::make_shared<StorageModel>(scanner);
  model->setRunner([](std::function<void()> work) { work(); });
  const std::shared_ptr<StorageModel>& slot = model;
  AppNavigation navigation;
  const auto noHistory = [] { return std::shared_ptr<core::HistoryStore>(); };
  // Unknown must not count as denied: the explainer appears only when access is known to be
  // missing. Each status gets a page of its own.
  for (auto access : {storage::FullDiskAccessStatus::unknown, storage::FullDiskAccessStatus::granted}) {
    scanner->access = access;
    StorageView view({slot, nullptr, preferences, noHistory, navigation});
    view.show();
    drain();
    EXPECT_FALSE(view.explainer()->isVisible());
  }
  scanner->access = storage::FullDiskAccessStatus::denied;
  {
    StorageView view({slot, nullptr, preferences, noHistory, navigation});
    view.show();
    drain();
    EXPECT_TRUE(view.explainer()->isVisible());
    // Dismissing hides the explainer at once and also writes the preference, which is what keeps
    // it away from the page built afterwards on the same preferences.
    view.explainer()->dismiss();
    EXPECT_FALSE(view.explainer()->isVisible());
  }
  EXPECT_EQ(preferences.boolean(PreferenceKey::fullDiskAccessExplainerDismissed), true);
  // Gone in later runs too.
  StorageView again({slot, nullptr, preferences, noHistory, navigation});
  again.show();
  drain();
  EXPECT_FALSE(again.explainer()->isVisible());
}

// A page over the scripted scanner whose clean-ups never look at the disk.
struct StorageViewFixture : ::testing::Test {
  ombrelith::testing::TestFolder folder;
  core::Preferences preferences{folder / "preferences.json"};
  std::shared_ptr<ScriptedScanner> scanner = std::make_shared<ScriptedScanner>();
  std::shared_ptr<StorageModel> model = std::make_shared<StorageModel>(scanner);
  AppNavigation navigation;
  std::function<std::shared_ptr<core::HistoryStore>()> noHistory = [] { return nullptr; };

  void SetUp() override {
    // Work runs inside the call that asks for it, so a scan started by the page has gone through
    // the scanner before the call returns.
    model->setRunner([](std::function<void()> work) { work(); });
  }
  // Call it before the page is shown. The runner given to messages and backups drops the work, so
  // their sheets can be opened and checked while nothing is ever read for them. It also turns
  // screenshot mode off, so a test that wants it must set it afterwards.
  static void quiet(StorageView& page) {
    page.setScreenshotMode(false);
    page.cleanups().messages().setRunner([](std::function<void()>) {});
    page.cleanups().backups().setRunner([](std::function<void()>) {});
  }
};

TEST_F(StorageViewFixture, CleanUpRequestsFromOtherPagesOpenTheirSheetOnce) {
  // Asked while another page showed: served when the page comes on screen.
  navigation.showStorageCleanup(StorageCleanupTarget::messages);
  StorageView page({model, nullptr, preferences, noHistory, navigation});
  quiet(page);
  // Building the page must not serve the request; that waits until the page is shown.
  EXPECT_FALSE(page.cleanups().messages().isPresented());
  page.show();
  drain();
  EXPECT_TRUE(page.cleanups().messages().isPresented());
  EXPECT_TRUE(page.messagesSheet());
  // Serving a request also clears it. Left in place, it would open the sheet again the next time
  // the page comes on screen.
  EXPECT_EQ(navigation.storageCleanup(), std::nullopt);
  // Closed first, so that the check after the second request can only pass if that request opened
  // the sheet again.
  page.cleanups().messages().setPresented(false);
  drain();
  // The same request again, and the other target, while the page shows.
  navigation.showStorageCleanup(StorageCleanupTarget::messages);
  // There is no drain in between: a page that is already showing serves the request within the
  // call that makes it.
  EXPECT_TRUE(page.cleanups().messages().isPresented());
  EXPECT_EQ(navigation.storageCleanup(), std::nullopt);
  navigation.showStorageCleanup(StorageCleanupTarget::backups);
  EXPECT_TRUE(page.cleanups().backups().isPresented());
  EXPECT_EQ(navigation.storageCleanup(), std::nullopt);
}

// The hub replaces the model (a switch to the demonstration) while the page
// shows: the clean-ups follow the new scanner's home, so that no sheet lists
// the user's files for the demonstration's trasher, which moves nothing.
TEST_F(StorageViewFixture, ReplacedModelBringsCleanUpsOverTheNewScannersHome) {
  const auto realHome = folder / "home";
  std::filesystem::create_directories(realHome / "Downloads");
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before anything lists the folder.
  std::ofstream(realHome / "Downloads" / "setup.iso") << "image";
  scanner->homeFolder = realHome;
  // The page follows this variable, not just the model it holds now: assigning another model to it
  // and calling followModel is what switches the page. The fixture's own pointer keeps the old
  // model alive meanwhile.
  std::shared_ptr<StorageModel> slot = model;
  StorageView page({slot, nullptr, preferences, noHistory, navigation});
  quiet(page);
  page.show();
  drain();
  const auto sync = [](std::function<void()> work) { work(); };
  EXPECT_EQ(page.cleanups().home(), realHome.string());
  page.cleanups().downloads().setRunner(sync);
  page.cleanups().downloads().open();
  drain();
  // A QPointer becomes null when its widget is destroyed, so the check after the switch can tell
  // whether the old sheet is gone without touching a deleted object.
  QPointer<QWidget> oldSheet = page.cleanupSheet(page.cleanups().downloads());
  ASSERT_TRUE(oldSheet);
  ASSERT_EQ(page.cleanups().downloads().rows().size(), 1u);

  auto demo = std::make_shared<ScriptedScanner>();
  demo->homeFolder = "/home/demo";
  slot = std::make_shared<StorageModel>(demo);
  slot->setRunner(sync);
  page.followModel();
  drain();
  EXPECT_EQ(&page.model(), slot.get());
  EXPECT_EQ(page.cleanups().home(), "/home/demo");
  EXPECT_FALSE(oldSheet) << "the old hub's sheet stays open";
  // Fetched anew after the switch and given its runner again, so nothing here relies on a
  // reference or setting from before it.
  auto& downloads = page.cleanups().downloads();
  downloads.setRunner(sync);
  downloads.open();
  drain();
  auto* sheet = qobject_cast<FileCleanupSheet*>(page.cleanupSheet(downloads));
  ASSERT_TRUE(sheet);
  for (const auto& row : downloads.rows()) EXPECT_FALSE(row.path.starts_with(realHome.string())) << row.path;
  EXPECT_FALSE(sheet->moveButton().isEnabled());
}

TEST_F(StorageViewFixture, AScreenshotRunMapsTheHomeFolderOnlyFromAnIdlePageWithoutAScan) {
  struct Case {
    const char* name;
    bool screenshots;
    bool held;
    bool scanning;
    bool scans;
  };
  const Case cases[] = {
      {"an ordinary run starts nothing", false, false, false, false},
      {"idle without a scan", true, false, false, true},
      {"a held scan is left alone", true, true, false, false},
      {"a running scan is left alone", true, false, true, false},
  };
  for (const auto& c : cases) {
    scanner = std::make_shared<ScriptedScanner>();
    model = std::make_shared<StorageModel>(scanner);
    model->setRunner([](std::function<void()> work) { work(); });
    if (c.held) {
      storage::StorageScan scan;
      scan.root = storage::StorageNode::directory("ana", "/home/ana", {});
      scan.home = "/home/ana";
      scanner->script->events.push_back(std::move(scan));
      // Scanning the startup disk leaves a finished result in the model, so the page has something
      // to show and no reason to scan.
      model->scan(StorageModel::Target::startupDisk());
      drain();
      ASSERT_TRUE(model->lastScan()) << c.name;
    }
    // Set directly, because with the inline runner a real scan would be over before the page is
    // shown.
    if (c.scanning) model->setPhase(StorageModel::Phase::scanning);
    // Preparing the held case has itself recorded a scan. Clearing the list leaves only what the
    // page starts.
    scanner->scanned.clear();
    StorageView page({model, nullptr, preferences, noHistory, navigation});
    quiet(page);
    // Has to come after quiet, which turns the mode off, and before show, where the page decides
    // whether to scan.
    page.setScreenshotMode(c.screenshots);
    page.show();
    drain();
    EXPECT_EQ(scanner->scanned,
              c.scans ? std::vector<std::filesystem::path>{"/home/ana"} : std::vector<std::filesystem::path>{})
        << c.name;
    if (c.scans) {
      EXPECT_EQ(model->target().kind, StorageModel::Target::Kind::home) << c.name;
    }
  }
}

// A history that also serves the apps it recorded, or fails to.
class RecordingHistory final : public testing::EmptyHistory, public core::RecordedAppsStore {
 public:
  std::expected<std::vector<core::RecordedApp>, core::StoreError> recordedApps() override {
    // Counted before the outcome is chosen, so a read that fails counts like one that succeeds.
    ++reads;
    if (fails) return std::unexpected(core::StoreError{core::StoreError::Kind::database, 5, "database is locked"});
    return apps;
  }

  std::vector<core::RecordedApp> apps;
  bool fails = false;
  int reads = 0;
};

TEST_F(StorageViewFixture, ShowingThePageReadsNoRecordedAppsForACleanUpNothingOpens) {
  auto history = std::make_shared<RecordingHistory>();
  history->apps = {{"Krita", "org.kde.krita", true}, {"bash", "bash", false}};
  // The page's callback refers to this variable, which is declared before the page and so outlives
  // it.
  std::shared_ptr<core::HistoryStore> current = history;
  StorageView page({model, nullptr, preferences, [&current] { return current; }, navigation});
  quiet(page);
  for (int visit = 0; visit < 2; ++visit) {
    page.hide();
    page.show();
    // A read might run on the global pool, so the test waits for the pool and then drains to
    // deliver any answer. Without this, a count of 0 could just mean that the read had not
    // happened yet.
    QThreadPool::globalInstance()->waitForDone();
    drain();
  }
  EXPECT_EQ(history->reads, 0);
  EXPECT_TRUE(page.cleanups().recordedApps().apps().empty());
}

// The page as the app builds it: the hub's Photos library card, the clean-up
// requests other pages leave in the hub's navigation, the hub's history, and
// the model the hub puts in place of its own.
TEST_F(StorageViewFixture, TheAppsPageServesTheHubsRequestsAndFollowsItsModel) {
  auto history = std::make_shared<RecordingHistory>();
  history->apps = {{"Krita", "org.kde.krita", true}};
  checkup_fakes::Hub hub(true, history);
  // The hub must have the fixture's model before the page is built, since the page takes its model
  // from the hub.
  hub->models().setModel(model);
  // The page has no parent, so the test owns it. Being declared after the hub, it is destroyed
  // first and never outlives what it refers to.
  std::unique_ptr<QWidget> built(makeStoragePage(*hub));
  // The factory returns a plain widget. The cast gives null if that is not the storage page, which
  // ends the test before the pointer is used.
  auto* page = qobject_cast<StorageView*>(built.get());
  ASSERT_TRUE(page);
  quiet(*page);
  EXPECT_EQ(&page->model(), model.get());
  EXPECT_TRUE(page->photosCard());
  page->show();
  QThreadPool::globalInstance()->waitForDone();
  drain();
  hub->navigation().showStorageCleanup(StorageCleanupTarget::messages);
  EXPECT_TRUE(page->cleanups().messages().isPresented());
  EXPECT_EQ(hub->navigation().storageCleanup(), std::nullopt);

  auto replaced = std::make_shared<StorageModel>(std::make_shared<ScriptedScanner>());
  replaced->setRunner([](std::function<void()> work) { work(); });
  // Unlike the test that calls followModel itself, this one only tells the hub; the page has to
  // notice the new model by itself.
  hub->models().setModel(replaced);
  drain();
  EXPECT_EQ(&page->model(), replaced.get());
}

}  // namespace storage_head_tests
}  // namespace ombrelith::ui
