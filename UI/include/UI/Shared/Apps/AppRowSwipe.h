#pragma once

// The app rows' trailing swipe actions, driven by the touchpad. On Linux a
// two-finger sideways movement reaches the list as wheel events carrying a
// pixel delta (with begin, update and end phases on Wayland; without phases
// on X11, where a short pause ends the movement), and some platforms send
// native swipe gestures: both are read the same way. Moving the row's
// content towards the leading edge uncovers the actions at the trailing
// edge, the first one outermost. Let go past half of the actions and the
// row stays open with the actions to click; go on past the full-swipe mark
// and the first action runs by itself. Any other row's swipe, a vertical
// scroll, a click elsewhere or the row going away closes an open row.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UI/Shared/Apps/AppListActions.h"

class QAbstractItemView;
class QTimer;

namespace ombrelith::ui {

// The state of one swipe, apart from the widgets. Travel is the movement of
// the content: negative x moves it towards the leading (left) edge.
struct RowSwipe {
  // Travel before a movement is decided to be sideways or a scroll.
  static constexpr double slop = 8;
  // The width of one action once the row is open, at least; the list
  // widens it to its longest text.
  static constexpr double standardActionWidth = 84;
  // Without phases a movement ends after this long without events.
  static constexpr std::chrono::milliseconds pause{160};

  enum class Direction { undecided, sideways, scroll };
  enum class Outcome { none, closed, open, full };

  // The row swiped or left open (an app id); empty when none.
  std::string key;
  std::size_t actions = 0;
  double actionWidth = standardActionWidth;
  double rowWidth = 0;
  // How much of the row's trailing edge is uncovered.
  double offset = 0;
  bool tracking = false;
  Direction direction = Direction::undecided;
  double travelX = 0, travelY = 0;
  double startOffset = 0;

  double actionsWidth() const { return static_cast<double>(actions) * actionWidth; }
  // Past this the first action runs on release.
  double fullMark() const;
  bool isOpen() const { return !tracking && !key.empty() && offset > 0; }
  bool isFull() const { return offset >= fullMark(); }

  // A movement begins over the row `key` with `actions` actions (0: the row
  // has none, or it is no app row). Another row left open closes.
  void begin(const std::string& rowKey, std::size_t rowActions, double width);
  // Part of the movement. True when it belongs to the swipe (the list must
  // not scroll by it).
  bool moved(double dx, double dy);
  // The end of the movement: where the row rests, or that the first action
  // is to run (the row then closes).
  Outcome ended();
  void close();
};

// Reads the movements over a list's viewport and shows the swiped row with
// its actions.
class AppRowSwipe : public QObject {
  Q_OBJECT

 public:
  struct Row {
    std::string key;
    QRect rect;  // in the viewport
    std::vector<AppListMenuItem> actions;
  };
  // `rowAt` names the app row under a viewport point (none: no app row or
  // no actions); `rowRect` finds a row's place again after a refresh.
  using RowAt = std::function<std::optional<Row>(QPoint)>;
  using RowRect = std::function<std::optional<QRect>(const std::string&)>;
  using Run = std::function<void(const std::string& key, AppListAction action)>;

  AppRowSwipe(QAbstractItemView& list, RowAt rowAt, RowRect rowRect, Run run);
  ~AppRowSwipe() override;

  const RowSwipe& state() const { return swipe_; }
  // The uncovered actions as drawn, in the viewport; empty while closed.
  std::vector<std::pair<AppListMenuItem, QRect>> actionRects() const;
  // The rows were rebuilt (a new sample): follow the open row or close.
  void rowsChanged();
  void close();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Cover;
  void begin(QPoint at);
  void move(double dx, double dy);
  void end();
  void show();

  QAbstractItemView& list_;
  RowAt rowAt_;
  RowRect rowRect_;
  Run run_;
  RowSwipe swipe_;
  std::vector<AppListMenuItem> actions_;
  QRect rect_;
  QPixmap picture_;
  QPointer<Cover> cover_;
  QTimer* pause_ = nullptr;
};

}  // namespace ombrelith::ui
