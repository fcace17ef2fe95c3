#pragma once

// The storage map: a focused folder as concentric rings, its children on the
// innermost ring and their children further out, each an arc whose angle is
// its share of its parent; children too narrow to draw are merged into one
// arc per folder. Pure computation over the immutable tree.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/Foundation/Record.h"
#include "Storage/StorageRecords.h"

namespace ombrelith::storage {

struct SunburstSegment {
  struct Merged {
    std::string parentPath;
    std::int64_t count = 0;
    std::uint64_t size = 0;
    friend bool operator==(const Merged&, const Merged&) = default;
  };
  std::variant<NodeRef, Merged> content;
  int ring = 1;
  double startAngle = 0;  // radians clockwise from the top
  double endAngle = 0;
  int branch = 0;  // index of the focused node's child it belongs to; -1 for the innermost merged arc

  std::string id() const;
  std::uint64_t size() const;
  const StorageNode* node() const;
  double sweep() const { return endAngle - startAngle; }
  bool contains(double angle) const { return startAngle <= angle && angle < endAngle; }
  friend bool operator==(const SunburstSegment& a, const SunburstSegment& b);
};
OMBRELITH_RECORD(SunburstSegment::Merged, parentPath, count, size);

struct SunburstLayout {
  static constexpr double fullTurn = 6.283185307179586;
  static std::vector<SunburstSegment> segments(const NodeRef& focused, int rings, double minimumAngle);
  // Clockwise from the top in [0, 2π), with y pointing down.
  static double angle(double x, double y);
  static std::optional<SunburstSegment> segment(double x, double y, const std::vector<SunburstSegment>& segments,
                                                double innerRadius, double ringWidth);
};

}  // namespace ombrelith::storage

// Not a field-list record: a segment's node compares as the same node (its id,
// kind and size), not as the same pointer, so its hash is written to agree.
template <>
struct std::hash<ombrelith::storage::SunburstSegment> {
  std::size_t operator()(const ombrelith::storage::SunburstSegment& s) const;
};
