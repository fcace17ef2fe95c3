/*
 * Counts notifications by hour of the day and by app. The per-app rows are built by grouping the
 * events and running the same hourly count over each group, so a row's total equals the sum of its
 * hours. Hours come from the calendar passed in, so the same events can land in other hours under
 * another calendar.
 */
#include "Core/Privacy/NotificationEvents.h"

#include <algorithm>
#include <unordered_map>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/TextCompare.h"

namespace ombrelith::core {

// Only a strictly larger count replaces the best, so the earliest hour wins a tie: 4 at hour 9 and
// 4 at hour 17 give 9. With no counts at all the answer is 0.
int NotificationStats::AppRow::busiestHour() const {
  std::size_t best = 0;
  for (std::size_t h = 1; h < byHour.size(); ++h)
    if (byHour[h] > byHour[best]) best = h;
  return static_cast<int>(best);
}

std::vector<std::int64_t> NotificationStats::byHour(const std::vector<NotificationEvent>& events,
                                                    const LocalCalendar& calendar) {
  std::vector<std::int64_t> counts(hoursInDay, 0);
  for (const auto& event : events) {
    // ICU answers 0...23; the reduction keeps an odd answer (an unreadable
    // date) inside the table all the same.
    int hour = calendar.parts(event.at).hour % hoursInDay;
    // The remainder keeps the sign in C++, so -1 would stay -1 and index outside the table; adding
    // a day makes it 23.
    if (hour < 0) hour += hoursInDay;
    ++counts[static_cast<std::size_t>(hour)];
  }
  return counts;
}

std::vector<NotificationStats::AppRow> NotificationStats::apps(const std::vector<NotificationEvent>& events,
                                                               const LocalCalendar& calendar) {
  // Group by exact app text, keeping the order in which apps first appear.
  std::vector<std::vector<NotificationEvent>> groups;
  std::unordered_map<std::string, std::size_t> indexOf;
  for (const auto& event : events) {
    // groups.size() is the index the new group is about to get, so the group must be added right
    // after a successful insert. For a known app the stored index stays.
    auto [it, inserted] = indexOf.try_emplace(event.app, groups.size());
    if (inserted) groups.emplace_back();
    groups[it->second].push_back(event);
  }

  struct Keyed {
    AppRow row;
    std::string canonicalApp;
  };
  std::vector<Keyed> rows;
  rows.reserve(groups.size());
  for (auto& group : groups) {
    AppRow row{group.front().app, static_cast<std::int64_t>(group.size()), byHour(group, calendar)};
    // Taken before the row is moved away below, and kept beside it so the sort needn't compute it
    // for each comparison.
    std::string canonical = canonicalText(row.app);
    rows.push_back({std::move(row), std::move(canonical)});
  }
  // Most notifications first, then by app text; rows equal in both keep the order of first
  // appearance.
  std::stable_sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) {
    if (a.row.count != b.row.count) return a.row.count > b.row.count;
    return a.canonicalApp < b.canonicalApp;  // UTF-8 byte order is code-point order
  });

  std::vector<AppRow> out;
  out.reserve(rows.size());
  for (auto& keyed : rows) out.push_back(std::move(keyed.row));
  return out;
}

}  // namespace ombrelith::core
