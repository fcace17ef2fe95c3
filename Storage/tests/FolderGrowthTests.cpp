/*
 * Checks how folder sizes from a storage scan are recorded, compared with an earlier scan and kept
 * in a JSON file. FolderSizes::from reduces a scan tree to its large folders near the root. growth
 * compares two such records and credits the added bytes to the deepest folder that accounts for
 * them. record stores the new sizes under their root and hands back the ones they replaced, which
 * is the earlier side of a comparison.
 */
#include <gtest/gtest.h>

#include "Storage/FolderGrowth.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::storage {
namespace folder_growth_tests {

using testing::TestFolder;

// The name is what follows the last slash, so /h/a becomes a node named a.
NodeRef dir(const std::string& path, std::vector<NodeRef> children) {
  return StorageNode::directory(path.substr(path.rfind('/') + 1), path, std::move(children));
}
// Puts a given size into a folder as one node of small files. The control character gives it a
// path of its own, distinct from the folder's.
NodeRef blob(const std::string& path, std::uint64_t size) {
  return StorageNode::make("f", path + "/\x01", StorageNode::Kind::smallFiles, size, 1);
}

// The fixed date makes records with equal sizes compare equal, and it appears as 1000 in the
// stored JSON.
FolderSizes sizes(std::map<std::string, std::uint64_t> s, std::string root = "/h") {
  return FolderSizes{std::move(root), core::dateFromReference(1000), std::move(s)};
}

TEST(FolderSizes, RecordsLargeFoldersUpToSixLevels) {
  // /h/1/2/3/4/5/6/7 holds 300 MB; /h/small 199,999,999 bytes.
  NodeRef node = dir("/h/1/2/3/4/5/6/7", {blob("/h/1/2/3/4/5/6/7", 300'000'000)});
  std::string path = "/h/1/2/3/4/5/6";
  // Wraps the seventh level in six parents, from /h/1/2/3/4/5/6 up to /h/1. The root /h is built
  // separately below because it has more children.
  for (int i = 0; i < 6; ++i) {
    node = dir(path, {node});
    path = path.substr(0, path.rfind('/'));
  }
  StorageScan scan;
  scan.root = dir(
      "/h", {node, dir("/h/small", {blob("/h/small", 199'999'999)}), dir("/h/exact", {blob("/h/exact", 200'000'000)})});
  scan.startedAt = core::dateFromReference(42);
  auto recorded = FolderSizes::from(scan);
  EXPECT_EQ(recorded.root, "/h");
  // Levels six and seven hold the same 300 MB, so depth alone decides between them. The size limit
  // is inclusive: 200,000,000 bytes are recorded and one byte less is not.
  EXPECT_TRUE(recorded.sizes.contains("/h/1/2/3/4/5/6"));
  EXPECT_FALSE(recorded.sizes.contains("/h/1/2/3/4/5/6/7"));
  EXPECT_FALSE(recorded.sizes.contains("/h/small"));
  EXPECT_TRUE(recorded.sizes.contains("/h/exact"));
  EXPECT_EQ(recorded.scannedAt, core::dateFromReference(42));
}

TEST(FolderGrowth, AttributesGrowthToTheDeepestFolder) {
  const std::uint64_t G = 1'000'000'000;
  // Only the deep folder grew by 3 GB: its ancestors report nothing more.
  auto g = FolderGrowthLog::growth(sizes({{"/h", 10 * G}, {"/h/a", 5 * G}, {"/h/a/b", 4 * G}}),
                                   sizes({{"/h", 13 * G}, {"/h/a", 8 * G}, {"/h/a/b", 7 * G}}), 5);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0], (FolderGrowth{"/h/a/b", 4 * G, 7 * G, 3 * G}));
  // 700 MB of which 600 MB in a subfolder: only the subfolder.
  g = FolderGrowthLog::growth(sizes({{"/h", G}, {"/h/a", G}, {"/h/a/b", G}}),
                              sizes({{"/h", G + 700'000'000}, {"/h/a", G + 700'000'000}, {"/h/a/b", G + 600'000'000}}),
                              5);
  // /h/a has 100 MB of growth outside its subfolder, which is below the limit of 500 MB.
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].path, "/h/a/b");
  // The rest of the parent grew by 500 MB as well: both, the parent with its own part.
  g = FolderGrowthLog::growth(
      sizes({{"/h", G}, {"/h/a", G}, {"/h/a/b", G}}),
      sizes({{"/h", G + 1'100'000'000}, {"/h/a", G + 1'100'000'000}, {"/h/a/b", G + 600'000'000}}), 5);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].path, "/h/a/b");
  // The sizes before and after are those of the whole folder, but the growth is its own part:
  // 1,100 MB less the 600 MB in /h/a/b. /h has nothing left once /h/a is taken off.
  EXPECT_EQ(g[1], (FolderGrowth{"/h/a", G, G + 1'100'000'000, 500'000'000}));
  // Thresholds, new folders, shrinking, other roots, limit 0.
  g = FolderGrowthLog::growth(sizes({{"/h/x", G}, {"/h/y", G}}),
                              sizes({{"/h/x", G + 499'999'999}, {"/h/y", G + 500'000'000}, {"/h/new", 600'000'000}}),
                              5);
  // Growth of 499,999,999 bytes is dropped and 500,000,000 is kept.
  ASSERT_EQ(g.size(), 2u);
  // A folder without an earlier size counts with its full size as growth, and so comes before /h/y
  // with its 500 MB.
  EXPECT_EQ(g[0], (FolderGrowth{"/h/new", std::nullopt, 600'000'000, 600'000'000}));
  EXPECT_EQ(g[1].path, "/h/y");
  EXPECT_TRUE(FolderGrowthLog::growth(sizes({{"/h", 9 * G}}), sizes({{"/h", G}}), 5).empty());
  // Sizes from different roots say nothing about growth, so even 9 GB gives an empty list.
  EXPECT_TRUE(FolderGrowthLog::growth(sizes({}, "/a"), sizes({{"/b", 9 * G}}, "/b"), 5).empty());
  EXPECT_TRUE(FolderGrowthLog::growth(sizes({}), sizes({{"/h/y", 9 * G}}), 0).empty());
}

TEST(FolderGrowthLog, KeepsOneRecordPerRootInTheFile) {
  TestFolder t;
  const auto file = t / "Ombrelith/storage-sizes.json";
  EXPECT_EQ(FolderGrowthLog::record(sizes({{"/h", 5}}), file), std::nullopt);
  EXPECT_EQ(FolderGrowthLog::record(sizes({{"/o", 1}}, "/o"), file), std::nullopt);
  // Storing /h again returns its previous record and leaves the one for /o alone.
  EXPECT_EQ(FolderGrowthLog::record(sizes({{"/h", 6}}), file), sizes({{"/h", 5}}));
  auto stored = FolderGrowthLog::decode(TestFolder::read(file));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 2u);
  // Pins the exact text, with sorted keys and no spaces. A change of format would make files
  // already stored unreadable or different.
  EXPECT_EQ(
      TestFolder::read(file),
      R"({"/h":{"root":"/h","scannedAt":1000,"sizes":{"/h":6}},"/o":{"root":"/o","scannedAt":1000,"sizes":{"/o":1}}})");
  // A damaged file counts as empty and is rewritten.
  t.write("Ombrelith/storage-sizes.json", "{not json");
  // Nothing can be recovered from the damaged text, so the record for /o is gone as well and one
  // entry remains.
  EXPECT_EQ(FolderGrowthLog::record(sizes({{"/h", 7}}), file), std::nullopt);
  EXPECT_EQ(FolderGrowthLog::decode(TestFolder::read(file))->size(), 1u);
}

TEST(FolderGrowthLog, WriteFailureIsLogged) {
  TestFolder t;
  t.write("blocker", "a file where the folder should be");
  testing::LogCapture log("storage", "growth");
  // A plain file stands where the parent folder should be, so the folder can't be created. The
  // caller gets the same empty answer as for a first record, and the log alone tells the
  // difference.
  EXPECT_EQ(FolderGrowthLog::record(sizes({{"/h", 5}}), t / "blocker/storage-sizes.json"), std::nullopt);
  EXPECT_EQ(log.count("Couldn't keep folder sizes: "), 1u);
}

TEST(FolderGrowthLog, DecodingIsStrict) {
  // One bad value rejects the whole text: a negative size here, then a missing date, then an array
  // at the top.
  EXPECT_FALSE(FolderGrowthLog::decode(R"({"/h":{"root":"/h","scannedAt":1,"sizes":{"/h":-1}}})"));
  EXPECT_FALSE(FolderGrowthLog::decode(R"({"/h":{"root":"/h","sizes":{}}})"));
  EXPECT_FALSE(FolderGrowthLog::decode(R"([])"));
  // The date may have a fraction, and a size may reach the largest 64-bit value, which would be
  // lost if sizes were read as doubles.
  EXPECT_TRUE(FolderGrowthLog::decode(R"({"/h":{"root":"/h","scannedAt":7.5,"sizes":{"/h":18446744073709551615}}})"));
}

}  // namespace folder_growth_tests
}  // namespace ombrelith::storage
