#pragma once

// A table view that asks its layout for the height its rows want and may be
// given less, down to 120 points (or the whole height when that is less),
// when the page is short of room.

#include <QSize>
#include <algorithm>

namespace ombrelith::ui {

template <class Table>
class RowSizedTable : public Table {
 public:
  static constexpr int shortest = 120;

  void setWantedHeight(int height) {
    wanted_ = height;
    this->setMinimumHeight(std::min(height, shortest));
    this->setMaximumHeight(height);
    this->updateGeometry();
  }
  int wantedHeight() const { return wanted_; }
  QSize sizeHint() const override { return {Table::sizeHint().width(), wanted_}; }
  QSize minimumSizeHint() const override { return {Table::minimumSizeHint().width(), std::min(wanted_, shortest)}; }

 private:
  int wanted_ = shortest;
};

}  // namespace ombrelith::ui
