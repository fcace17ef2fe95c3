#pragma once

// The wrapping layout: children side by side in reading order, a new line
// whenever the next child would run past the width, like words in a
// paragraph. Lines start at the leading edge and each child is centred
// vertically on its line. A child wider than the width is measured again at
// the width; still too wide, it stands alone on its line and overflows.

#include <QLayout>
#include <QList>
#include <QSizeF>
#include <functional>
#include <vector>

namespace ombrelith::ui {

struct FlowLine {
  struct Item {
    int index;
    QSizeF size;
  };
  std::vector<Item> items;
  double width = 0;
  double height = 0;
};

// The line breaking both requests share. `measure(index, width)` answers a
// child's size, ideal for a width below 0, else for exactly that width.
std::vector<FlowLine> flowLines(int count, const std::function<QSizeF(int index, double width)>& measure,
                                double maximumWidth, double spacing);

class FlowLayout : public QLayout {
 public:
  FlowLayout(double spacing, double lineSpacing, QWidget* parent = nullptr);
  ~FlowLayout() override;

  double itemSpacing() const { return spacing_; }
  double lineSpacing() const { return lineSpacing_; }

  // The size the children need within a width (unbounded below 0).
  QSizeF sizeFor(double width) const;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  std::vector<FlowLine> lines(double width) const;

  QList<QLayoutItem*> items_;
  double spacing_;
  double lineSpacing_;
};

}  // namespace ombrelith::ui
