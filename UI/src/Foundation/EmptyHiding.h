#pragma once

// For views that hide themselves while they have nothing to show, so that
// they take no space. Hidden, such a view is no longer "visible" and gets no
// show event when its page comes back on screen, yet it must go on loading
// there, or it could never find something and show itself again.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>

namespace ombrelith::ui {

// On screen, or hidden by its own hand inside a place that is on screen.
inline bool shownOrEmptyInPlace(const QWidget& view) {
  if (view.isVisible()) return true;
  const auto* parent = view.parentWidget();
  return view.isHidden() && parent && parent->isVisible();
}

// Calls `shown` when the place a self-hidden view sits in is shown (the view
// being hidden gets no show event of its own); follows the view to a new
// parent. Owned by the view.
class EmptyPlaceShowWatch : public QObject {
 public:
  EmptyPlaceShowWatch(QWidget& view, std::function<void()> shown)
      : QObject(&view), view_(view), shown_(std::move(shown)) {
    view.installEventFilter(this);
    watch(view.parentWidget());
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &view_ && event->type() == QEvent::ParentChange)
      watch(view_.parentWidget());
    else if (watched == parent_.data() && event->type() == QEvent::Show && view_.isHidden())
      shown_();
    return false;
  }

 private:
  void watch(QWidget* parent) {
    if (parent_) parent_->removeEventFilter(this);
    parent_ = parent;
    if (parent_) parent_->installEventFilter(this);
  }

  QWidget& view_;
  QPointer<QWidget> parent_;
  std::function<void()> shown_;
};

}  // namespace ombrelith::ui
