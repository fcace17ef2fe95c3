#pragma once

// The state of dragging a tile on the Overview page, apart from the view:
// which tile, where it started, how far it went, the order it would leave,
// and whether it is gliding into place. Frames are in the page's content
// coordinates.

#include <QPointF>
#include <QRectF>
#include <map>
#include <optional>
#include <vector>

#include "UI/Pages/Overview/OverviewLayout.h"

namespace ombrelith::ui {

struct OverviewDrag {
  // Pointer travel before a press becomes a drag, in points.
  static constexpr double threshold = 6;

  std::optional<OverviewTile> dragging;
  QRectF dragStart;
  QPointF translation;
  std::optional<OverviewLayout> preview;
  bool settling = false;
  // The last frame of every tile the page has shown; never pruned.
  std::map<OverviewTile, QRectF> frames;

  OverviewLayout effective(const OverviewLayout& layout) const { return preview.value_or(layout); }

  // A pointer movement of the drag of `tile`. `shown` are the tiles the page
  // draws now: only those can be the target, whatever stale frames say.
  // True when the preview changed.
  bool changed(OverviewTile tile, QPointF travel, QPointF location, const OverviewLayout& layout,
               const std::vector<OverviewTile>& shown);

  struct Landing {
    OverviewLayout layout;  // what to store once the tile has landed
    QPointF translation;    // where the lifted copy glides to
  };
  // The release: none when no drag runs or one is settling already.
  std::optional<Landing> ended(const OverviewLayout& layout);

  // Back to rest after the landing layout was stored.
  void finish();
};

}  // namespace ombrelith::ui
