#include "UI/Shell/WindowOcclusionReader.h"

#include <QEvent>
#include <QWindow>

namespace ombrelith::ui {

WindowOcclusionReader::WindowOcclusionReader(OnChange onChange, QWidget* parent)
    : QWidget(parent), onChange_(std::move(onChange)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(0, 0);
  follow();
}

WindowOcclusionReader::~WindowOcclusionReader() { watch(nullptr); }

bool WindowOcclusionReader::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::WinIdChange:
      follow();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

// The top-level widget gets its window only once it is first shown, so the
// reader also listens to its top-level for that moment.
void WindowOcclusionReader::follow() {
  QWidget* top = parentWidget() ? window() : nullptr;
  if (top != topLevel_) {
    if (topLevel_) topLevel_->removeEventFilter(this);
    topLevel_ = top;
    if (topLevel_) topLevel_->installEventFilter(this);
  }
  watch(topLevel_ ? topLevel_->windowHandle() : nullptr);
}

void WindowOcclusionReader::watch(QWindow* window) {
  if (window == window_) return;
  // At most one registration, always for the current window.
  if (window_) window_->removeEventFilter(this);
  QObject::disconnect(visibility_);
  window_ = window;
  if (!window_) return;  // left its window: no final report
  window_->installEventFilter(this);
  visibility_ = connect(window_, &QWindow::visibilityChanged, this, [this] { report(); });
  report();
}

bool WindowOcclusionReader::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Expose) {
    report();
  } else if (watched == topLevel_ && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)) {
    watch(topLevel_->windowHandle());
  }
  return false;
}

void WindowOcclusionReader::report() {
  if (!onChange_) return;
  const bool visible = window_ && window_->isExposed() && window_->visibility() != QWindow::Minimized &&
                       window_->visibility() != QWindow::Hidden;
  onChange_(visible);
}

}  // namespace ombrelith::ui
