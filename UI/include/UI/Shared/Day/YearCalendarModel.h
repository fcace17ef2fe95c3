#pragma once

// What the year calendar card shows and does: which figure shades the days,
// each day's average and peak of the last year, the day under the pointer,
// the selected day with its hours and busiest apps, and the moves of the
// arrow keys, the accessibility adjustment and the day buttons. The year
// loads once per (figure, history generation) and the selected day once per
// (figure, day, generation), off the interface thread; an answer that a
// newer load replaced changes nothing. The card owns one; nothing else
// shares it.

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/Metric.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/HistoryBin.h"

namespace ombrelith::core {
class DailyHistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class AppNavigation;

// The figure that shades the year, standing for the metric page of its name.
enum class CalendarMetric { cpu, gpu, memory, disk, network };

namespace CalendarMetrics {
// The recorded metrics a choice adds up; the first one's units format it.
std::vector<core::Metric> metrics(CalendarMetric choice);
MetricTab tab(CalendarMetric choice);
// The page's title ("CPU", "Disk").
std::string title(CalendarMetric choice);
}  // namespace CalendarMetrics

class YearCalendarModel : public QObject {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;

  static constexpr int yearDays = 365;
  static constexpr int dayAppLimit = 5;
  static constexpr double hourBin = 3'600;
  // The fill opacity of shading levels 1 to 4.
  static constexpr std::array<double, 4> levelOpacity{0.22, 0.45, 0.70, 1.0};

  enum class Arrow { left, right, up, down };

  // `navigation`: followed for the day another page asks to show; none
  // leaves it out.
  YearCalendarModel(std::shared_ptr<core::DailyHistoryStore> store, Runner runner, AppNavigation* navigation,
                    core::LocalCalendar calendar, QObject* parent = nullptr);

  // Both loads start, and the navigation's day is followed from here on.
  void start();
  // Another history generation: both loads again; the selection stays.
  void setGeneration(std::int64_t generation);
  std::int64_t generation() const { return generation_; }
  // A replaced store: read by the loads of the next generation.
  void setStore(std::shared_ptr<core::DailyHistoryStore> store) { store_ = std::move(store); }

  CalendarMetric choice() const { return choice_; }
  void setChoice(CalendarMetric choice);

  const std::map<core::Date, core::DayValue>& values() const { return values_; }
  // The largest average of the loaded days; 0 for none.
  double yearMaximum() const;
  // A day's shading level, 1 to 4; 0 for the empty colour (no entry, or a
  // year whose largest average is 0).
  int level(core::Date day) const;
  static int level(double average, double maximum);

  const std::optional<core::Date>& hovered() const { return hovered_; }
  void setHovered(std::optional<core::Date> day);
  const std::optional<core::Date>& selected() const { return selected_; }
  // Selects the start of the day holding `day`.
  void select(core::Date day);

  // The header caption: the hovered day, else the selected one.
  std::string caption() const;
  // The caption of one day (or none) for these values.
  std::string caption(const std::optional<core::Date>& day) const;
  // "Tuesday, March 4": the detail's title.
  std::string dayTitle(core::Date day) const;

  // Arrows move the selection (left and right a week, up and down a day)
  // from the selected day or today, within the shown year; false when the
  // key is not taken.
  bool handleArrow(Arrow arrow);
  // The accessibility adjustment: a day forward (+1) or back (-1), never
  // past today, with no lower bound.
  bool adjust(int direction);

  // The day buttons.
  bool canGoPrevious() const;
  bool canGoNext() const;
  bool isTodaySelected() const;
  void previousDay();
  void nextDay();
  void goToToday();

  const std::vector<HistoryBin>& dayBins() const { return dayBins_; }
  const std::vector<core::AppTotal>& dayApps() const { return dayApps_; }

  core::Date today() const;
  core::Date firstShownDay() const;
  const core::LocalCalendar& calendar() const { return calendar_; }
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }
  core::Date now() const { return now_(); }

  // The loads themselves, blocking (run off the interface thread).
  static std::map<core::Date, core::DayValue> readYear(core::DailyHistoryStore& store, CalendarMetric choice);
  struct LoadedDay {
    std::vector<HistoryBin> bins;
    std::vector<core::AppTotal> apps;
  };
  static LoadedDay readDay(core::DailyHistoryStore& store, CalendarMetric choice, core::Date day,
                           const core::LocalCalendar& calendar);
  // Points of two series at the same time add up; the result is in time order.
  static std::vector<core::SeriesPoint> merged(const std::vector<std::vector<core::SeriesPoint>>& lists);

 signals:
  void changed();          // choice, values, hover or selection
  void dayLoaded();        // the selected day's hours and apps

 private:
  void loadYear();
  void loadDay();
  void followNavigation();
  bool moveTo(core::Date target, bool withinYear);

  std::shared_ptr<core::DailyHistoryStore> store_;
  Runner runner_;
  AppNavigation* navigation_;
  core::LocalCalendar calendar_;
  std::function<core::Date()> now_;
  bool started_ = false;
  std::int64_t generation_ = 0;
  CalendarMetric choice_ = CalendarMetric::cpu;
  std::map<core::Date, core::DayValue> values_;
  std::optional<core::Date> hovered_;
  std::optional<core::Date> selected_;
  std::vector<HistoryBin> dayBins_;
  std::vector<core::AppTotal> dayApps_;
  std::uint64_t yearPass_ = 0;
  std::uint64_t dayPass_ = 0;
};

}  // namespace ombrelith::ui

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::CalendarMetric> {
  using C = ombrelith::ui::CalendarMetric;
  static constexpr std::array<std::pair<C, std::string_view>, 5> values{
      {{C::cpu, "cpu"}, {C::gpu, "gpu"}, {C::memory, "memory"}, {C::disk, "disk"}, {C::network, "network"}}};
};
