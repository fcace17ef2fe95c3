/*
 * Finds apps that hang clearly more often this week than in the three weeks before. It first needs
 * a report older than 14 days, then counts hangs per app in the two spans and lists the apps that
 * pass, most hangs first.
 */
#include "Core/Slowdown/HangTrend.h"

#include <algorithm>
#include <map>

namespace ombrelith::core {

namespace {

constexpr double hangHistoryNeeded = 1'209'600;  // 14 days
constexpr double hangWeek = 604'800;
constexpr double hangMonth = 2'419'200;  // this week and the three before

}  // namespace

std::vector<HangTrend::Worse> HangTrend::worse(const std::vector<CrashReport>& reports, Date now) {
  const double t = referenceSeconds(now);
  // A report of any kind counts here, not only hangs: it shows how far back the history goes.
  const bool longEnough = std::any_of(reports.begin(), reports.end(), [&](const CrashReport& r) {
    return referenceSeconds(r.at) < t - hangHistoryNeeded;
  });
  if (!longEnough) return {};

  struct Counts {
    std::int64_t thisWeek = 0;
    std::int64_t earlier = 0;
  };
  std::map<std::string, Counts> byApp;
  for (const auto& report : reports) {
    if (report.kind != CrashReport::Kind::hang) continue;
    const double at = referenceSeconds(report.at);
    auto& counts = byApp[report.appName];
    if (at >= t - hangWeek)
      ++counts.thisWeek;
    else if (at >= t - hangMonth)
      ++counts.earlier;
  }

  std::vector<Worse> out;
  for (const auto& [app, counts] : byApp) {
    const double before = static_cast<double>(counts.earlier) / 3;
    // 3 hangs against 4 earlier pass, as 2 × 1.33 is under 3; against 5 they do not, as 3.33 is
    // over. With none earlier, 3 are enough.
    if (counts.thisWeek > 2 && 2 * before <= static_cast<double>(counts.thisWeek))
      out.push_back(Worse{app, counts.thisWeek, before});
  }
  // Ties keep the apps' name order, so the list reads the same on every run.
  std::stable_sort(out.begin(), out.end(), [](const Worse& a, const Worse& b) { return a.thisWeek > b.thisWeek; });
  return out;
}

}  // namespace ombrelith::core
