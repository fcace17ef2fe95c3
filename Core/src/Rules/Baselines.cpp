/*
 * Finds apps that use far more of a metric today than they usually do. The past is read as one
 * list of apps per day and metric, and an app's usual amount comes from medians over the days that
 * hold data. Today's apps must pass a fixed floor and a multiple of that usual amount; each metric
 * keeps a few candidates, which are then ranked together. Days whose read failed are stored empty
 * and skipped later, so they don't count as days without use.
 */
#include "Core/Rules/Baselines.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistoryStores.h"

namespace ombrelith::core {

namespace {

// Each query returns at most this many apps, which bounds all per-app work.
constexpr int queryLimit = 30;
// Candidates per metric before the final limit.
constexpr int perMetric = 3;

// Sorts by score, highest first, keeping the given order among equal scores.
// Scores are finite or infinite but never NaN here; a NaN would rank last.
void sortByScore(std::vector<UnusualUsage>& list) {
  std::stable_sort(list.begin(), list.end(), [](const UnusualUsage& a, const UnusualUsage& b) {
    double sa = Baselines::score(a), sb = Baselines::score(b);
    if (std::isnan(sa)) return false;
    if (std::isnan(sb)) return true;
    return sa > sb;
  });
}

void keepFirst(std::vector<UnusualUsage>& list, int limit) {
  if (limit <= 0)
    list.clear();
  else if (list.size() > static_cast<std::size_t>(limit))
    list.resize(static_cast<std::size_t>(limit));
}

// An app missing from a day's list counts as 0 that day, which pulls down the usual amount of apps
// seen only now and then.
double valueOn(const Baselines::Day& day, std::string_view appID) {
  for (const auto& entry : day)
    if (entry.app.id == appID) return entry.value;
  return 0;
}

}  // namespace

// The control character keeps the app ID and the metric name apart, so the same app can appear
// once per metric under different IDs.
std::string UnusualUsage::id() const {
  std::string out = app.id;
  out += '\x1f';
  out += toString(metric);
  return out;
}

std::optional<double> UnusualUsage::ratio() const {
  if (usual > 0) return today / usual;
  return std::nullopt;
}

// NaN values sort last, because a plain < on them would break the ordering std::sort needs. For 2,
// 4, 10, 20 the result is (4 + 10) / 2 = 7.
double Baselines::median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end(), [](double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  });
  const std::size_t n = values.size();
  if (n % 2 == 1) return values[n / 2];
  return (values[n / 2 - 1] + values[n / 2]) * 0.5;
}

double Baselines::floor(Metric metric) {
  switch (metric) {
    case Metric::cpu:
      return 3.0;
    case Metric::memory:
      return 500'000'000;
    case Metric::energy:
      return 200.0;
    case Metric::gpu:
      return 3.0;
    default:
      // Infinity means no finite amount passes, so other metrics are never flagged on ordinary
      // readings.
      return std::numeric_limits<double>::infinity();
  }
}

// Takes the larger of the median over all days and the one over the latest days, so an app taken
// up recently isn't flagged each day. For 0, 0, 0, 0, 6, 6, 6 the full median is 0, while one over
// just the sixes is 6. The days must come oldest first.
double Baselines::usual(std::string_view appID, const std::vector<Day>& days) {
  std::vector<double> numbers;
  numbers.reserve(days.size());
  for (const auto& day : days) numbers.push_back(valueOn(day, appID));
  const double all = median(numbers);
  double recent = all;
  if (numbers.size() >= 4) recent = median(std::vector<double>(numbers.end() - recentDays, numbers.end()));
  return std::max(all, recent);
}

std::optional<double> Baselines::learnedUsual(const Past& past, Metric metric, std::string_view appID) {
  // Whether enough is learned is judged by the CPU days, whichever metric is asked for.
  if (daysLearned(past) < minimumDays) return std::nullopt;
  const auto list = past.find(metric);
  if (list == past.end()) return std::nullopt;
  std::vector<Day> days;
  for (const auto& day : list->second)
    if (!day.empty()) days.push_back(day);
  return usual(appID, days);
}

// An app with no usual amount can't be divided by it, so it is measured against the floor and
// lifted by 1000, ahead of apps whose ratio is below that. CPU of 6 against the floor of 3 gives 2
// * ratio + 1000.
double Baselines::score(const UnusualUsage& usage) {
  if (usage.usual > 0) return usage.today / usage.usual;
  return usage.today / floor(usage.metric) * ratio + 1000;
}

std::vector<UnusualUsage> Baselines::unusual(Metric metric, const std::vector<AppTotal>& today,
                                             const std::vector<Day>& before, int limit) {
  std::vector<Day> kept;
  for (const auto& day : before)
    if (!day.empty()) kept.push_back(day);
  if (kept.size() < static_cast<std::size_t>(minimumDays)) return {};

  const double least = floor(metric);
  std::vector<UnusualUsage> found;
  for (const auto& entry : today) {
    // A NaN amount fails this test too.
    if (!(entry.value >= least)) continue;
    if (entry.app.kind == AppIdentity::Kind::system) continue;
    const double usualAmount = usual(entry.app.id, kept);
    // With a usual amount of 0 this test passes by itself, and the floor above decides alone.
    if (entry.value >= usualAmount * ratio) found.push_back(UnusualUsage{entry.app, metric, entry.value, usualAmount});
  }
  sortByScore(found);
  keepFirst(found, limit);
  return found;
}

int Baselines::daysLearned(const Past& past) {
  auto it = past.find(Metric::cpu);
  if (it == past.end()) return 0;
  return static_cast<int>(std::count_if(it->second.begin(), it->second.end(), [](const Day& d) { return !d.empty(); }));
}

Baselines::Past Baselines::readPast(DailyHistoryStore& store, Date before, const LocalCalendar& calendar) {
  Past past;
  for (Metric metric : metrics) {
    std::vector<Day> days;
    // Counts down so that the oldest day comes first, as the recent median needs; the last step is
    // the day before `before`.
    for (int k = pastDays; k >= 1; --k) {
      const Date start = calendar.addingDays(before, -k);
      const Date end = calendar.addingDays(start, 1);
      auto answer = store.topApps(metric, start, end, queryLimit);
      days.push_back(answer ? std::move(*answer) : Day{});
    }
    past[metric] = std::move(days);
  }
  return past;
}

std::vector<UnusualUsage> Baselines::readToday(DailyHistoryStore& store, const Past& past, Date today, Date now,
                                               int limit) {
  std::vector<UnusualUsage> all;
  for (Metric metric : metrics) {
    auto answer = store.topApps(metric, today, now, queryLimit);
    const std::vector<AppTotal> todayList = answer ? std::move(*answer) : std::vector<AppTotal>{};
    auto it = past.find(metric);
    const std::vector<Day> none;
    auto found = unusual(metric, todayList, it == past.end() ? none : it->second, perMetric);
    all.insert(all.end(), found.begin(), found.end());
  }
  sortByScore(all);
  // The final limit applies after all metrics are merged and sorted, so one metric can take
  // several places.
  keepFirst(all, limit);
  return all;
}

}  // namespace ombrelith::core
