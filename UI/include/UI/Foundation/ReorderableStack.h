#pragma once

// A vertical stack of rows that the user puts in another order by dragging
// one row up or down with the mouse. The caller hands in the items in their
// committed order and a builder for one row; the stack never reorders the
// items itself: at the end of a drag it reports the dragged item and its
// destination through `move`, and the caller applies it (usually by storing
// the new order and building the stack again).
//
// A press that travels less than the desktop's drag distance stays the
// row's own: clicks and context menus of the rows keep working. Past that
// distance the row lifts: a copy follows the pointer, the row's slot stays
// as a faint gap and a line shows where it will land. Releasing over the
// stack moves it; releasing outside the stack, Esc, or the stack going away
// or hidden moves nothing.
//
// The destination index counts among the *other* items (the dragged one
// taken out): it is the number of other rows whose vertical middle lies
// above the dragged row's middle where it was dropped. So the caller takes
// the item out of its list and inserts it at that index (between 0 and the
// number of items - 1); a drop back in place gives the item's own position.
// This is the convention `CompactLayout::moving(row, index, displayed)`
// reads.

#include <QLineF>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

// The item-free part: rows by position, the drag and the drawing.
class ReorderableStackBase : public QWidget {
  Q_OBJECT

 public:
  ~ReorderableStackBase() override;

  double spacing() const { return spacing_; }
  std::optional<double> dividerInset() const { return dividerInset_; }
  std::size_t rowCount() const { return rows_.size(); }
  QWidget* rowWidget(std::size_t position) const { return position < rows_.size() ? rows_[position] : nullptr; }
  void setScheme(ColorScheme scheme);

  // The position of the row being dragged; none at rest.
  std::optional<std::size_t> draggedRow() const { return dragging_ ? pressedRow_ : std::nullopt; }
  // Where the dragged row would land now (see the header comment); none at rest.
  std::optional<std::size_t> dropIndex() const;
  // Ends a drag without moving anything (as Esc does).
  void cancelDrag();

  // The dividers as drawn: one line per row after the first, from the
  // inset to the right edge; none without an inset.
  std::vector<QLineF> dividerLines() const;

  // The destination rule on its own: `middles` are the rows' vertical
  // middles in display order, `dragged` the dragged row's position and
  // `droppedMiddle` its middle where it was let go.
  static std::size_t destinationIndex(const std::vector<double>& middles, std::size_t dragged, double droppedMiddle);

 signals:
  // A drag passed the threshold and the row lifted.
  void dragStarted();
  // The drag is over (moved, cancelled or let go outside); sent before
  // `move` is called for a drop over the stack.
  void dragFinished();

 protected:
  ReorderableStackBase(double spacing, std::optional<double> dividerInset, QWidget* parent);
  // Takes the rows as children, in display order.
  void setRows(std::vector<QWidget*> rows);
  // A drag of the row at `from` was dropped at `index`. May not delete this
  // stack before returning (store the order and rebuild later).
  virtual void dropped(std::size_t from, std::size_t index) = 0;

  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class Overlay;
  std::optional<std::size_t> rowHolding(QObject* watched) const;
  void watch(QWidget* widget);
  void beginDrag();
  void endDrag();
  void paintOverlay(QPainter& painter) const;

  double spacing_;
  std::optional<double> dividerInset_;
  ColorScheme scheme_;
  std::vector<QWidget*> rows_;
  Overlay* overlay_ = nullptr;
  // The press that may become a drag: its row, where it was (in this
  // stack's coordinates) and the widget that received it.
  std::optional<std::size_t> pressedRow_;
  QPoint pressedAt_;
  QPointer<QWidget> pressedWidget_;
  quint64 pressedTimestamp_ = 0;
  bool dragging_ = false;
  double translation_ = 0;
  QPixmap lifted_;
  bool resettingRow_ = false;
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
