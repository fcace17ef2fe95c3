#include "UI/Foundation/ReorderableStack.h"

#include <QApplication>
#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ombrelith::ui {

namespace {

// How faint the dragged row's own slot stays while its copy is lifted.
constexpr double reorderGapOpacity = Tokens::Opacity::soft;
// The drop line's thickness.
constexpr double reorderDropLineWidth = 2;

// The pointer in the stack's coordinates. Through the widget tree where
// the event is for one of the rows, so a window being moved meanwhile does
// not matter; from the screen otherwise.
QPoint reorderPointer(const QWidget& stack, QObject* watched, const QMouseEvent& mouse) {
  if (auto* widget = qobject_cast<QWidget*>(watched); widget && stack.isAncestorOf(widget))
    return widget->mapTo(&stack, mouse.position()).toPoint();
  return stack.mapFromGlobal(mouse.globalPosition()).toPoint();
}

double reorderMiddle(const QWidget& row) { return row.geometry().top() + row.geometry().height() / 2.0; }

}  // namespace

// Lies over the rows and draws what belongs to the stack itself: the
// dividers, the drop line and the lifted row. It takes no mouse events, so
// the rows underneath keep theirs.
class ReorderableStackBase::Overlay : public QWidget {
 public:
  explicit Overlay(ReorderableStackBase* stack) : QWidget(stack), stack_(stack) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    stack_->paintOverlay(painter);
  }

 private:
  ReorderableStackBase* stack_;
};

ReorderableStackBase::ReorderableStackBase(double spacing, std::optional<double> dividerInset, QWidget* parent)
    : QWidget(parent),
      spacing_(std::isfinite(spacing) ? std::max(0.0, spacing) : 0.0),
      dividerInset_(dividerInset && std::isfinite(*dividerInset) ? std::optional(std::max(0.0, *dividerInset))
                                                                 : std::nullopt),
      scheme_(desktopColorScheme()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(std::lround(spacing_)));
  overlay_ = new Overlay(this);
}

ReorderableStackBase::~ReorderableStackBase() {
  // The filter on the application goes with this object; the cursor does not.
  if (dragging_) QApplication::restoreOverrideCursor();
}

void ReorderableStackBase::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  overlay_->update();
}

void ReorderableStackBase::setRows(std::vector<QWidget*> rows) {
  auto* column = static_cast<QVBoxLayout*>(layout());
  for (auto*& row : rows) {
    if (!row) row = new QWidget;
    column->addWidget(row);
    watch(row);
  }
  rows_ = std::move(rows);
  overlay_->raise();
}

void ReorderableStackBase::watch(QWidget* widget) {
  widget->installEventFilter(this);
  for (auto* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

std::optional<std::size_t> ReorderableStackBase::rowHolding(QObject* watched) const {
  for (auto* widget = qobject_cast<QWidget*>(watched); widget && widget != this; widget = widget->parentWidget()) {
    const auto found = std::find(rows_.begin(), rows_.end(), widget);
    if (found != rows_.end()) return static_cast<std::size_t>(found - rows_.begin());
  }
  return std::nullopt;
}

std::size_t ReorderableStackBase::destinationIndex(const std::vector<double>& middles, std::size_t dragged,
                                                   double droppedMiddle) {
  std::size_t index = 0;
  for (std::size_t i = 0; i < middles.size(); ++i)
    if (i != dragged && middles[i] < droppedMiddle) ++index;
  return index;
}

std::optional<std::size_t> ReorderableStackBase::dropIndex() const {
  if (!dragging_ || !pressedRow_ || *pressedRow_ >= rows_.size()) return std::nullopt;
  std::vector<double> middles;
  middles.reserve(rows_.size());
  for (const auto* row : rows_) middles.push_back(reorderMiddle(*row));
  return destinationIndex(middles, *pressedRow_, middles[*pressedRow_] + translation_);
}

std::vector<QLineF> ReorderableStackBase::dividerLines() const {
  std::vector<QLineF> lines;
  if (!dividerInset_) return lines;
  const double inset = std::min(*dividerInset_, static_cast<double>(width()));
  for (std::size_t i = 1; i < rows_.size(); ++i) {
    // No line borders the slot of a lifted row.
    if (dragging_ && pressedRow_ && (i == *pressedRow_ || i - 1 == *pressedRow_)) continue;
    // In the middle of the gap, so a row that paints its own background
    // cannot cover it; on the row's top edge when there is no gap.
    const double y = rows_[i]->geometry().top() - spacing_ / 2.0;
    if (isRightToLeft())
      lines.emplace_back(0, y, width() - inset, y);
    else
      lines.emplace_back(inset, y, width(), y);
  }
  return lines;
}

void ReorderableStackBase::paintOverlay(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Tokens::Colors::separator(scheme_), 1));
  for (const auto& line : dividerLines()) painter.drawLine(line.translated(0, 0.5));

  const auto index = dropIndex();
  if (!index || !pressedRow_) return;
  const std::size_t from = *pressedRow_;

  // The drop line, in the gap the row will land in; none while it would
  // land where it already is.
  if (*index != from) {
    std::vector<const QWidget*> others;
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (i != from) others.push_back(rows_[i]);
    const double y = *index < others.size() ? others[*index]->geometry().top() - spacing_ / 2.0
                                            : others.back()->geometry().bottom() + 1 + spacing_ / 2.0;
    const double lowest = std::max(reorderDropLineWidth / 2, height() - reorderDropLineWidth / 2);
    const double clamped = std::clamp(y, reorderDropLineWidth / 2, lowest);
    QPen pen(Tokens::Colors::accent(scheme_), reorderDropLineWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(reorderDropLineWidth, clamped), QPointF(width() - reorderDropLineWidth, clamped));
  }

  // The lifted row: a copy on a rounded plate with a soft shadow, following
  // the pointer from its slot.
  const QRectF lifted = QRectF(rows_[from]->geometry()).translated(0, translation_);
  constexpr auto elevation = Tokens::Elevation::lifted();
  painter.setPen(Qt::NoPen);
  constexpr int shadowSteps = 5;
  for (int step = shadowSteps; step >= 1; --step) {
    const double spread = elevation.radius * step / shadowSteps / 2;
    QColor shade(0, 0, 0);
    shade.setAlphaF(static_cast<float>(elevation.opacity / shadowSteps));
    painter.setBrush(shade);
    painter.drawRoundedRect(lifted.translated(0, elevation.y).adjusted(-spread, -spread, spread, spread),
                            Tokens::Radius::l + spread, Tokens::Radius::l + spread);
  }
  painter.setBrush(Tokens::Colors::cardBackground(scheme_));
  painter.drawRoundedRect(lifted, Tokens::Radius::l, Tokens::Radius::l);
  painter.drawPixmap(lifted.topLeft(), lifted_);
}

void ReorderableStackBase::beginDrag() {
  dragging_ = true;
  translation_ = 0;
  QWidget* row = rows_[*pressedRow_];
  // Hand the press back to the widget that took it as a release far
  // outside it: a button or clickable row forgets it was pressed and runs
  // no action. This stack's own filter lets that release through.
  if (pressedWidget_) {
    const QPointF away(-100000, -100000);
    QMouseEvent release(QEvent::MouseButtonRelease, away, away, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    resettingRow_ = true;
    QCoreApplication::sendEvent(pressedWidget_, &release);
    resettingRow_ = false;
  }
  lifted_ = row->grab();
  auto* faint = new QGraphicsOpacityEffect(row);
  faint->setOpacity(reorderGapOpacity);
  row->setGraphicsEffect(faint);
  QToolTip::hideText();
  QApplication::setOverrideCursor(Qt::ClosedHandCursor);
  // Esc may be pressed anywhere while the row is lifted.
  qApp->installEventFilter(this);
  overlay_->update();
  emit dragStarted();
}

void ReorderableStackBase::endDrag() {
  const bool wasDragging = dragging_;
  if (wasDragging) {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    if (pressedRow_ && *pressedRow_ < rows_.size()) rows_[*pressedRow_]->setGraphicsEffect(nullptr);
  }
  dragging_ = false;
  pressedRow_.reset();
  pressedWidget_ = nullptr;
  translation_ = 0;
  lifted_ = QPixmap();
  overlay_->update();
  if (wasDragging) emit dragFinished();
}

void ReorderableStackBase::cancelDrag() { endDrag(); }

bool ReorderableStackBase::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
      // A row that builds more of itself later is watched whole too.
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
          child && child != overlay_ && rowHolding(watched))
        watch(child);
      break;
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (dragging_ || mouse->button() != Qt::LeftButton) break;
      // The same press climbs from the innermost widget to its parents: the
      // first to see it is the one to hand a release back to.
      if (pressedRow_ && mouse->timestamp() == pressedTimestamp_) break;
      if (const auto row = rowHolding(watched)) {
        pressedRow_ = row;
        pressedAt_ = reorderPointer(*this, watched, *mouse);
        pressedWidget_ = qobject_cast<QWidget*>(watched);
        pressedTimestamp_ = mouse->timestamp();
      }
      break;
    }
    case QEvent::MouseMove: {
      if (!pressedRow_ || resettingRow_) break;
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (!(mouse->buttons() & Qt::LeftButton)) {
        // A row sees the pointer move with the button up: its release went
        // elsewhere, so whatever this was is over.
        if (rowHolding(watched)) cancelDrag();
        break;
      }
      const QPoint at = reorderPointer(*this, watched, *mouse);
      if (!dragging_) {
        if ((at - pressedAt_).manhattanLength() < QApplication::startDragDistance()) break;
        beginDrag();
      }
      translation_ = at.y() - pressedAt_.y();
      overlay_->update();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (resettingRow_ || mouse->button() != Qt::LeftButton || !pressedRow_) break;
      if (!dragging_) {
        pressedRow_.reset();  // a click: the row's own
        break;
      }
      const QPoint at = reorderPointer(*this, watched, *mouse);
      translation_ = at.y() - pressedAt_.y();
      const bool overStack = rect().contains(at);
      const std::size_t from = *pressedRow_;
      const std::size_t index = dropIndex().value_or(from);
      endDrag();
      if (overStack) dropped(from, index);
      return true;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
      if (dragging_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Taking the override keeps Esc from closing the window around us:
        // the first Esc only puts the row back.
        event->accept();
        if (event->type() == QEvent::KeyPress) cancelDrag();
        return true;
      }
      break;
    case QEvent::ContextMenu:
    case QEvent::ToolTip:
      if (dragging_) return true;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void ReorderableStackBase::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  overlay_->setGeometry(rect());
}

void ReorderableStackBase::hideEvent(QHideEvent* event) {
  cancelDrag();
  QWidget::hideEvent(event);
}

}  // namespace ombrelith::ui
