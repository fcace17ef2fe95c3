#pragma once

// The Overview page's tiles and the user's arrangement of them: the order
// (shown and hidden tiles alike, each exactly once) and the hidden set,
// stored together as one short JSON text under "overviewLayout". Everything
// here is a plain value; the page, its drag and the editor share it.

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

// Declaration order is the page's default order.
enum class OverviewTile {
  cpu,
  gpu,
  memory,
  disk,
  network,
  battery,
  memoryByType,
  memoryByApp,
  powerByApp,
  unusual,
  today,
};

inline constexpr std::size_t overviewTileCount = 11;

namespace OverviewTiles {
const std::array<OverviewTile, overviewTileCount>& all();
std::string_view id(OverviewTile tile);
std::optional<OverviewTile> fromId(std::string_view id);  // exact, case-sensitive
std::string title(OverviewTile tile, bool hasBattery);
// Does not follow the battery: the battery tile keeps its symbol as "Energy".
std::string_view symbol(OverviewTile tile);
std::optional<MetricTab> metricTab(OverviewTile tile);
bool isFullWidth(OverviewTile tile);  // unusual and today
bool isDonut(OverviewTile tile);      // the three breakdown cards
}  // namespace OverviewTiles

struct OverviewLayout {
  std::vector<OverviewTile> order;
  std::set<OverviewTile> hidden;

  // Every tile in declaration order, nothing hidden.
  static const OverviewLayout& standard();
  // The stored key.
  static constexpr std::string_view key = "overviewLayout";

  // Sorted keys, no white space, hidden identifiers sorted by character code.
  std::string rawValue() const;
  // None when the text is not a layout (not JSON, a key missing, a value
  // that is not a list of texts); otherwise the repaired layout.
  static std::optional<OverviewLayout> fromRawValue(std::string_view text);
  // The stored text read as a layout, the standard one when it reads as none.
  static OverviewLayout fromStored(const std::optional<std::string>& text);
  // First occurrences kept; every missing tile put right after its nearest
  // earlier neighbour in the default order (at the front when it has none).
  static OverviewLayout normalized(const std::vector<OverviewTile>& order, std::set<OverviewTile> hidden);

  bool isStandard() const;
  std::vector<OverviewTile> visible() const;

  // Each run of metric tiles or of donut cards is a row; a full-width tile
  // is a row of its own.
  static std::vector<std::vector<OverviewTile>> rows(const std::vector<OverviewTile>& tiles);

  OverviewLayout moving(OverviewTile tile, std::ptrdiff_t index) const;
  // The dragged tile takes the target's place.
  OverviewLayout moving(OverviewTile dragged, OverviewTile target) const;
  OverviewLayout movingToTop(OverviewTile tile) const;
  // The list move: the elements at `offsets` go, in their order, before the
  // element that stood at `destination` (the count means the end).
  OverviewLayout moving(const std::set<std::size_t>& offsets, std::size_t destination) const;
  OverviewLayout setting(OverviewTile tile, bool shown) const;

  friend bool operator==(const OverviewLayout& a, const OverviewLayout& b) { return a.rawValue() == b.rawValue(); }
};

// The number of grid columns for a row of `count` tiles in a column `width`
// wide with `spacing` between cells: the count with the fewest empty cells
// plus 2 per grid row, the larger on a tie, each column at least 250 wide.
// Before the width is known (0), the count itself, between 1 and 3.
int overviewColumnCount(std::size_t count, double width, double spacing);

}  // namespace ombrelith::ui

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::OverviewTile> {
  using T = ombrelith::ui::OverviewTile;
  static constexpr std::array<std::pair<T, std::string_view>, 11> values{{
      {T::cpu, "cpu"},
      {T::gpu, "gpu"},
      {T::memory, "memory"},
      {T::disk, "disk"},
      {T::network, "network"},
      {T::battery, "battery"},
      {T::memoryByType, "memoryByType"},
      {T::memoryByApp, "memoryByApp"},
      {T::powerByApp, "powerByApp"},
      {T::unusual, "unusual"},
      {T::today, "today"},
  }};
};

namespace ombrelith::ui::OverviewEditing {
// One place up (-1) or down (+1) in the whole order, hidden tiles counted;
// nothing past either end.
OverviewLayout move(const OverviewLayout& layout, OverviewTile tile, int offset);
bool canMove(const OverviewLayout& layout, OverviewTile tile, int offset);
}  // namespace ombrelith::ui::OverviewEditing
