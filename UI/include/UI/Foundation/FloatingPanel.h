#pragma once

// The shell's floating panels (the keyboard lock and quick search): a
// frameless window above other windows, drawn as a rounded card with a
// shadow-free edge, movable by dragging its background. It is created once
// and reused; each showing puts fresh content into it. On an X11 desktop it
// shows on every virtual desktop, so a panel called up by a hot key appears
// on the desktop the user is looking at.

#include <QWidget>

namespace ombrelith::ui {

class FloatingPanel : public QWidget {
  Q_OBJECT

 public:
  // `radius` is the corner radius of the card.
  explicit FloatingPanel(double radius, QWidget* parent = nullptr);

  // Replaces the content (the old one is deleted) and sizes the panel to it;
  // none leaves the panel empty at its last size.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

  // Centred on the primary screen's free area, or horizontally centred with
  // its top edge `fromTop` of the free height below the top. Without a
  // screen the panel keeps its place.
  void placeCentered();
  void placeHanging(double fromTop);

  // Showing marks the window for every desktop before it is mapped.
  void setVisible(bool visible) override;

 signals:
  // The panel stopped being the active window.
  void deactivated();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  double radius_;
  QWidget* content_ = nullptr;
  QPoint dragOffset_;
  bool dragging_ = false;
};

}  // namespace ombrelith::ui
