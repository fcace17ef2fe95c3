#pragma once

// The ring a clickable card, row or tile shows while it holds the keyboard's
// focus: a stroke in the palette's highlight along the widget's own rounded
// edge, drawn over its content. A click gives focus too, but then the ring
// would only repeat what the pointer shows, so only focus that came from
// the keyboard (Tab, a shortcut, the program) shows it; a window that comes
// back to the front keeps what its focus showed before.

#include <QWidget>

namespace ombrelith::ui {

class FocusRing final : public QWidget {
  Q_OBJECT

 public:
  // Rings `target` with corners of `radius`; the ring lives and goes with it.
  static FocusRing* attach(QWidget* target, qreal radius);
  // The ring `target` was given, if any.
  static FocusRing* of(const QWidget* target);

  static constexpr qreal lineWidth = 2;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  FocusRing(QWidget* target, qreal radius);
  void showRing(bool shown);

  QWidget* target_;
  qreal radius_;
  bool lastByPointer_ = false;
};

}  // namespace ombrelith::ui
