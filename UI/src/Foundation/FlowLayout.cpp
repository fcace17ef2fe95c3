/*
 * Lays items out from left to right and wraps them onto new lines. flowLines() decides the breaks
 * from a measuring callback alone, and FlowLayout feeds it the size hints of its items. The size
 * hint, the height for a width and the final geometry all come from the same lines, so the space
 * asked for matches the space used.
 */
#include "UI/Foundation/FlowLayout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace ombrelith::ui {

std::vector<FlowLine> flowLines(int count, const std::function<QSizeF(int, double)>& measure, double maximumWidth,
                                double spacing) {
  std::vector<FlowLine> lines;
  FlowLine current;
  for (int index = 0; index < count; ++index) {
    // A proposed width of -1 asks for the natural size. Only an item too wide for a whole line is
    // measured again, at the full width.
    QSizeF size = measure(index, -1);
    if (size.width() > maximumWidth) size = measure(index, maximumWidth);
    if (!current.items.empty()) {
      const double widened = current.width + spacing + size.width();
      // With a maximum of 100 and spacing of 10, widths 40 and 50 fill the line exactly (40 + 10 +
      // 50) and stay together; a third item of 30 starts the next line.
      if (widened > maximumWidth) {
        lines.push_back(std::move(current));
        current = FlowLine{};
        current.width = size.width();
      } else {
        current.width = widened;
      }
    }
    if (current.items.empty()) current.width = size.width();
    current.height = std::max(current.height, size.height());
    current.items.push_back({index, size});
  }
  if (!current.items.empty()) lines.push_back(std::move(current));
  return lines;
}

FlowLayout::FlowLayout(double spacing, double lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves its items to the subclass to delete. The widgets they hold belong to their parent
// widget and are not deleted here.
FlowLayout::~FlowLayout() {
  while (auto* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

std::vector<FlowLine> FlowLayout::lines(double width) const {
  return flowLines(
      count(),
      [this](int index, double proposed) {
        auto* item = items_.at(index);
        const QSize hint = item->sizeHint();
        // An item without height for width is only made narrower: a hint of 200 by 20, offered
        // 120, becomes 120 by 20. Others are asked for their height at the new width.
        if (proposed < 0 || !item->hasHeightForWidth())
          return QSizeF(proposed < 0 ? hint.width() : std::min<double>(hint.width(), proposed), hint.height());
        const int w = static_cast<int>(proposed);
        return QSizeF(w, item->heightForWidth(w));
      },
      width < 0 ? std::numeric_limits<double>::infinity() : width, spacing_);
}

QSizeF FlowLayout::sizeFor(double width) const {
  const auto all = lines(width);
  double widest = 0, height = 0;
  for (const auto& line : all) {
    widest = std::max(widest, line.width);
    height += line.height;
  }
  if (!all.empty()) height += lineSpacing_ * static_cast<double>(all.size() - 1);
  if (width >= 0 && width < widest) widest = width;
  return {widest, height};
}

int FlowLayout::heightForWidth(int width) const { return static_cast<int>(std::ceil(sizeFor(width).height())); }

QSize FlowLayout::sizeHint() const { return sizeFor(-1).toSize(); }

// Since each item can have a line to itself, the layout must at least hold the widest and the
// tallest minimum.
QSize FlowLayout::minimumSize() const {
  QSize least;
  for (auto* item : items_) least = least.expandedTo(item->minimumSize());
  return least;
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  double y = rect.y();
  for (const auto& line : lines(rect.width())) {
    double x = rect.x();
    for (const auto& item : line.items) {
      // Items lower than their line are centred in it: one 20 high in a line of 30 sits 5 down.
      items_.at(item.index)
          ->setGeometry(QRectF(QPointF(x, y + (line.height - item.size.height()) * 0.5), item.size).toRect());
      x += item.size.width() + spacing_;
    }
    y += line.height + lineSpacing_;
  }
}

}  // namespace ombrelith::ui
