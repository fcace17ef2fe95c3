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
  if (text_ && *text_ == text) return rising_;
  rising_ = !value_ || value >= *value_;
  text_ = text;
  value_ = value;
  return rising_;
}

namespace {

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
  roll_.setDuration(Tokens::Motion::figureMilliseconds);
  roll_.setEasingCurve(QEasingCurve::OutCubic);
  roll_.setStartValue(0.0);
  roll_.setEndValue(1.0);
  connect(&roll_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    progress_ = v.toDouble();
    update();
  });
}

void FigureText::setFigure(const std::string& text, double value) {
  const bool rising = direction_.isRising(text, value);
  auto glyphs = figureGlyphs(QString::fromStdString(text));
  if (glyphs == glyphs_) return;
  previous_ = std::move(glyphs_);
  glyphs_ = std::move(glyphs);
  rising_ = rising;
  setAccessibleName(QString::fromStdString(text));
  updateGeometry();
  // With less motion the new glyphs are swapped in place.
  if (animates_ && !previous_.empty() && !SpringMotion::reduceMotion()) {
    roll_.stop();
    roll_.start();
  } else {
    progress_ = 1;
  }
  update();
}

void FigureText::setFigureFont(const QFont& font) {
  font_ = font;
  updateGeometry();
  update();
}

void FigureText::setColor(QColor color) {
  color_ = color;
  update();
}

double FigureText::cellWidth(const QString& glyph) const {
  QFontMetricsF metrics(font_);
  if (!isFigureDigit(glyph)) return metrics.horizontalAdvance(glyph);
  double widest = 0;
  for (char d = '0'; d <= '9'; ++d) widest = std::max(widest, metrics.horizontalAdvance(QChar(d)));
  return widest;
}

std::vector<QRectF> FigureText::cells() const {
  std::vector<QRectF> out;
  QFontMetricsF metrics(font_);
  double x = 0;
  for (const auto& glyph : glyphs_) {
    const double w = cellWidth(glyph);
    out.emplace_back(x, 0, w, metrics.height());
    x += w;
  }
  return out;
}

QSize FigureText::sizeHint() const {
  const auto all = cells();
  const double width = all.empty() ? 0 : all.back().right();
  return QSize(static_cast<int>(std::ceil(width)) + 1, static_cast<int>(std::ceil(QFontMetricsF(font_).height())));
}

QSize FigureText::minimumSizeHint() const {
  return QSize(0, static_cast<int>(std::ceil(QFontMetricsF(font_).height())));
}

void FigureText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font_);
  painter.setPen(color_);
  const auto all = cells();
  // Cells are matched from the right end: a figure that gains a character
  // on the left keeps its other cells still.
  for (std::size_t i = 0; i < glyphs_.size(); ++i) {
    const std::size_t fromRight = glyphs_.size() - i;
    const QString* old = fromRight <= previous_.size() ? &previous_[previous_.size() - fromRight] : nullptr;
    const QRectF cell = all[i];
    painter.save();
    painter.setClipRect(cell);
    if (progress_ >= 1 || (old && *old == glyphs_[i])) {
      painter.drawText(cell, Qt::AlignCenter, glyphs_[i]);
    } else {
      const double travel = cell.height() * (1 - progress_) * (rising_ ? 1 : -1);
      painter.drawText(cell.translated(0, travel), Qt::AlignCenter, glyphs_[i]);
      if (old) painter.drawText(cell.translated(0, travel - cell.height() * (rising_ ? 1 : -1)), Qt::AlignCenter, *old);
    }
    painter.restore();
  }
}

}  // namespace ombrelith::ui
