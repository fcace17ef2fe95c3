/*
 * Pins down the made-up storage that SimulatedStorageScanner presents: its tree and totals, its
 * replayed scan, and its fixed answers about volume, trash and developer places.
 * demonstrationScan() returns the finished result at once, while scan() delivers it as a stream of
 * twelve progress steps and a final event, which replay() drains into a Replay. Much of the rest
 * is compared with literal numbers, so a change to the demonstration tree has to be carried into
 * the tables here.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "Storage/BulkScanEngine.h"
#include "Storage/CategoryRules.h"
#include "Storage/DeveloperLens.h"
#include "Storage/SimulatedStorage.h"

namespace ombrelith::storage {
namespace simulated_storage_tests {

using namespace std::chrono_literals;
using Access = FullDiskAccessStatus;

// What one stream delivered, in order. In these tests a stream ends with either finished or error
// set, not both.
struct Replay {
  std::vector<StorageScanProgress> progress;
  std::optional<StorageScan> finished;
  std::optional<StorageScanError> error;
};

// Pulls events until next() returns nothing. The default for cancelAfter is a count that is never
// reached, so the stream then runs to its end.
Replay replay(StorageScanStream& stream, std::size_t cancelAfter = SIZE_MAX) {
  Replay r;
  while (auto event = stream.next()) {
    if (auto* p = std::get_if<StorageScanProgress>(&*event)) {
      r.progress.push_back(*p);
      // Cancels from the consumer's side between two events and goes on pulling, so any step that
      // still came through would show up in the count.
      if (r.progress.size() == cancelAfter) stream.cancel();
    } else {
      r.finished = std::get<StorageScan>(std::move(*event));
    }
  }
  // Read only after the loop, when the stream has ended and its outcome is settled.
  r.error = stream.error();
  return r;
}

TEST(SimulatedStorage, TheTreeHoldsItsStatedTotals) {
  // Unknown access gives the same tree as granted. Denied access takes away 10,300,000,000 bytes,
  // 58,050 files and two folders, and names three places as unreadable.
  const struct {
    Access access;
    std::uint64_t bytes;
    std::int64_t files, folders;
    std::vector<std::string> unreadable;
  } cases[] = {
      {Access::granted, 389'600'000'000, 1'325'865, 78, {}},
      {Access::unknown, 389'600'000'000, 1'325'865, 78, {}},
      {Access::denied,
       379'300'000'000,
       1'267'815,
       76,
       {"/home/demo/.local/share/Signal", "/home/demo/.local/share/evolution", "/home/demo/.local/share/keyrings"}},
  };
  for (const auto& c : cases) {
    const auto scan = SimulatedStorageScanner(c.access, 0ms).demonstrationScan();
    EXPECT_EQ(scan.root->path, "/home/demo");
    EXPECT_EQ(scan.root->name, "demo");
    EXPECT_EQ(scan.root->size, c.bytes);
    EXPECT_EQ(scan.fileCount, c.files);
    EXPECT_EQ(scan.directoryCount, c.folders);
    EXPECT_EQ(scan.unreadable, c.unreadable);
    EXPECT_TRUE(scan.skipped.empty());
    EXPECT_FALSE(scan.categoriesAreStale);
    EXPECT_EQ(scan.home, "/home/demo");
    EXPECT_EQ(scan.startedAt, core::dateFromReference(780'000'000));
    EXPECT_EQ(scan.duration, 4'200ms);

    // Every category is listed, largest first, and together they hold the tree.
    ASSERT_EQ(scan.categories.size(), storageCategoryCount);
    // The sums must match the root exactly, so a file counted in two categories or in none would
    // show.
    std::uint64_t bytes = 0;
    std::int64_t files = 0;
    for (std::size_t i = 0; i < scan.categories.size(); ++i) {
      bytes += scan.categories[i].bytes;
      files += scan.categories[i].fileCount;
      if (i > 0) {
        EXPECT_GE(scan.categories[i - 1].bytes, scan.categories[i].bytes);
      }
    }
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(files, c.files);
  }
}

TEST(SimulatedStorage, NodesTakeTheirFoldersCategoriesAndPlaces) {
  const auto scan = SimulatedStorageScanner(Access::granted, 0ms).demonstrationScan();
  std::vector<std::string> largest;
  for (const auto& node : scan.largestFiles) largest.push_back(node->name);
  EXPECT_EQ(largest, (std::vector<std::string>{"Trip to Lisbon 2026.mp4", "debian-13-amd64-DVD-1.iso", "Docker.raw",
                                               "android-studio-2026.1-linux.tar.gz", "imagenet-subset.tar",
                                               "Talk rehearsal.webm", "Bug repro 0912.webm", "App icon.kra",
                                               "Brand guidelines.pdf", "Thesis draft.odt", "Obsidian-1.9.AppImage"}));
  std::vector<std::string> order;
  for (const auto& child : scan.root->children()) order.push_back(child->name);
  EXPECT_EQ(order, (std::vector<std::string>{"Videos", "Pictures", ".cache", "Downloads", "Music", "Projects",
                                             ".android", "Documents", ".local", ".config", ".docker", ".rustup", ".m2",
                                             ".thunderbird", ".gradle", "Desktop", "Applications", ".npm", ".cargo"}));

  // Folded small files sit at their folder's path and carry their count.
  const auto taxes = StorageNode::descendant(scan.root, "/home/demo/Documents/Taxes");
  // Stops here when the folder is missing, as the lines below follow the pointer and take its
  // first child.
  ASSERT_TRUE(taxes);
  ASSERT_EQ(taxes->children().size(), 1u);
  const auto& folded = *taxes->children().front();
  EXPECT_EQ(folded.kind, StorageNode::Kind::smallFiles);
  EXPECT_EQ(folded.path, "/home/demo/Documents/Taxes");
  // 410 files are folded into this single node. It shares its path with the folder, so its kind is
  // what tells the two apart.
  EXPECT_EQ(folded.name, BulkScanEngine::smallFilesName(410));
  EXPECT_EQ(folded.size, 800'000'000u);
  EXPECT_EQ(folded.category, StorageCategory::documents);

  // An enclosing folder's category wins over the one written in the tree;
  // without one, a file goes by its extension and folded files by the tree.
  const struct {
    const char* path;
    StorageCategory category;
  } categories[] = {
      {"/home/demo/.thunderbird", StorageCategory::documents},
      {"/home/demo/.local/share/Trash/files", StorageCategory::systemAndLibrary},
      {"/home/demo/.android/avd", StorageCategory::developer},
      {"/home/demo/.docker/desktop/vms/0/data/Docker.raw", StorageCategory::developer},
      {"/home/demo/Applications/blender-4.5-linux-x64/lib", StorageCategory::apps},
      {"/home/demo/Downloads", StorageCategory::other},
      {"/home/demo/Projects/ml-playground/datasets", StorageCategory::archives},
  };
  for (const auto& c : categories) {
    const auto node = StorageNode::descendant(scan.root, c.path);
    ASSERT_TRUE(node) << c.path;
    // Starts with the node itself, which is right for a plain file such as Docker.raw. For a
    // folder the folded child takes over, since that is where the category of its small files is
    // kept.
    NodeRef leaf = node;
    for (const auto& child : node->children())
      if (child->kind == StorageNode::Kind::smallFiles) leaf = child;
    EXPECT_EQ(leaf->category, c.category) << c.path;
  }
  const auto trip = StorageNode::descendant(scan.root, "/home/demo/Videos/Trip to Lisbon 2026.mp4");
  ASSERT_TRUE(trip);
  EXPECT_EQ(trip->category, CategoryRules::category("mp4"));
  EXPECT_EQ(trip->size, 18'400'000'000u);
}

TEST(SimulatedStorage, TheScanReplaysTwelveStepsThenFinishes) {
  const SimulatedStorageScanner scanner(Access::granted, 0ms);
  // The path asked for makes no difference: the steps below still report places under /home/demo.
  const auto r = replay(*scanner.scan("/anything"));
  ASSERT_EQ(r.progress.size(), 12u);
  ASSERT_TRUE(r.finished);
  EXPECT_FALSE(r.error);
  const auto& scan = *r.finished;
  for (std::size_t i = 0; i < 12; ++i) {
    const auto& p = r.progress[i];
    // Counts grow evenly and are cut to whole numbers: after the first step 1,325,865 files give
    // 110,488 and 78 folders give 6. At the twelfth the share is exactly 1, so nothing is lost in
    // the final totals.
    const double share = static_cast<double>(i + 1) / 12;
    EXPECT_EQ(p.filesScanned, static_cast<std::int64_t>(share * static_cast<double>(scan.fileCount)));
    EXPECT_EQ(p.directoriesScanned, static_cast<std::int64_t>(share * static_cast<double>(scan.directoryCount)));
    // Simulated time, 60ms a step, although this scanner was built with no pause at all.
    EXPECT_EQ(p.elapsed, 60ms * static_cast<int>(i + 1));
    if (i > 0) {
      // Bytes need not grow evenly; they only have to rise with each step and end at the size of
      // the whole tree.
      EXPECT_GT(p.bytesScanned, r.progress[i - 1].bytesScanned);
    }
  }
  EXPECT_EQ(r.progress.back().filesScanned, scan.fileCount);
  EXPECT_EQ(r.progress.back().directoriesScanned, scan.directoryCount);
  EXPECT_EQ(r.progress.back().bytesScanned, scan.root->size);
  // The first step shows the root's second child, not its first. The eleventh and twelfth show the
  // twelfth and thirteenth in the order listed in the test above.
  EXPECT_EQ(r.progress.front().currentPath, "/home/demo/Pictures");
  EXPECT_EQ(r.progress[10].currentPath, "/home/demo/.rustup");
  EXPECT_EQ(r.progress.back().currentPath, "/home/demo/.m2");
}

TEST(SimulatedStorage, StepsPauseAndCancellingEndsTheScan) {
  const SimulatedStorageScanner paced(Access::granted, 60ms);
  const auto started = std::chrono::steady_clock::now();
  const auto whole = replay(*paced.scan("/"));
  // Twelve steps of 60ms. Only a lower bound is checked, as a busy machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 720ms);
  EXPECT_TRUE(whole.finished);

  const auto cancelled = replay(*paced.scan("/"), 3);
  EXPECT_EQ(cancelled.progress.size(), 3u);
  EXPECT_FALSE(cancelled.finished);
  EXPECT_EQ(cancelled.error, StorageScanError::cancelled());

  // Dropping a stream midway stops its producer.
  auto dropped = paced.scan("/");
  // One event is taken first, so that the stream is dropped while most of its steps are still to
  // come.
  ASSERT_TRUE(dropped->next());
  dropped.reset();
}

TEST(SimulatedStorage, FixedAnswersAndATrashThatMovesNothing) {
  const SimulatedStorageScanner scanner(Access::denied, 60ms);
  EXPECT_EQ(scanner.home(), "/home/demo");
  EXPECT_EQ(scanner.fullDiskAccess(), Access::denied);
  EXPECT_FALSE(scanner.sizesFile());
  const auto volume = scanner.volume("/media/demo/Other");
  ASSERT_TRUE(volume);
  // Any path gets the same volume, even one below /media.
  EXPECT_EQ(volume, scanner.volume("/"));
  EXPECT_EQ(volume->free(), 318'204'551'168u);
  EXPECT_EQ(volume->purgeable(), 0u);
  // Used and free space add up to 994,662,584,320 bytes, with nothing purgeable in between.
  EXPECT_EQ(volume->used(), 676'458'033'152u);
  EXPECT_EQ(volume->name, "/");
  EXPECT_EQ(volume->format, "ext4");
  EXPECT_FALSE(scanner.timeMachine());

  // The names come from whoever builds the scanner.
  const SimulatedStorageScanner named(Access::granted, 0ms, {"/home/ana", "Data", "btrfs"});
  EXPECT_EQ(named.home(), "/home/ana");
  EXPECT_EQ(named.volume("/")->name, "Data");
  EXPECT_EQ(named.volume("/")->format, "btrfs");
  // The whole tree moves with the home folder it was built for.
  EXPECT_EQ(named.demonstrationScan().root->path, "/home/ana");

  const auto scan = scanner.demonstrationScan();
  // The answer is only the path the file would have in the trash. A tree asked for afterwards
  // still holds the file, as the next checks show.
  const auto moved =
      scanner.trasher().trash({"/home/demo/Downloads/Obsidian-1.9.AppImage", core::ReferenceClock::now()});
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, std::filesystem::path("/home/demo/.local/share/Trash/files/Obsidian-1.9.AppImage"));
  EXPECT_TRUE(StorageNode::descendant(scanner.demonstrationScan().root, "/home/demo/Downloads/Obsidian-1.9.AppImage"));
  // Returns a changed scan and leaves the original as it was, so the two sizes can be compared:
  // they differ by the file's 400,000,000 bytes.
  const auto after = scan.removing("/home/demo/Downloads/Obsidian-1.9.AppImage");
  EXPECT_EQ(after.root->size, scan.root->size - 400'000'000);
}

TEST(SimulatedStorage, DeveloperLensOverTheDemonstrationTree) {
  const SimulatedStorageScanner scanner(Access::granted, 0ms);
  const auto scan = scanner.demonstrationScan();
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& item : scanner.developerLens(&scan)) sizes[item.path] = item.size;
  // Looked up in the lens's own list by kind, so the expected map follows that list if the place
  // is changed there.
  std::string systemImages;
  for (const auto& place : DeveloperLens::locations())
    if (place.kind == DeveloperItem::Kind::simulatorRuntimes) systemImages = "/home/demo/" + place.path;
  // Every developer place a Linux desktop keeps in the home folder.
  EXPECT_EQ(sizes, (std::map<std::string, std::uint64_t>{
                       {systemImages, 15'140'000'000},
                       {"/home/demo/.android/avd", 22'500'000'000},
                       {"/home/demo/.cache/Homebrew", 4'200'000'000},
                       {"/home/demo/.cache/pip", 1'300'000'000},
                       {"/home/demo/.cache/yarn", 900'000'000},
                       {"/home/demo/.cargo/registry", 1'200'000'000},
                       {"/home/demo/.docker/desktop/vms/0/data/Docker.raw", 14'600'000'000},
                       {"/home/demo/.gradle/caches", 3'400'000'000},
                       {"/home/demo/.m2/repository", 6'400'000'000},
                       {"/home/demo/.npm/_cacache", 2'100'000'000},
                       {"/home/demo/Projects/storefront-web/node_modules", 1'800'000'000},
                       {"/home/demo/Projects/api-gateway/node_modules", 900'000'000},
                   }));
  // The lens lists the pip cache at 1,300,000,000 bytes, yet this measure has no figure to give
  // for it.
  EXPECT_FALSE(SimulatedStorageScanner::demonstrationMeasure("/home/demo", "/home/demo/.cache/pip"));
}

}  // namespace simulated_storage_tests
}  // namespace ombrelith::storage
