/*
 * Holds the tile catalogue and the rules for arranging tiles. A layout is an order plus a set of
 * hidden tiles: stored text passes through fromRawValue() and normalized(), which leaves each
 * known tile in the order exactly once, and rawValue() turns it back into text. The editing
 * methods are const and return a changed copy, which the caller has to store. For display,
 * visible() drops the hidden tiles, rows() groups the rest and overviewColumnCount() picks the
 * columns for a group.
 */
#include "UI/Pages/Overview/OverviewLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "Foundation/Texts.h"
#include "UI/Foundation/MetricTabs.h"

namespace ombrelith::ui {

namespace OverviewTiles {

// This sequence is both the standard order and the yardstick by which normalized() places missing
// tiles, so changing it affects both.
const std::array<OverviewTile, overviewTileCount>& all() {
  static const auto tiles = core::allCases<OverviewTile>();
  return tiles;
}

// These ids are what rawValue() stores. If one changes, saved layouts no longer recognise the
// tile: it loses its chosen place and its hidden state.
std::string_view id(OverviewTile tile) { return core::toString(tile); }

std::optional<OverviewTile> fromId(std::string_view id) { return core::fromString<OverviewTile>(id); }

std::optional<MetricTab> metricTab(OverviewTile tile) {
  switch (tile) {
    case OverviewTile::cpu:
      return MetricTab::cpu;
    case OverviewTile::gpu:
      return MetricTab::gpu;
    case OverviewTile::memory:
      return MetricTab::memory;
    case OverviewTile::disk:
      return MetricTab::disk;
    case OverviewTile::network:
      return MetricTab::network;
    case OverviewTile::battery:
      return MetricTab::battery;
    default:
      return std::nullopt;
  }
}

std::string title(OverviewTile tile, bool hasBattery) {
  if (const auto tab = metricTab(tile)) return MetricTabs::title(*tab, hasBattery);
  switch (tile) {
    case OverviewTile::memoryByType:
      return uiText("Memory by type");
    case OverviewTile::memoryByApp:
      return uiText("Memory by app");
    case OverviewTile::powerByApp:
      return uiText("Power by app");
    case OverviewTile::unusual:
      return uiText("Out of the ordinary");
    default:
      return uiText("Today so far");
  }
}

// With no default case, a compiler that checks enum switches can point out a tile that has no
// symbol yet.
std::string_view symbol(OverviewTile tile) {
  switch (tile) {
    case OverviewTile::cpu:
      return "cpu";
    case OverviewTile::gpu:
      return "cube.transparent";
    case OverviewTile::memory:
    case OverviewTile::memoryByType:
      return "memorychip";
    case OverviewTile::disk:
      return "internaldrive";
    case OverviewTile::network:
      return "network";
    case OverviewTile::battery:
      return "battery.75percent";
    case OverviewTile::memoryByApp:
      return "square.stack.3d.up";
    case OverviewTile::powerByApp:
      return "bolt";
    case OverviewTile::unusual:
      return "sparkle.magnifyingglass";
    case OverviewTile::today:
      return "clock.arrow.circlepath";
  }
  return "questionmark";
}

bool isFullWidth(OverviewTile tile) { return tile == OverviewTile::unusual || tile == OverviewTile::today; }

bool isDonut(OverviewTile tile) {
  return tile == OverviewTile::memoryByType || tile == OverviewTile::memoryByApp || tile == OverviewTile::powerByApp;
}

}  // namespace OverviewTiles

const OverviewLayout& OverviewLayout::standard() {
  static const OverviewLayout layout{{OverviewTiles::all().begin(), OverviewTiles::all().end()}, {}};
  return layout;
}

std::string OverviewLayout::rawValue() const {
  nlohmann::json orderList = nlohmann::json::array();
  for (auto tile : order) orderList.push_back(std::string(OverviewTiles::id(tile)));
  std::vector<std::string> hiddenIds;
  for (auto tile : hidden) hiddenIds.emplace_back(OverviewTiles::id(tile));
  // The set is ordered by enum value, so the ids are sorted as text here. Equal layouts then give
  // equal text, which isStandard() depends on.
  std::sort(hiddenIds.begin(), hiddenIds.end());
  // nlohmann::json keeps its keys sorted, so "hidden" comes before "order".
  nlohmann::json stored = nlohmann::json::object();
  stored["hidden"] = hiddenIds;
  stored["order"] = std::move(orderList);
  // dump() throws on text that is not valid UTF-8; the caller then gets an empty result instead of
  // an exception.
  try {
    return stored.dump();
  } catch (const nlohmann::json::exception&) {
    return {};
  }
}

namespace {

// A list of texts, or none when the value is anything else.
std::optional<std::vector<std::string>> overviewTextList(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& element : *found) {
    // A single element that is not text rejects the whole list, and with it the stored layout.
    if (!element.is_string()) return std::nullopt;
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

}  // namespace

std::optional<OverviewLayout> OverviewLayout::fromRawValue(std::string_view text) {
  // The last argument turns exceptions off: malformed text comes back as a discarded value, which
  // the next line tests.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto orderIds = overviewTextList(json, "order");
  const auto hiddenIds = overviewTextList(json, "hidden");
  if (!orderIds || !hiddenIds) return std::nullopt;
  std::vector<OverviewTile> order;
  // An unknown id is skipped, not treated as an error, so the remaining choices in the stored text
  // survive.
  for (const auto& id : *orderIds)
    if (auto tile = OverviewTiles::fromId(id)) order.push_back(*tile);
  std::set<OverviewTile> hidden;
  for (const auto& id : *hiddenIds)
    if (auto tile = OverviewTiles::fromId(id)) hidden.insert(*tile);
  return normalized(order, std::move(hidden));
}

OverviewLayout OverviewLayout::fromStored(const std::optional<std::string>& text) {
  if (!text) return standard();
  return fromRawValue(*text).value_or(standard());
}

// Drops repeats, keeping the first, then adds each missing tile right after its nearest
// predecessor in all(). With all() as A, B, C and the order C, A, the missing B finds A and gives
// C, A, B. With the order C, B, the missing A has no predecessor and goes to the front.
OverviewLayout OverviewLayout::normalized(const std::vector<OverviewTile>& order, std::set<OverviewTile> hidden) {
  std::vector<OverviewTile> built;
  std::set<OverviewTile> taken;
  for (auto tile : order)
    if (taken.insert(tile).second) built.push_back(tile);
  const auto& all = OverviewTiles::all();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (taken.contains(all[i])) continue;
    auto place = built.begin();
    for (std::size_t back = i; back-- > 0;) {
      const auto found = std::find(built.begin(), built.end(), all[back]);
      if (found != built.end()) {
        place = found + 1;
        break;
      }
    }
    built.insert(place, all[i]);
    taken.insert(all[i]);
  }
  return {std::move(built), std::move(hidden)};
}

bool OverviewLayout::isStandard() const { return rawValue() == standard().rawValue(); }

std::vector<OverviewTile> OverviewLayout::visible() const {
  std::vector<OverviewTile> tiles;
  for (auto tile : order)
    if (!hidden.contains(tile)) tiles.push_back(tile);
  return tiles;
}

// Starts a new group whenever the kind of tile changes, and gives a full-width tile a group to
// itself. For example, cpu, gpu, unusual, memory, memoryByType becomes {cpu, gpu}, {unusual},
// {memory}, {memoryByType}.
std::vector<std::vector<OverviewTile>> OverviewLayout::rows(const std::vector<OverviewTile>& tiles) {
  std::vector<std::vector<OverviewTile>> result;
  const auto sameRun = [](OverviewTile a, OverviewTile b) {
    if (OverviewTiles::isFullWidth(a) || OverviewTiles::isFullWidth(b)) return false;
    return OverviewTiles::isDonut(a) == OverviewTiles::isDonut(b);
  };
  for (auto tile : tiles) {
    if (!result.empty() && sameRun(result.back().front(), tile))
      result.back().push_back(tile);
    else
      result.push_back({tile});
  }
  return result;
}

// The index counts places after the tile has been taken out: A, B, C, D with A moved to 2 gives B,
// C, A, D. An index past either end is clamped.
OverviewLayout OverviewLayout::moving(OverviewTile tile, std::ptrdiff_t index) const {
  auto next = *this;
  std::erase(next.order, tile);
  const auto clamped = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(next.order.size()));
  next.order.insert(next.order.begin() + clamped, tile);
  return next;
}

// The dragged tile takes the target's old index, measured before the removal. In A, B, C, D,
// dropping A on C gives B, C, A, D, so it lands behind C; dropping D on B gives A, D, B, C, in
// front of it.
OverviewLayout OverviewLayout::moving(OverviewTile dragged, OverviewTile target) const {
  const auto from = std::find(order.begin(), order.end(), dragged);
  const auto to = std::find(order.begin(), order.end(), target);
  if (dragged == target || from == order.end() || to == order.end()) return *this;
  const auto targetIndex = to - order.begin();
  auto next = *this;
  next.order.erase(next.order.begin() + (from - order.begin()));
  next.order.insert(next.order.begin() + targetIndex, dragged);
  return next;
}

OverviewLayout OverviewLayout::movingToTop(OverviewTile tile) const { return moving(tile, 0); }

// Here the destination counts places before anything is removed. In A, B, C, D, offset 1 with
// destination 3 collects A, C before it and D after it, giving A, C, B, D.
OverviewLayout OverviewLayout::moving(const std::set<std::size_t>& offsets, std::size_t destination) const {
  std::vector<OverviewTile> moved;
  std::vector<OverviewTile> before;
  std::vector<OverviewTile> after;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (offsets.contains(i))
      moved.push_back(order[i]);
    else
      (i < destination ? before : after).push_back(order[i]);
  }
  auto next = *this;
  next.order = std::move(before);
  next.order.insert(next.order.end(), moved.begin(), moved.end());
  next.order.insert(next.order.end(), after.begin(), after.end());
  return next;
}

// The order stays untouched, so a tile that is shown again returns to its former place.
OverviewLayout OverviewLayout::setting(OverviewTile tile, bool shown) const {
  auto next = *this;
  if (shown)
    next.hidden.erase(tile);
  else
    next.hidden.insert(tile);
  return next;
}

int overviewColumnCount(std::size_t count, double width, double spacing) {
  const auto n = static_cast<long>(count);
  // Without a usable width, which includes NaN, or without tiles, the count itself decides: 0
  // gives 1 column, 5 gives 3.
  if (!(width > 0) || n < 1) return static_cast<int>(std::clamp<long>(n, 1, 3));
  // k columns need k minimum widths and k - 1 gaps. Adding one gap to the width lets a plain
  // division find the largest k.
  const double fit = std::floor((width + spacing) / (Tokens::Layout::overviewTileMinWidth + spacing));
  // The cap comes before the cast because a huge double does not fit a long. At least one column
  // remains even when the width is below the minimum.
  const long widest = std::clamp<long>(std::isfinite(fit) ? static_cast<long>(std::min(fit, 1e6)) : 1, 1, n);
  long best = 1;
  long bestCost = std::numeric_limits<long>::max();
  for (long k = 1; k <= widest; ++k) {
    const long rows = (n + k - 1) / k;
    // Cost is the empty cells plus two per row. Four tiles cost 8, 4 and 6 in one, two and three
    // columns, so two wins; five tiles cost 10, 7 and 5, so three wins. On a tie the larger column
    // count is kept.
    const long cost = (rows * k - n) + 2 * rows;
    if (cost <= bestCost) {
      bestCost = cost;
      best = k;
    }
  }
  return static_cast<int>(best);
}

}  // namespace ombrelith::ui

namespace ombrelith::ui::OverviewEditing {

bool canMove(const OverviewLayout& layout, OverviewTile tile, int offset) {
  const auto found = std::find(layout.order.begin(), layout.order.end(), tile);
  if (found == layout.order.end()) return false;
  const auto place = (found - layout.order.begin()) + offset;
  return place >= 0 && place < static_cast<std::ptrdiff_t>(layout.order.size());
}

OverviewLayout move(const OverviewLayout& layout, OverviewTile tile, int offset) {
  if (!canMove(layout, tile, offset)) return layout;
  const auto index = static_cast<std::size_t>(std::find(layout.order.begin(), layout.order.end(), tile) -
                                              layout.order.begin());
  const auto place = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(index) + offset);
  // The destination is counted with the tile still in the list, so a downward move needs one more:
  // from index 1 by +1 the place is 2 and the destination 3. Upwards, the place itself is right.
  return layout.moving(std::set<std::size_t>{index}, offset < 0 ? place : place + 1);
}

}  // namespace ombrelith::ui::OverviewEditing
