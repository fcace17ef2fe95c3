#pragma once

// The layout of a card's big figures, shared by the week's summary and the
// recaps of a month or a year.

#include <QLayout>
#include <QList>
#include <algorithm>
#include <vector>

namespace ombrelith::ui {

// Figures in as many columns as the width holds, up to `mostColumns`, in
// reading order: each column as wide as its widest figure, each row as tall
// as its tallest. A narrow card gets fewer columns rather
// than a card wider than the page.
class FigureColumnsLayout final : public QLayout {
 public:
  FigureColumnsLayout(int mostColumns, int spacing, int lineSpacing)
      : mostColumns_(std::max(1, mostColumns)), spacing_(spacing), lineSpacing_(lineSpacing) {}
  ~FigureColumnsLayout() override {
    while (auto* item = takeAt(0)) delete item;
  }

  int columns(int width) const { return arrangement(width).columns; }

  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const QMargins margins = contentsMargins();
    return arrangement(width - margins.left() - margins.right()).height + margins.top() + margins.bottom();
  }
  QSize sizeHint() const override { return withMargins(arrange(mostColumns_)); }
  // As narrow as one column, as low as the most columns: the height at a
  // width comes from heightForWidth, and a least height of one column would
  // open gaps around the figures wherever more columns fit.
  QSize minimumSize() const override { return withMargins({arrange(1).width, arrange(mostColumns_).height}); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const auto shape = arrangement(inner.width());
    int y = inner.top();
    for (std::size_t row = 0; row < shape.heights.size(); ++row) {
      int x = inner.left();
      for (int column = 0; column < shape.columns; ++column) {
        const auto index = static_cast<qsizetype>(row) * shape.columns + column;
        if (index >= items_.size()) break;
        items_[index]->setGeometry(QRect(x, y, shape.widths[static_cast<std::size_t>(column)], shape.heights[row]));
        x += shape.widths[static_cast<std::size_t>(column)] + spacing_;
      }
      y += shape.heights[row] + lineSpacing_;
    }
  }

 private:
  struct Shape {
    int columns = 1;
    std::vector<int> widths;
    std::vector<int> heights;
    int width = 0;
    int height = 0;
  };

  struct Extent {
    int width;
    int height;
  };
  QSize withMargins(const Extent& extent) const {
    const QMargins margins = contentsMargins();
    return {extent.width + margins.left() + margins.right(), extent.height + margins.top() + margins.bottom()};
  }
  QSize withMargins(const Shape& shape) const { return withMargins(Extent{shape.width, shape.height}); }

  Shape arrange(int columns) const {
    Shape shape;
    shape.columns = columns;
    shape.widths.assign(static_cast<std::size_t>(columns), 0);
    for (qsizetype i = 0; i < items_.size(); ++i) {
      auto& width = shape.widths[static_cast<std::size_t>(i % columns)];
      width = std::max(width, items_[i]->sizeHint().width());
    }
    for (qsizetype i = 0; i < items_.size(); ++i) {
      const auto column = static_cast<std::size_t>(i % columns);
      const auto row = static_cast<std::size_t>(i / columns);
      if (row >= shape.heights.size()) shape.heights.push_back(0);
      auto* item = items_[i];
      const int height =
          item->hasHeightForWidth() ? item->heightForWidth(shape.widths[column]) : item->sizeHint().height();
      shape.heights[row] = std::max(shape.heights[row], height);
    }
    for (const int width : shape.widths) shape.width += width;
    shape.width += spacing_ * (columns - 1);
    for (const int height : shape.heights) shape.height += height;
    if (!shape.heights.empty()) shape.height += lineSpacing_ * static_cast<int>(shape.heights.size() - 1);
    return shape;
  }

  // The most columns that fit the width; one when none do.
  Shape arrangement(int width) const {
    for (int columns = mostColumns_; columns > 1; --columns)
      if (auto shape = arrange(columns); shape.width <= width) return shape;
    return arrange(1);
  }

  QList<QLayoutItem*> items_;
  int mostColumns_;
  int spacing_;
  int lineSpacing_;
};

}  // namespace ombrelith::ui
