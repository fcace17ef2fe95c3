#pragma once

// Two days, or two weeks, side by side: which two are compared, whether a
// side covers a day or a week, whether the comparison sheet is up, and the
// two loaded sides. The hub keeps one for the whole run; the main window
// shows the sheet while it is presented, and the sheet starts the loads.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Core/Analyses/DayComparison.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/DateInterval.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/Metric.h"

namespace ombrelith::core {
class DailyHistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

struct DayStorySources;

class CompareModel final : public QObject {
  Q_OBJECT

 public:
  // How many days a side covers.
  enum class Span { day = 1, week = 7 };
  static std::string title(Span span);

  struct Side {
    double inUse = 0;  // seconds of active use over the covered days
    std::int64_t slowdowns = 0;
    std::int64_t alerts = 0;
    std::optional<double> cpu;       // mean percent
    std::optional<double> memory;    // mean bytes
    std::optional<double> power;     // mean milliwatts
    std::optional<double> received;  // bytes over the interval
    std::optional<double> sent;
    std::optional<double> written;
    std::map<core::Metric, std::vector<core::AppTotal>> apps;  // cpu and memory: top 30
    friend bool operator==(const Side&, const Side&) = default;
  };
  struct Sides {
    Side left;
    Side right;
    friend bool operator==(const Sides&, const Sides&) = default;
  };

  static constexpr std::int64_t appLimit = 30;
  static constexpr std::int64_t shiftLimit = 4;

  using Runner = std::function<void(std::function<void()>)>;

  explicit CompareModel(QObject* parent = nullptr);

  bool isPresented() const { return isPresented_; }
  void setPresented(bool presented);
  core::Date first() const { return first_; }
  void setFirst(core::Date date);
  core::Date second() const { return second_; }
  void setSecond(core::Date date);
  Span span() const { return span_; }
  // A new span moves the right day to 7 (week) or 1 (day) days before the left.
  void setSpan(Span span);
  const std::optional<Sides>& sides() const { return sides_; }
  // Never set by the app: while true, loads leave the sides as they are.
  bool isFixed = false;

  // The comparison of a day with the day before, with the sheet up.
  void open(core::Date day);
  // Loads both sides for the current dates and span on the runner; a result
  // whose dates or span no longer match is dropped.
  void load(const Runner& runner, const DayStorySources& sources);

  // One side's figures (blocks: call it off the interface thread).
  static Side loadSide(core::DateInterval interval, core::Date now, const DayStorySources& sources,
                       const core::LocalCalendar& calendar);
  static std::optional<double> average(core::Metric metric, core::DailyHistoryStore& store,
                                       core::DateInterval interval);
  static std::optional<double> total(core::Metric metric, core::DailyHistoryStore& store, core::DateInterval interval);
  // The apps that moved most between the sides (at most four).
  std::vector<core::AppShift> shifts(core::Metric metric) const;

  // The calendar of the user, unless a test pins one.
  core::LocalCalendar calendar() const;
  void pinCalendar(std::optional<core::LocalCalendar> calendar) { calendar_ = std::move(calendar); }
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }

 signals:
  void presentedChanged();
  void datesChanged();  // first, second or span
  void sidesChanged();

 private:
  void setSides(std::optional<Sides> sides);

  bool isPresented_ = false;
  core::Date first_;
  core::Date second_;
  Span span_ = Span::day;
  std::optional<Sides> sides_;
  std::optional<core::LocalCalendar> calendar_;
  std::function<core::Date()> now_;
};

}  // namespace ombrelith::ui
