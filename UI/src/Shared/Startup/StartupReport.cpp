/*
 * Gives the startup cost of the present boot together with the apps that used the most CPU in it,
 * measuring once and reusing the stored copy afterwards. current() first tries the report kept in
 * the preferences, and only when that belongs to another boot does it measure from history, wait
 * for the window to close and store the result. Writing goes through encoded() and reading through
 * decoded(), so the two must agree on the JSON keys "cost" and "apps". A report that can't be
 * encoded is logged and not written, and one that can't be decoded counts as absent.
 */
#include "UI/Shared/Startup/StartupReport.h"

#include <cmath>
#include <utility>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/HistoryStores.h"

namespace ombrelith::ui {

namespace {

bool isFiniteFigure(double value) { return std::isfinite(value); }

}  // namespace

std::expected<std::string, std::string> StartupReport::encoded() const {
  // A number that is not finite has no JSON form: writing it as null would
  // keep a report that can never be read back.
  bool allFinite = isFiniteFigure(core::referenceSeconds(cost.bootedAt)) &&
                   isFiniteFigure(core::referenceSeconds(cost.loginAt)) && isFiniteFigure(cost.averageCPU) &&
                   (!cost.settledAfter || isFiniteFigure(*cost.settledAfter));
  for (const auto& app : apps) allFinite = allFinite && isFiniteFigure(app.value);
  if (!allFinite) return std::unexpected(std::string("a figure is not a finite number"));

  core::json::Value out = core::json::Value::object();
  out["cost"] = core::json::encode(cost);
  out["apps"] = core::json::encode(apps);
  return core::json::dump(out);
}

std::optional<StartupReport> StartupReport::decoded(std::string_view bytes) {
  auto parsed = core::json::parse(bytes);
  // The bytes come from storage, so each step may fail: text that isn't JSON, a missing key or a
  // part that doesn't decode all give no report, never half of one.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto cost = parsed->find("cost");
  const auto apps = parsed->find("apps");
  if (cost == parsed->end() || apps == parsed->end()) return std::nullopt;
  auto decodedCost = core::json::decode<core::StartupCost>(*cost);
  auto decodedApps = core::json::decode<std::vector<core::AppTotal>>(*apps);
  if (!decodedCost || !decodedApps) return std::nullopt;
  return StartupReport{std::move(*decodedCost), std::move(*decodedApps)};
}

std::optional<StartupReport> StartupReport::kept(const core::Preferences& preferences) {
  const auto bytes = preferences.text(preferenceKey);
  if (!bytes) return std::nullopt;
  return decoded(*bytes);
}

// Failures end in the log, so current() still returns the report it measured, and a later call
// simply measures again.
void StartupReport::keep(core::Preferences& preferences) const {
  auto bytes = encoded();
  if (!bytes) {
    core::logger("ui", "startup-cost")->error("Couldn't keep the startup report: {}", bytes.error());
    return;
  }
  if (auto written = preferences.setText(preferenceKey, *bytes); !written)
    core::logger("ui", "startup-cost")->error("Couldn't keep the startup report: {}", written.error().describe());
}

std::optional<StartupReport> StartupReport::current(const Inputs& inputs, core::Date now) {
  if (inputs.isSimulated || !inputs.bootTime) return std::nullopt;
  const core::Date boot = *inputs.bootTime;
  if (inputs.preferences) {
    // The boot times are compared with a tolerance in either direction rather than for equality. A
    // report from an earlier boot fails this test and is replaced once a new one is measured, as
    // both use the same key.
    if (auto stored = kept(*inputs.preferences); stored && std::abs(core::referenceSeconds(stored->cost.bootedAt) -
                                                                    core::referenceSeconds(boot)) < sameBootSeconds)
      return stored;
  }
  // An unset callback counts as launch at login being off. This comes after the stored report is
  // tried, so one already kept for this boot is still shown when the setting is turned off.
  if (!inputs.isLaunchAtLoginEnabled || !inputs.isLaunchAtLoginEnabled()) return std::nullopt;
  if (!inputs.history) return std::nullopt;

  const auto until = core::dateFromReference(core::referenceSeconds(boot) + seriesSeconds);
  auto series = inputs.history->series(core::Metric::cpu, std::nullopt, boot, until);
  // A failed history read is passed on as an empty series, leaving it to measure() to say whether
  // there is a cost.
  const auto cost = core::StartupCosts::measure(series ? *series : std::vector<core::SeriesPoint>{}, boot,
                                                inputs.loginTime ? inputs.loginTime() : std::nullopt);
  if (!cost) return std::nullopt;
  const auto window = cost->window();
  // Within the ten minutes after login the window is still open.
  if (now < window.end) return std::nullopt;

  // The ranking is optional: if it fails, the cost is still reported, with an empty list of apps.
  auto top = inputs.history->topApps(core::Metric::cpu, window.start, window.end, appLimit);
  StartupReport report{*cost, top ? std::move(*top) : std::vector<core::AppTotal>{}};
  if (inputs.preferences) report.keep(*inputs.preferences);
  return report;
}

}  // namespace ombrelith::ui
