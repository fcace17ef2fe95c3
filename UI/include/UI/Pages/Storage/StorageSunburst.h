#pragma once

// The storage map: the focused folder as a disc with four rings of slices
// around it, painted in one pass however many slices there are. The pointer
// hovers slices (and the folder list highlights the hovered one's row), a
// click zooms into a folder and a click in the centre zooms out; the arrow
// keys walk the first ring, Return, Space and Down zoom in, Up and Escape
// zoom out. The disc names the hovered slice, or the focused folder.

#include <QWidget>
#include <optional>
#include <string>

#include "Storage/SunburstLayout.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class StorageModel;

class StorageSunburst final : public QWidget {
  Q_OBJECT

 public:
  struct Geometry {
    QPointF center;
    double outerRadius = 0;
    double innerRadius = 0;  // the centre disc
    double ringWidth = 0;
    QRectF labelBox;
  };
  static Geometry geometry(QSizeF size);
  static QColor sliceColor(const storage::SunburstSegment& segment, ColorScheme scheme, Contrast contrast);
  static QColor hoverOverlay(ColorScheme scheme, Contrast contrast);
  // "12% of Library"; the dash when the folder is empty.
  static std::string shareText(std::uint64_t slice, std::uint64_t folderSize, const std::string& folderName);

  explicit StorageSunburst(StorageModel& model, QWidget* parent = nullptr);

  void setContrast(Contrast contrast);
  Contrast contrast() const { return contrast_; }
  std::optional<storage::SunburstSegment> segmentAt(QPointF point) const;
  void hover(std::optional<QPointF> point);
  void click(QPointF point);
  // Whether the key was handled; an unhandled key passes on.
  bool press(int key);
  std::string accessibilitySummary() const;

  QSize sizeHint() const override { return {420, 360}; }
  QSize minimumSizeHint() const override { return {220, 120}; }
  bool hasHeightForWidth() const override { return false; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void paintLabel(QPainter& painter, const Geometry& geometry);

  StorageModel& model_;
  Contrast contrast_ = Contrast::standard;
};

}  // namespace ombrelith::ui
