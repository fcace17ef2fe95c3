#pragma once

// A vertical stack of rows that the user puts in another order by dragging
// one row up or down with the mouse. The caller hands in the items in their
// committed order and a builder for one row; the stack never reorders the
// items itself: at the end of a drag it reports the dragged item and its
// destination through `move`, exactly once, and the caller applies it
// (usually by storing the new order and building the stack again).
//
// A press that travels less than 4 points stays the row's own: clicks and
// context menus of the rows keep working. Past that distance the row lifts:
// a copy on a rounded plate follows the pointer, its slot stays empty as
// the gap it will land in, and the other rows glide into the places they
// would take. On release the copy glides onto the gap and only then the
// move is reported; presses during that glide move nothing. Esc, or the
// stack going away or hidden before the move is reported, moves nothing.
// With the desktop asking for less motion nothing glides: rows jump and the
// move is reported at once.
//
// The destination index counts among the *other* items (the dragged one
// taken out): the caller takes the item out of its list and inserts it at
// that index (between 0 and the number of items - 1); a drop back in place
// gives the item's own position. This is the convention
// `CompactLayout::moving(row, index, displayed)` reads.

#include <QPixmap>
#include <QPointer>
#include <QLineF>
#include <QPoint>
#include <QRectF>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "UI/Foundation/Tokens.h"

class QVariantAnimation;

namespace ombrelith::ui {

// The state of one stack's drag, apart from the widgets. Rows are named by
// their position in the committed order; heights are the rows' last
// measured heights (a row not measured yet counts as 0).
struct ReorderDrag {
  // Pointer travel before a press becomes a drag, in points.
  static constexpr double threshold = 4;
  // The floating row's scale while it follows the pointer.
  static constexpr double liftedScale = 1.02;

  std::vector<double> heights;
  double spacing = 0;
  std::optional<std::size_t> dragging;
  // How far the dragged row travelled, downward positive.
  double translation = 0;
  bool settling = false;
  // The destination chosen at the release; the display order keeps it while
  // the row glides in.
  std::size_t landing = 0;

  std::size_t count() const { return heights.size(); }
  double height(std::size_t position) const;
  // The sum of (height + spacing) over the rows before `position` in
  // `order`; over all of them when `position` is not there.
  double top(std::size_t position, const std::vector<std::size_t>& order) const;
  std::vector<std::size_t> committed() const;
  // Where the dragged row would land now: the number of other rows whose
  // middle, with the dragged row taken out, lies strictly above the dragged
  // row's middle. Passing the row below takes any movement for rows of one
  // height; passing the row above takes a whole row pitch.
  std::size_t targetIndex() const;
  // The rows in display order: the dragged one already at its destination.
  std::vector<std::size_t> ordered() const;

  // A pointer movement of the drag of `position`. Ignored while settling.
  // True when the display order changed.
  bool changed(std::size_t position, double travel);
  struct Landing {
    std::size_t index;   // the destination
    double translation;  // where the floating row glides to
  };
  // The release: none when no drag runs or one is settling already.
  std::optional<Landing> ended();
  struct Move {
    std::size_t position;
    std::size_t index;
  };
  // The end of the glide: the move to report, and back to rest. None when
  // nothing was settling.
  std::optional<Move> commit();
  // Back to rest without a move (Esc, hidden).
  void cancel();
};

// The item-free part: rows by position, the drag and the drawing.
class ReorderableStackBase : public QWidget {
  Q_OBJECT

 public:
  ~ReorderableStackBase() override;

  double spacing() const { return drag_.spacing; }
  std::optional<double> dividerInset() const { return dividerInset_; }
  std::size_t rowCount() const { return rows_.size(); }
  // By position in the committed order.
  QWidget* rowWidget(std::size_t position) const { return position < rows_.size() ? rows_[position] : nullptr; }
  void setScheme(ColorScheme scheme);

  // The position of the row being dragged or gliding in; none at rest.
  std::optional<std::size_t> draggedRow() const { return drag_.dragging; }
  bool isSettling() const { return drag_.settling; }
  // Where the dragged row would land now; none at rest.
  std::optional<std::size_t> dropIndex() const;
  const ReorderDrag& drag() const { return drag_; }
  // Ends a drag without moving anything (as Esc does); not once released.
  void cancelDrag();

  // The dividers as drawn: one line above every row after the first, from
  // the inset to the right edge, except around the dragged row's gap; none
  // without an inset.
  std::vector<QLineF> dividerLines() const;
  // The floating row's frame (before its scale) in this stack's
  // coordinates, and its scale; none at rest.
  std::optional<QRectF> floatingFrame() const;
  double floatingScale() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 signals:
  // A drag passed the threshold and the row lifted.
  void dragStarted();
  // The drag is over: after `move` was called, or cancelled.
  void dragFinished();

 protected:
  ReorderableStackBase(double spacing, std::optional<double> dividerInset, QWidget* parent);
  // Takes the rows as children, in display order.
  void setRows(std::vector<QWidget*> rows);
  // A drag of the row at `from` landed at `index`. May not delete this stack
  // before returning (store the order and rebuild later).
  virtual void dropped(std::size_t from, std::size_t index) = 0;

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class Overlay;
  class Floating;
  std::optional<std::size_t> rowHolding(QObject* watched) const;
  void watch(QWidget* widget);
  int rowHeight(const QWidget& row, int width) const;
  bool measure();
  void placeRows(bool animated);
  void placeFloating();
  void beginDrag();
  void releaseDrag();
  void commit();
  void backToRest();
  void paintOverlay(QPainter& painter) const;
  void paintFloating(QPainter& painter, QPointF origin) const;

  ReorderDrag drag_;
  std::optional<double> dividerInset_;
  ColorScheme scheme_;
  std::vector<QWidget*> rows_;
  std::vector<QPointer<QVariantAnimation>> glides_;
  Overlay* overlay_ = nullptr;
  QPointer<Floating> floating_;
  QVariantAnimation* settle_ = nullptr;
  // The press that may become a drag: its row, where it was (in this
  // stack's coordinates) and the widget that received it.
  std::optional<std::size_t> pressedRow_;
  QPoint pressedAt_;
  QPointer<QWidget> pressedWidget_;
  quint64 pressedTimestamp_ = 0;
  QPixmap lifted_;
  bool resettingRow_ = false;
  bool cursorSet_ = false;
};

template <typename Item>
class ReorderableStack final : public ReorderableStackBase {
 public:
  using Move = std::function<void(const Item&, std::size_t)>;
  using Row = std::function<QWidget*(const Item&)>;

  ReorderableStack(std::vector<Item> items, double spacing, std::optional<double> dividerInset, Move move, Row row,
                   QWidget* parent = nullptr)
      : ReorderableStackBase(spacing, dividerInset, parent), items_(std::move(items)), move_(std::move(move)) {
    std::vector<QWidget*> rows;
    rows.reserve(items_.size());
    for (const auto& item : items_) rows.push_back(row ? row(item) : nullptr);
    setRows(std::move(rows));
  }

  const std::vector<Item>& items() const { return items_; }

 protected:
  void dropped(std::size_t from, std::size_t index) override {
    if (move_ && from < items_.size()) move_(items_[from], index);
  }

 private:
  std::vector<Item> items_;
  Move move_;
};

}  // namespace ombrelith::ui
