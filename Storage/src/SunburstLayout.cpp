/*
 * Turns a tree of sized storage nodes into the arcs of a sunburst chart and finds the arc under a
 * point. The layout walks down from the focused node, one ring per level, and gives each child a
 * share of its parent's angle in proportion to its size. Children too thin to draw are gathered
 * into one merged arc at the end of their parent's span. Hit testing reverses this: a point
 * becomes a ring number and an angle, which are matched against the arcs. Equality and hashing of
 * a segment cover the same fields, so the two have to change together.
 */
#include "Storage/SunburstLayout.h"

#include <cmath>

#include "Core/Foundation/Hashing.h"

namespace ombrelith::storage {

std::string SunburstSegment::id() const {
  if (const auto* node = std::get_if<NodeRef>(&content)) return (*node)->id();
  // The 0x01 byte keeps this id apart from that of a child really named "other" in the same
  // folder.
  return std::get<Merged>(content).parentPath + "/\x01other";
}

std::uint64_t SunburstSegment::size() const {
  if (const auto* node = std::get_if<NodeRef>(&content)) return (*node)->size;
  return std::get<Merged>(content).size;
}

const StorageNode* SunburstSegment::node() const {
  const auto* node = std::get_if<NodeRef>(&content);
  return node ? node->get() : nullptr;
}

bool operator==(const SunburstSegment& a, const SunburstSegment& b) {
  if (a.content.index() != b.content.index()) return false;
  // Index 0 is the NodeRef alternative; reordering the variant would break this test.
  const bool sameContent = a.content.index() == 0 ? sameNode(std::get<NodeRef>(a.content), std::get<NodeRef>(b.content))
                                                  : std::get<SunburstSegment::Merged>(a.content) ==
                                                        std::get<SunburstSegment::Merged>(b.content);
  return sameContent && a.ring == b.ring && a.startAngle == b.startAngle && a.endAngle == b.endAngle &&
         a.branch == b.branch;
}

namespace {

// Fills [start, start + span) of one ring with the node's children and recurses into each drawn
// folder with that child's own slice. Merged children are not descended into.
void layOut(const StorageNode& node, int ring, double start, double span, std::optional<int> branch, int rings,
            double minimumAngle, std::vector<SunburstSegment>& out) {
  // The size check also protects the division by node.size below.
  if (ring > rings || node.size == 0) return;
  double cursor = start;
  std::int64_t mergedCount = 0;
  std::uint64_t mergedSize = 0;
  const auto& children = node.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    const auto& child = children[i];
    if (child->size == 0) continue;
    // With a span of 6.28, a child of 25 bytes in a node of 100 gets 1.57, a quarter of it.
    const double angle = span * static_cast<double>(child->size) / static_cast<double>(node.size);
    if (angle >= minimumAngle) {
      // Below the first ring the branch is inherited, so a whole subtree shares the index of its
      // first-ring ancestor. That index counts empty children too, although they get no arc.
      const int childBranch = branch ? *branch : static_cast<int>(i);
      out.push_back(SunburstSegment{child, ring, cursor, cursor + angle, childBranch});
      if (child->isDirectory()) layOut(*child, ring + 1, cursor, angle, childBranch, rings, minimumAngle, out);
      cursor += angle;
    } else {
      ++mergedCount;
      mergedSize += child->size;
    }
  }
  // The cursor moved only past drawn children, so the merged arc starts where they end and closes
  // the span exactly, absorbing rounding. It belongs to no single child, hence -1 in the first
  // ring.
  if (mergedCount >= 1)
    out.push_back(SunburstSegment{SunburstSegment::Merged{node.path, mergedCount, mergedSize}, ring, cursor,
                                  start + span, branch ? *branch : -1});
}

}  // namespace

std::vector<SunburstSegment> SunburstLayout::segments(const NodeRef& focused, int rings, double minimumAngle) {
  std::vector<SunburstSegment> out;
  if (!focused || focused->size == 0 || rings < 1) return out;
  layOut(*focused, 1, 0, fullTurn, std::nullopt, rings, minimumAngle, out);
  return out;
}

double SunburstLayout::angle(double x, double y) {
  // Swapping the arguments and negating y puts zero at negative y and lets angles grow towards
  // positive x: (0, -1) gives 0 and (1, 0) gives a quarter turn.
  double a = std::atan2(x, -y);
  if (a < 0) a += fullTurn;
  return a;
}

std::optional<SunburstSegment> SunburstLayout::segment(double x, double y, const std::vector<SunburstSegment>& segments,
                                                       double innerRadius, double ringWidth) {
  const double distance = std::sqrt(x * x + y * y);
  // Written as a negation so that a NaN width is rejected along with zero and negative ones.
  if (distance < innerRadius || !(ringWidth > 0)) return std::nullopt;
  // With an inner radius of 40 and rings 20 wide, distance 65 gives floor(1.25) + 1 = ring 2. The
  // value stays a double, so a far-off point cannot overflow an int.
  const double ringIndex = std::floor((distance - innerRadius) / ringWidth) + 1;
  const double a = angle(x, y);
  for (const auto& s : segments)
    if (s.ring == ringIndex && s.contains(a)) return s;
  return std::nullopt;
}

}  // namespace ombrelith::storage

std::size_t std::hash<ombrelith::storage::SunburstSegment>::operator()(
    const ombrelith::storage::SunburstSegment& s) const {
  using ombrelith::core::hashFields;
  // -0.0 and 0.0 compare equal, so they must hash alike too.
  const auto zeroed = [](double v) { return v == 0 ? 0.0 : v; };
  std::size_t content;
  // Nodes that sameNode treats as equal must share an id(), or equal segments would hash
  // differently. The leading 0 or 1 separates the two alternatives.
  if (const auto* node = std::get_if<ombrelith::storage::NodeRef>(&s.content))
    content = hashFields(0, (*node)->id());
  else {
    const auto& m = std::get<ombrelith::storage::SunburstSegment::Merged>(s.content);
    content = hashFields(1, m);
  }
  return hashFields(content, s.ring, zeroed(s.startAngle), zeroed(s.endAngle), s.branch);
}
