#pragma once

// "When it's busiest": seven weekday rows by 24 hours, each cell shaded by
// the app's average CPU in that weekday and hour relative to the busiest
// cell. Rows start with the calendar's first weekday.

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/AppRhythm.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::ui {

class WeekRhythmView : public QWidget {
  Q_OBJECT

 public:
  explicit WeekRhythmView(core::AppRhythm::Week grid, core::LocalCalendar calendar = core::LocalCalendar::current(),
                          QWidget* parent = nullptr);

  // The largest present value; 0 for none.
  static double peak(const core::AppRhythm::Week& grid);
  // A present cell's opacity against a positive peak, 0.15 to 1; none for
  // an empty cell or a peak of 0 (those take the faint secondary colour).
  static std::optional<double> cellOpacity(std::optional<double> value, double peak);
  // One letter per weekday from the calendar's first weekday.
  static std::vector<std::string> weekdayLabels(const core::LocalCalendar& calendar);
  // The hours 0, 6, 12 and 18 in the locale's hour style.
  static std::vector<std::string> hourLabels();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  core::AppRhythm::Week grid_;
  std::vector<std::string> weekdays_;
  std::vector<std::string> hours_;
};

}  // namespace ombrelith::ui
