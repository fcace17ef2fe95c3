/*
 * Checks how a folder tree becomes rings of arcs, and how a point is traced back to its arc.
 * segments() takes the root, the number of rings and the smallest angle that gets an arc of its
 * own; narrower children are merged. Angles are in radians, start at the top and run clockwise,
 * with y pointing down. The expected angles follow from the sizes in the small trees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Storage/SunburstLayout.h"

namespace ombrelith::storage {
namespace sunburst_layout_tests {

using K = StorageNode::Kind;
constexpr double pi = std::numbers::pi;

NodeRef file(const std::string& path, std::uint64_t size) {
  return StorageNode::make(path.substr(path.rfind('/') + 1), path, K::file, size, 1);
}
NodeRef dir(const std::string& path, std::vector<NodeRef> children) {
  return StorageNode::directory(path.substr(path.rfind('/') + 1), path, std::move(children));
}

TEST(SunburstLayout, EmptyCases) {
  EXPECT_TRUE(SunburstLayout::segments(dir("/e", {}), 4, 0.012).empty());
  EXPECT_TRUE(SunburstLayout::segments(dir("/d", {file("/d/a", 1)}), 0, 0.012).empty());
  EXPECT_TRUE(SunburstLayout::segments(file("/f", 9), 4, 0.012).empty());
}

TEST(SunburstLayout, ChildrenShareTheTurnAndZeroSizedOnesVanish) {
  // Four bytes share the turn, so "a" gets 3/4 of 2 pi, which is 3 pi / 2. The branch is the index
  // of the child on the first ring.
  auto s = SunburstLayout::segments(dir("/d", {file("/d/a", 3), file("/d/b", 1), file("/d/c", 0)}), 4, 0.012);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_DOUBLE_EQ(s[0].sweep(), 3 * pi / 2);
  EXPECT_DOUBLE_EQ(s[1].sweep(), pi / 2);
  EXPECT_EQ(s[0].branch, 0);
  EXPECT_EQ(s[1].branch, 1);
}

TEST(SunburstLayout, NarrowChildrenMergeIntoOneArc) {
  std::vector<NodeRef> children;
  // Each file would get 2 pi / 1000, about 0.0063, which is below the limit of 0.012.
  for (int i = 0; i < 1000; ++i) children.push_back(file("/d/f" + std::to_string(i), 1));
  auto s = SunburstLayout::segments(dir("/d", children), 4, 0.012);
  ASSERT_EQ(s.size(), 1u);
  const auto& merged = std::get<SunburstSegment::Merged>(s[0].content);
  EXPECT_EQ(merged, (SunburstSegment::Merged{"/d", 1000, 1000}));
  EXPECT_EQ(s[0].branch, -1);
  EXPECT_DOUBLE_EQ(s[0].endAngle, SunburstLayout::fullTurn);
  // The control character keeps this id apart from that of a real child named "other".
  EXPECT_EQ(s[0].id(), "/d/\x01other");
}

TEST(SunburstLayout, RingsStopAtTheCountAndBranchesAreInherited) {
  // Five levels of folders, each with one big child and one tiny one.
  auto level5 = dir("/r/1/2/3/4/5", {file("/r/1/2/3/4/5/f", 100)});
  auto level4 = dir("/r/1/2/3/4", {level5});
  auto level3 = dir("/r/1/2/3", {level4});
  auto level2 = dir("/r/1/2", {level3, file("/r/1/2/tiny", 1)});
  // "/r" holds 601 bytes, so "tiny" would get 2 pi / 601, about 0.0105, and is merged even though
  // it is alone. Its arc keeps branch 1 from "/r/1", unlike a merged arc on the first ring, which
  // has -1.
  auto top = dir("/r", {file("/r/first", 500), dir("/r/1", {level2})});
  auto s = SunburstLayout::segments(top, 4, 0.012);
  int maxRing = 0;
  for (const auto& seg : s) {
    maxRing = std::max(maxRing, seg.ring);
    if (seg.node() && seg.node()->path.starts_with("/r/1")) {
      EXPECT_EQ(seg.branch, 1);
    }
  }
  EXPECT_EQ(maxRing, 4);
  bool sawMergedInBranch = false;
  for (const auto& seg : s)
    if (auto* m = std::get_if<SunburstSegment::Merged>(&seg.content)) {
      EXPECT_EQ(m->parentPath, "/r/1/2");
      EXPECT_EQ(seg.branch, 1);
      sawMergedInBranch = true;
    }
  EXPECT_TRUE(sawMergedInBranch);
  // A directory on ring 4 is drawn but not opened.
  for (const auto& seg : s) EXPECT_NE(seg.node() ? seg.node()->path : "", "/r/1/2/3/4/5");
}

TEST(SunburstLayout, HitTesting) {
  // "a" runs from 0 to pi and "b" from there to the full turn. With a hole of 40 and rings 20
  // wide, ring 1 reaches from 40 up to but not including 60.
  auto s = SunburstLayout::segments(dir("/d", {file("/d/a", 1), file("/d/b", 1)}), 4, 0.012);
  EXPECT_FALSE(SunburstLayout::segment(0, -39, s, 40, 20));
  EXPECT_EQ(SunburstLayout::segment(0, -40, s, 40, 20)->node()->name, "a");
  EXPECT_FALSE(SunburstLayout::segment(0, -60, s, 40, 20));  // ring 2 is empty
  EXPECT_DOUBLE_EQ(SunburstLayout::angle(0, -1), 0);
  EXPECT_DOUBLE_EQ(SunburstLayout::angle(1, 0), pi / 2);
  EXPECT_DOUBLE_EQ(SunburstLayout::angle(-1, 0), 3 * pi / 2);
  // Straight down is exactly the end of "a" and so belongs to "b".
  EXPECT_EQ(SunburstLayout::segment(0, 50, s, 40, 20)->node()->name, "b");
}

}  // namespace sunburst_layout_tests
}  // namespace ombrelith::storage
