/*
 * Wraps a content widget in a row that can run an action from the mouse, the keyboard or a screen
 * reader. All three ways end in activate(), which checks for an action and the enabled state. A
 * row without an action takes no focus, shows no highlight and leaves its events to QWidget. Hover
 * changes only the painted highlight.
 */
#include "UI/Foundation/ClickableRow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "UI/Foundation/FocusRing.h"

namespace ombrelith::ui {

namespace {

// To a screen reader a row with an action is one button: its parts' texts
// read as one name, and its press runs the action.
class ClickableRowAccessible : public QAccessibleWidget {
 public:
  explicit ClickableRowAccessible(ClickableRow* row) : QAccessibleWidget(row, QAccessible::Button) {}

  // The parts are folded into the button's name, so the row reports no children; these three
  // answers have to agree.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
    // A name set on the row itself wins over one gathered from its parts.
    if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
    QStringList parts;
    // The search goes through all nested widgets. A label gives its text, and anything else, or a
    // label with no text, its accessible name: labels "Disk" and "42%" read as "Disk, 42%".
    for (auto* child : widget()->findChildren<QWidget*>()) {
      if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty())
        parts << label->text();
      else if (!child->accessibleName().isEmpty())
        parts << child->accessibleName();
    }
    return parts.join(QStringLiteral(", "));
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // The cast holds because the factory builds this interface for a ClickableRow only. Going
    // through activate() keeps a disabled row from acting.
    if (name == pressAction()) static_cast<ClickableRow*>(widget())->activate();
  }
};

QAccessibleInterface* clickableRowAccessibleFactory(const QString&, QObject* object) {
  auto* row = qobject_cast<ClickableRow*>(object);
  // Null tells Qt to try its other factories, so a row without an action gets the ordinary widget
  // interface.
  return row && row->hasAction() ? new ClickableRowAccessible(row) : nullptr;
}

}  // namespace

ClickableRow::ClickableRow(QWidget* content, bool highlight, std::function<void()> action, QWidget* parent)
    : QWidget(parent),
      content_(content),
      highlight_(highlight),
      action_(std::move(action)),
      scheme_(desktopColorScheme()) {
  // The factory serves the whole process, so the first row built installs it and later rows skip
  // this.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(clickableRowAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;

  auto* layout = new QHBoxLayout(this);
  // The margins equal the outsets that highlightRect() adds around the content, which leaves the
  // highlight room inside the row instead of being clipped at its edge.
  if (action_)
    layout->setContentsMargins(highlightOutsetX, highlightOutsetY, highlightOutsetX, highlightOutsetY);
  else
    layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (content_) layout->addWidget(content_);

  if (action_) {
    setAttribute(Qt::WA_Hover);
    // Strong focus lets both Tab and a click reach the row, which the key handling below depends
    // on.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    FocusRing::attach(this, Tokens::Radius::row);
  } else {
    setFocusPolicy(Qt::NoFocus);
  }
}

bool ClickableRow::highlightShown() const { return action_ && highlight_ && hovering_ && isEnabled(); }

QRect ClickableRow::highlightRect() const {
  const QRect inner = content_ ? content_->geometry() : rect();
  return inner.adjusted(-highlightOutsetX, -highlightOutsetY, highlightOutsetX, highlightOutsetY);
}

void ClickableRow::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  update();
}

void ClickableRow::activate() {
  if (action_ && isEnabled()) action_();
}

void ClickableRow::setHovering(bool hovering) {
  // Repaints only on a real change; a row without an action never enters the hovering state.
  if (!action_ || hovering == hovering_) return;
  hovering_ = hovering;
  update();
}

void ClickableRow::enterEvent(QEnterEvent* event) {
  setHovering(true);
  QWidget::enterEvent(event);
}

void ClickableRow::leaveEvent(QEvent* event) {
  setHovering(false);
  QWidget::leaveEvent(event);
}

void ClickableRow::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to QWidget, which ignores the event so that a parent can have it.
  if (!action_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  event->accept();
}

void ClickableRow::mouseReleaseEvent(QMouseEvent* event) {
  if (!action_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // A click needs the press to have begun on this row and the release to fall inside it, so
  // dragging off before letting go calls it off.
  const bool clicked = pressed_ && rect().contains(event->position().toPoint());
  // Cleared before the action runs, so an action that opens its own event loop finds no press left
  // over.
  pressed_ = false;
  event->accept();
  if (clicked) activate();
}

void ClickableRow::keyPressEvent(QKeyEvent* event) {
  const bool activates =
      event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
  if (!action_ || !activates) return QWidget::keyPressEvent(event);
  event->accept();  // key repeats arrive here too and run the action each time
  activate();
}

void ClickableRow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

// A parent paints before its children, so the highlight lies behind the content.
void ClickableRow::paintEvent(QPaintEvent*) {
  if (!highlightShown()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Tokens::Colors::quaternaryFill(scheme_));
  painter.drawRoundedRect(QRectF(highlightRect()), Tokens::Radius::row, Tokens::Radius::row);
}

}  // namespace ombrelith::ui
