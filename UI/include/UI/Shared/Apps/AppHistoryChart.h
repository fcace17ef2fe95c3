#pragma once

// One small chart of an app's history sheet: its title over an area and
// line of the series' averages, about three value marks with their labels
// and four date marks. Both scales follow the data.

#include <QColor>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::ui {

class AppHistoryChart : public QWidget {
  Q_OBJECT

 public:
  using ValueLabel = std::function<std::string(double)>;
  static constexpr double plotHeight = 80;

  AppHistoryChart(std::string title, std::vector<core::SeriesPoint> series, QColor color, ValueLabel label,
                  core::LocalCalendar calendar = core::LocalCalendar::current(), QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string title_;
  std::vector<core::SeriesPoint> series_;
  QColor color_;
  ValueLabel label_;
  core::LocalCalendar calendar_;
};

}  // namespace ombrelith::ui
