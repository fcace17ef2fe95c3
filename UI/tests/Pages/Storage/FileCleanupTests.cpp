#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "Core/Foundation/Formatters.h"
#include "Storage/StorageTrasher.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Storage/FileCleanupModel.h"
#include "UI/Pages/Storage/FileCleanupSheet.h"
#include "UI/Pages/Storage/FileCleanupSources.h"

namespace ombrelith::ui {
namespace file_cleanup_tests {

namespace fs = std::filesystem;
using ombrelith::testing::TestFolder;

// Handling one event can post another, so a single pass may not be enough. The fixed count also
// keeps a test from hanging when events keep coming.
void drainEvents() {
  for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
}

// The build machine runs tests as root, whom the trasher refuses outright:
// there the guard is told of another user who owns the fixture's items.
uid_t fixtureUser() { return ::geteuid() == 0 ? 4242 : ::geteuid(); }

// Counts what reaches the real trasher.
class CountingTrasher final : public storage::StorageTrashing {
 public:
  // Keeps a reference only, so the inner trasher must outlive this object.
  explicit CountingTrasher(const storage::StorageTrashing& inner) : inner_(inner) {}
  std::expected<std::optional<fs::path>, storage::StorageTrashError> trash(
      const storage::TrashConfirmation& confirmation) const override {
    // Recorded before the call is passed on, so a request that the inner trasher refuses is listed
    // too.
    asked.push_back(confirmation.path);
    return inner_.trash(confirmation);
  }
  // Mutable because trash() is const in the interface.
  mutable std::vector<std::string> asked;

 private:
  const storage::StorageTrashing& inner_;
};

// A temporary home and data folder plus a hand-run work queue. The folder object comes first
// because the two paths after it are built from it.
struct CleanupRun : ::testing::Test {
  TestFolder t;
  fs::path home = t / "home";
  fs::path data = t / "data";
  // Work given to the model's runner waits here until settle() runs it.
  std::vector<std::function<void()>> queued;
  // One log shared by the row source, onMoved and the toast callbacks, so order across them can be
  // compared.
  std::vector<std::string> events;
  int loads = 0;

  // Pointing XDG_DATA_HOME into the fixture keeps code that looks up the user's data folder away
  // from the real one.
  void SetUp() override {
    fs::create_directories(home / "Downloads");
    fs::create_directories(home / "Documents");
    fs::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
  // The variable belongs to the whole process; left set, it would hand later tests a path into
  // this fixture's folder.
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }
  // Writes a file of exactly the given size and returns its full path. The parent folder must
  // already exist, since ofstream creates none. The unnamed stream closes at the end of its
  // statement, so the bytes are written before the owner changes.
  std::string item(const std::string& relative, std::size_t size) {
    const auto path = home / relative;
    std::ofstream(path) << std::string(size, 'x');
    if (::geteuid() == 0) {
      EXPECT_EQ(::lchown(path.c_str(), fixtureUser(), fixtureUser()), 0);
    }
    return path.string();
  }
  // Alternates between pumping events and running queued work until a pump leaves the queue empty.
  // Events go first because handling them may queue more work. After 20 rounds it returns even if
  // work remains.
  void settle() {
    for (int round = 0; round < 20; ++round) {
      drainEvents();
      if (queued.empty()) return;
      // The batch is taken out before it runs, because a work item may push to the queue, and
      // growing a vector during iteration invalidates the loop.
      auto work = std::move(queued);
      queued.clear();
      for (auto& each : work) each();
    }
  }
  // Builds a model over fixed rows. Its callbacks capture the fixture, so the model must not
  // outlive the test.
  std::unique_ptr<FileCleanupModel> model(std::vector<FileCleanupRow> rows) {
    FileCleanupSource source;
    source.title = "Test";
    const auto h = home.string();
    source.scope = [h] { return storage::CleanupScope::downloads(h); };
    source.rows = [this, rows]() -> std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError> {
      ++loads;
      events.push_back("load");
      std::vector<FileCleanupRow> present;
      // Filtering by what is on disk at each load makes a file that was moved or deleted drop out
      // of the next list.
      for (const auto& row : rows)
        if (fs::exists(row.path)) present.push_back(row);
      return present;
    };
    auto made = std::make_unique<FileCleanupModel>(std::move(source));
    made->setRunner([this](std::function<void()> work) { queued.push_back(std::move(work)); });
    made->setOnMoved([this] { events.push_back("onMoved"); });
    return made;
  }
};

TEST_F(CleanupRun, TickedRowsLandInTheTrashAndFailuresAreCounted) {
  const auto dmg = item("Downloads/a.dmg", 300);
  const auto zip = item("Downloads/b.zip", 200);
  const auto outside = item("Documents/outside.txt", 50);
  const auto gone = item("Downloads/gone.iso", 10);
  auto cleanup = model({{dmg, "", 300, true}, {zip, "", 200, true}, {outside, "", 50, true}, {gone, "", 10, true}});
  cleanup->open();
  settle();
  ASSERT_EQ(cleanup->state(), FileCleanupModel::State::loaded);
  EXPECT_EQ(cleanup->rows().size(), 4u);
  // 300 + 200 + 50 + 10: the file outside the scope is counted in the selection too and is only
  // turned away at the move.
  EXPECT_EQ(cleanup->selectedBytes(), 560u);
  // A file that vanished after the list was read counts as a failure.
  fs::remove(gone);

  storage::TrashGuard guard{fixtureUser(), home / ".local/share/Ombrelith", home / ".cache",
                            storage::TrashGuard::linuxSystemTrees()};
  storage::StorageTrasher real(home.string(), data, "/proc/self/mountinfo", guard);
  auto counting = std::make_shared<CountingTrasher>(real);
  std::optional<std::string> toast;
  // The runner only queues, so the call returns with the move still pending and isMoving() can be
  // seen as true.
  cleanup->moveSelected(counting, [&](std::string text) {
    events.push_back("toast");
    toast = std::move(text);
  });
  EXPECT_TRUE(cleanup->isMoving());
  cleanup->moveSelected(counting, [&](std::string) { events.push_back("second toast"); });  // ignored
  settle();
  EXPECT_FALSE(cleanup->isMoving());
  EXPECT_FALSE(fs::exists(dmg));
  EXPECT_FALSE(fs::exists(zip));
  EXPECT_TRUE(fs::exists(data / "Trash/files/a.dmg"));
  EXPECT_TRUE(fs::exists(data / "Trash/info/a.dmg.trashinfo"));
  EXPECT_TRUE(fs::exists(data / "Trash/info/b.zip.trashinfo"));
  // Outside the clean-up's folders: never handed to the trasher.
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(std::count(counting->asked.begin(), counting->asked.end(), outside), 0);
  // The two failures are outside.txt, which the scope excludes, and gone.iso, which no longer
  // exists.
  EXPECT_EQ(toast, "Moved to the Trash, but some items couldn't be moved: 2.");
  // The reload, then onMoved, then the toast.
  ASSERT_GE(events.size(), 3u);
  // The log also holds the load from open(), so only its last three entries are compared.
  EXPECT_EQ((std::vector<std::string>(events.end() - 3, events.end())),
            (std::vector<std::string>{"load", "onMoved", "toast"}));
  EXPECT_EQ(cleanup->rows().size(), 1u);  // the outside file is still there
}

// With no rows at all, the move must still go through its reload, onMoved and toast.
TEST_F(CleanupRun, NothingTickedStillReloadsAndReportsZero) {
  auto cleanup = model({});
  cleanup->open();
  settle();
  std::optional<std::string> toast;
  storage::StorageTrasher real(home.string(), data);
  // The empty deleter makes this a non-owning pointer to a local object, which therefore has to
  // live until settle() has finished.
  cleanup->moveSelected(std::shared_ptr<const storage::StorageTrashing>(&real, [](auto*) {}),
                        [&](std::string text) { toast = std::move(text); });
  settle();
  EXPECT_EQ(toast, "Moved " + core::Formatters::bytes(0) + " to the Trash. Empty the Trash to free the space.");
  // The toast callback here writes nothing to the log, so onMoved is the last entry.
  EXPECT_EQ(events.back(), "onMoved");
}

TEST_F(CleanupRun, NoAccessEmptiesTheListAndReopeningResetsTheTicks) {
  bool denied = false;
  FileCleanupSource source;
  source.scope = [h = home.string()] { return storage::CleanupScope::downloads(h); };
  // Reads the flag by reference, so setting it later makes the next load fail.
  source.rows = [&]() -> std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError> {
    if (denied) return std::unexpected(storage::ProtectedFolderError::noAccess);
    return std::vector<FileCleanupRow>{{"/x/a", "", 1, true}, {"/x/b", "", 2, false}};
  };
  FileCleanupModel cleanup(source);
  cleanup.setRunner([](std::function<void()> work) { work(); });
  cleanup.open();
  drainEvents();
  EXPECT_EQ(cleanup.selected(), (std::set<std::string>{"/x/a"}));
  cleanup.setTicked("/x/b", true);
  cleanup.setTicked("/x/a", false);
  // Opening again drops the user's changes: /x/b loses its tick and /x/a gets its starting tick
  // back.
  cleanup.open();
  drainEvents();
  EXPECT_EQ(cleanup.selected(), (std::set<std::string>{"/x/a"}));
  denied = true;
  // The failed reload has to clear rows and ticks left from the earlier success, or paths no
  // longer listed would stay selected.
  cleanup.load();
  drainEvents();
  EXPECT_EQ(cleanup.state(), FileCleanupModel::State::noAccess);
  EXPECT_TRUE(cleanup.rows().empty());
  EXPECT_TRUE(cleanup.selected().empty());
}

TEST(FileCleanupSourcesTest, WhichRowsStartTicked) {
  using K = storage::DownloadLeftover::Kind;
  const auto now = core::dateFromReference(1e9);
  const auto ago = [now](double seconds) { return core::dateFromReference(core::referenceSeconds(now) - seconds); };
  // The two archives lie one second either side of the limit: 30 × 86,400 = 2,592,000 seconds is
  // not old enough, 2,592,001 is. The first two rows have the same age and differ only in kind.
  const auto rows = FileCleanupSources::downloadRows({{"/h/Downloads/u.part", K::unfinished, 1, ago(2 * 86'400)},
                                                      {"/h/Downloads/i.iso", K::diskImage, 1, ago(2 * 86'400)},
                                                      {"/h/Downloads/e.zip", K::archive, 1, ago(2'592'000)},
                                                      {"/h/Downloads/o.zip", K::archive, 1, ago(2'592'001)}},
                                                     now);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].startsTicked);   // unfinished, two days
  EXPECT_FALSE(rows[1].startsTicked);  // a disk image, two days
  EXPECT_FALSE(rows[2].startsTicked);  // exactly 30 days: not more
  EXPECT_TRUE(rows[3].startsTicked);
  EXPECT_TRUE(rows[0].detail.starts_with("Unfinished download · added ")) << rows[0].detail;

  // A copy starts ticked when it lies below Downloads at any depth. "Downloads Old" begins with
  // the same text but is another folder, so a bare prefix match would tick it wrongly.
  const auto copies = FileCleanupSources::duplicateRows(
      {{"/h/Downloads/a.bin", "/h/Documents/a.bin", 5, {}},
       {"/h/Downloads/deep/b.bin", "/h/Documents/b.bin", 5, {}},
       {"/h/Downloads Old/c.bin", "/h/Documents/c.bin", 5, {}}},
      "/h");
  EXPECT_TRUE(copies[0].startsTicked);
  EXPECT_TRUE(copies[1].startsTicked);
  EXPECT_FALSE(copies[2].startsTicked);
  EXPECT_EQ(copies[0].keeps, "/h/Documents/a.bin");
  // The home folder "/h" is shortened to "~" in the text, while keeps holds the full path.
  EXPECT_EQ(copies[0].detail, "Same as ~/Documents/a.bin");
}

TEST(FileCleanupSheetTest, FooterButtonAndConfirmation) {
  FileCleanupSource source;
  source.title = "Test";
  source.scope = [] { return storage::CleanupScope::downloads("/h"); };
  source.rows = []() -> std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError> {
    return std::vector<FileCleanupRow>{{"/h/Downloads/a.dmg", "Disk image", 1'000, false},
                                       {"/h/Downloads/b.zip", "Archive", 2'000, false, std::string("B")}};
  };
  FileCleanupModel cleanup(source);
  cleanup.setRunner([](std::function<void()> work) { work(); });
  FileCleanupSheet sheet(cleanup, nullptr, [](std::string) {}, [](const std::string&) {});
  EXPECT_EQ(sheet.page(), 0);
  cleanup.open();
  drainEvents();
  EXPECT_EQ(sheet.page(), 3);
  // Neither row starts ticked, so there is nothing to move and the footer shows zero bytes.
  EXPECT_FALSE(sheet.moveButton().isEnabled());
  EXPECT_EQ(sheet.footer().text().toStdString(), "Selected: " + core::Formatters::bytes(0));
  // Ticking the list item must reach the model, and the model's change must in turn enable the
  // button.
  sheet.list().topLevelItem(1)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(cleanup.isTicked("/h/Downloads/b.zip"));
  EXPECT_TRUE(sheet.moveButton().isEnabled());
  // A row without a name of its own shows its file name; the second row supplies "B".
  EXPECT_EQ(FileCleanupSheet::rowTitle(cleanup.rows()[0]), "a.dmg");
  EXPECT_EQ(FileCleanupSheet::rowTitle(cleanup.rows()[1]), "B");
  // The click raises a question first. Its amount is 2,000 because only b.zip is ticked.
  sheet.moveButton().click();
  ASSERT_TRUE(sheet.confirmation());
  EXPECT_EQ(sheet.confirmation()->text().toStdString(),
            "Move " + core::Formatters::bytes(2'000) + " to the Trash?");
}

}  // namespace file_cleanup_tests
}  // namespace ombrelith::ui

#include "UI/Shared/Storage/Reclaimable.h"

namespace ombrelith::ui {
namespace file_cleanup_tests {

// Each computation stores its running number in mail, so an answer tells which computation it came
// from. The cache is declared last because its callbacks use the members above it.
struct ReclaimableCacheTest : ::testing::Test {
  std::vector<std::function<void()>> queued;
  int computations = 0;
  core::Date clock = core::dateFromReference(1e9);
  ReclaimableCache cache{[this](core::Date) {
                           ++computations;
                           Reclaimable r;
                           r.mail = static_cast<std::uint64_t>(computations);
                           return r;
                         },
                         [this](std::function<void()> work) { queued.push_back(std::move(work)); },
                         [this] { return clock; }};
  // Runs the oldest queued computation and delivers its result. The queue must not be empty. The
  // entry is removed before it runs, since delivery can queue a new one.
  void runOne() {
    auto work = std::move(queued.front());
    queued.erase(queued.begin());
    work();
    drainEvents();
  }
};

TEST_F(ReclaimableCacheTest, CallersShareOneComputationAndAgesDiffer) {
  std::vector<std::uint64_t> answers;
  cache.load(clock, 600, [&](const Reclaimable& r) { answers.push_back(*r.mail); });
  cache.load(clock, 3'600, [&](const Reclaimable& r) { answers.push_back(*r.mail); });
  // The second caller joined the pending computation despite its different age limit.
  ASSERT_EQ(queued.size(), 1u);
  runOne();
  EXPECT_EQ(answers, (std::vector<std::uint64_t>{1, 1}));
  // The checkup 30 minutes later takes the kept result; the card 15 minutes
  // after that computes again.
  clock = core::dateFromReference(1e9 + 1'800);
  // The result is 1,800 seconds old, within the 3,600 allowed, so the answer comes without any
  // queued work being run.
  cache.load(clock, 3'600, [&](const Reclaimable& r) { answers.push_back(*r.mail); });
  EXPECT_EQ(answers.back(), 1u);
  clock = core::dateFromReference(1e9 + 2'700);
  // Now it is 2,700 seconds old, past this caller's limit of 600, so computation 2 is needed.
  cache.load(clock, 600, [&](const Reclaimable& r) { answers.push_back(*r.mail); });
  runOne();
  EXPECT_EQ(answers.back(), 2u);
  // A kept result dated after now (the clock was set back) is stale.
  clock = core::dateFromReference(1e9);
  // The kept result is dated 2,700 seconds ahead, an age of -2,700, which a plain "below 3,600"
  // test would accept as fresh.
  cache.load(clock, 3'600, [&](const Reclaimable& r) { answers.push_back(*r.mail); });
  ASSERT_EQ(queued.size(), 1u);
  runOne();
  EXPECT_EQ(answers.back(), 3u);
}

TEST_F(ReclaimableCacheTest, AnInvalidationSendsWaitingCallersToANewComputation) {
  std::optional<std::uint64_t> answer;
  cache.load(clock, 600, [&](const Reclaimable& r) { answer = *r.mail; });
  // Computation 1 is queued but has not run yet, so its caller is still waiting.
  cache.invalidate();
  runOne();  // the forgotten computation ends: its caller starts over
  EXPECT_FALSE(answer);
  ASSERT_EQ(queued.size(), 1u);
  runOne();
  EXPECT_EQ(answer, 2u);
  ASSERT_TRUE(cache.cache());
  // The cache must hold the new result as well; keeping number 1 would undo the invalidation for
  // later callers.
  EXPECT_EQ(*cache.cache()->second.mail, 2u);
}

TEST(ReclaimableTest, TotalLeavesOutTheTrash) {
  Reclaimable r;
  r.trash = 5'000'000'000;
  r.mail = 10;
  r.backups = Reclaimable::Backups{20, core::dateFromReference(0)};
  // 10 of mail plus 20 of backups; the trash amount is far larger, so including it would be
  // obvious.
  EXPECT_EQ(r.total(), 30u);
  Reclaimable other = r;
  // Only the nested date differs, which shows that equality looks inside the backups value.
  other.backups->oldest = core::dateFromReference(1);
  EXPECT_NE(r, other);
}

TEST(ReclaimableTest, CutOffsOnAFixtureHome) {
  TestFolder t;
  const auto home = (t / "home").string();
  fs::create_directories(t / "home/Downloads");
  std::ofstream(t / "home/Downloads/old.zip") << std::string(1000, 'x');
  std::ofstream(t / "home/Downloads/new.dmg") << std::string(500, 'x');
  // Measured 40 days after the files were written: the zip counts, and a
  // disk image two days old would not.
  const auto now = core::ReferenceClock::now() + std::chrono::hours(24 * 40);
  const auto measured = Reclaimable::compute(home, now);
  ASSERT_TRUE(measured.downloads);
  EXPECT_GE(*measured.downloads, 1500u);  // allocated sizes
  // At 48 hours neither file is old enough. The check accepts both an unset value and a measured
  // zero.
  const auto soon = Reclaimable::compute(home, core::ReferenceClock::now() + std::chrono::hours(48));
  EXPECT_EQ(soon.downloads.value_or(0), 0u);
  // A Mac's Messages and device-backup folders copied into the home are not
  // this system's: nothing is measured there.
  fs::create_directories(t / "home/Library/Messages/Attachments/ab/00");
  // The attachment has real content, so an unset result cannot be put down to an empty folder.
  std::ofstream(t / "home/Library/Messages/Attachments/ab/00/photo.heic") << std::string(1000, 'x');
  fs::create_directories(t / "home/Library/Application Support/MobileSync/Backup/0001");
  const auto copied = Reclaimable::compute(home, now);
  // Unset, not zero: the value says that nothing was measured.
  EXPECT_EQ(copied.messages, std::nullopt);
  EXPECT_EQ(copied.backups, std::nullopt);
}

}  // namespace file_cleanup_tests
}  // namespace ombrelith::ui

namespace ombrelith::ui {
namespace file_cleanup_tests {

// Refuses every path: protected ones as a protected place, the rest as a failed move.
class RefusingTrasher final : public storage::StorageTrashing {
 public:
  std::expected<std::optional<fs::path>, storage::StorageTrashError> trash(
      const storage::TrashConfirmation& confirmation) const override {
    // Looks for the word anywhere in the path, so the file name alone picks the error a row gets.
    if (confirmation.path.find("protected") != std::string::npos)
      return std::unexpected(storage::StorageTrashError::protectedLocation(confirmation.path));
    return std::unexpected(storage::StorageTrashError::failed("busy"));
  }
};

TEST(FileCleanupFallbackTest, OnlyAFailedMoveOfAnAppCopyGoesToTheDesktop) {
  FileCleanupSource source;
  source.usesFinderForApps = true;
  source.scope = [] { return storage::CleanupScope::downloads("/h"); };
  source.rows = []() -> std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError> {
    // The first two rows fill the last field with an app's path, which marks them as app copies;
    // the zip leaves it unset.
    return std::vector<FileCleanupRow>{
        {"/h/Downloads/Old.app", "", 1, true, std::nullopt, std::nullopt, std::string("/h/Apps/Old.app")},
        {"/h/Downloads/protected.app", "", 1, true, std::nullopt, std::nullopt, std::string("/h/Apps/P.app")},
        {"/h/Downloads/plain.zip", "", 1, true}};
  };
  FileCleanupModel cleanup(source);
  cleanup.setRunner([](std::function<void()> work) { work(); });
  std::vector<std::string> recycled;
  // Returning true reports the item as taken, so it is not counted as a failure.
  cleanup.setRecycler([&](const std::string& path) {
    recycled.push_back(path);
    return true;
  });
  cleanup.open();
  drainEvents();
  std::optional<std::string> toast;
  cleanup.moveSelected(std::make_shared<RefusingTrasher>(), [&](std::string text) { toast = std::move(text); });
  drainEvents();
  // Old.app is an app copy whose move failed, so it goes to the recycler. protected.app was
  // refused as a protected place, and plain.zip is no app copy; those two make up the count in the
  // toast.
  EXPECT_EQ(recycled, std::vector<std::string>{"/h/Downloads/Old.app"});
  EXPECT_EQ(toast, "Moved to the Trash, but some items couldn't be moved: 2.");
}

}  // namespace file_cleanup_tests
}  // namespace ombrelith::ui
