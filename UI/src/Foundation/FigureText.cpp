/*
 * Shows a figure as a row of glyph cells and rolls the changed ones up or down to their new
 * glyphs. setFigure() keeps the old glyphs beside the new ones, relayout() rebuilds the cells and
 * shaped texts, and a timer moves progress_ from 0 to 1 while paintEvent() places the glyphs by
 * it. cells_ and shaped_ run parallel to glyphs_, and shapedPrevious_ to previous_, so a change to
 * either list needs relayout() before the next paint.
 */
#include "UI/Foundation/FigureText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include "UI/Foundation/SpringMotion.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

bool RollDirection::isRising(const std::string& text, double value) {
  // An unchanged text keeps its direction and its first value. If 42.4 and then 41.6 both read
  // "42", the roll isn't turned round, and the next text is compared with 42.4. The first value of
  // all counts as rising.
  if (text_ && *text_ == text) return rising_;
  rising_ = !value_ || value >= *value_;
  text_ = text;
  value_ = value;
  return rising_;
}

namespace {

// Splits by grapheme rather than by QChar, so that a base character and its combining marks stay
// in one cell.
std::vector<QString> figureGlyphs(const QString& text) {
  std::vector<QString> out;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (finder.toNextBoundary() != -1) {
    out.push_back(text.mid(start, finder.position() - start));
    start = finder.position();
  }
  return out;
}

bool isFigureDigit(const QString& glyph) { return glyph.size() == 1 && glyph[0].isDigit(); }

}  // namespace

FigureText::FigureText(QWidget* parent) : QWidget(parent), font_(Tokens::Typography::figureLarge()) {
  color_ = Tokens::Colors::label(desktopColorScheme());
  frames_.setInterval(frameMilliseconds);
  frames_.setTimerType(Qt::PreciseTimer);
  connect(&frames_, &QTimer::timeout, this, &FigureText::advanceRoll);
  relayout();
}

void FigureText::setFigure(const std::string& text, double value) {
  const bool rising = direction_.isRising(text, value);
  auto glyphs = figureGlyphs(QString::fromStdString(text));
  if (glyphs == glyphs_) return;
  // A change in mid-roll starts over from the glyphs that were rolling in, not from the ones they
  // were replacing.
  previous_ = std::move(glyphs_);
  glyphs_ = std::move(glyphs);
  rising_ = rising;
  setAccessibleName(QString::fromStdString(text));
  // sizeHint() reads cells_, so the old size has to be taken before relayout() replaces them.
  const QSize before = sizeHint();
  // Cells still rolling from the last change may not be among the new ones. Without repainting
  // them too, their glyphs would stay frozen halfway.
  const QRegion wasRolling = isRolling() ? rolling_ : QRegion();
  relayout();
  const bool resized = sizeHint() != before;
  if (resized) updateGeometry();
  rolling_ = rollingCells();
  // With less motion the new glyphs are swapped in place.
  if (animates_ && !previous_.empty() && !SpringMotion::reduceMotion()) {
    progress_ = 0;
    rollClock_.start();
    frames_.start();
  } else {
    progress_ = 1;
    frames_.stop();
  }
  if (resized)
    update();
  else
    update(rolling_ | wasRolling);
}

// Compares from the right end, as paintEvent() does. From "12%" to "112%" only the new leftmost
// cell is in the region, since the other three find their old glyph at the same distance from the
// right.
QRegion FigureText::rollingCells() const {
  QRegion region;
  for (std::size_t i = 0; i < glyphs_.size(); ++i) {
    const std::size_t fromRight = glyphs_.size() - i;
    if (fromRight <= previous_.size() && previous_[previous_.size() - fromRight] == glyphs_[i]) continue;
    region += cells_[i].toAlignedRect();
  }
  return region;
}

void FigureText::advanceRoll() {
  const double elapsed = static_cast<double>(rollClock_.elapsed()) / Tokens::Motion::figureMilliseconds;
  progress_ = easing_.valueForProgress(std::min(elapsed, 1.0));
  if (elapsed >= 1) {
    // Set to exactly 1, whatever the easing curve gives at its end, because paintEvent() tests for
    // it to draw the glyphs at rest.
    progress_ = 1;
    frames_.stop();
  }
  update(rolling_);
}

void FigureText::setFigureFont(const QFont& font) {
  // Cards hand their font over on every update; the same font changes nothing.
  if (font == font_) return;
  font_ = font;
  relayout();
  updateGeometry();
  update();
}

void FigureText::setColor(QColor color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void FigureText::relayout() {
  const QFontMetricsF metrics(font_);
  double digitWidth = 0;
  // Every digit gets the width of the widest one, so a changing digit doesn't push its neighbours
  // about. Other glyphs keep their own width.
  for (char d = '0'; d <= '9'; ++d) digitWidth = std::max(digitWidth, metrics.horizontalAdvance(QChar(d)));
  cells_.clear();
  cells_.reserve(glyphs_.size());
  double x = 0;
  for (const auto& glyph : glyphs_) {
    const double w = isFigureDigit(glyph) ? digitWidth : metrics.horizontalAdvance(glyph);
    cells_.emplace_back(x, 0, w, metrics.height());
    x += w;
  }
  auto shape = [this](const std::vector<QString>& glyphs) {
    std::vector<QStaticText> out;
    out.reserve(glyphs.size());
    for (const auto& glyph : glyphs) {
      QStaticText text(glyph);
      text.setTextFormat(Qt::PlainText);
      // Laid out for font_, which paintEvent() also sets on the painter; with another font the
      // text would have to be laid out again while painting.
      text.prepare(QTransform(), font_);
      out.push_back(std::move(text));
    }
    return out;
  };
  shaped_ = shape(glyphs_);
  shapedPrevious_ = shape(previous_);
}

QSize FigureText::sizeHint() const {
  const double width = cells_.empty() ? 0 : cells_.back().right();
  return QSize(static_cast<int>(std::ceil(width)) + 1, static_cast<int>(std::ceil(QFontMetricsF(font_).height())));
}

// A minimum width of zero lets a layout squeeze the figure below its full width.
QSize FigureText::minimumSizeHint() const {
  return QSize(0, static_cast<int>(std::ceil(QFontMetricsF(font_).height())));
}

void FigureText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font_);
  painter.setPen(color_);
  // Each glyph is drawn centred in its cell, as the shaped text it kept.
  auto draw = [&](const QRectF& cell, const QStaticText& text) {
    const QSizeF size = text.size();
    painter.drawStaticText(
        QPointF(cell.x() + (cell.width() - size.width()) / 2, cell.y() + (cell.height() - size.height()) / 2), text);
  };
  // Cells are matched from the right end: a figure that gains a character
  // on the left keeps its other cells still.
  for (std::size_t i = 0; i < glyphs_.size(); ++i) {
    const std::size_t fromRight = glyphs_.size() - i;
    // Wraps round when the old figure was shorter, so it may be used as an index only where hasOld
    // is true.
    const std::size_t oldAt = previous_.size() - fromRight;
    const bool hasOld = fromRight <= previous_.size();
    const QRectF cell = cells_[i];
    painter.save();
    // The clip hides the part of a rolling glyph that is outside its cell.
    painter.setClipRect(cell);
    if (progress_ >= 1 || (hasOld && previous_[oldAt] == glyphs_[i])) {
      draw(cell, shaped_[i]);
    } else {
      // The old glyph runs one cell height ahead of the new one. Rising, with a cell 20 high and
      // progress 0.25, the new glyph is 15 below its place and the old one 5 above; falling, the
      // signs are swapped.
      const double travel = cell.height() * (1 - progress_) * (rising_ ? 1 : -1);
      draw(cell.translated(0, travel), shaped_[i]);
      if (hasOld) draw(cell.translated(0, travel - cell.height() * (rising_ ? 1 : -1)), shapedPrevious_[oldAt]);
    }
    painter.restore();
  }
}

}  // namespace ombrelith::ui
