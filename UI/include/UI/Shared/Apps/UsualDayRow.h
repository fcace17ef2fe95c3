#pragma once

// "Today and its usual day": for each metric the app has a usual figure for,
// today's figure so far beside the usual one, today's marked when it is far
// above the usual.

#include <QWidget>
#include <string>
#include <vector>

#include "Core/Rules/Baselines.h"

namespace ombrelith::ui {

class UsualDayRow : public QWidget {
  Q_OBJECT

 public:
  explicit UsualDayRow(std::vector<core::UnusualUsage> usual, QWidget* parent = nullptr);

  static std::string title(core::Metric metric);
  static std::string figure(core::Metric metric, double value);
  // At the metric's floor and 2.5 times the usual (the usual may be 0).
  static bool isMarked(const core::UnusualUsage& usage);
  // "usually 12 %", with "· 3×" when today is far above a usual above 0.
  static std::string usualLine(const core::UnusualUsage& usage);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ombrelith::ui
