/*
 * Checks the storage tree and the figures derived from it, on small trees with hand-picked sizes.
 * file() and folder() build nodes bottom-up, since a folder takes its size and file count from
 * children that already exist. The trees are then searched, pruned and ranked by path. Scan and
 * volume records are filled by hand, in places with numbers that contradict each other, to show
 * that a subtraction stops at zero.
 */
#include <gtest/gtest.h>

#include "Storage/StorageRecords.h"

namespace ombrelith::storage {
namespace storage_records_tests {

using K = StorageNode::Kind;

// The name is what follows the last slash; a path without one is its own name, because npos + 1
// wraps to 0.
NodeRef file(const std::string& path, std::uint64_t size, std::optional<StorageCategory> category = std::nullopt) {
  return StorageNode::make(path.substr(path.rfind('/') + 1), path, K::file, size, 1, category);
}
// "/" needs its own case: the text after its last slash is empty.
NodeRef folder(const std::string& path, std::vector<NodeRef> children) {
  const auto slash = path.rfind('/');
  return StorageNode::directory(path == "/" ? "/" : path.substr(slash + 1), path, std::move(children));
}

TEST(StorageNode, DirectorySumsAndSortsLargestFirstThenByName) {
  EXPECT_EQ(folder("/e", {})->size, 0u);
  auto d = folder("/d", {file("/d/b", 5), file("/d/c", 9), file("/d/a", 5)});
  ASSERT_EQ(d->children().size(), 3u);
  EXPECT_EQ(d->children()[0]->name, "c");
  EXPECT_EQ(d->children()[1]->name, "a");
  EXPECT_EQ(d->size, 19u);
  EXPECT_EQ(d->fileCount, 3);
}

TEST(StorageNode, DescendantFindsFoldersNotTheirSmallFiles) {
  // Shares the path of the folder that holds it, so a lookup of "/Users" must pass it over for the
  // directory, and the two ids must differ though the paths agree.
  auto small = StorageNode::make("3 smaller files", "/Users", K::smallFiles, 7, 3);
  auto root = folder("/", {folder("/Users", {small, file("/Users/big", 10)})});
  EXPECT_EQ(StorageNode::descendant(root, "/"), root);
  EXPECT_EQ(StorageNode::descendant(root, "/Users")->kind, K::directory);
  EXPECT_EQ(StorageNode::descendant(root, "/Users/big")->size, 10u);
  EXPECT_EQ(StorageNode::descendant(root, "/Users/big/x"), nullptr);
  EXPECT_EQ(StorageNode::descendant(root, "/Other"), nullptr);
  EXPECT_NE(small->id(), StorageNode::descendant(root, "/Users")->id());
}

TEST(StorageNode, RemovingRebuildsAncestorsAndSharesTheRest) {
  auto sibling = folder("/r/s", {file("/r/s/x", 4)});
  auto deep = file("/r/a/b/c", 30);
  // "/r/a" holds 31 bytes against 4 in the sibling. Without the 30-byte file it keeps 1, so the
  // order flips and the total falls from 35 to 5.
  auto root = folder("/r", {sibling, folder("/r/a", {folder("/r/a/b", {deep, file("/r/a/b/d", 1)})})});
  auto pruned = StorageNode::removing(root, "/r/a/b/c");
  EXPECT_NE(pruned, root);
  EXPECT_EQ(pruned->size, 5u);
  EXPECT_EQ(pruned->children()[0], sibling);  // re-sorted: the sibling is now the larger, and shared
  EXPECT_EQ(StorageNode::descendant(pruned, "/r/a")->size, 1u);
  // Asked for the root itself or an unknown path, removing() hands back the very same node.
  EXPECT_EQ(StorageNode::removing(root, "/r"), root);
  EXPECT_EQ(StorageNode::removing(root, "/elsewhere"), root);
}

TEST(StorageNode, LargestFilesByPathOnTies) {
  auto root = folder("/r", {file("/r/b", 5), file("/r/a", 5), folder("/r/d", {file("/r/d/z", 9)})});
  auto top = StorageNode::largestFiles(root, 10);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0]->path, "/r/d/z");
  EXPECT_EQ(top[1]->path, "/r/a");
  EXPECT_TRUE(StorageNode::largestFiles(root, 0).empty());
}

TEST(StorageNode, DeepChainIsReleasedWithoutDeepRecursion) {
  NodeRef node = file("/f", 1);
  for (int i = 0; i < 200000; ++i) node = StorageNode::directory("d", "/d", {node});
  node.reset();  // would overflow the stack if released level by nested level
  SUCCEED();
}

TEST(StorageScan, RemovingUpdatesCountsAndCategories) {
  StorageScan scan;
  auto tenBytes = file("/r/f", 10, StorageCategory::documents);
  auto sub = folder("/r/sub", {file("/r/sub/g", 3)});
  scan.root = folder("/r", {tenBytes, sub});
  scan.fileCount = 2;
  scan.directoryCount = 2;
  // Deliberately too small: taking the 10-byte document from 4 bytes and 0 files must give 0 and
  // 0, not wrap around.
  scan.categories = {{StorageCategory::documents, 4, 0}, {StorageCategory::other, 3, 1}};
  scan.largestFiles = StorageNode::largestFiles(scan.root, 100);
  scan.unreadable = {"/r/sub/x"};

  auto afterFile = scan.removing("/r/f");
  EXPECT_EQ(afterFile.categories[0], (CategoryTotal{StorageCategory::documents, 0, 0}));
  EXPECT_EQ(afterFile.fileCount, 1);
  EXPECT_FALSE(afterFile.categoriesAreStale);
  EXPECT_EQ(afterFile.largestFiles.size(), 1u);

  auto afterFolder = scan.removing("/r/sub");
  // The totals stay when a whole folder goes, and the flag marks them as out of date. The single
  // file above carries its category, so its total could be adjusted at once.
  EXPECT_EQ(afterFolder.categories, scan.categories);
  EXPECT_TRUE(afterFolder.categoriesAreStale);
  EXPECT_TRUE(afterFolder.unreadable.empty());
  EXPECT_EQ(afterFolder.directoryCount, 2);  // kept as it was

  EXPECT_EQ(scan.removing("/r").root, scan.root);
  EXPECT_EQ(scan.removing("/nowhere").root, scan.root);
}

TEST(VolumeSummary, DerivedFiguresNeverNegative) {
  VolumeSummary v{"d", "/", "ext4", 100, 150, 150};
  EXPECT_EQ(v.free(), 100u);
  EXPECT_EQ(v.used(), 0u);
  // Used is the first figure less the third, purgeable the third less the second: 347918336000 -
  // 318204551168 = 29713784832.
  VolumeSummary w{"d", "/", "ext4", 994662584320, 318204551168, 347918336000};
  EXPECT_EQ(w.free(), 318204551168u);
  EXPECT_EQ(w.purgeable(), 29713784832u);
  EXPECT_EQ(w.used(), 646744248320u);
  EXPECT_EQ((VolumeSummary{"d", "/", "", 100, 50, 40}).purgeable(), 0u);
  // The reserve is not used: df's 271 GB volume with 168 GB kept back.
  EXPECT_EQ((VolumeSummary{"d", "/", "ext4", 271, 64, 64, 168}).used(), 39u);
  EXPECT_EQ((VolumeSummary{"d", "/", "ext4", 100, 80, 90, 50}).used(), 0u);
  // 10 + UINT64_MAX would wrap to 9 and leave 91 used, so the sum must not be formed unchecked.
  EXPECT_EQ((VolumeSummary{"d", "/", "ext4", 100, 10, 10, UINT64_MAX}).used(), 0u);
}

TEST(StorageCategory, TextForm) {
  EXPECT_EQ(core::fromString<StorageCategory>("photosAndVideo"), StorageCategory::photosAndVideo);
  EXPECT_EQ(core::toString(StorageCategory::systemAndLibrary), "systemAndLibrary");
  EXPECT_EQ(title(StorageCategory::photosAndVideo), "Photos & video");
}

}  // namespace storage_records_tests
}  // namespace ombrelith::storage
