/*
 * Tests the storage page from its model up to its widgets, with fakes in place of the disk scanner
 * and the Trash. A test scripts what a scan delivers and which moves are refused, then reads back
 * what the fakes were asked. The fixture puts the model's background work in a queue, so a test
 * decides when a scan, its developer data or its growth result lands. Many tests finish a sample
 * scan first, then drive the model or a widget and compare the model's state. The expected sizes
 * and orders follow from the sample tree of four files, 1000 bytes in all.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <numbers>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Preferences.h"
#include "Storage/FolderGrowth.h"
#include "Storage/StorageTrasher.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Storage/LargestFilesTab.h"
#include "UI/Pages/Storage/StorageBreadcrumb.h"
#include "UI/Pages/Storage/StorageCategoriesTab.h"
#include "UI/Pages/Storage/StorageChildrenList.h"
#include "UI/Pages/Storage/StorageCleanups.h"
#include "UI/Pages/Storage/StorageItemMenu.h"
#include "UI/Pages/Storage/StorageMapTab.h"
#include "UI/Pages/Storage/StorageResults.h"
#include "UI/Pages/Storage/StorageStyle.h"
#include "UI/Pages/Storage/StorageSunburst.h"
#include "UI/Pages/Storage/StorageView.h"
#include "UI/Pages/Storage/StorageVolumeCard.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Projects/ToastView.h"
#include "UI/Shared/Storage/StorageModel.h"
#include "UI/Shared/Storage/StorageTrashConfirmation.h"

namespace ombrelith::ui {
namespace storage_page_tests {

using ombrelith::testing::TestFolder;
using storage::NodeRef;
using storage::StorageNode;
using Kind = StorageNode::Kind;
using Result = StorageTrashConfirmation::Result;

// Several rounds, so that work posted while one round runs is handled by a later one. The count is
// fixed, so this returns even if events keep coming, and it never waits for a timer that is not
// yet due.
void drain() {
  for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
}

// The name is what follows the last slash: "/home/ana/notes.txt" gives "notes.txt". Without a
// slash rfind returns npos, and npos + 1 wraps to 0, so the whole string would be the name.
NodeRef file(const std::string& path, std::uint64_t size,
             storage::StorageCategory category = storage::StorageCategory::documents) {
  return StorageNode::make(path.substr(path.rfind('/') + 1), path, Kind::file, size, 1, category);
}

// Takes no size, since a directory's size comes from its children. For the path "/" the name is
// empty, which is why the startup disk needs a label from its volume.
NodeRef folder(const std::string& path, std::vector<NodeRef> children) {
  return StorageNode::directory(path.substr(path.rfind('/') + 1), path, std::move(children));
}

// /home/ana with Projects (app/src/main.c, app/build/out.o), Music/song.mp3 and notes.txt.
storage::StorageScan sampleScan(std::string root = "/home/ana") {
  // The tree, the totals and the largest files below are written by hand and must agree, because
  // tests subtract from them. By size the root's children are Projects (500), Music (400) and
  // notes.txt (100).
  storage::StorageScan scan;
  scan.root = folder(
      root, {folder(root + "/Projects",
                    {folder(root + "/Projects/app",
                            {folder(root + "/Projects/app/src", {file(root + "/Projects/app/src/main.c", 300)}),
                             folder(root + "/Projects/app/build", {file(root + "/Projects/app/build/out.o", 200)})})}),
             folder(root + "/Music", {file(root + "/Music/song.mp3", 400, storage::StorageCategory::audio)}),
             file(root + "/notes.txt", 100)});
  // Stays the same whatever root is asked for, so a scan of another folder or drive is one that is
  // not of the home folder.
  scan.home = "/home/ana";
  scan.fileCount = 4;
  // Documents are main.c, out.o and notes.txt: 300 + 200 + 100 = 600 bytes in 3 files. Audio is
  // song.mp3 alone.
  scan.categories = {{storage::StorageCategory::documents, 600, 3}, {storage::StorageCategory::audio, 400, 1}};
  // Largest first, 400 then 300, and looked up in the tree by path instead of being built a second
  // time.
  scan.largestFiles = {StorageNode::descendant(scan.root, root + "/Music/song.mp3"),
                       StorageNode::descendant(scan.root, root + "/Projects/app/src/main.c")};
  return scan;
}

// Answers each path from a table; anything else moves.
class FakeTrasher final : public storage::StorageTrashing {
 public:
  // Matched by the exact path: refusing a folder does not refuse what lies in it.
  std::map<std::string, storage::StorageTrashError> refusals;
  // Mutable because trash() is const in the interface. It tells a test which moves really reached
  // the trasher, and in which order.
  mutable std::vector<storage::TrashConfirmation> asked;
  std::expected<std::optional<std::filesystem::path>, storage::StorageTrashError> trash(
      const storage::TrashConfirmation& confirmation) const override {
    // Recorded before the refusal is looked up, so refused paths are in the list as well.
    asked.push_back(confirmation);
    if (auto refusal = refusals.find(confirmation.path); refusal != refusals.end())
      return std::unexpected(refusal->second);
    // Only a made-up place in the Trash is reported; nothing moves on disk.
    return std::filesystem::path("/home/ana/.local/share/Trash/files") /
           std::filesystem::path(confirmation.path).filename();
  }
};

class FakeScanner final : public storage::StorageScanning {
 public:
  // What one scan delivers. A finished scan among the events makes it succeed, an error without
  // events makes it fail, and an empty script is a stream that just ends.
  struct Script {
    std::deque<storage::StorageScanEvent> events;
    std::optional<storage::StorageScanError> error;
  };
  // Plays one script. It owns its copy, so the scanner may hand out further scripts while this
  // stream is still being read.
  class Stream final : public storage::StorageScanStream {
   public:
    explicit Stream(Script script) : script_(std::move(script)) {}
    // Hands out each event once, from the front, and never blocks. An empty result means that the
    // stream is over.
    std::optional<storage::StorageScanEvent> next() override {
      if (script_.events.empty()) return std::nullopt;
      auto event = std::move(script_.events.front());
      script_.events.pop_front();
      return event;
    }
    // The answer is the same before and after the events run out; it does not depend on how far
    // the stream was read.
    std::optional<storage::StorageScanError> error() const override { return script_.error; }
    // Does nothing, so events not yet read would still come after a cancel.
    void cancel() override {}

   private:
    Script script_;
  };

  std::filesystem::path home() const override { return "/home/ana"; }
  // A drive at /media/usb; everything else is on the root file system.
  std::optional<storage::VolumeSummary> volume(const std::filesystem::path& path) const override {
    // Noted before the answer, so tests can check whose volume was read first and whose was read
    // last.
    volumesRead.push_back(path);
    // A test on the start of the path, so the drive's own root and what lies below it both belong
    // to the drive.
    if (path.string().starts_with("/media/usb"))
      return storage::VolumeSummary{"USB", "/media/usb", "exfat", 64, 32, 32};
    // The label is looked up at each call, so a test can change it between two scans.
    return storage::VolumeSummary{rootLabel, "/", "ext4", 1000, 400, 400};
  }
  storage::FullDiskAccessStatus fullDiskAccess() const override { return storage::FullDiskAccessStatus::granted; }
  // Ignores the folder asked for: the next script decides which tree arrives. With no script left
  // the stream is empty, which stands for a scan that ends without a result.
  std::unique_ptr<storage::StorageScanStream> scan(const std::filesystem::path&) const override {
    Script script;
    if (!scripts.empty()) {
      script = std::move(scripts.front());
      scripts.pop_front();
    }
    return std::make_unique<Stream>(std::move(script));
  }
  // Without a scan or a tree there are no items; otherwise the same list comes back whatever the
  // tree holds.
  std::vector<storage::DeveloperItem> developerLens(const storage::StorageScan* scan) const override {
    if (!scan || !scan->root) return {};
    return lens;
  }
  // A reference into this object, so the scanner must outlive a move that uses it. The shared
  // pointer in the fixture sees to that.
  const storage::StorageTrashing& trasher() const override { return trasher_; }
  std::optional<std::filesystem::path> sizesFile() const override { return sizes; }
  std::optional<core::TimeMachineStatus> timeMachine() const override { return std::nullopt; }

  // Used up from the front by scan(), which is const, hence mutable. A script left over from an
  // earlier step would be played before a newer one.
  mutable std::deque<Script> scripts;
  std::vector<storage::DeveloperItem> lens;
  // Unset by default, so only a test that sets it has a file for sizes to compare with.
  std::optional<std::filesystem::path> sizes;
  mutable std::vector<std::filesystem::path> volumesRead;
  std::string rootLabel = "System";
  FakeTrasher trasher_;
};

// GoogleTest builds a new fixture for each test, so scripts, queued work and revealed paths start
// out empty.
struct PageModel : ::testing::Test {
  std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>();
  // Must stay below the scanner: members are initialised in the order they are declared, and this
  // one is built from it.
  StorageModel model{scanner};
  // Work the model handed to its runner, not yet run. Tests take it out to hold back a result or
  // to run one stage at a time.
  std::vector<std::function<void()>> queued;
  std::vector<std::string> revealed;

  void SetUp() override {
    // Must be set before the first scan. From here on all work given to the runner waits in the
    // queue and later runs on the test's own thread, so no test depends on thread timing.
    model.setRunner([this](std::function<void()> work) { queued.push_back(std::move(work)); });
    // Notes the path instead of opening a file manager.
    model.setRevealer([this](const std::string& path) { revealed.push_back(path); });
  }
  // Runs queued work (and what it queues) until nothing is left.
  void settle() {
    // Events go first, because the result of finished work may arrive as an event and queue the
    // next stage. The queue therefore counts as empty only after drain(). The limit of 20 rounds
    // keeps work that queues itself again from hanging the test.
    for (int round = 0; round < 20; ++round) {
      drain();
      if (queued.empty()) return;
      // Taken out before it runs: a job may push to the queue, which could reallocate the vector
      // under a loop that walks it. The clear() is needed because a moved-from vector need not be
      // empty.
      auto work = std::move(queued);
      queued.clear();
      for (auto& each : work) each();
    }
    drain();
  }
  // Plays a stream whose single event is the finished scan, then runs all that follows from it.
  // The script goes to the back of the line, so earlier ones must have been used up. The model
  // takes its root from the tree in the event.
  void finishScan(storage::StorageScan scan) {
    FakeScanner::Script script;
    script.events.push_back(std::move(scan));
    scanner->scripts.push_back(std::move(script));
    model.scan();
    settle();
  }
  // Plays the user's yes. The move itself is queued work, so its effects show only after settle().
  void confirmPending() {
    model.trashStep().confirm(model.trasher());
    settle();
  }
};

// The trash step

TEST_F(PageModel, TrashStepMovesEachPathAndReportsInOrder) {
  auto& step = model.trashStep();
  // The middle path is refused, to show that a refusal does not stop the paths after it.
  scanner->trasher_.refusals.emplace("/home/ana/b", storage::StorageTrashError::protectedLocation("/home/ana/b"));
  std::vector<std::pair<std::string, bool>> heard;
  // Filled inside the callback, since the flag has to be read at the moment of each report.
  std::vector<bool> runningWhenHeard;
  step.ask({{"/home/ana/a", 1}, {"/home/ana/b", 2}, {"/home/ana/c", 3}}, "Move 3 items?", "A note.",
           [&](const std::string& path, const Result& result) {
             heard.emplace_back(path, result.has_value());
             runningWhenHeard.push_back(step.isRunning());
           });
  ASSERT_TRUE(step.pending());
  // The fixed sentence comes first, then the note after a blank line. Without a note nothing is
  // added.
  EXPECT_EQ(step.pending()->message, "You can put it back from the Trash.\n\nA note.");
  // Takes effect at once, before any queued work runs: the request is gone and the step counts as
  // running.
  step.confirm(model.trasher());
  EXPECT_FALSE(step.pending());
  EXPECT_TRUE(step.isRunning());
  // While running, new requests are refused.
  step.ask({{"/home/ana/d", 1}}, "Another", "", [](const std::string&, const Result&) {});
  EXPECT_FALSE(step.pending());
  settle();
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, bool>>{
                       {"/home/ana/a", true}, {"/home/ana/b", false}, {"/home/ana/c", true}}));
  // Still running at the third report too: the flag falls only after the last path has been
  // reported.
  EXPECT_EQ(runningWhenHeard, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(step.isRunning());
  // Three, not four: the request made during the run was dropped, not kept for later.
  ASSERT_EQ(scanner->trasher_.asked.size(), 3u);
  EXPECT_EQ(scanner->trasher_.asked[1].path, "/home/ana/b");
}

TEST_F(PageModel, TrashStepCancelAndReplace) {
  auto& step = model.trashStep();
  int firstHeard = 0, secondHeard = 0;
  // A request without paths is not even asked about, so no dialog would show.
  step.ask({}, "Nothing", "", [&](const std::string&, const Result&) { ++firstHeard; });
  EXPECT_FALSE(step.pending());
  step.ask({{"/home/ana/a", 1}}, "First", "", [&](const std::string&, const Result&) { ++firstHeard; });
  // A second request before an answer replaces the first; they do not line up.
  step.ask({{"/home/ana/b", 1}}, "Second", "", [&](const std::string&, const Result&) { ++secondHeard; });
  EXPECT_EQ(step.pending()->title, "Second");
  step.setPresented(true);  // changes nothing
  EXPECT_TRUE(step.isPresented());
  step.setPresented(false);  // the dialog's Cancel
  EXPECT_FALSE(step.pending());
  settle();
  // Neither a replaced nor a cancelled request calls its callback, so a caller must not count on
  // hearing back.
  EXPECT_EQ(firstHeard + secondHeard, 0);
  EXPECT_TRUE(scanner->trasher_.asked.empty());
  step.confirm(model.trasher());  // nothing waits: nothing runs
  EXPECT_FALSE(step.isRunning());
  // A confirmed request without paths runs and ends at once.
  step.run(StorageTrashConfirmation::Request{}, model.trasher());
  // Checked without settle(): with no path to report, the flag must not wait for queued work.
  EXPECT_FALSE(step.isRunning());
}

// Scans

TEST(StorageModelTexts, FailureTexts) {
  using E = storage::StorageScanError;
  // Both permission errors, EACCES and EPERM, give the same plain text. The slash at the end of
  // the next path must not leave the name empty.
  EXPECT_EQ(StorageModel::failureText(E::unreadableRoot("/home/ana/Private", EACCES)), "Ombrelith can't read Private.");
  EXPECT_EQ(StorageModel::failureText(E::unreadableRoot("/home/ana/Private/", EPERM)), "Ombrelith can't read Private.");
  // Other errors quote the system's text. It is built with strerror here because its wording
  // differs between C libraries and locales.
  EXPECT_EQ(StorageModel::failureText(E::unreadableRoot("/mnt/gone", ENOENT)),
            std::string("Couldn't open gone (") + std::strerror(ENOENT) + ").");
  using T = storage::StorageTrashError;
  EXPECT_EQ(StorageModel::trashFailureReason(T::protectedLocation("/home/ana")), "Ombrelith doesn't move that folder.");
  // A failure's own text passes through unchanged, while a protected folder gets a sentence of the
  // page's own.
  EXPECT_EQ(StorageModel::trashFailureReason(T::failed("Disk on fire")), "Disk on fire");
  EXPECT_EQ(StorageModel::trashFailureReason(T::notFound("/x")), T::notFound("/x").describe());
}

TEST_F(PageModel, FinishedScanShowsTheRootAndKeepsTheOldTreeWhileRescanning) {
  scanner->lens = {{storage::DeveloperItem::Kind::nodeModules, "node_modules", "/home/ana/Projects/app/build", 200,
                    "npm install", "shippingbox"}};
  finishScan(sampleScan());
  ASSERT_TRUE(model.lastScan());
  EXPECT_EQ(model.phase(), StorageModel::Phase::idle);
  // No focus path means that the root is in focus, so focusedNode() still answers with the root.
  EXPECT_FALSE(model.focusPath());
  EXPECT_FALSE(model.segments().empty());
  EXPECT_EQ(model.focusedNode()->path, "/home/ana");
  ASSERT_TRUE(model.volume());
  EXPECT_EQ(scanner->volumesRead.front(), "/home/ana");  // the scanned root's volume
  EXPECT_FALSE(model.isLoadingLens());
  EXPECT_EQ(model.developerItems().size(), 1u);

  // A new scan keeps the old tree until it finishes; a stream that ends
  // without a finished scan leaves the page idle with the old tree.
  const auto old = model.lastScan();
  // No script is left, so this scan gets the empty stream and ends without a tree.
  model.scan();
  EXPECT_EQ(model.phase(), StorageModel::Phase::scanning);
  EXPECT_EQ(model.lastScan(), old);
  settle();
  EXPECT_EQ(model.phase(), StorageModel::Phase::idle);
  EXPECT_EQ(model.lastScan(), old);

  // A failure keeps the tree too.
  FakeScanner::Script failing;
  failing.error = storage::StorageScanError::unreadableRoot("/home/ana", EACCES);
  scanner->scripts.push_back(failing);
  model.scan();
  settle();
  EXPECT_EQ(model.phase(), StorageModel::Phase::failed);
  // Names the folder by its last part, "ana", not by its path.
  EXPECT_EQ(model.failure(), "Ombrelith can't read ana.");
  EXPECT_EQ(model.lastScan(), old);
}

TEST_F(PageModel, LensOfAReplacedScanIsDropped) {
  scanner->lens = {{storage::DeveloperItem::Kind::npmCache, "npm", "/home/ana/.npm", 10, "", "shippingbox"}};
  FakeScanner::Script first;
  first.events.push_back(sampleScan());
  scanner->scripts.push_back(first);
  model.scan();
  // Run the scan only: its lens is queued, not yet run.
  for (int i = 0; i < 3 && !model.lastScan(); ++i) {
    // One stage at a time: settle() would go on to run the lens as well. The loop stops as soon as
    // the tree has landed.
    auto work = std::move(queued);
    queued.clear();
    for (auto& each : work) each();
    drain();
  }
  ASSERT_TRUE(model.lastScan());
  // The rest of the test needs the lens to be still outstanding here.
  ASSERT_TRUE(model.isLoadingLens());
  // Kept out of the queue, or the settle() inside finishScan() would run it before the second scan
  // is done.
  auto firstLens = std::move(queued);
  queued.clear();
  scanner->lens = {};
  finishScan(sampleScan());  // a second scan finishes with no developer data
  EXPECT_TRUE(model.developerItems().empty());
  for (auto& each : firstLens) each();  // the first scan's lens arrives late
  settle();
  EXPECT_TRUE(model.developerItems().empty());
  EXPECT_FALSE(model.isLoadingLens());
}

TEST_F(PageModel, GrowthForTheSameRootOnly) {
  TestFolder folderOnDisk;
  // The file does not exist yet, so the first scan has nothing to compare with and only leaves a
  // record for the second.
  scanner->sizes = folderOnDisk / "storage-sizes.json";
  // One video whose size is the only thing that changes, so growth can come from the Videos folder
  // alone.
  auto big = [](std::uint64_t size) {
    storage::StorageScan scan;
    scan.root = folder("/home/ana", {folder("/home/ana/Videos", {file("/home/ana/Videos/a.mkv", size)})});
    scan.home = "/home/ana";
    return scan;
  };
  finishScan(big(1'000'000'000));
  EXPECT_FALSE(model.growth());  // no earlier record
  // From 1 GB to 2 GB under the same root: the folder grew by 1 GB against the record of the scan
  // before.
  finishScan(big(2'000'000'000));
  ASSERT_TRUE(model.growth());
  ASSERT_FALSE(model.growth()->folders.empty());
  // However many folders grew, the list is held to five.
  EXPECT_LE(model.growth()->folders.size(), 5u);

  // A growth result that lands after a scan of another root is dropped.
  FakeScanner::Script same;
  same.events.push_back(big(3'000'000'000));
  scanner->scripts.push_back(same);
  model.scan();
  // The scan itself, then (before its growth lands) another root finishes.
  auto work = std::move(queued);
  queued.clear();
  for (auto& each : work) each();
  drain();
  // What the finished scan queued, its growth included, is held back until the other root's scan
  // has landed.
  auto growthWork = std::move(queued);
  queued.clear();
  finishScan(sampleScan("/home/ana/Projects"));
  // Run late on purpose. The result belongs to /home/ana, while the page now shows
  // /home/ana/Projects.
  for (auto& each : growthWork) each();
  settle();
  EXPECT_EQ(model.lastScan()->root->path, "/home/ana/Projects");
  EXPECT_FALSE(model.growth());
}

// Focus, breadcrumb, selection

TEST_F(PageModel, FocusAndBreadcrumb) {
  finishScan(sampleScan());
  // Nodes are taken from the model's own tree, as a click in the page would give them.
  const auto app = StorageNode::descendant(model.lastScan()->root, "/home/ana/Projects/app");
  const auto src = StorageNode::descendant(app, "/home/ana/Projects/app/src");
  model.focus(src);
  EXPECT_EQ(model.focusPath(), "/home/ana/Projects/app/src");
  const auto crumbs = model.breadcrumb();
  // Both ends count: ana, Projects, app and src.
  ASSERT_EQ(crumbs.size(), 4u);
  EXPECT_EQ(crumbs.front()->path, "/home/ana");
  EXPECT_EQ(crumbs.back()->path, "/home/ana/Projects/app/src");
  // A file, an empty folder, a small-files node: no change.
  model.focus(StorageNode::descendant(src, "/home/ana/Projects/app/src/main.c"));
  model.focus(folder("/home/ana/Empty", {}));
  model.focus(StorageNode::make("2 smaller files", "/home/ana", Kind::smallFiles, 10, 2));
  EXPECT_EQ(model.focusPath(), "/home/ana/Projects/app/src");
  // Focusing the root clears the focus path instead of storing the root's path, so the root has a
  // single form.
  model.focus(model.lastScan()->root);
  EXPECT_FALSE(model.focusPath());
  EXPECT_EQ(model.breadcrumb().size(), 1u);
}

// The header shows the volume of the scan's root, and keeps showing it when
// it is read again: after a move and each time the page shows.
TEST_F(PageModel, VolumeReadAgainIsTheScannedDrives) {
  finishScan(sampleScan("/media/usb"));
  ASSERT_TRUE(model.volume());
  EXPECT_EQ(model.volume()->name, "USB");
  model.askToTrash("/media/usb/notes.txt", "notes.txt", 100);
  confirmPending();
  EXPECT_EQ(model.toast(), "Moved “notes.txt” to the Trash. Empty the Trash to get the space back.");
  // The read after the move, the latest one, still asks for the scanned root and not for the home
  // folder or "/".
  EXPECT_EQ(scanner->volumesRead.back(), "/media/usb");
  EXPECT_EQ(model.volume()->name, "USB");
  model.readVolume();
  settle();
  EXPECT_EQ(model.volume()->name, "USB");
  // Before any scan, the startup disk.
  StorageModel fresh{scanner};
  // SetUp() gave a runner to the fixture's model only. This one runs the work on the spot, so
  // drain() is enough to bring in the result.
  fresh.setRunner([](std::function<void()> work) { work(); });
  fresh.readVolume();
  drain();
  EXPECT_EQ(scanner->volumesRead.back(), "/");
}

// The root of a startup-disk scan bears the root file system's label, or
// "System Disk" without one, never "/"; so do the card's title and its
// startup item, which names no other drive.
TEST_F(PageModel, StartupDiskNames) {
  // Buttons without text are skipped, so only the names of the crumbs are compared.
  const auto crumbTexts = [](StorageBreadcrumb& crumbs) {
    std::vector<std::string> texts;
    for (auto* button : crumbs.findChildren<QToolButton*>())
      if (!button->text().isEmpty()) texts.push_back(button->text().toStdString());
    return texts;
  };
  // The label is what the root's volume reports; the name is what the page should show for it. A
  // label of "/" counts as none.
  struct Case {
    const char* label;
    const char* name;
  };
  for (const auto& c : {Case{"System", "System"}, Case{"/", "System Disk"}}) {
    SCOPED_TRACE(c.label);
    // Set before the scan, because the volume is read in the course of it.
    scanner->rootLabel = c.label;
    finishScan(sampleScan("/"));
    ASSERT_EQ(model.lastScan()->root->path, "/");
    StorageBreadcrumb crumbs(model);
    EXPECT_EQ(crumbTexts(crumbs), std::vector<std::string>{c.name});
    StorageCleanups cleanups("/home/ana");
    StorageVolumeCard card(model, cleanups);
    EXPECT_EQ(card.title().toStdString(), c.name);
    // Started only to read the title while it runs. It has no script, so it brings no new tree.
    model.scan(StorageModel::Target::startupDisk());
    EXPECT_EQ(StorageView::scanningTitle(model),
              std::string(c.label) == "/" ? "Mapping the startup disk…" : std::string("Mapping System…"));
    // Stops the scan and runs what it left in the queue, so that nothing of this case reaches the
    // next one.
    model.stop();
    settle();
  }
  // Over another drive the card names it, and its startup item still the startup disk.
  finishScan(sampleScan("/media/usb"));
  StorageCleanups cleanups("/home/ana");
  StorageVolumeCard card(model, cleanups);
  EXPECT_EQ(card.title().toStdString(), "USB");
  QStringList items;
  for (auto* action : card.scanButton()->menu()->actions())
    if (!action->isSeparator()) items << action->text();
  // The label is still "/" from the last case, hence "System Disk" for the startup item although
  // the card itself is about the USB drive.
  EXPECT_EQ(items, (QStringList{"Home Folder", "System Disk", "Choose Folder…"}));
}

TEST(StorageBreadcrumbTest, SixCrumbsShowTheRootAnEllipsisAndTheLastFour) {
  std::vector<NodeRef> crumbs;
  for (int i = 0; i < 6; ++i) crumbs.push_back(folder("/r" + std::to_string(i), {}));
  const auto shown = StorageBreadcrumb::shown(crumbs);
  // Of r0 to r5, r1 gives way: shown are r0, r2, r3, r4 and r5. The ellipsis is no entry of its
  // own but a mark on the crumb after the gap, here r2.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].node, crumbs[0]);
  EXPECT_TRUE(shown[1].elidedBefore);
  EXPECT_EQ(shown[1].node, crumbs[2]);
  EXPECT_EQ(shown[4].node, crumbs[5]);
  // Five crumbs fit as they are, so this is the longest path shown without a gap.
  crumbs.pop_back();
  const auto five = StorageBreadcrumb::shown(crumbs);
  ASSERT_EQ(five.size(), 5u);
  for (const auto& crumb : five) EXPECT_FALSE(crumb.elidedBefore);
}

TEST_F(PageModel, QuickLookSelectionAndTrashRequests) {
  finishScan(sampleScan());
  const auto rows = model.focusedNode()->children();
  // Folded files carry the path of their folder, so that path must not be taken for a file to
  // preview.
  const auto small = StorageNode::make("3 smaller files", "/home/ana", Kind::smallFiles, 10, 3);
  model.toggleQuickLook(rows, small);  // nothing selected, the fallback is folded files
  EXPECT_FALSE(model.quickLookPath());
  model.setSelectedID("/home/ana/notes.txt");
  // The same call opens the preview and, made again, closes it.
  model.toggleQuickLook(rows, nullptr);
  EXPECT_EQ(model.quickLookPath(), "/home/ana/notes.txt");
  model.toggleQuickLook(rows, nullptr);
  EXPECT_FALSE(model.quickLookPath());

  // Works on the selected row, so no path is passed. It only asks; nothing moves until the request
  // is confirmed.
  model.trashSelection(rows);
  ASSERT_TRUE(model.trashStep().pending());
  EXPECT_EQ(model.trashStep().pending()->title,
            "Move “notes.txt” (" + core::Formatters::bytes(100) + ") to the Trash?");
  EXPECT_EQ(model.trashStep().pending()->message, "You can put it back from the Trash.");
  // Replaces the request for notes.txt, which is still waiting, and adds a note to the message.
  model.askToTrash("/home/ana/Music", "Music", 400, std::string("Your playlists stay."));
  EXPECT_EQ(model.trashStep().pending()->message, "You can put it back from the Trash.\n\nYour playlists stay.");

  // While a move runs, new requests are ignored.
  model.trashStep().confirm(model.trasher());
  model.askToTrash("/home/ana/notes.txt", "notes.txt", 100);
  EXPECT_FALSE(model.trashStep().pending());
  settle();

  // Show in Files: the item, or its folder when it is gone.
  model.revealInFiles("/nonexistent-place/for/sure.txt");
  // One level up and no further: the folder does not exist on disk either, and is still the one
  // shown.
  EXPECT_EQ(revealed.back(), "/nonexistent-place/for");
  TestFolder existing;
  // The other case needs a file that is really there, since the choice depends on the disk and not
  // on the scanned tree.
  const auto real = existing.write("real.txt", "x").string();
  model.revealInFiles(real);
  EXPECT_EQ(revealed.back(), real);
}

// A move's effects

TEST_F(PageModel, MovingTheFocusedFolderFocusesItsParent) {
  scanner->lens = {
      {storage::DeveloperItem::Kind::derivedData, "Build", "/home/ana/Projects/app/build", 200, "", "hammer"},
      {storage::DeveloperItem::Kind::npmCache, "npm", "/home/ana/.npm", 5, "", "shippingbox"}};
  finishScan(sampleScan());
  // The focus lies inside the folder about to move, so it cannot stay where it is.
  model.focus(StorageNode::descendant(model.lastScan()->root, "/home/ana/Projects/app/build"));
  model.setSelectedID("/home/ana/Projects/app/build/out.o");
  model.askToTrash("/home/ana/Projects/app", "app", 500);
  confirmPending();
  // The nearest folder left is the parent of app, not of the focused build folder, since app goes
  // as well. Projects is now empty, yet it keeps the focus, although focus() itself refuses empty
  // folders.
  EXPECT_EQ(model.focusPath(), "/home/ana/Projects");
  EXPECT_FALSE(StorageNode::descendant(model.lastScan()->root, "/home/ana/Projects/app"));
  // The tree is corrected without a new scan, up to the root: 1000 - 500 = 500.
  EXPECT_EQ(model.lastScan()->root->size, 500u);
  EXPECT_TRUE(model.lastScan()->categoriesAreStale);  // a folder left
  ASSERT_EQ(model.developerItems().size(), 1u);
  // The build item lay under the moved folder and went with it; the npm cache lies elsewhere and
  // stays.
  EXPECT_EQ(model.developerItems()[0].path, "/home/ana/.npm");
  EXPECT_EQ(model.selectedID(), "/home/ana/Projects/app/build/out.o");  // kept
  EXPECT_EQ(model.toast(), "Moved “app” to the Trash. Empty the Trash to get the space back.");
  EXPECT_FALSE(model.hovered());
}

TEST_F(PageModel, MovingAFileLowersItsCategory) {
  finishScan(sampleScan());
  model.askToTrash("/home/ana/notes.txt", "notes.txt", 100);
  confirmPending();
  // A single file has one known category, so the totals can be corrected exactly: documents fall
  // from 600 to 500.
  EXPECT_FALSE(model.lastScan()->categoriesAreStale);
  for (const auto& c : model.lastScan()->categories) {
    if (c.category == storage::StorageCategory::documents) {
      EXPECT_EQ(c.bytes, 500u);
    }
  }
}

TEST_F(PageModel, RefusedMoveChangesNothingButTheToast) {
  finishScan(sampleScan());
  const auto before = model.lastScan();
  scanner->trasher_.refusals.emplace("/home/ana/Music",
                                     storage::StorageTrashError::protectedLocation("/home/ana/Music"));
  model.askToTrash("/home/ana/Music", "Music", 400);
  confirmPending();
  // The tree must stay as it is, since the folder is still on disk.
  EXPECT_EQ(model.lastScan(), before);
  EXPECT_EQ(model.toast(), "Couldn't move “Music” to the Trash. Ombrelith doesn't move that folder.");
}

TEST_F(PageModel, ANewToastReplacesTheOldAndStaysItsFullTime) {
  model.showToast("One");
  // In milliseconds. The test does not sit through them; it restarts the timer with zero further
  // down.
  EXPECT_EQ(model.toastTimer().interval(), 5'000);
  EXPECT_TRUE(model.toastTimer().isActive());
  model.showToast("Two");
  EXPECT_EQ(model.toast(), "Two");
  EXPECT_TRUE(model.toastTimer().isActive());
  // Its time comes: a zero-length wait fires on the next turn.
  model.toastTimer().start(0);
  drain();
  EXPECT_FALSE(model.toast());
}

// The map

TEST(StorageSunburstTest, GeometryOfA300By200Area) {
  // The outer radius is half the shorter side, 200 / 2 = 100. The hole takes 30, and the 70 points
  // between them make four rings of 17.5.
  const auto g = StorageSunburst::geometry({300, 200});
  EXPECT_DOUBLE_EQ(g.outerRadius, 100);
  EXPECT_DOUBLE_EQ(g.innerRadius, 30);
  EXPECT_DOUBLE_EQ(g.ringWidth, 17.5);
  EXPECT_EQ(g.center, QPointF(150, 100));
  EXPECT_DOUBLE_EQ(g.labelBox.width(), 46.5);
}

TEST_F(PageModel, SunburstHitTestHoverClickAndKeys) {
  finishScan(sampleScan());
  StorageSunburst chart(model);
  chart.resize(300, 200);
  const QPointF c(150, 100);
  // The focused folder's children: Projects (500), Music (400), notes.txt (100).
  struct Case {
    const char* name;
    QPointF point;
    std::optional<std::string> id;
  };
  // Projects is 500 of 1000 bytes, so its slice ends half way round. The value is read from the
  // model, so that the point tested lies on the very angle the chart compares with.
  const double border = model.segments()[0].endAngle;  // where Music starts in ring 1
  // Offsets are from the centre, with y growing downwards, so a negative y is up, where angle 0
  // lies. Angles grow clockwise: x is r * sin(a) and y is -r * cos(a). The disc ends just short of
  // 30 points, which already belong to ring 1.
  const Case cases[] = {
      {"29 points up lies in the disc", c + QPointF(0, -29), std::nullopt},
      {"30 points up is ring 1", c + QPointF(0, -30), "/home/ana/Projects"},
      {"40 points up is the largest child", c + QPointF(0, -40), "/home/ana/Projects"},
      {"beyond the outer radius", c + QPointF(0, -101), std::nullopt},
      {"a slice border belongs to the slice that starts there",
       c + QPointF(40 * std::sin(border), -40 * std::cos(border)), "/home/ana/Music"},
  };
  for (const auto& each : cases) {
    const auto found = chart.segmentAt(each.point);
    EXPECT_EQ(found ? std::optional(found->id()) : std::nullopt, each.id) << each.name;
  }
  chart.hover(c + QPointF(0, -40));
  ASSERT_TRUE(model.hovered());
  // The disc is no slice, so moving onto it must clear the hover and not leave the last slice lit.
  chart.hover(c + QPointF(0, -29));
  EXPECT_FALSE(model.hovered());

  // Keys: right from nothing hovers the first, left the last.
  EXPECT_TRUE(chart.press(Qt::Key_Right));
  EXPECT_EQ(model.hovered()->id(), "/home/ana/Projects");
  // Left from the first slice wraps round to the last, notes.txt; a second left then lands on
  // Music.
  EXPECT_TRUE(chart.press(Qt::Key_Left));
  EXPECT_TRUE(chart.press(Qt::Key_Left));
  EXPECT_EQ(model.hovered()->id(), "/home/ana/Music");
  // False says that the key was not used: with the root in focus there is nothing to zoom out of.
  EXPECT_FALSE(chart.press(Qt::Key_Escape));  // at the root
  chart.press(Qt::Key_Left);                  // Projects again
  EXPECT_TRUE(chart.press(Qt::Key_Return));
  EXPECT_EQ(model.focusPath(), "/home/ana/Projects");
  // The hovered slice belonged to the old ring layout, so zooming drops it.
  EXPECT_FALSE(model.hovered());
  EXPECT_FALSE(chart.press(Qt::Key_Return));  // nothing hovered
  chart.click(c);                             // the centre zooms out
  EXPECT_FALSE(model.focusPath());
  chart.click(c + QPointF(0, -40));  // a folder slice zooms in
  EXPECT_EQ(model.focusPath(), "/home/ana/Projects");
  EXPECT_NE(chart.accessibilitySummary().find("Storage map of Projects"), std::string::npos);
}

TEST(StorageSunburstTest, SliceColours) {
  const auto scheme = ColorScheme::light;
  const auto dir = folder("/a/b", {file("/a/b/c", 1)});
  const storage::SunburstSegment folderSlice{dir, 2, 0, 1, 0};
  const storage::SunburstSegment fileSlice{file("/a/f", 1), 2, 0, 1, 0};
  const storage::SunburstSegment merged{storage::SunburstSegment::Merged{"/a", 4, 10}, 1, 0, 1, -1};
  // A file slice is the folder's colour at 0.55 of its alpha: 0.86 * 0.55 = 0.473. Merged slices
  // have an alpha of their own, raised when more contrast is asked for. The tolerance is there
  // because QColor keeps alpha as a whole number.
  EXPECT_NEAR(StorageSunburst::sliceColor(folderSlice, scheme, Contrast::standard).alphaF(), 0.86, 0.01);
  EXPECT_NEAR(StorageSunburst::sliceColor(fileSlice, scheme, Contrast::standard).alphaF(), 0.86 * 0.55, 0.01);
  EXPECT_NEAR(StorageSunburst::sliceColor(merged, scheme, Contrast::standard).alphaF(), 0.35, 0.01);
  EXPECT_NEAR(StorageSunburst::sliceColor(merged, scheme, Contrast::increased).alphaF(), 0.6, 0.01);
  EXPECT_NEAR(StorageSunburst::hoverOverlay(ColorScheme::light, Contrast::standard).alphaF(), 0.18, 0.01);
  EXPECT_NEAR(StorageSunburst::hoverOverlay(ColorScheme::dark, Contrast::increased).alphaF(), 0.40, 0.01);
  // Branch colours repeat: index 7 gets the colour of index 0, so a folder with many children
  // never runs out.
  EXPECT_EQ(StorageStyle::branchColor(7, scheme, Contrast::standard),
            StorageStyle::branchColor(0, scheme, Contrast::standard));
  // With a total of zero there is no share to give, so a dash takes the place of a division by
  // zero.
  EXPECT_EQ(StorageSunburst::shareText(5, 0, "Library"), "– of Library");
}

TEST(StorageStyleTest, Symbols) {
  // The extension counts whatever its case, and it turns a plain folder into an app.
  EXPECT_EQ(StorageStyle::symbol(*folder("/a/Tool.APP", {})), "app.dashed");
  EXPECT_EQ(StorageStyle::symbol(*folder("/a/b", {})), "folder.fill");
  EXPECT_EQ(StorageStyle::symbol(*file("/a/x", 1, storage::StorageCategory::other)), "doc");
  EXPECT_EQ(StorageStyle::symbol(*file("/a/x", 1, storage::StorageCategory::audio)), "music.note");
  // For these two kinds the kind alone decides the symbol.
  EXPECT_EQ(StorageStyle::symbol(*StorageNode::make("x", "/a", Kind::smallFiles, 1, 1)), "doc.on.doc");
  EXPECT_EQ(StorageStyle::symbol(*StorageNode::make("x", "/a/x", Kind::unreadable, 0, 0)), "lock.fill");
}

TEST_F(PageModel, ListLayoutHighlightAndKeys) {
  // Compact below 340 points. A width of 0 is not compact: it means the list has not been laid out
  // yet.
  EXPECT_TRUE(StorageChildrenList::isCompact(339));
  EXPECT_FALSE(StorageChildrenList::isCompact(340));
  EXPECT_FALSE(StorageChildrenList::isCompact(0));
  // An empty folder gives 0, not the NaN of 0 / 0, which would spoil the drawn bar.
  EXPECT_EQ(StorageChildrenList::shareFraction(0, 0), 0);
  EXPECT_EQ(StorageChildrenList::shareFraction(5, 10), 0.5);
  const auto projects = folder("/home/ana/Projects", {});
  // A row lights up for anything below its folder, however deep the hovered slice lies.
  EXPECT_TRUE(StorageChildrenList::isHighlighted(*projects, std::string("/home/ana/Projects/app/src")));
  // A shared beginning is not enough: the match has to end at a slash or at the end of the path.
  EXPECT_FALSE(StorageChildrenList::isHighlighted(*projects, std::string("/home/ana/Projectsx")));
  // Folded files share their folder's path, so even an equal path must not light up their row.
  EXPECT_FALSE(StorageChildrenList::isHighlighted(*StorageNode::make("s", "/home/ana/Projects", Kind::smallFiles, 1, 1),
                                                  std::string("/home/ana/Projects")));

  finishScan(sampleScan());
  StorageChildrenList list(model);
  ASSERT_EQ(list.rows().size(), 3u);
  model.setSelectedID("/home/ana/notes.txt");
  // Delete alone must do nothing; only Control with it, and no Shift, asks to move the selected
  // row.
  QKeyEvent plainDelete(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(&list, &plainDelete);
  EXPECT_FALSE(model.trashStep().pending());
  QKeyEvent shiftDelete(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
  QCoreApplication::sendEvent(&list, &shiftDelete);
  EXPECT_FALSE(model.trashStep().pending());
  QKeyEvent ctrlDelete(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier);
  QCoreApplication::sendEvent(&list, &ctrlDelete);
  ASSERT_TRUE(model.trashStep().pending());
  EXPECT_EQ(model.trashStep().pending()->paths, std::vector<std::string>{"/home/ana/notes.txt"});
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  // The event goes straight to the list, so the test needs neither a shown window nor the keyboard
  // focus.
  QCoreApplication::sendEvent(&list, &space);
  EXPECT_EQ(model.quickLookPath(), "/home/ana/notes.txt");
  // Return opens the current row's folder, as a double click does.
  list.setCurrentIndex(list.model()->index(0, 0));
  ASSERT_EQ(list.rows()[0]->path, "/home/ana/Projects");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&list, &enter);
  EXPECT_EQ(model.focusPath(), "/home/ana/Projects");
}

TEST_F(PageModel, RowsTellTheirPathAndTheirDrawnButtonsAreNamedAndPressable) {
  finishScan(sampleScan());
  StorageChildrenList list(model);
  list.resize(600, 300);
  list.show();
  ASSERT_EQ(list.rows().size(), 3u);
  const auto notes = list.model()->index(2, 0);
  ASSERT_EQ(list.rows()[2]->path, "/home/ana/notes.txt");
  // The path under the home folder, shortened, and never read as markup.
  EXPECT_EQ(QTextDocumentFragment::fromHtml(list.model()->data(notes, Qt::ToolTipRole).toString()).toPlainText(),
            QStringLiteral("~/notes.txt"));

  // Over the drawn buttons of the row under the pointer, their own tooltips.
  list.setPointerRow("/home/ana/notes.txt");
  // The buttons are painted, not widgets, so their places have to be asked for. The rectangles are
  // in the viewport's coordinates, as the help events below expect.
  const auto [revealRect, trashRect] = list.actionRects(list.visualRect(notes));
  for (const auto& [at, text] :
       {std::pair{revealRect.center(), "Show in Files"}, {trashRect.center(), "Move to Trash…"}}) {
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &help);
    EXPECT_EQ(QToolTip::text().toStdString(), text);
  }
  // The tooltip is shared by the whole application and would otherwise stay up for later tests.
  QToolTip::hideText();

  auto* accessible = QAccessible::queryAccessibleInterface(&list);
  ASSERT_EQ(accessible->role(), QAccessible::List);
  // The children come as one flat list, three for each row: the row, its Show button and its Trash
  // button. Row r therefore starts at 3 * r, and notes.txt, row 2, has 6, 7 and 8.
  std::vector<std::pair<QAccessible::Role, QString>> read;
  for (int i = 0; i < accessible->childCount(); ++i)
    read.emplace_back(accessible->child(i)->role(), accessible->child(i)->text(QAccessible::Name));
  // Three rows, each folder and file with its two buttons.
  ASSERT_EQ(read.size(), 9u);
  EXPECT_EQ(read[0].first, QAccessible::ListItem);
  EXPECT_TRUE(read[0].second.startsWith(QStringLiteral("Projects, ")));
  EXPECT_EQ(read[1], std::make_pair(QAccessible::Button, QStringLiteral("Show in Files")));
  EXPECT_EQ(read[2], std::make_pair(QAccessible::Button, QStringLiteral("Move to Trash…")));
  EXPECT_EQ(accessible->child(6)->text(QAccessible::Description).toStdString(), "~/notes.txt");

  // A screen reader's press acts on its own row, the pointer anywhere.
  ASSERT_NE(accessible->child(7)->actionInterface(), nullptr);
  // Goes through the accessibility action and not a click, so no pointer row may be needed to find
  // the file.
  accessible->child(7)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // (The file is not on this disk, so its folder is shown.)
  EXPECT_EQ(revealed, std::vector<std::string>{"/home/ana"});
  accessible->child(8)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(model.trashStep().pending());
  EXPECT_EQ(model.trashStep().pending()->paths, std::vector<std::string>{"/home/ana/notes.txt"});
}

TEST_F(PageModel, ItemMenuEntries) {
  finishScan(sampleScan());
  // Reads the entries and then deletes the menu: it is made without a parent, so nothing else
  // would free it.
  auto texts = [](QMenu* menu) {
    std::vector<std::string> out;
    for (auto* action : menu->actions()) out.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    delete menu;
    return out;
  };
  const auto root = model.lastScan()->root;
  EXPECT_EQ(texts(StorageItemMenu::make(model, StorageNode::descendant(root, "/home/ana/Projects"), {}, true, nullptr)),
            (std::vector<std::string>{"Open in Map", "Preview", "Show in Files", "-", "Move to Trash…"}));
  EXPECT_EQ(
      texts(StorageItemMenu::make(model, StorageNode::descendant(root, "/home/ana/notes.txt"), {}, false, nullptr)),
      (std::vector<std::string>{"Show in Files", "-", "Move to Trash…"}));
  // Folded files are no single item that could be opened, previewed or moved, so what remains is
  // to show their folder.
  EXPECT_EQ(texts(StorageItemMenu::make(model, StorageNode::make("s", "/home/ana", Kind::smallFiles, 1, 1), {}, true,
                                        nullptr)),
            (std::vector<std::string>{"Show in Files"}));
  // "Open in Map" from another tab switches to the map, then zooms.
  model.setTab(StorageModel::Tab::largest);
  auto* menu = StorageItemMenu::make(model, StorageNode::descendant(root, "/home/ana/Music"), {}, true, nullptr);
  // The first entry is "Open in Map", as the list for a folder above shows.
  menu->actions().front()->trigger();
  delete menu;
  EXPECT_EQ(model.currentTab(), StorageModel::Tab::map);
  EXPECT_EQ(model.focusPath(), "/home/ana/Music");
}

// A right click on a row of the largest files opens the menu of that row's
// file, through the window as a desktop delivers it, below the header too.
TEST_F(PageModel, LargestFilesMenuActsOnTheRowClicked) {
  // Six files from 600 down to 550 bytes, already largest first, so row i holds files[i]. The tree
  // and the list share the same nodes.
  auto scan = sampleScan();
  std::vector<NodeRef> files;
  for (int i = 0; i < 6; ++i) files.push_back(file("/home/ana/big" + std::to_string(i) + ".iso", 600 - i * 10));
  scan.root = folder("/home/ana", files);
  scan.largestFiles = files;
  finishScan(std::move(scan));
  LargestFilesTab tab(model, model.lastScan());
  tab.resize(600, 400);
  tab.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
  for (const int row : {0, 1, 4}) {
    SCOPED_TRACE(row);
    // The item's rectangle is relative to the viewport, which starts below the header. Mapping it
    // to the tab adds that height; without it the click would land too high.
    const QPoint at = tab.viewport()->mapTo(&tab, tab.visualItemRect(tab.topLevelItem(row)).center());
    QTest::mouseClick(tab.windowHandle(), Qt::RightButton, {}, at);
    drain();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    // Found by its text, so the test does not depend on where in the menu the entry stands.
    QAction* trash = nullptr;
    for (auto* action : menu->actions())
      if (action->text() == "Move to Trash…") trash = action;
    ASSERT_TRUE(trash);
    trash->trigger();
    // Closed here so that the next round cannot pick up this menu as the active popup.
    menu->close();
    drain();
    ASSERT_TRUE(model.trashStep().pending());
    EXPECT_EQ(model.trashStep().pending()->paths, std::vector<std::string>{files[row]->path});
    // Cancels the request, so the next row's check cannot pass on the one left by this row.
    model.trashStep().setPresented(false);
  }
  // The menu key opens the current row's menu. The desktop's platform turns
  // the key into this event (the offscreen one does not), given to the list
  // with its middle as the position.
  tab.setCurrentItem(tab.topLevelItem(2));
  // The reason, Keyboard, is what matters: the middle of the list says nothing about the current
  // row, so the menu has to go by the latter.
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, tab.rect().center(), tab.mapToGlobal(tab.rect().center()));
  QCoreApplication::sendEvent(&tab, &menuKey);
  drain();
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_TRUE(menu);
  // Move to Trash is the last entry of the menu.
  menu->actions().back()->trigger();
  menu->close();
  ASSERT_TRUE(model.trashStep().pending());
  EXPECT_EQ(model.trashStep().pending()->paths, std::vector<std::string>{files[2]->path});
}

TEST(StorageMapTabTest, HoverTexts) {
  // Stands for 12 items too small to draw. It has no node, so the text is made of its folder's
  // path and the count.
  const storage::SunburstSegment merged{storage::SunburstSegment::Merged{"/home/ana/Projects", 12, 10}, 2, 0, 1, 0};
  EXPECT_EQ(StorageMapTab::hoverText(merged, "/home/ana"), "~/Projects · 12 smaller items");
  const storage::SunburstSegment small{StorageNode::make("3 smaller files", "/home/ana/x", Kind::smallFiles, 1, 3), 2,
                                       0, 1, 0};
  // Here there is a node, whose name already holds the count, so it is joined to the folder's path
  // as it stands.
  EXPECT_EQ(StorageMapTab::hoverText(small, "/home/ana"), "~/x · 3 smaller files");
}

// Lists and the summary

TEST(StorageCategoriesTest, Shares) {
  struct Case {
    std::uint64_t bytes, total;
    const char* text;
  };
  // 3 of 1000 is 0.3%, which would round to 0% though there is something, so it reads "<1%". 5 of
  // 1000 is 0.5% and rounds up to 1%. Nothing at all is a true 0%, and a zero total gives a dash.
  const Case cases[] = {{3, 1000, "<1%"}, {5, 1000, "1%"}, {0, 1000, "0%"}, {5, 0, "–"}, {1000, 1000, "100%"}};
  for (const auto& c : cases) EXPECT_EQ(StorageCategoriesTab::shareText(c.bytes, c.total), c.text) << c.bytes;
  // Zero-byte categories leave the bar; a zero total never divides by zero.
  const std::vector<storage::CategoryTotal> categories{{storage::StorageCategory::apps, 0, 0},
                                                       {storage::StorageCategory::audio, 0, 0}};
  EXPECT_TRUE(StorageCategoriesTab::barSegments(categories, 0).empty());
  const auto segments = StorageCategoriesTab::barSegments({{storage::StorageCategory::audio, 10, 1}}, 0);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].id, "audio");
  // With a total of 0 the bytes are divided by 1 instead, so 10 bytes give 10. The point is that
  // the result stays finite.
  EXPECT_EQ(segments[0].fraction, 10);
  storage::StorageScan scan;
  EXPECT_EQ(StorageCategoriesTab::footnote(scan), StorageStyle::categoryRuleText());
  // The rules it states are this system's: no app bundles, no Library folder.
  for (const char* macOnly : {"bundle", "Library", "DerivedData"})
    EXPECT_EQ(StorageStyle::categoryRuleText().find(macOnly), std::string::npos) << macOnly;
  // Once a folder has been moved away the totals are out of date, and the note says so in place of
  // the rules.
  scan.categoriesAreStale = true;
  EXPECT_EQ(StorageCategoriesTab::footnote(scan), StorageStyle::staleCategoriesText());
}

TEST(StorageResultsTest, SummaryAtTenSeconds) {
  using namespace std::chrono_literals;
  auto scan = sampleScan();
  // Just under the limit of ten seconds, where the time is still written by seconds(); from 10 s
  // on duration() takes over.
  scan.duration = std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(9.99));
  EXPECT_EQ(StorageResults::summary(scan), "Home folder · " + core::Formatters::bytes(1000) +
                                               " · 4 files · scanned in " + core::Formatters::seconds(9.99));
  scan.duration = 10s;
  EXPECT_EQ(StorageResults::summary(scan), "Home folder · " + core::Formatters::bytes(1000) +
                                               " · 4 files · scanned in " + core::Formatters::duration(10s));
  // Only the home folder itself is called "Home folder"; a folder inside it goes by its shortened
  // path.
  auto inside = sampleScan("/home/ana/Projects");
  EXPECT_TRUE(StorageResults::summary(inside).starts_with("~/Projects · "));
}

TEST_F(PageModel, PageBodyFollowsTheModel) {
  TestFolder folderOnDisk;
  core::Preferences preferences(folderOnDisk / "preferences.json");
  // The page wants shared ownership, but the model is a member of the fixture. The empty deleter
  // keeps the last pointer from deleting it.
  std::shared_ptr<StorageModel> shared(&model, [](StorageModel*) {});
  AppNavigation navigation;
  StorageView page({shared, nullptr, preferences, [] { return std::shared_ptr<core::HistoryStore>(); }, navigation});
  ASSERT_TRUE(page.placeholder());
  EXPECT_FALSE(page.results());
  // There is no script for this scan, so it ends without a tree and the page has no results yet.
  model.scan(StorageModel::Target::startupDisk());
  // The general title, though the root's label is "System": no scan has finished yet to make the
  // volume's name known.
  EXPECT_EQ(StorageView::scanningTitle(model), "Mapping the startup disk…");
  settle();
  finishScan(sampleScan());
  EXPECT_TRUE(page.results());
  // A held scan wins over the phase.
  model.scan();
  drain();
  EXPECT_TRUE(page.results());
  settle();
  model.setTab(StorageModel::Tab::developer);
  drain();
  EXPECT_TRUE(page.results()->tabView());
  model.showToast("Hello");
  // Checked without drain(): the page puts up the toast as soon as the model announces it.
  ASSERT_TRUE(page.toast());
  EXPECT_EQ(page.toast()->text(), "Hello");
}

}  // namespace storage_page_tests
}  // namespace ombrelith::ui
