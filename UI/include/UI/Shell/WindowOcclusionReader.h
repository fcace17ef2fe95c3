#pragma once

// An invisible piece a view places among its children to learn whether its
// window can be seen: it reports true or false when it joins a window and on
// every change after. The window counts as visible while it is exposed and
// neither minimised nor hidden. X11 tells a covered window only in part and
// Wayland not at all, so there a covered window may still read visible.

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <functional>

namespace ombrelith::ui {

class WindowOcclusionReader : public QWidget {
  Q_OBJECT

 public:
  using OnChange = std::function<void(bool visible)>;

  explicit WindowOcclusionReader(OnChange onChange, QWidget* parent = nullptr);
  ~WindowOcclusionReader() override;

  // Replaces the callback; nothing is reported until the next change.
  void setOnChange(OnChange onChange) { onChange_ = std::move(onChange); }

  // The window currently watched (none while the piece is in no window).
  QWindow* watchedWindow() const { return window_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  void watch(QWindow* window);
  void report();

  OnChange onChange_;
  QPointer<QWindow> window_;
  QMetaObject::Connection visibility_;
  QPointer<QWidget> topLevel_;
};

}  // namespace ombrelith::ui
