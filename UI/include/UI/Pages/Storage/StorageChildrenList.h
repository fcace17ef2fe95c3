#pragma once

// The focused folder's children beside the map, largest first, each row in
// the colour of its branch of the map: symbol, name, share bar and size, and
// under the pointer a Show in Files and a Move to Trash button. Hovering a
// slice of the map highlights the row of the folder it lies in. Space
// previews the selected row (else the row under the pointer), Ctrl+Delete
// asks to move the selected row to the Trash, a double-click zooms in, and
// folders and files drag out as files. Folded smaller files and unreadable
// folders are never previewed, dragged or moved.
//
// Each row's tooltip is its path. To assistive technology every row is a
// list item and each folder's and file's two drawn buttons are buttons of
// their own, named and pressable whether or not the pointer is over them.

#include <QListView>
#include <optional>
#include <string>
#include <vector>

#include "Storage/StorageRecords.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/Tokens.h"

class QAbstractListModel;

namespace ombrelith::ui {

class StorageModel;

class StorageChildrenList final : public QListView, public AccessibleDrawing {
  Q_OBJECT

 public:
  static constexpr int rowHeight = 30;

  // Below 340 points (and once measured) rows leave out their share bars
  // and show actions only under the pointer.
  static bool isCompact(double width) { return width > 0 && width < Tokens::Layout::storageMapNarrowThreshold; }
  // A row is highlighted when the hovered slice lies at or under it.
  static bool isHighlighted(const storage::StorageNode& node, const std::optional<std::string>& hoveredPath);
  static double shareFraction(std::uint64_t size, std::uint64_t total);
  // Draws the 4-point share bar: the track, and the tint over the clamped share.
  static void paintShareBar(QPainter& painter, const QRectF& rect, double fraction, const QColor& tint,
                            ColorScheme scheme, Contrast contrast);

  explicit StorageChildrenList(StorageModel& model, QWidget* parent = nullptr);

  const std::vector<storage::NodeRef>& rows() const;
  const std::optional<std::string>& pointerRow() const { return pointerRow_; }
  QColor tint(std::size_t row) const;
  bool compact() const { return isCompact(width()); }
  void setContrast(Contrast contrast);
  // The button rectangles of a row under the pointer: Show in Files, Move to Trash.
  std::pair<QRect, QRect> actionRects(const QRect& row) const;
  // The row's path the pointer is over, as the pointer tracking sets it.
  void setPointerRow(std::optional<std::string> path);
  Contrast contrast() const { return contrast_; }

  QAccessible::Role accessibleRole() const override { return QAccessible::List; }
  int accessiblePartCount() const override { return static_cast<int>(parts_.size()); }
  std::optional<AccessiblePart> accessiblePart(int index) const override;
  bool accessibleChildWidgets() const override { return false; }

 protected:
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void reload();
  void showSelection();
  storage::NodeRef pointerNode() const;

  StorageModel& model_;
  QAbstractListModel* rows_;
  std::optional<std::string> pointerRow_;
  Contrast contrast_ = Contrast::standard;
  // What each accessible part stands for: a row, or one of its buttons.
  enum class PartKind { row, reveal, trash };
  std::vector<std::pair<std::size_t, PartKind>> parts_;
};

}  // namespace ombrelith::ui
