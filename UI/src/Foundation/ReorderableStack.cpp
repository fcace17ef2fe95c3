#include "UI/Foundation/ReorderableStack.h"

#include <QApplication>
#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "UI/Foundation/SpringMotion.h"

namespace ombrelith::ui {

// ---------------------------------------------------------------------------
// The drag's state

double ReorderDrag::height(std::size_t position) const { return position < heights.size() ? heights[position] : 0.0; }

double ReorderDrag::top(std::size_t position, const std::vector<std::size_t>& order) const {
  double y = 0;
  for (const auto entry : order) {
    if (entry == position) break;
    y += height(entry) + spacing;
  }
  return y;
}

std::vector<std::size_t> ReorderDrag::committed() const {
  std::vector<std::size_t> order(count());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  return order;
}

std::size_t ReorderDrag::targetIndex() const {
  if (!dragging || *dragging >= count()) return 0;
  const std::size_t dragged = *dragging;
  const double middle = top(dragged, committed()) + translation + height(dragged) / 2;
  double y = 0;
  std::size_t index = 0;
  for (std::size_t position = 0; position < count(); ++position) {
    if (position == dragged) continue;
    const double h = height(position);
    if (middle > y + h / 2) ++index;
    y += h + spacing;
  }
  return index;
}

std::vector<std::size_t> ReorderDrag::ordered() const {
  auto order = committed();
  if (!dragging || *dragging >= count()) return order;
  const std::size_t index = settling ? landing : targetIndex();
  order.erase(order.begin() + static_cast<std::ptrdiff_t>(*dragging));
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(index, order.size())), *dragging);
  return order;
}

bool ReorderDrag::changed(std::size_t position, double travel) {
  if (settling || position >= count()) return false;
  const auto before = ordered();
  if (!dragging) dragging = position;
  translation = std::isfinite(travel) ? travel : 0.0;
  return ordered() != before;
}

std::optional<ReorderDrag::Landing> ReorderDrag::ended() {
  if (!dragging || settling) return std::nullopt;
  if (*dragging >= count()) {
    cancel();
    return std::nullopt;
  }
  const std::size_t index = targetIndex();
  const double landingTop = top(*dragging, ordered());
  const double startTop = top(*dragging, committed());
  settling = true;
  landing = index;
  return Landing{index, landingTop - startTop};
}

std::optional<ReorderDrag::Move> ReorderDrag::commit() {
  if (!dragging || !settling) return std::nullopt;
  const Move move{*dragging, landing};
  cancel();
  return move;
}

void ReorderDrag::cancel() {
  dragging.reset();
  translation = 0;
  settling = false;
  landing = 0;
}

// ---------------------------------------------------------------------------
// The widgets

namespace {

// The pointer in the stack's coordinates. Through the widget tree where
// the event is for one of the rows, so a window being moved meanwhile does
// not matter; from the screen otherwise.
QPoint reorderPointer(const QWidget& stack, QObject* watched, const QMouseEvent& mouse) {
  if (auto* widget = qobject_cast<QWidget*>(watched); widget && stack.isAncestorOf(widget))
    return widget->mapTo(&stack, mouse.position()).toPoint();
  return stack.mapFromGlobal(mouse.globalPosition()).toPoint();
}

// The floating row's plate and shadow.
constexpr double floatingRadius = Tokens::Radius::l;
constexpr auto floatingShadow = Tokens::Elevation::lifted();  // 22 %, radius 10, 4 down
// Room around the floating row for its shadow and its enlargement.
constexpr int floatingMargin = 24;

}  // namespace

// Lies over the rows and draws the dividers. It takes no mouse events, so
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

// The floating row: lies in the stack's window, above everything, so its
// shadow and its enlargement are not cut at the stack's edges. Takes no
// mouse events.
class ReorderableStackBase::Floating : public QWidget {
 public:
  Floating(ReorderableStackBase* stack, QWidget* window) : QWidget(window), stack_(stack) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    stack_->paintFloating(painter, QPointF(floatingMargin, floatingMargin));
  }

 private:
  ReorderableStackBase* stack_;
};

ReorderableStackBase::ReorderableStackBase(double spacing, std::optional<double> dividerInset, QWidget* parent)
    : QWidget(parent),
      dividerInset_(dividerInset && std::isfinite(*dividerInset) ? std::optional(std::max(0.0, *dividerInset))
                                                                 : std::nullopt),
      scheme_(desktopColorScheme()) {
  drag_.spacing = std::isfinite(spacing) ? std::max(0.0, spacing) : 0.0;
  overlay_ = new Overlay(this);
  settle_ = new QVariantAnimation(this);
  settle_->setDuration(SpringMotion::settleMilliseconds);
  settle_->setEasingCurve(SpringMotion::settleCurve());
  connect(settle_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (!drag_.settling) return;
    drag_.translation = value.toDouble();
    placeFloating();
  });
  connect(settle_, &QVariantAnimation::finished, this, &ReorderableStackBase::commit);
}

ReorderableStackBase::~ReorderableStackBase() {
  // The filter on the application goes with this object; the cursor and
  // the floating row (a child of the window) do not.
  if (cursorSet_) QApplication::restoreOverrideCursor();
  delete floating_.data();
}

void ReorderableStackBase::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  overlay_->update();
  if (floating_) floating_->update();
}

void ReorderableStackBase::setRows(std::vector<QWidget*> rows) {
  for (auto*& row : rows) {
    if (!row) row = new QWidget;
    row->setParent(this);
    row->show();
    watch(row);
  }
  rows_ = std::move(rows);
  glides_.assign(rows_.size(), nullptr);
  drag_.cancel();
  drag_.heights.assign(rows_.size(), 0.0);
  measure();
  placeRows(false);
  overlay_->raise();
  updateGeometry();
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

int ReorderableStackBase::rowHeight(const QWidget& row, int width) const {
  int hint = row.hasHeightForWidth() && width > 0 ? row.heightForWidth(width) : row.sizeHint().height();
  if (hint < 0) hint = 0;
  hint = std::max(hint, row.minimumSizeHint().height());
  return std::clamp(hint, row.minimumHeight(), std::max(row.minimumHeight(), row.maximumHeight()));
}

bool ReorderableStackBase::measure() {
  bool changed = false;
  const int width = this->width() > 0 ? this->width() : sizeHint().width();
  for (std::size_t position = 0; position < rows_.size(); ++position) {
    const double height = rowHeight(*rows_[position], width);
    if (drag_.heights[position] != height) {
      drag_.heights[position] = height;
      changed = true;
    }
  }
  return changed;
}

void ReorderableStackBase::placeRows(bool animated) {
  const bool glide = animated && !SpringMotion::reduceMotion() && isVisible();
  const auto order = drag_.ordered();
  for (const auto position : order) {
    QWidget* row = rows_[position];
    const int y = static_cast<int>(std::lround(drag_.top(position, order)));
    const int height = static_cast<int>(drag_.height(position));
    auto& motion = glides_[position];
    if (!glide || row->geometry().size() != QSize(width(), height)) {
      if (motion) motion->stop();
      row->setGeometry(0, y, width(), height);
      continue;
    }
    if (motion && motion->endValue().toInt() == y) continue;
    if (row->y() == y) {
      if (motion) motion->stop();
      continue;
    }
    if (motion) motion->stop();
    motion = new QVariantAnimation(this);
    motion->setDuration(SpringMotion::settleMilliseconds);
    motion->setEasingCurve(SpringMotion::settleCurve());
    motion->setStartValue(row->y());
    motion->setEndValue(y);
    connect(motion, &QVariantAnimation::valueChanged, row, [this, row](const QVariant& value) {
      row->move(0, value.toInt());
      overlay_->update();
    });
    motion->start(QAbstractAnimation::DeleteWhenStopped);
  }
  overlay_->update();
}

std::optional<std::size_t> ReorderableStackBase::dropIndex() const {
  if (!drag_.dragging) return std::nullopt;
  return drag_.settling ? drag_.landing : drag_.targetIndex();
}

std::vector<QLineF> ReorderableStackBase::dividerLines() const {
  std::vector<QLineF> lines;
  if (!dividerInset_) return lines;
  const double inset = std::min(*dividerInset_, static_cast<double>(width()));
  const auto order = drag_.ordered();
  for (std::size_t i = 1; i < order.size(); ++i) {
    // No line borders the gap of the dragged row.
    if (drag_.dragging && (order[i] == *drag_.dragging || order[i - 1] == *drag_.dragging)) continue;
    // In the middle of the space between rows, so a row that paints its own
    // background cannot cover it; on the row's top edge without space.
    const double y = rows_[order[i]]->geometry().top() - drag_.spacing / 2.0;
    if (isRightToLeft())
      lines.emplace_back(0, y, width() - inset, y);
    else
      lines.emplace_back(inset, y, width(), y);
  }
  return lines;
}

std::optional<QRectF> ReorderableStackBase::floatingFrame() const {
  if (!drag_.dragging || *drag_.dragging >= rows_.size()) return std::nullopt;
  const std::size_t dragged = *drag_.dragging;
  return QRectF(0, drag_.top(dragged, drag_.committed()) + drag_.translation, width(), drag_.height(dragged));
}

double ReorderableStackBase::floatingScale() const {
  if (!drag_.dragging || drag_.settling || SpringMotion::reduceMotion()) return 1.0;
  return ReorderDrag::liftedScale;
}

void ReorderableStackBase::paintOverlay(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Tokens::Colors::separator(scheme_), 1));
  for (const auto& line : dividerLines()) painter.drawLine(line.translated(0, 0.5));
}

void ReorderableStackBase::paintFloating(QPainter& painter, QPointF origin) const {
  const auto frame = floatingFrame();
  if (!frame) return;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF plate(origin, frame->size());
  const double scale = floatingScale();
  painter.translate(plate.center());
  painter.scale(scale, scale);
  painter.translate(-plate.center());

  // A soft shadow: rings of the plate's shape growing out to the radius.
  painter.setPen(Qt::NoPen);
  constexpr int shadowSteps = 5;
  for (int step = shadowSteps; step >= 1; --step) {
    const double spread = floatingShadow.radius * step / shadowSteps / 2;
    QColor shade(0, 0, 0);
    shade.setAlphaF(static_cast<float>(floatingShadow.opacity / shadowSteps));
    painter.setBrush(shade);
    painter.drawRoundedRect(plate.translated(0, floatingShadow.y).adjusted(-spread, -spread, spread, spread),
                            floatingRadius + spread, floatingRadius + spread);
  }
  painter.setBrush(Tokens::Colors::cardBackground(scheme_));
  painter.drawRoundedRect(plate, floatingRadius, floatingRadius);
  painter.drawPixmap(plate.topLeft(), lifted_);
}

void ReorderableStackBase::placeFloating() {
  const auto frame = floatingFrame();
  if (!frame || !floating_) return;
  QWidget* host = floating_->parentWidget();
  const QPoint topLeft = mapTo(host, QPoint(0, static_cast<int>(std::lround(frame->top()))));
  floating_->setGeometry(topLeft.x() - floatingMargin, topLeft.y() - floatingMargin,
                         static_cast<int>(std::ceil(frame->width())) + 2 * floatingMargin,
                         static_cast<int>(std::ceil(frame->height())) + 2 * floatingMargin);
  floating_->raise();
  floating_->show();
  floating_->update();
}

void ReorderableStackBase::beginDrag() {
  const std::size_t position = *pressedRow_;
  QWidget* row = rows_[position];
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
  // The row keeps its place and size, unseen, as the gap it will land in.
  auto* clear = new QGraphicsOpacityEffect(row);
  clear->setOpacity(0);
  row->setGraphicsEffect(clear);
  QToolTip::hideText();
  QApplication::setOverrideCursor(Qt::ClosedHandCursor);
  cursorSet_ = true;
  QWidget* host = window() != this ? window() : this;
  floating_ = new Floating(this, host);
  // Esc may be pressed anywhere while the row is lifted.
  qApp->installEventFilter(this);
  emit dragStarted();
}

void ReorderableStackBase::releaseDrag() {
  qApp->removeEventFilter(this);
  if (cursorSet_) QApplication::restoreOverrideCursor();
  cursorSet_ = false;
  pressedRow_.reset();
  pressedWidget_ = nullptr;
}

void ReorderableStackBase::backToRest() {
  for (auto* row : rows_) row->setGraphicsEffect(nullptr);
  delete floating_.data();
  lifted_ = QPixmap();
}

void ReorderableStackBase::commit() {
  if (!drag_.settling) return;
  settle_->stop();
  const std::size_t dragged = *drag_.dragging;
  const std::size_t index = drag_.landing;
  // Reported while the state still says a row is landing: a caller that
  // rebuilds on every change waits for `dragFinished`.
  dropped(dragged, index);
  drag_.commit();
  backToRest();
  overlay_->update();
  emit dragFinished();
  // The rows stay where they landed until the caller builds the stack with
  // the new order (asked for above); a caller that does not gets its old
  // order back.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!drag_.dragging) placeRows(false);
      },
      Qt::QueuedConnection);
}

void ReorderableStackBase::cancelDrag() {
  if (!drag_.dragging && !pressedRow_) return;
  const bool wasDragging = drag_.dragging.has_value();
  releaseDrag();
  drag_.cancel();
  settle_->stop();
  backToRest();
  placeRows(isVisible());
  if (wasDragging) emit dragFinished();
}

bool ReorderableStackBase::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
    // A row's size changed.
    if (measure()) {
      placeRows(false);
      updateGeometry();
    }
  }
  return QWidget::event(event);
}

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
      // A press while a row glides in is the row's own and starts no drag.
      if (drag_.dragging || mouse->button() != Qt::LeftButton) break;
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
      if (!drag_.dragging) {
        const QPoint travel = at - pressedAt_;
        if (std::hypot(travel.x(), travel.y()) < ReorderDrag::threshold) break;
        beginDrag();
      }
      if (drag_.changed(*pressedRow_, at.y() - pressedAt_.y())) placeRows(true);
      placeFloating();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (resettingRow_ || mouse->button() != Qt::LeftButton || !pressedRow_) break;
      if (!drag_.dragging) {
        pressedRow_.reset();  // a click: the row's own
        break;
      }
      const QPoint at = reorderPointer(*this, watched, *mouse);
      drag_.changed(*pressedRow_, at.y() - pressedAt_.y());
      releaseDrag();
      const double from = drag_.translation;
      const auto landing = drag_.ended();
      if (!landing) return true;
      placeRows(true);
      if (SpringMotion::reduceMotion()) {
        drag_.translation = landing->translation;
        commit();
        return true;
      }
      placeFloating();  // at its resting size
      settle_->stop();
      settle_->setStartValue(from);
      settle_->setEndValue(landing->translation);
      settle_->start();
      return true;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
      if (drag_.dragging && !drag_.settling && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Taking the override keeps Esc from closing the window around us:
        // the first Esc only puts the row back.
        event->accept();
        if (event->type() == QEvent::KeyPress) cancelDrag();
        return true;
      }
      break;
    case QEvent::ContextMenu:
    case QEvent::ToolTip:
      if (drag_.dragging) return true;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

QSize ReorderableStackBase::sizeHint() const {
  int width = 0;
  for (const auto* row : rows_) width = std::max(width, row->sizeHint().width());
  return {width, heightForWidth(width)};
}

QSize ReorderableStackBase::minimumSizeHint() const {
  int width = 0;
  for (const auto* row : rows_) width = std::max(width, row->minimumSizeHint().width());
  return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

int ReorderableStackBase::heightForWidth(int width) const {
  double total = 0;
  for (const auto* row : rows_) total += rowHeight(*row, width);
  if (rows_.size() > 1) total += drag_.spacing * static_cast<double>(rows_.size() - 1);
  return static_cast<int>(std::ceil(total));
}

void ReorderableStackBase::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  overlay_->setGeometry(rect());
  if (measure()) updateGeometry();
  placeRows(false);
  placeFloating();
}

void ReorderableStackBase::hideEvent(QHideEvent* event) {
  // Hidden (its window closed) before the row landed: nothing moves. The
  // caller may be going away with the window. The window hides its
  // children from a list it took before this, and the floating row is one
  // of them: it is hidden now and deleted once the window is done with it.
  if (Floating* floating = floating_.data()) {
    floating_ = nullptr;
    floating->hide();
    floating->deleteLater();
  }
  cancelDrag();
  QWidget::hideEvent(event);
}

}  // namespace ombrelith::ui
