#pragma once

// One placed widget on the desktop: a small frameless window at its
// family's size, kept below other windows where the window manager allows.
// It draws its face, moves when dragged, and turns a click into the face's
// action; its menu removes it.

#include <QPoint>
#include <QWidget>
#include <functional>

#include "OmbrelithWidgets/WidgetFace.h"

namespace ombrelith::core {
class LocalCalendar;
}

namespace ombrelith::widgets {

class WidgetWindow : public QWidget {
  Q_OBJECT

 public:
  WidgetWindow(FaceState face, const core::LocalCalendar& calendar, QWidget* parent = nullptr);

  const FaceState& face() const { return face_; }
  void setFace(FaceState face);

 signals:
  void hit(ombrelith::widgets::FaceHit hit);
  void moved(QPoint position);
  void removeRequested();
  void galleryRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  FaceState face_;
  const core::LocalCalendar& calendar_;
  QPoint pressAt_;
  QPoint windowAt_;
  bool pressed_ = false;
  bool dragging_ = false;
};

}  // namespace ombrelith::widgets
