/*
 * Turns an app's aggregated usage into one figure per ranking, and uses that figure both to order
 * apps and to word them. The ordering and the disk and network texts go through the same figure
 * function, so what is shown matches what was sorted on. A missing reading stays absent instead of
 * becoming zero, and is worded as a dash.
 */
#include "Readouts/AppRanking.h"

#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "ReadoutsTexts.h"

namespace ombrelith::readouts {

std::string title(AppRanking ranking) {
  // Translator: what apps are ranked by.
  switch (ranking) {
    case AppRanking::cpu:
      return readoutsText({}, "CPU");
    case AppRanking::memory:
      return readoutsText({}, "Memory");
    case AppRanking::energy:
      return readoutsText({}, "Energy");
    case AppRanking::disk:
      return readoutsText({}, "Disk");
    case AppRanking::network:
      return readoutsText({}, "Network");
  }
  return {};
}

std::optional<double> value(AppRanking ranking, const core::AppAggregate& app) {
  switch (ranking) {
    case AppRanking::cpu:
      return app.cpuPercent;
    case AppRanking::memory:
      return static_cast<double>(app.memoryBytes);
    case AppRanking::energy:
      return app.energyMW;
    case AppRanking::disk:
      return app.diskReadBPS + app.diskWriteBPS;
    case AppRanking::network:
      // Absent only when both directions are; with one missing, the other stands alone, so no
      // inbound reading and 500 outbound gives 500.
      if (!app.netInBPS && !app.netOutBPS) return std::nullopt;
      return app.netInBPS.value_or(0) + app.netOutBPS.value_or(0);
  }
  return std::nullopt;
}

std::string formatted(AppRanking ranking, const core::AppAggregate& app, std::string_view locale) {
  switch (ranking) {
    case AppRanking::cpu:
      return core::Formatters::percent(app.cpuPercent, 0, locale);
    case AppRanking::memory:
      return core::Formatters::memory(app.memoryBytes, locale);
    case AppRanking::energy:
      return app.energyMW ? core::Formatters::power(*app.energyMW, locale) : std::string(core::Formatters::dash);
    case AppRanking::disk:
    case AppRanking::network:
      // Disk always has a figure, so the dash below is reached for network only.
      if (auto figure = value(ranking, app)) return core::Formatters::rate(*figure, locale);
      return std::string(core::Formatters::dash);
  }
  return std::string(core::Formatters::dash);
}

std::vector<core::AppAggregate> rank(AppRanking ranking, std::vector<core::AppAggregate> apps, std::int64_t limit,
                                     bool includingSystem) {
  if (limit <= 0) return {};
  // Dropped before the cut, so system entries never use up places within the limit.
  if (!includingSystem)
    std::erase_if(apps, [](const core::AppAggregate& a) { return a.app.kind == core::AppIdentity::Kind::system; });
  auto ranked =
      core::AppAggregate::ranked(std::move(apps), [ranking](const core::AppAggregate& a) { return value(ranking, a); });
  // The limit is positive here, so the unsigned cast keeps its value; a shorter list stays whole.
  if (static_cast<std::uint64_t>(limit) < ranked.size()) ranked.resize(static_cast<std::size_t>(limit));
  return ranked;
}

}  // namespace ombrelith::readouts
