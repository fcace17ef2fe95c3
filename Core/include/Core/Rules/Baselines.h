#pragma once

// Each app's usual daily CPU, memory and energy, learned from the recorded
// daily history, and the apps that run far above their usual level today.
// Also home of the model library's one median.

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/Metric.h"

namespace ombrelith::core {

class DailyHistoryStore;
class LocalCalendar;

// One app out of the ordinary today in one metric.
struct UnusualUsage {
  AppIdentity app;
  Metric metric = Metric::cpu;
  double today = 0;  // its amount so far today, in the store's unit for the metric
  double usual = 0;  // its usual amount; 0 when it has none

  // The app id, U+001F, the metric's name.
  std::string id() const;
  // today / usual, absent when there is no usual amount.
  std::optional<double> ratio() const;

  friend bool operator==(const UnusualUsage&, const UnusualUsage&) = default;
};
OMBRELITH_RECORD(UnusualUsage, app, metric, today, usual);

struct Baselines {
  Baselines() = delete;

  // Per metric, the past days oldest first; each day the apps the store
  // listed for it, largest first (possibly none).
  using Day = std::vector<AppTotal>;
  using Past = std::map<Metric, std::vector<Day>>;

  static constexpr std::array<Metric, 3> metrics{Metric::cpu, Metric::memory, Metric::energy};
  static constexpr int pastDays = 14;
  static constexpr int minimumDays = 5;  // days with data before anything is judged
  static constexpr double ratio = 2.5;   // today must reach this multiple of the usual
  static constexpr int recentDays = 3;   // their median may raise the usual amount

  // The past fourteen days before `before` (the start of today), metric by
  // metric, oldest first. A failed store query reads as an empty day.
  static Past readPast(DailyHistoryStore& store, Date before, const LocalCalendar& calendar);

  // Today's unusual apps over every metric, highest score first, at most
  // `limit` (at most three per metric).
  static std::vector<UnusualUsage> readToday(DailyHistoryStore& store, const Past& past, Date today, Date now,
                                             int limit);

  // Days of the CPU list that hold any entry.
  static int daysLearned(const Past& past);

  // Today's apps that reach `ratio` times their usual amount, judged only
  // with at least `minimumDays` past days that hold data; highest score
  // first, at most `limit`.
  static std::vector<UnusualUsage> unusual(Metric metric, const std::vector<AppTotal>& today,
                                           const std::vector<Day>& before, int limit);

  // The larger of the median over all days and the median over the last
  // three (with four days or more); a day without the app counts as 0.
  static double usual(std::string_view appID, const std::vector<Day>& days);

  // The app's usual daily amount of `metric` as the past teaches it: over
  // the days that hold data only (a day the history has nothing for says
  // nothing of the app), and none until `minimumDays` of them.
  static std::optional<double> learnedUsual(const Past& past, Metric metric, std::string_view appID);

  // For ordering: the ratio, or for an app without a usual amount a score
  // above every plausible ratio.
  static double score(const UnusualUsage& usage);

  // The least amount an app must have today to be considered.
  static double floor(Metric metric);

  // The middle of a sorted copy; the mean of the two middle values for an
  // even count; 0 for none. NaN sorts after every number.
  static double median(std::vector<double> values);
};

}  // namespace ombrelith::core
