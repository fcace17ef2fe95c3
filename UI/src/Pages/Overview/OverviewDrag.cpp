/*
 * Follows one tile drag: changed() finds the tile under the pointer and keeps a preview order,
 * ended() fixes the landing while the copy still travels, and finish() clears all but the frames
 * for the next drag.
 */
#include "UI/Pages/Overview/OverviewDrag.h"

#include <algorithm>

namespace ombrelith::ui {

bool OverviewDrag::changed(OverviewTile tile, QPointF travel, QPointF location, const OverviewLayout& layout,
                           const std::vector<OverviewTile>& shown) {
  if (settling) return false;
  if (!dragging) {
    const auto frame = frames.find(tile);
    dragStart = frame == frames.end() ? QRectF() : frame->second;
    dragging = tile;
  }
  translation = travel;
  std::optional<OverviewTile> target;
  for (const auto& [candidate, frame] : frames) {
    if (candidate == *dragging || !frame.contains(location)) continue;
    // Frames can outlive a tile's stay on the page, so a hit counts only for a tile that is on
    // show.
    if (std::find(shown.begin(), shown.end(), candidate) == shown.end()) continue;
    target = candidate;
    break;
  }
  if (!target) return false;
  const auto current = effective(layout);
  const auto visible = current.visible();
  if (std::find(visible.begin(), visible.end(), *target) == visible.end()) return false;
  auto next = current.moving(*dragging, *target);
  if (preview && *preview == next) return false;
  const bool differs = !(next == current);
  preview = std::move(next);
  return differs;
}

std::optional<OverviewDrag::Landing> OverviewDrag::ended(const OverviewLayout& layout) {
  if (!dragging || settling) return std::nullopt;
  settling = true;
  // The slot may have moved since the start: from (24, 24) to (300, 24) the copy has to travel
  // (276, 0).
  const auto frame = frames.find(*dragging);
  const QRectF destination = frame == frames.end() ? dragStart : frame->second;
  return Landing{effective(layout), destination.topLeft() - dragStart.topLeft()};
}

void OverviewDrag::finish() {
  dragging.reset();
  preview.reset();
  translation = {};
  settling = false;
}

}  // namespace ombrelith::ui
