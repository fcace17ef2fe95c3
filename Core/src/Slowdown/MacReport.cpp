/*
 * Decides which reports are notable and folds repeated ones together. Collapsing goes through a
 * copy from newest to oldest, so the record kept for a group is its newest. It also sets the
 * repeat count that the CPU test relies on, so collapse before asking whether a report is notable.
 */
#include "Core/Slowdown/MacReport.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Core/Foundation/SortKey.h"

namespace ombrelith::core {

namespace {

// Panics closer than this to a kept one are the same restart.
constexpr double panicWindow = 300;

void newestFirst(std::vector<MacReport>& reports) {
  std::stable_sort(reports.begin(), reports.end(),
                   [](const MacReport& a, const MacReport& b) { return sortKey(a.at) > sortKey(b.at); });
}

}  // namespace

bool MacReport::isNotable() const {
  // 600 MB over 500 seconds is under 8 GB but averages 1.2 MB a second, so it is notable. Without
  // a duration only the total counts.
  if (auto* w = std::get_if<DiskWrites>(&kind))
    return w->bytes >= 8'000'000'000.0 || (w->seconds > 0 && w->bytes / w->seconds >= 1'000'000);
  if (std::holds_alternative<CPU>(kind)) return repeats > 2;
  return true;
}

std::vector<MacReport> MacReport::collapsed(const std::vector<MacReport>& reports) {
  std::vector<MacReport> ordered = reports;
  newestFirst(ordered);

  std::vector<MacReport> result;
  std::vector<double> keptPanics;
  // Group key to the position of its record in `result`.
  std::map<std::string, std::size_t> groups;
  for (auto& report : ordered) {
    const double at = referenceSeconds(report.at);
    if (std::holds_alternative<Panic>(report.kind)) {
      // Compared with kept panics only: of three at 0, 200 and 400 seconds back, the second is
      // dropped and the third kept.
      bool duplicate = std::any_of(keptPanics.begin(), keptPanics.end(),
                                   [&](double kept) { return std::fabs(kept - at) < panicWindow; });
      if (duplicate) continue;
      keptPanics.push_back(at);
      result.push_back(std::move(report));
      continue;
    }
    const char* group = std::holds_alternative<CPU>(report.kind)       ? "cpu"
                        : std::holds_alternative<Wakeups>(report.kind) ? "wakeups"
                                                                       : nullptr;
    // Disk writes and memory kills are never merged.
    if (!group) {
      result.push_back(std::move(report));
      continue;
    }
    std::string key = std::string(group) + '\x1f' + report.process.value_or("");
    if (auto it = groups.find(key); it != groups.end()) {
      ++result[it->second].repeats;
      continue;
    }
    // The size is read before the push, so it is the new record's index.
    groups.emplace(std::move(key), result.size());
    report.repeats = 1;
    result.push_back(std::move(report));
  }
  newestFirst(result);
  return result;
}

}  // namespace ombrelith::core
