/*
 * Turns alert rules, their groups and metrics into what the interface shows: titles, symbols,
 * colours, sidebar destinations and one-sentence summaries. Most of it is plain switches over
 * enums, with a fallback after the switch for a value that matches no case. The summaries do more:
 * they read a rule's threshold in the unit that rule uses, format it, and put a dash in place of
 * numbers that can't be converted. Nothing here keeps state beyond one constant table of rules per
 * group.
 */
#include "UI/Shared/Alerts/RulePresentation.h"

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

#include <cmath>
#include <memory>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"
#include "Foundation/Texts.h"
#include "UI/Shared/Navigation/AppNavigation.h"

namespace ombrelith::ui {

using core::AlertRule;
using core::Metric;

// There is no default case, so a compiler can warn when a new group lacks a title; a value outside
// the enum gives an empty string.
std::string title(AlertRuleGroup group) {
  switch (group) {
    case AlertRuleGroup::apps:
      return uiText("Apps");
    case AlertRuleGroup::mac:
      return uiText("Your computer");
    case AlertRuleGroup::network:
      return uiText("Network and security");
    case AlertRuleGroup::developers:
      return uiText("Developers");
  }
  return {};
}

// The returned reference points into a static table, so it stays valid for the rest of the run and
// callers need no copy.
const std::vector<AlertRule>& rules(AlertRuleGroup group) {
  // A row is picked by the group's numeric value, so the rows must stand in the order the enum
  // declares its groups. A fifth group needs a fifth row, because the index is not checked.
  static const std::array<std::vector<AlertRule>, 4> table{{
      {AlertRule::highCPU, AlertRule::growingMemory, AlertRule::heavyDisk, AlertRule::heavyNetwork,
       AlertRule::appCrashing, AlertRule::outOfTheOrdinary},
      {AlertRule::diskFilling, AlertRule::diskLow, AlertRule::overheating, AlertRule::notSleeping,
       AlertRule::accessoryBatteryLow},
      {AlertRule::connectionLost, AlertRule::hotspotData, AlertRule::dataBudget, AlertRule::newStartupItem,
       AlertRule::vulnerableSoftware},
      {AlertRule::runawayProcess, AlertRule::agentLongSession, AlertRule::agentMemory},
  }};
  return table[static_cast<std::size_t>(group)];
}

// The views point at string literals and never dangle. A value without a case gets the bell.
std::string_view symbol(AlertRule rule) {
  switch (rule) {
    case AlertRule::highCPU:
      return "cpu";
    case AlertRule::growingMemory:
      return "memorychip";
    case AlertRule::heavyDisk:
      return "internaldrive";
    case AlertRule::heavyNetwork:
      return "network";
    case AlertRule::accessoryBatteryLow:
      return "battery.25percent";
    case AlertRule::diskFilling:
      return "chart.line.uptrend.xyaxis";
    case AlertRule::diskLow:
      return "externaldrive.badge.exclamationmark";
    case AlertRule::appCrashing:
      return "exclamationmark.triangle";
    case AlertRule::notSleeping:
      return "moon.zzz";
    case AlertRule::overheating:
      return "thermometer.high";
    case AlertRule::connectionLost:
      return "wifi.exclamationmark";
    case AlertRule::hotspotData:
      return "personalhotspot";
    case AlertRule::runawayProcess:
      return "terminal";
    case AlertRule::outOfTheOrdinary:
      return "waveform.path.ecg";
    case AlertRule::agentLongSession:
      return "clock.badge.exclamationmark";
    case AlertRule::agentMemory:
      return "sparkles";
    case AlertRule::newStartupItem:
      return "power";
    case AlertRule::dataBudget:
      return "gauge.with.dots.needle.67percent";
    case AlertRule::vulnerableSoftware:
      return "shippingbox";
  }
  return "bell";
}

// Rules about the same resource share its metric colour, so heavyDisk, diskFilling and diskLow
// look alike; the others take a system colour, and grey is left for a value without a case.
QColor tint(AlertRule rule, ColorScheme scheme) {
  using Tokens::Colors::metric;
  using Tokens::Colors::system;
  switch (rule) {
    case AlertRule::highCPU:
      return metric(MetricTab::cpu, scheme);
    case AlertRule::growingMemory:
      return metric(MetricTab::memory, scheme);
    case AlertRule::heavyDisk:
    case AlertRule::diskFilling:
    case AlertRule::diskLow:
      return metric(MetricTab::disk, scheme);
    case AlertRule::heavyNetwork:
    case AlertRule::connectionLost:
    case AlertRule::dataBudget:
      return metric(MetricTab::network, scheme);
    case AlertRule::accessoryBatteryLow:
    case AlertRule::hotspotData:
      return metric(MetricTab::battery, scheme);
    case AlertRule::appCrashing:
    case AlertRule::overheating:
    case AlertRule::vulnerableSoftware:
      return system(SystemColor::red, scheme);
    case AlertRule::notSleeping:
      return system(SystemColor::indigo, scheme);
    case AlertRule::runawayProcess:
      return system(SystemColor::brown, scheme);
    case AlertRule::outOfTheOrdinary:
      return system(SystemColor::pink, scheme);
    case AlertRule::agentLongSession:
    case AlertRule::agentMemory:
      return system(SystemColor::orange, scheme);
    case AlertRule::newStartupItem:
      return system(SystemColor::cyan, scheme);
  }
  return system(SystemColor::gray, scheme);
}

// Several metrics fold into one page: pressure and swap go to memory, while temperatures, fan
// speed and thermal pressure go to history. The default is battery, so a new metric lands there
// without a compiler warning unless it gets its own case.
SidebarItem sidebarItem(Metric metric) {
  switch (metric) {
    case Metric::cpu:
      return SidebarItem::cpu;
    case Metric::gpu:
      return SidebarItem::gpu;
    case Metric::memory:
    case Metric::memoryPressure:
    case Metric::swapUsed:
      return SidebarItem::memory;
    case Metric::diskRead:
    case Metric::diskWrite:
    case Metric::diskFree:
      return SidebarItem::disk;
    case Metric::netIn:
    case Metric::netOut:
      return SidebarItem::network;
    case Metric::cpuTemperature:
    case Metric::gpuTemperature:
    case Metric::fanSpeed:
    case Metric::thermalPressure:
      return SidebarItem::history;
    default:
      return SidebarItem::battery;
  }
}

// Reduces a rule's destination to a sidebar item. A history section becomes plain history and the
// section itself is dropped; a destination holding neither type would make std::get throw.
SidebarItem sidebarItem(AlertRule rule) {
  const auto where = destination(rule);
  if (std::holds_alternative<HistorySection>(where)) return SidebarItem::history;
  return std::get<SidebarItem>(where);
}

namespace {

// A count as the summaries show it: truncated toward zero; the dash for a
// value no 64-bit integer holds (converting one would be undefined).
std::string wholeNumber(double value) {
  constexpr double limit = 9'223'372'036'854'775'808.0;  // 2^63
  // The bounds differ on purpose: 2^63 is one more than the largest 64-bit integer, so it is
  // refused, while -2^63 still fits and passes. Within them 3.9 gives 3 and -3.9 gives -3.
  if (!std::isfinite(value) || value >= limit || value < -limit) return "–";
  return std::to_string(static_cast<std::int64_t>(value));
}

std::string window(const core::RuleSettings& settings) { return core::Formatters::duration(settings.window); }

std::string percentText(double t) { return core::Formatters::percent(t, 0); }

}  // namespace

// Writes a number of days as weeks and days in the current locale. The value is floored first:
// 17.8 becomes 17, which is 2 weeks and 3 days. Zero and negative values count as 0 days, infinity
// and NaN give the dash, and a formatting failure gives an empty string.
std::string weeksAndDays(double days) {
  if (!std::isfinite(days)) return "–";
  double whole = days > 0 ? std::floor(days) : 0;
  const double weeks = std::floor(whole / 7);
  const double rest = whole - weeks * 7;
  // One status runs through all the ICU calls below. They do nothing once it holds a failure, so
  // checking it around the formatting is enough.
  UErrorCode status = U_ZERO_ERROR;
  icu::MeasureFormat format(icu::Locale(core::currentLocaleName().c_str()), UMEASFMT_WIDTH_WIDE, status);
  std::vector<icu::Measure> measures;
  measures.reserve(2);
  // Each Measure takes ownership of the unit that createWeek or createDay allocates, so nothing is
  // deleted here.
  if (weeks > 0) measures.emplace_back(icu::Formattable(weeks), icu::MeasureUnit::createWeek(status), status);
  // Zero days are left out after whole weeks, so 14 reads as 2 weeks; with no weeks they stay, so
  // the list is never empty.
  if (rest > 0 || weeks == 0)
    measures.emplace_back(icu::Formattable(rest), icu::MeasureUnit::createDay(status), status);
  icu::UnicodeString out;
  icu::FieldPosition position;
  if (U_SUCCESS(status))
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), out, position, status);
  if (U_FAILURE(status)) return {};
  std::string text;
  out.toUTF8String(text);
  return text;
}

// The threshold carries no unit of its own: diskFilling reads it as days, agentLongSession as
// hours and appCrashing as a count. Rules with a fixed sentence, such as connectionLost, ignore
// it. Only the first four rules use the window.
std::string ruleSummary(AlertRule rule, const core::RuleSettings& settings) {
  const double t = settings.threshold;
  switch (rule) {
    case AlertRule::highCPU:
      // An app's CPU is its share of every core together: said here, so that
      // one busy core of many is not taken for a rule that never fires.
      return uiText("≥ %@ of the whole computer, average for %@", percentText(t), window(settings));
    case AlertRule::growingMemory:
      return uiText("+%@ over %@, still growing", core::Formatters::memory(t), window(settings));
    case AlertRule::heavyDisk:
      return uiText("≥ %@ written, sustained %@", core::Formatters::rate(t), window(settings));
    case AlertRule::heavyNetwork:
      return uiText("≥ %@ either way, sustained %@", core::Formatters::rate(t), window(settings));
    case AlertRule::accessoryBatteryLow:
      return uiText("An accessory at %@ or less", percentText(t));
    case AlertRule::diskFilling:
      return uiText("Startup disk full within %@ at the current rate", weeksAndDays(t));
    case AlertRule::diskLow:
      return uiText("Startup disk under %@ free", core::Formatters::bytes(t));
    case AlertRule::appCrashing:
      return uiText("An app crashing %@ or more times in a day", wholeNumber(t));
    case AlertRule::notSleeping:
      return uiText("The computer didn't sleep overnight");
    case AlertRule::overheating:
      return uiText("Slowed down to cool for %@ of the last 10 minutes", wholeNumber(t));
    case AlertRule::connectionLost:
      return uiText("No network for a minute");
    case AlertRule::hotspotData:
      return uiText("An app using over %@ on a metered connection in 10 minutes", core::Formatters::bytes(t));
    case AlertRule::runawayProcess:
      return uiText("A node, python or similar process at a full core for %@ minutes, or leaking memory",
                    wholeNumber(t));
    case AlertRule::outOfTheOrdinary: {
      // wholeNumber serves only as the range check here. A value that passes is truncated before
      // it is formatted, so 3.9 shows as 3 and can't be rounded up to 4.
      const std::string times = wholeNumber(t) == "–" ? "–" : core::Formatters::number(std::trunc(t), 0);
      return uiText("An app at %@× its usual day on this computer, once a day", times);
    }
    case AlertRule::agentLongSession: {
      // Hours become seconds, so 1.5 gives 5400. The bound below keeps the cast within range even
      // for a 64-bit count of nanoseconds: 9.2e9 seconds are 9.2e18 of them, just under 2^63,
      // about 9.22e18. Larger values, infinity and NaN show the dash.
      const double seconds = t * 3600;
      const std::string text = std::isfinite(seconds) && std::fabs(seconds) < 9.2e9
                                   ? core::Formatters::duration(std::chrono::duration_cast<core::Duration>(
                                         std::chrono::duration<double>(seconds)))
                                   : "–";
      return uiText("A coding agent's session running longer than %@, once per session", text);
    }
    case AlertRule::agentMemory:
      return uiText("A coding agent's processes holding %@ or more, once per session", core::Formatters::memory(t));
    case AlertRule::newStartupItem:
      return uiText("Something adds itself to start with your computer");
    case AlertRule::dataBudget:
      return uiText("The month's data at %@ of your budget, and again when it's used", percentText(t));
    case AlertRule::vulnerableSoftware:
      return uiText("A package with a serious known vulnerability, or no longer getting security fixes; once each");
  }
  return {};
}

}  // namespace ombrelith::ui
