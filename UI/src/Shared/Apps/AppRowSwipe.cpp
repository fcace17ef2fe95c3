/*
 * Watches a list's viewport for touchpad and native swipe gestures, and uncovers a row's actions
 * as the row is pushed to the left. The event filter turns the events into begin, move and end
 * calls, and RowSwipe decides from the summed travel whether the gesture scrolls the list or
 * swipes the row. After each step show() brings the overlay in line with that state. Painting and
 * click handling both take their areas from actionRects(), so what is drawn is what can be hit.
 * The key names the swiped row, and an empty key means no row can be swiped.
 */
#include "UI/Shared/Apps/AppRowSwipe.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

// ---------------------------------------------------------------------------
// The state

double RowSwipe::fullMark() const { return std::max(actionsWidth() + actionWidth, rowWidth * 0.6); }

void RowSwipe::begin(const std::string& rowKey, std::size_t rowActions, double width) {
  // Another row left open closes; the same one goes on from where it rests.
  if (key != rowKey || rowActions == 0) offset = 0;
  // Without actions the key is empty, which makes moved() settle on scrolling however far the
  // fingers go sideways.
  key = rowActions > 0 ? rowKey : std::string();
  actions = rowActions;
  rowWidth = std::max(0.0, width);
  tracking = true;
  direction = Direction::undecided;
  travelX = travelY = 0;
  // moved() computes from this resting place and the summed travel, so a half-finished gesture
  // does not add up rounding or clamping.
  startOffset = offset;
}

// Returns true when the step moved the row. The direction is decided once per gesture and then
// kept, so a scroll that later drifts sideways stays a scroll.
bool RowSwipe::moved(double dx, double dy) {
  if (!tracking) return false;
  // A NaN let into the sum would stay there for the rest of the gesture.
  travelX += std::isfinite(dx) ? dx : 0.0;
  travelY += std::isfinite(dy) ? dy : 0.0;
  if (direction == Direction::undecided) {
    // On equal travel both ways scrolling wins.
    if (std::abs(travelY) >= slop && std::abs(travelY) >= std::abs(travelX))
      direction = Direction::scroll;
    else if (std::abs(travelX) >= slop)
      direction = key.empty() ? Direction::scroll : Direction::sideways;
  }
  if (direction == Direction::scroll) {
    // Scrolling the list puts an open row away.
    if (offset > 0) close();
    return false;
  }
  if (direction != Direction::sideways) return false;
  // Travel to the left is negative and opens the row: from rest at 0, a travel of -50 gives an
  // offset of 50. begin() keeps rowWidth at zero or above, which std::clamp needs for its bounds.
  offset = std::clamp(startOffset - travelX, 0.0, rowWidth);
  return true;
}

// Settles the row by how far it was moved. With a row 400 wide, actionWidth 70 and actionsWidth()
// 140, the full mark is max(210, 240) = 240: from 240 on the first action runs, from 70 the row
// rests open at 140, and below 70 it closes.
RowSwipe::Outcome RowSwipe::ended() {
  if (!tracking) return Outcome::none;
  tracking = false;
  if (direction != Direction::sideways) return isOpen() ? Outcome::open : Outcome::none;
  if (offset >= fullMark()) {
    offset = 0;  // the key stays for the action to run
    return Outcome::full;
  }
  if (offset >= actionsWidth() / 2) {
    offset = actionsWidth();
    return Outcome::open;
  }
  close();
  return Outcome::closed;
}

// Leaves tracking and direction alone, so moved() can close a row in the middle of a scroll
// without the gesture being decided anew.
void RowSwipe::close() {
  key.clear();
  offset = 0;
  startOffset = 0;
}

// ---------------------------------------------------------------------------
// The widgets

namespace {

// The other actions' grey.
const QColor swipeNeutral(142, 142, 147);
// Room on either side of an action's text.
constexpr int swipeTextMargin = 14;

}  // namespace

// Lies over the swiped row: the row's picture moved aside and the actions
// in the uncovered part.
class AppRowSwipe::Cover : public QWidget {
 public:
  Cover(AppRowSwipe& owner, QWidget* viewport) : QWidget(viewport), owner_(owner) {
    // paintEvent() fills the whole area itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto scheme = desktopColorScheme();
    painter.fillRect(rect(), owner_.list_.palette().color(QPalette::Base));
    painter.drawPixmap(QPointF(-owner_.swipe_.offset, 0), owner_.picture_);
    painter.setFont(Tokens::Typography::body());
    for (const auto& [item, area] : owner_.actionRects()) {
      // actionRects() speaks in viewport coordinates, while the painter starts at the cover's own
      // corner.
      const QRect inside = area.translated(-geometry().topLeft());
      painter.fillRect(inside, item.destructive ? Tokens::Colors::alarm(scheme) : swipeNeutral);
      painter.setPen(Qt::white);
      const QString text = QString::fromStdString(item.text);
      // The text waits until its strip is wide enough: one 50 wide appears once the strip reaches
      // 64.
      if (painter.fontMetrics().horizontalAdvance(text) <= inside.width() - swipeTextMargin)
        painter.drawText(inside, Qt::AlignCenter, text);
    }
  }
  // Accepting the press keeps it from the list below and brings the release here.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint() + geometry().topLeft();
    // Copied first, because close() clears the key before the action runs.
    const std::string key = owner_.swipe_.key;
    std::optional<AppListAction> chosen;
    for (const auto& [item, area] : owner_.actionRects())
      if (area.contains(at)) chosen = item.action;
    // Any click closes the row; one on an action also runs it.
    owner_.close();
    if (chosen) owner_.run_(key, *chosen);
  }

 private:
  AppRowSwipe& owner_;
};

AppRowSwipe::AppRowSwipe(QAbstractItemView& list, RowAt rowAt, RowRect rowRect, Run run)
    : QObject(&list), list_(list), rowAt_(std::move(rowAt)), rowRect_(std::move(rowRect)), run_(std::move(run)) {
  list_.viewport()->installEventFilter(this);
  pause_ = new QTimer(this);
  pause_->setSingleShot(true);
  // Devices that report no scroll phases send no end either; this much quiet after their last
  // event counts as the end.
  pause_->setInterval(RowSwipe::pause);
  connect(pause_, &QTimer::timeout, this, &AppRowSwipe::end);
  // Scrolling by other means puts the open row away.
  connect(list_.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    // During a gesture moved() itself closes the row once it turns into a scroll.
    if (!swipe_.tracking) close();
  });
}

// The cover is the viewport's child but refers back to this object, so it must not outlive it.
AppRowSwipe::~AppRowSwipe() { delete cover_.data(); }

std::vector<std::pair<AppListMenuItem, QRect>> AppRowSwipe::actionRects() const {
  std::vector<std::pair<AppListMenuItem, QRect>> rects;
  const double offset = swipe_.offset;
  if (swipe_.key.empty() || offset <= 0 || actions_.empty()) return rects;
  // QRect::right() is the last pixel inside, so one more gives the outer edge.
  const int right = rect_.right() + 1;
  const int left = right - static_cast<int>(std::lround(offset));
  if (swipe_.isFull()) {
    // Past the mark the first action takes the whole uncovered part.
    rects.emplace_back(actions_.front(), QRect(left, rect_.top(), right - left, rect_.height()));
    return rects;
  }
  // The first action outermost, each an equal share.
  const double share = offset / static_cast<double>(actions_.size());
  // Neighbours round the same edge, which leaves no gap or overlap. With the right edge at 400, an
  // offset of 100 and three actions, the edges lie at 400, 367, 333 and 300.
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    const int outer = right - static_cast<int>(std::lround(share * static_cast<double>(i)));
    const int inner = right - static_cast<int>(std::lround(share * static_cast<double>(i + 1)));
    rects.emplace_back(actions_[i], QRect(inner, rect_.top(), outer - inner, rect_.height()));
  }
  return rects;
}

void AppRowSwipe::begin(QPoint at) {
  const auto row = rowAt_(at);
  const std::string before = swipe_.key;
  if (row) {
    const QFontMetrics metrics(Tokens::Typography::body());
    // Each action gets the width of the longest text with its margins, but at least the standard
    // width.
    double widest = RowSwipe::standardActionWidth;
    for (const auto& item : row->actions)
      widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(item.text)) + 2.0 * swipeTextMargin);
    swipe_.actionWidth = std::ceil(widest);
    swipe_.begin(row->key, row->actions.size(), row->rect.width());
    // A closed swipe has an empty key, so opening the same row again also takes a new picture.
    if (swipe_.key != before) picture_ = QPixmap();
    actions_ = row->actions;
    rect_ = row->rect;
  } else {
    // Tracking starts even where there is no row, with an empty key, so the gesture can become
    // nothing but a scroll.
    swipe_.begin({}, 0, 0);
  }
  if (swipe_.key.empty() && cover_) cover_->hide();
}

void AppRowSwipe::move(double dx, double dy) {
  swipe_.moved(dx, dy);
  show();
}

// Reached from the end events and from the pause timer. For a full swipe the key is saved and the
// cover hidden before the action runs.
void AppRowSwipe::end() {
  pause_->stop();
  const std::string key = swipe_.key;
  const auto outcome = swipe_.ended();
  if (outcome == RowSwipe::Outcome::full) {
    swipe_.close();
    show();
    if (!actions_.empty()) run_(key, actions_.front().action);
    return;
  }
  show();
}

void AppRowSwipe::show() {
  if (swipe_.key.empty() || swipe_.offset <= 0) {
    if (cover_) cover_->hide();
    return;
  }
  if (!cover_) cover_ = new Cover(*this, list_.viewport());
  if (picture_.isNull()) {
    // A grab includes visible child widgets, so the cover would otherwise end up in the picture.
    cover_->hide();
    picture_ = list_.viewport()->grab(rect_);
  }
  cover_->setGeometry(rect_);
  cover_->show();
  cover_->raise();
  cover_->update();
}

// Ends a gesture under way too; a further scroll update then begins a new one where it happens.
void AppRowSwipe::close() {
  pause_->stop();
  swipe_.tracking = false;
  swipe_.close();
  picture_ = QPixmap();
  if (cover_) cover_->hide();
}

// Finds the open row again by its key, as its place may have changed, and takes a new picture
// there. A row that is gone closes the swipe.
void AppRowSwipe::rowsChanged() {
  if (swipe_.key.empty()) return;
  const auto rect = rowRect_(swipe_.key);
  if (!rect) {
    close();
    return;
  }
  rect_ = *rect;
  if (cover_) cover_->hide();
  picture_ = list_.viewport()->grab(rect_);
  show();
}

// Returning true keeps the event from the list, which happens for sideways movement; vertical
// scrolling passes through.
bool AppRowSwipe::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_.viewport()) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      QPointF delta = wheel->pixelDelta();
      // A touchpad that gives no pixels (some X11 drivers) still moves in
      // small steps; a mouse wheel's clicks never swipe.
      const bool touchpad =
          wheel->pointingDevice() && wheel->pointingDevice()->type() == QInputDevice::DeviceType::TouchPad;
      // Angles come in eighths of a degree, so 40 becomes a movement of 5.
      if (delta.isNull() && touchpad) delta = QPointF(wheel->angleDelta()) / 8.0;
      if (delta.isNull() && wheel->phase() != Qt::ScrollBegin && wheel->phase() != Qt::ScrollEnd) {
        if (wheel->angleDelta().y() != 0) close();
        return false;
      }
      const QPoint at = wheel->position().toPoint();
      switch (wheel->phase()) {
        case Qt::ScrollBegin:
          begin(at);
          move(delta.x(), delta.y());
          return swipe_.direction == RowSwipe::Direction::sideways;
        case Qt::ScrollEnd: {
          const bool mine = swipe_.direction == RowSwipe::Direction::sideways;
          if (swipe_.tracking) end();
          return mine;
        }
        case Qt::ScrollMomentum:
          // The glide after the fingers left: the row already settled.
          return !swipe_.tracking && swipe_.isOpen() && std::abs(delta.x()) >= std::abs(delta.y());
        case Qt::NoScrollPhase:
          if (!swipe_.tracking) begin(at);
          // Each event starts the pause over, so end() waits for the last one.
          pause_->start();
          [[fallthrough]];
        case Qt::ScrollUpdate:
          if (!swipe_.tracking) begin(at);
          move(delta.x(), delta.y());
          return swipe_.direction == RowSwipe::Direction::sideways;
      }
      return false;
    }
    case QEvent::NativeGesture: {
      auto* gesture = static_cast<QNativeGestureEvent*>(event);
      const QPoint at = gesture->position().toPoint();
      switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
          begin(at);
          return false;
        case Qt::SwipeNativeGesture:
          if (!swipe_.tracking) begin(at);
          move(gesture->delta().x(), gesture->delta().y());
          return swipe_.direction == RowSwipe::Direction::sideways;
        case Qt::EndNativeGesture:
          if (swipe_.tracking) end();
          return false;
        default:
          return false;
      }
    }
    case QEvent::MouseButtonPress:
      // A click beside the open row puts it away (and is the list's own).
      if (swipe_.isOpen()) close();
      break;
    // The picture and rectangle belong to the old size.
    case QEvent::Resize:
      close();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ombrelith::ui
