#include "UI/Shared/Day/YearCalendarModel.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Core/Records/HistoryStores.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Shared/Navigation/AppNavigation.h"

namespace ombrelith::ui {

namespace CalendarMetrics {

std::vector<core::Metric> metrics(CalendarMetric choice) {
  using core::Metric;
  switch (choice) {
    case CalendarMetric::cpu:
      return {Metric::cpu};
    case CalendarMetric::gpu:
      return {Metric::gpu};
    case CalendarMetric::memory:
      return {Metric::memory};
    case CalendarMetric::disk:
      return {Metric::diskRead, Metric::diskWrite};
    case CalendarMetric::network:
      return {Metric::netIn, Metric::netOut};
  }
  return {Metric::cpu};
}

MetricTab tab(CalendarMetric choice) {
  switch (choice) {
    case CalendarMetric::cpu:
      return MetricTab::cpu;
    case CalendarMetric::gpu:
      return MetricTab::gpu;
    case CalendarMetric::memory:
      return MetricTab::memory;
    case CalendarMetric::disk:
      return MetricTab::disk;
    case CalendarMetric::network:
      return MetricTab::network;
  }
  return MetricTab::cpu;
}

std::string title(CalendarMetric choice) { return MetricTabs::title(tab(choice)); }

}  // namespace CalendarMetrics

YearCalendarModel::YearCalendarModel(std::shared_ptr<core::DailyHistoryStore> store, Runner runner,
                                     AppNavigation* navigation, core::LocalCalendar calendar, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      runner_(std::move(runner)),
      navigation_(navigation),
      calendar_(std::move(calendar)),
      now_([] { return core::ReferenceClock::now(); }) {}

void YearCalendarModel::start() {
  if (started_) return;
  started_ = true;
  if (navigation_) {
    connect(navigation_, &AppNavigation::historyDayChanged, this, &YearCalendarModel::followNavigation);
    followNavigation();
  }
  loadYear();
  loadDay();
}

void YearCalendarModel::setGeneration(std::int64_t generation) {
  if (generation == generation_) return;
  generation_ = generation;
  if (!started_) return;
  loadYear();
  loadDay();
}

void YearCalendarModel::setChoice(CalendarMetric choice) {
  if (choice == choice_) return;
  choice_ = choice;
  emit changed();
  if (!started_) return;
  loadYear();
  loadDay();
}

double YearCalendarModel::yearMaximum() const {
  double maximum = 0;
  for (const auto& [day, value] : values_)
    if (value.average > maximum) maximum = value.average;
  return maximum;
}

int YearCalendarModel::level(double average, double maximum) {
  if (!(maximum > 0) || std::isnan(average)) return 0;
  // A hair below each quarter so that exactly a quarter stays in the lower level.
  const double quarters = std::ceil(average / maximum * 4 - 1e-12);
  return static_cast<int>(std::clamp(quarters, 1.0, 4.0));
}

int YearCalendarModel::level(core::Date day) const {
  const auto found = values_.find(day);
  if (found == values_.end()) return 0;
  return level(found->second.average, yearMaximum());
}

void YearCalendarModel::setHovered(std::optional<core::Date> day) {
  if (day == hovered_) return;
  hovered_ = day;
  emit changed();
}

void YearCalendarModel::select(core::Date day) {
  const auto start = calendar_.startOfDay(day);
  if (selected_ == start) return;
  selected_ = start;
  emit changed();
  if (started_) loadDay();
}

std::string YearCalendarModel::caption() const { return caption(hovered_ ? hovered_ : selected_); }

std::string YearCalendarModel::caption(const std::optional<core::Date>& day) const {
  // Translator: Year calendar: the caption before a day is picked
  if (!day) return uiText("Pick a day to see its hours and busiest apps.");
  const auto text = HistoryDates::skeleton(*day, calendar_, u"EEEMMMd");
  const auto found = values_.find(*day);
  // Translator: Year calendar: a day without data
  if (found == values_.end()) return uiText("%@ · nothing recorded", text);
  const auto metric = CalendarMetrics::metrics(choice_).front();
  // Translator: Year calendar: a day, its average and its peak
  return uiText("%@ · %@ average · peak %@", text, core::Formatters::metric(found->second.average, metric),
                core::Formatters::metric(found->second.maximum, metric));
}

std::string YearCalendarModel::dayTitle(core::Date day) const {
  return HistoryDates::skeleton(day, calendar_, u"EEEEMMMMd");
}

core::Date YearCalendarModel::today() const { return calendar_.startOfDay(now_()); }

core::Date YearCalendarModel::firstShownDay() const { return calendar_.addingDays(today(), -(yearDays - 1)); }

bool YearCalendarModel::moveTo(core::Date target, bool withinYear) {
  if (target > today()) return false;
  if (withinYear && target < firstShownDay()) return false;
  select(target);
  return true;
}

bool YearCalendarModel::handleArrow(Arrow arrow) {
  const int days = arrow == Arrow::left ? -7 : arrow == Arrow::right ? 7 : arrow == Arrow::up ? -1 : 1;
  return moveTo(calendar_.addingDays(selected_.value_or(today()), days), true);
}

bool YearCalendarModel::adjust(int direction) {
  return moveTo(calendar_.addingDays(selected_.value_or(today()), direction > 0 ? 1 : -1), false);
}

bool YearCalendarModel::canGoPrevious() const { return selected_ && *selected_ > firstShownDay(); }

bool YearCalendarModel::canGoNext() const { return selected_ && *selected_ < today(); }

bool YearCalendarModel::isTodaySelected() const { return selected_ == today(); }

void YearCalendarModel::previousDay() {
  if (!selected_) return;
  const auto target = calendar_.addingDays(*selected_, -1);
  if (target >= firstShownDay() && target <= today()) select(target);
}

void YearCalendarModel::nextDay() {
  if (!selected_) return;
  const auto target = calendar_.addingDays(*selected_, 1);
  if (target >= firstShownDay() && target <= today()) select(target);
}

void YearCalendarModel::goToToday() { select(today()); }

void YearCalendarModel::followNavigation() {
  if (navigation_ && navigation_->historyDay()) select(*navigation_->historyDay());
}

std::map<core::Date, core::DayValue> YearCalendarModel::readYear(core::DailyHistoryStore& store,
                                                                CalendarMetric choice) {
  std::map<core::Date, core::DayValue> sums;
  for (const auto metric : CalendarMetrics::metrics(choice)) {
    const auto days = store.dailyValues(metric, yearDays);
    if (!days) continue;  // a failed query adds no days
    for (const auto& value : *days) {
      auto& entry = sums[value.day];
      entry.day = value.day;
      entry.average += value.average;
      entry.maximum += value.maximum;
    }
  }
  return sums;
}

std::vector<core::SeriesPoint> YearCalendarModel::merged(const std::vector<std::vector<core::SeriesPoint>>& lists) {
  if (lists.size() == 1) return lists.front();
  std::map<core::Date, core::SeriesPoint> byTime;
  for (const auto& list : lists)
    for (const auto& point : list) {
      auto& entry = byTime.try_emplace(point.at, core::SeriesPoint{point.at, 0, 0}).first->second;
      entry.average += point.average;
      entry.maximum += point.maximum;
    }
  std::vector<core::SeriesPoint> out;
  out.reserve(byTime.size());
  for (const auto& [at, point] : byTime) out.push_back(point);
  return out;
}

YearCalendarModel::LoadedDay YearCalendarModel::readDay(core::DailyHistoryStore& store, CalendarMetric choice,
                                                        core::Date day, const core::LocalCalendar& calendar) {
  LoadedDay loaded;
  const auto end = calendar.addingDays(day, 1);
  if (!(end > day)) return loaded;
  const auto metrics = CalendarMetrics::metrics(choice);
  std::vector<std::vector<core::SeriesPoint>> lists;
  for (const auto metric : metrics)
    lists.push_back(store.series(metric, std::nullopt, day, end).value_or(std::vector<core::SeriesPoint>{}));
  loaded.bins = HistoryBin::bins(merged(lists), calendar, hourBin);
  loaded.apps = store.topApps(metrics.front(), day, end, dayAppLimit).value_or(std::vector<core::AppTotal>{});
  return loaded;
}

void YearCalendarModel::loadYear() {
  const auto pass = ++yearPass_;
  if (!store_) return;
  loadOffInterfaceThread(
      runner_, this, [store = store_, choice = choice_] { return readYear(*store, choice); },
      [this, pass](std::map<core::Date, core::DayValue> values) {
        if (pass != yearPass_) return;  // a newer load replaced this one
        values_ = std::move(values);
        emit changed();
        if (!selected_) select(today());
      });
}

void YearCalendarModel::loadDay() {
  const auto pass = ++dayPass_;
  if (!store_ || !selected_) return;
  loadOffInterfaceThread(
      runner_, this,
      [store = store_, choice = choice_, day = *selected_, calendar = calendar_] {
        return readDay(*store, choice, day, calendar);
      },
      [this, pass](LoadedDay day) {
        if (pass != dayPass_) return;
        dayBins_ = std::move(day.bins);
        dayApps_ = std::move(day.apps);
        emit dayLoaded();
      });
}

}  // namespace ombrelith::ui
