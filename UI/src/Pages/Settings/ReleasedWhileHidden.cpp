#include "UI/Pages/Settings/ReleasedWhileHidden.h"

#include <QEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace ombrelith::ui {

ReleasedWhileHidden::ReleasedWhileHidden(Builder builder, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder)), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
}

QSize ReleasedWhileHidden::sizeHint() const {
  if (content_) return content_->sizeHint();
  // Released: the last size, or whatever space is offered before the
  // content was ever measured.
  return size_.value_or(QWidget::sizeHint());
}

void ReleasedWhileHidden::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (content_) return;
  auto* content = builder_(this);
  if (!content) return;
  content_ = content;
  content->installEventFilter(this);
  layout_->addWidget(content);
  if (size_) content->resize(*size_);
  emit contentBuilt(content);
}

void ReleasedWhileHidden::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!content_) return;
  // Later, not now: the hide may come from inside the content's own code.
  QWidget* content = content_;
  content_ = nullptr;
  layout_->removeWidget(content);
  content->removeEventFilter(this);
  content->hide();
  content->deleteLater();
  updateGeometry();
}

bool ReleasedWhileHidden::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::Resize) size_ = static_cast<QResizeEvent*>(event)->size();
  return QWidget::eventFilter(watched, event);
}

}  // namespace ombrelith::ui
