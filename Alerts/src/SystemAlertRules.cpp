#include "Alerts/SystemAlertRules.h"

#include <algorithm>
#include <cmath>

#include "Alerts/Numbers.h"
#include "AlertsFormats.h"
#include "AlertsText.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/UUID.h"
#include "Core/Reports/UnusualText.h"

namespace ombrelith::alerts {

namespace {

using Candidate = SystemAlertRules::Candidate;
using core::AlertRule;

// Seconds of a span written as a duration, within what a Duration holds
// (about 292 years) and never negative.
core::Duration systemRuleSpan(double seconds) {
  const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 9.0e9) : 0.0;
  return std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(bounded));
}

// Whole seconds since 1970 of a date, truncated, within the 64-bit range.
std::int64_t systemRuleUnixSeconds(core::Date date) {
  const double unix = std::trunc(core::ReferenceClock::toUnixSeconds(date));
  return std::isfinite(unix) ? static_cast<std::int64_t>(std::clamp(unix, -9.0e18, 9.0e18)) : 0;
}

// The non-empty sentences joined by single spaces.
std::string systemRuleSentences(std::initializer_list<std::string> sentences) {
  std::string joined;
  for (const auto& sentence : sentences) {
    if (sentence.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += sentence;
  }
  return joined;
}

// The zone in which the data budget's reset and software dates are written.
std::string systemRuleZone() { return core::LocalCalendar::current().timeZoneID(); }

double systemRuleThreshold(const core::AlertSettings& settings, AlertRule rule) {
  return settings.settings(rule).threshold;
}

// The least amount today before an app counts as out of the ordinary.
double systemRuleUnusualFloor(core::Metric metric) {
  switch (metric) {
    case core::Metric::memory:
      return 1'500'000'000;
    case core::Metric::energy:
      return 1'000;
    default:
      return 5;
  }
}

}  // namespace

// ---- Heat ----------------------------------------------------------------------

std::optional<SystemAlertInputs> HeatCheck::inputs(const core::Snapshot& snapshot, double thresholdMinutes) {
  const double minutes = watch_.record(snapshot.system.thermal, snapshot.at);
  if (!(minutes >= thresholdMinutes)) return std::nullopt;
  const double since = core::referenceSeconds(snapshot.at) - core::referenceSeconds(checkedAt_);
  // One heat judgement a minute; a clock set back starts afresh at once.
  if (since < 60 && since >= 0) return std::nullopt;
  checkedAt_ = snapshot.at;
  SystemAlertInputs inputs;
  inputs.hotMinutes = minutes;
  inputs.hotBusiest = core::HeatWatch::busiest(snapshot);
  return inputs;
}

// ---- Identities ----------------------------------------------------------------

core::AppIdentity SystemAlertRules::madeIdentity(std::string id, std::string name) {
  return {std::move(id), std::move(name), std::nullopt, "other", core::AppIdentity::Kind::other};
}

std::string SystemAlertRules::machineName() { return alertsText("Computer"); }

core::AppIdentity SystemAlertRules::agentIdentity(const core::AgentSession& session) {
  return madeIdentity(
      "agent:" + std::to_string(session.pid) + "@" + std::to_string(systemRuleUnixSeconds(session.startedAt)),
      session.agent);
}

core::AppIdentity SystemAlertRules::deviceIdentity(const core::PeripheralBattery& battery) {
  return madeIdentity("device:" + battery.id, battery.name);
}

// ---- The gate ------------------------------------------------------------------

double SystemAlertRules::cooldown(AlertRule rule) {
  static const std::map<AlertRule, double> table{
      {AlertRule::accessoryBatteryLow, 43'200},
      {AlertRule::diskFilling, 259'200},
      {AlertRule::appCrashing, 86'400},
      {AlertRule::notSleeping, 72'000},
      {AlertRule::hotspotData, 3'600},
      {AlertRule::diskLow, 86'400},
      {AlertRule::overheating, 3'600},
      {AlertRule::connectionLost, 3'600},
      {AlertRule::runawayProcess, 0},
      {AlertRule::outOfTheOrdinary, 72'000},
      {AlertRule::agentLongSession, 2'592'000},
      {AlertRule::agentMemory, 2'592'000},
      {AlertRule::newStartupItem, 604'800},
      {AlertRule::dataBudget, 3'456'000},
      {AlertRule::vulnerableSoftware, 2'592'000},
  };
  const auto found = table.find(rule);
  return found == table.end() ? 86'400 : found->second;
}

AlertEvaluation SystemAlertRules::evaluate(const core::AlertSettings& settings, const SystemAlertInputs& inputs,
                                           const std::map<core::AlertKey, core::Date>& lastFired,
                                           const std::map<core::AlertKey, double>& levelAtLastAlert, core::Date now,
                                           const core::LocalCalendar& calendar) {
  AlertEvaluation result{{}, {lastFired, levelAtLastAlert}};
  if (settings.quietHours && settings.quietHours->contains(now, calendar)) return result;

  auto proposed = leadingCandidates(inputs, settings);
  for (auto& candidate : candidates(inputs, settings)) proposed.push_back(std::move(candidate));
  for (auto& candidate : agentCandidates(inputs.agentSessions, settings, now)) proposed.push_back(std::move(candidate));

  const double nowSeconds = core::referenceSeconds(now);
  auto& fired = result.state.lastFired;
  for (auto& candidate : proposed) {
    if (!settings.settings(candidate.rule).isEnabled) continue;
    if (settings.mutedAppIDs.contains(candidate.app.id)) continue;
    core::AlertKey key{candidate.app.id, candidate.rule};
    if (const auto last = fired.find(key); last != fired.end()) {
      const double lastSeconds = core::referenceSeconds(last->second);
      // A date after now means the clock went back: it holds nothing back.
      if (lastSeconds <= nowSeconds && lastSeconds + cooldown(candidate.rule) > nowSeconds) continue;
    }
    result.alerts.push_back(core::Alert{core::UUID::random(), candidate.rule, std::move(candidate.app), now,
                                        std::move(candidate.title), std::move(candidate.body)});
    fired[std::move(key)] = now;
  }
  return result;
}

// ---- The conditions ------------------------------------------------------------

std::vector<Candidate> SystemAlertRules::leadingCandidates(const SystemAlertInputs& inputs,
                                                           const core::AlertSettings& settings) {
  std::vector<Candidate> found;

  const double batteryThreshold = systemRuleThreshold(settings, AlertRule::accessoryBatteryLow);
  for (const auto& battery : inputs.devices) {
    if (!(battery.percent <= batteryThreshold)) continue;
    found.push_back({AlertRule::accessoryBatteryLow, deviceIdentity(battery),
                     alertsText("%@ battery is low", battery.name),
                     alertsText("%@ left. Charge it soon.", core::Formatters::percent(battery.percent, 0))});
  }

  if (inputs.diskDaysUntilFull && *inputs.diskDaysUntilFull <= systemRuleThreshold(settings, AlertRule::diskFilling)) {
    // Never less than a day: "full in about 0 days" would read as already full.
    const double seconds = std::max(*inputs.diskDaysUntilFull * 86'400, 86'400.0);
    found.push_back({AlertRule::diskFilling, madeIdentity("mac:disk", inputs.diskName),
                     alertsText("%@ is filling up", inputs.diskName),
                     alertsText("At this rate it's full in about %@. Storage shows what's taking the space.",
                                weeksOrDays(seconds))});
  }

  auto crashes = inputs.crashes;
  std::stable_sort(crashes.begin(), crashes.end(),
                   [](const auto& a, const auto& b) { return a.first.name < b.first.name; });
  const double crashThreshold = systemRuleThreshold(settings, AlertRule::appCrashing);
  for (const auto& [app, count] : crashes) {
    if (!(static_cast<double>(count) >= crashThreshold)) continue;
    found.push_back({AlertRule::appCrashing, app, alertsText("%@ keeps crashing", app.name),
                     alertsText("Crashes in the last day: %lld.", count)});
  }

  if (inputs.awakeOvernight == true) {
    found.push_back({AlertRule::notSleeping, madeIdentity("mac:sleep", machineName()),
                     alertsText("Your computer stayed awake last night"),
                     inputs.awakeBecause.empty()
                         ? alertsText("Nothing is holding it awake now. History → Sleep shows the night.")
                         : alertsText("Keeping it awake now: %@.", core::Formatters::andList(inputs.awakeBecause))});
  }
  return found;
}

std::vector<Candidate> SystemAlertRules::candidates(const SystemAlertInputs& inputs,
                                                    const core::AlertSettings& settings) {
  auto found = hotspotAlerts(inputs.hotspotUsage, systemRuleThreshold(settings, AlertRule::hotspotData));

  if (inputs.diskFreeBytes &&
      systemRuleThreshold(settings, AlertRule::diskLow) > static_cast<double>(*inputs.diskFreeBytes)) {
    found.push_back({AlertRule::diskLow, madeIdentity("mac:disk", inputs.diskName),
                     alertsText("%@ is almost full", inputs.diskName),
                     alertsText("%@ free. Storage → Clean Up shows what you can get back.",
                                core::Formatters::bytes(*inputs.diskFreeBytes))});
  }

  if (inputs.hotMinutes && *inputs.hotMinutes >= systemRuleThreshold(settings, AlertRule::overheating)) {
    found.push_back({AlertRule::overheating, madeIdentity("mac:heat", machineName()),
                     alertsText("Your computer is running hot"),
                     heatBody(roundedCount(*inputs.hotMinutes), inputs.hotBusiest)});
  }

  if (inputs.offlineFor && *inputs.offlineFor >= systemRuleThreshold(settings, AlertRule::connectionLost)) {
    found.push_back({AlertRule::connectionLost, madeIdentity("mac:network", machineName()),
                     alertsText("Your computer lost its connection"),
                     alertsText("No network for a minute or more. Check Wi-Fi or the cable.")});
  }

  for (const auto& report : inputs.runaways) found.push_back(runawayCandidate(report));
  for (auto& candidate : dataBudgetCandidates(inputs.dataBudget, systemRuleThreshold(settings, AlertRule::dataBudget)))
    found.push_back(std::move(candidate));
  for (const auto& addition : inputs.startupAdditions) found.push_back(startupCandidate(addition));
  for (auto& candidate : unusualCandidates(inputs.unusual, systemRuleThreshold(settings, AlertRule::outOfTheOrdinary)))
    found.push_back(std::move(candidate));
  for (auto& candidate : softwareCandidates(inputs.urgentSoftware)) found.push_back(std::move(candidate));
  return found;
}

std::vector<Candidate> SystemAlertRules::hotspotAlerts(const std::vector<core::HotspotSession::Usage>& usage,
                                                       double threshold) {
  std::vector<Candidate> found;
  for (const auto& entry : usage) {
    if (!(entry.bytes >= threshold)) continue;
    auto [app, title, body] = hotspotTexts(entry);
    found.push_back({AlertRule::hotspotData, std::move(app), std::move(title), std::move(body)});
  }
  return found;
}

Candidate SystemAlertRules::runawayCandidate(const core::RunawayReport& report) {
  const auto& finding = report.finding;
  std::string title, fact;
  if (const auto* stuck = std::get_if<core::RunawayWatch::Stuck>(&finding.kind)) {
    title = alertsText("%@ is stuck at full speed", finding.name);
    fact = alertsPlural("A full core for %lld minute.", "A full core for %lld minutes.",
                        roundedCount(stuck->seconds / 60));
  } else {
    const auto& leaking = std::get<core::RunawayWatch::Leaking>(finding.kind);
    title = alertsText("%@'s memory keeps climbing", finding.name);
    fact = alertsText("Now %@, up %@ in 30 minutes.", core::Formatters::memory(leaking.bytes),
                      core::Formatters::memory(leaking.grewBy));
  }
  std::string context;
  if (report.project && report.agent)
    context = alertsText("It runs in %@, started by %@.", *report.project, *report.agent);
  else if (report.project)
    context = alertsText("It runs in %@.", *report.project);
  else if (report.agent)
    context = alertsText("%@ started it.", *report.agent);
  return {AlertRule::runawayProcess, report.app, std::move(title),
          systemRuleSentences({fact, context, alertsText("Quit it from the CPU tab if it isn't meant to be busy.")})};
}

std::vector<Candidate> SystemAlertRules::unusualCandidates(const std::vector<core::UnusualUsage>& unusual,
                                                           double threshold) {
  std::vector<core::UnusualUsage> kept;
  for (const auto& usage : unusual) {
    const bool far = !(usage.usual > 0) || usage.today / usage.usual >= threshold;
    if (far && usage.today >= systemRuleUnusualFloor(usage.metric)) kept.push_back(usage);
  }
  // Highest score first, equal scores in the given order; a score that is
  // not a number ranks last rather than breaking the sort.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    const double sa = core::Baselines::score(a), sb = core::Baselines::score(b);
    if (std::isnan(sa)) return false;
    if (std::isnan(sb)) return true;
    return sa > sb;
  });
  std::vector<Candidate> found;
  std::vector<std::string> seen;
  for (const auto& usage : kept) {
    if (std::find(seen.begin(), seen.end(), usage.app.id) != seen.end()) continue;
    seen.push_back(usage.app.id);
    found.push_back(unusualCandidate(usage));
  }
  return found;
}

Candidate SystemAlertRules::unusualCandidate(const core::UnusualUsage& usage) {
  return {AlertRule::outOfTheOrdinary, usage.app, alertsText("%@ is out of the ordinary today", usage.app.name),
          alertsText("%@. Overview shows what else stands out.", core::UnusualText::detail(usage))};
}

std::vector<Candidate> SystemAlertRules::dataBudgetCandidates(const std::optional<core::DataBudgetStatus>& status,
                                                              double warnPercent) {
  if (!status || !(status->budget.allowance > 0)) return {};
  const auto used = core::Formatters::bytes(status->used);
  const auto allowance = core::Formatters::bytes(status->budget.allowance);
  const auto resets = monthAndDay(status->period.end, systemRuleZone());
  const double fraction = status->used / status->budget.allowance;
  if (fraction >= 1) {
    return {{AlertRule::dataBudget, madeIdentity(status->periodKey() + ":over", machineName()),
             alertsText("You've used your data budget"),
             alertsText("%@ of %@ this month. It resets on %@. The Network tab shows which apps used it.", used,
                        allowance, resets)}};
  }
  const double percent = fraction * 100;
  if (!(warnPercent <= percent)) return {};
  std::string body = alertsText("%@ of %@ this month.", used, allowance);
  if (const auto projected = status->projected()) body += budgetPace(*projected, resets);
  // The share with its fraction dropped: 82.9 % reads 82.
  return {{AlertRule::dataBudget, madeIdentity(status->periodKey() + ":warn", machineName()),
           alertsText("%lld%% of your data budget used", roundedCount(std::trunc(percent))), std::move(body)}};
}

std::string SystemAlertRules::budgetPace(double projected, const std::string& resetsOn) {
  return alertsText(" At this pace, %@ by %@.", core::Formatters::bytes(projected), resetsOn);
}

std::vector<Candidate> SystemAlertRules::agentCandidates(const std::vector<core::AgentSession>& sessions,
                                                         const core::AlertSettings& settings, core::Date now) {
  const double hours = systemRuleThreshold(settings, AlertRule::agentLongSession);
  const double bytes = systemRuleThreshold(settings, AlertRule::agentMemory);
  const std::string closing = alertsText("The Agents page shows it, with Stop.");
  std::vector<Candidate> found;
  for (const auto& session : sessions) {
    const auto identity = agentIdentity(session);
    const double elapsed = core::referenceSeconds(now) - core::referenceSeconds(session.startedAt);
    const auto memory = core::Formatters::memory(session.memoryBytes);
    const std::string project = session.project ? alertsText("It works in %@.", *session.project) : std::string();
    if (hours > 0 && hours * 3'600 <= elapsed) {
      found.push_back(
          {AlertRule::agentLongSession, identity,
           alertsText("%@ has been running for %@", session.agent, core::Formatters::duration(systemRuleSpan(elapsed))),
           systemRuleSentences({project, alertsText("Its processes hold %@ now.", memory), closing})});
    }
    if (bytes > 0 && bytes <= static_cast<double>(session.memoryBytes)) {
      const std::string busiest = session.busiestChildren.empty()
                                      ? std::string()
                                      : alertsText("Busiest: %@.", core::Formatters::andList(session.busiestChildren));
      found.push_back({AlertRule::agentMemory, identity, alertsText("%@'s processes hold %@", session.agent, memory),
                       systemRuleSentences({project, busiest, closing})});
    }
  }
  return found;
}

std::vector<Candidate> SystemAlertRules::softwareCandidates(const std::vector<SoftwareAttention>& items) {
  const std::string footer = alertsText("Checkup shows how to update it.");
  std::vector<Candidate> found;
  for (const auto& attention : items)
    if (auto candidate = softwareCandidate(attention, footer)) found.push_back(std::move(*candidate));
  return found;
}

std::optional<Candidate> SystemAlertRules::softwareCandidate(const SoftwareAttention& attention,
                                                             const std::string& footer) {
  const auto& item = attention.item;
  const auto title = item.title();
  auto identity = madeIdentity("software:" + item.id(), title);
  if (const auto* vulnerable = std::get_if<core::SoftwareConcern::Vulnerable>(&attention.concern.value)) {
    std::int64_t count = 0;
    std::string ids;
    for (const auto& vulnerability : item.vulnerabilities) {
      if (vulnerability.severity != vulnerable->severity) continue;
      if (++count > 2) continue;
      if (!ids.empty()) ids += ", ";
      ids += vulnerability.id;
    }
    return Candidate{AlertRule::vulnerableSoftware, std::move(identity),
                     vulnerable->severity == core::Vulnerability::Severity::critical
                         ? alertsText("%@ has a critical vulnerability", title)
                         : alertsText("%@ has a high-severity vulnerability", title),
                     alertsText("Version %@: %lld known (%@). %@", item.version, count, ids, footer)};
  }
  if (const auto* unsupported = std::get_if<core::SoftwareConcern::Unsupported>(&attention.concern.value)) {
    return Candidate{AlertRule::vulnerableSoftware, std::move(identity),
                     alertsText("%@ no longer gets security fixes", title),
                     unsupported->since ? supportEndedBody(*unsupported->since, footer)
                                        : alertsText("Homebrew no longer supports it. %@", footer)};
  }
  return std::nullopt;
}

std::string SystemAlertRules::supportEndedBody(core::Date since, const std::string& footer) {
  return alertsText("Its support ended %@. %@", abbreviatedDate(since, systemRuleZone()), footer);
}

std::tuple<core::AppIdentity, std::string, std::string> SystemAlertRules::hotspotTexts(
    const core::HotspotSession::Usage& usage) {
  return {usage.app, alertsText("%@ is using data on a metered connection", usage.app.name),
          alertsText("%@ in the last 10 minutes. Quit or pause it if it can wait for an unmetered connection.",
                     core::Formatters::bytes(usage.bytes))};
}

std::string SystemAlertRules::heatBody(std::int64_t minutes, const std::optional<std::string>& busiest) {
  if (busiest)
    return alertsText("Slowed down to cool for %lld of the last 10 minutes. Working hardest: %@.", minutes, *busiest);
  return alertsText("Slowed down to cool for %lld of the last 10 minutes.", minutes);
}

Candidate SystemAlertRules::startupCandidate(const core::StartupAddition& addition) {
  return {AlertRule::newStartupItem, madeIdentity("startup:" + addition.label, addition.name),
          alertsText("%@ now starts with your computer", addition.name),
          alertsText("It added %@ (%@). Startup shows it, and can turn it off.", addition.what, addition.label)};
}

}  // namespace ombrelith::alerts
