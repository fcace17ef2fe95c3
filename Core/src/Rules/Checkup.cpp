/*
 * Turns one CheckupInputs snapshot into the checkup's list of findings. Checkup::items calls the
 * rule functions in a fixed sequence, moves what they return into one vector and then sorts it
 * stably by severity. A rule with nothing to report returns an empty vector, and rules pass
 * nothing to one another, so one can be added or dropped without touching the rest.
 * missedAfterRestart and severityFromRaw stand apart from that path: items calls neither.
 */
#include "Core/Rules/Checkup.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "CheckupRules.h"
#include "CheckupText.h"
#include "Core/Devices/SystemProcessDescriptions.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Localized.h"
#include "Core/Foundation/PluralText.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Slowdown/MacReportText.h"

namespace ombrelith::core {

namespace {

using Area = CheckupItem::Area;
using Severity = CheckupItem::Severity;
using checkuprules::finding;

// A launch this long after the boot means the app did not open at login.
constexpr double missedAfter = 600;
// Caps the names put into a headline, shared by processList, slowerLaunches and the hangs finding
// below.
constexpr std::size_t namesShown = 3;

// Takes an rvalue so the items' strings are moved rather than copied. The source vector is left
// with moved-from items, so hand it temporaries, as Checkup::items does with the rules' results.
void append(std::vector<CheckupItem>& to, std::vector<CheckupItem>&& items) {
  to.insert(to.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

// The first three distinct process names of the reports, each with what the
// process does when that is known.
std::string processList(const std::vector<const MacReport*>& reports) {
  // names holds the bare process names for the duplicate check, while shown holds the display
  // text. They are kept apart because a described entry in shown no longer equals the process
  // name.
  std::vector<std::string> names;
  std::vector<std::string> shown;
  for (const auto* report : reports) {
    if (!report->process) continue;
    const std::string& name = *report->process;
    // A linear search is enough here, since names stops growing at three entries.
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    names.push_back(name);
    if (auto description = SystemProcesses::describe(name))
      shown.push_back(name + " (" + *description + ")");
    else
      shown.push_back(name);
    // Counts distinct names, not reports: A, A, B, C yields all three names, because the repeated
    // A was skipped before reaching this test.
    if (names.size() == namesShown) break;
  }
  return Formatters::andList(shown);
}

// Halves away from zero; a figure that is not a number reads as 0.
std::int64_t wholeNumber(double value) {
  // Has to come before the clamp, which would let a NaN through to the integer cast.
  if (!std::isfinite(value)) return 0;
  // Casting a double outside the int64 range is undefined behaviour, so the value is first held to
  // 9.0e18, just under the int64 limit of about 9.22e18. As an example, 2.5 rounds to 3 and -2.5
  // to -3.
  return static_cast<std::int64_t>(std::round(std::clamp(value, -9.0e18, 9.0e18)));
}

}  // namespace

// Unknown raw values give nullopt instead of a default severity, so the caller has to decide what
// to do with them.
std::optional<CheckupItem::Severity> CheckupItem::severityFromRaw(std::int64_t rawValue) {
  if (rawValue == 0) return Severity::attention;
  if (rawValue == 1) return Severity::suggestion;
  return std::nullopt;
}

// Returns the seconds between boot and launch, or nullopt when there is nothing to report: the app
// opens at login, or the gap is ten minutes or less. A launch 600 s after boot gives nullopt, one
// 900 s after gives 900.
std::optional<double> Checkup::missedAfterRestart(Date bootedAt, Date launchedAt, bool opensAtLogin) {
  const double gap = referenceSeconds(launchedAt) - referenceSeconds(bootedAt);
  // Written as a negated comparison so that a NaN gap also counts as nothing missed. A launch
  // dated before the boot gives a negative gap and ends here too.
  if (opensAtLogin || !(gap > missedAfter)) return std::nullopt;
  return gap;
}

// Puts the total drain in the headline and the hourly rate in the detail. For instance, 12 used
// between two times 28,800 s apart is 8 hours, so the detail shows 12 / 8 = 1.5 an hour.
std::vector<CheckupItem> Checkup::heavySleepItems(const CheckupInputs& in) {
  if (!in.heavySleep || !in.heavySleep->batteryUsed) return {};
  const double used = *in.heavySleep->batteryUsed;
  const double hours = (referenceSeconds(in.heavySleep->end) - referenceSeconds(in.heavySleep->start)) / 3600;
  // Keeps the division below from seeing a zero, negative or NaN span.
  if (!(hours > 0)) return {};
  return {finding("heavySleep", Area::sleep, Severity::suggestion,
                  localized("Your computer used %@ of its battery while asleep", Formatters::percent(used, 0)),
                  localized("About %@ an hour, more than resting should take. History → Sleep shows what woke it.",
                            Formatters::percent(used / hours, 1)))};
}

// The rule applies no threshold of its own: a filled timeMachineStopped is enough. The calendar
// serves only to give the date its time zone.
std::vector<CheckupItem> Checkup::timeMachineItems(const CheckupInputs& in, const LocalCalendar& calendar) {
  if (!in.timeMachineStopped) return {};
  const auto& stopped = *in.timeMachineStopped;
  return {finding("timeMachine", Area::timeMachine, Severity::attention,
                  localizedPlural("No backup has finished in %lld day", "No backup has finished in %lld days",
                                  stopped.days),
                  localized("Automatic backups are on, but none has finished since %@. Connect the backup disk, or "
                            "open the backup app to see why.",
                            ruletext::abbreviatedDate(stopped.last, calendar.timeZoneID())))};
}

// Up to three apps are named, but the figures in the detail come from the first entry alone. If
// that entry lacks either its recent or its earlier time, the whole finding is dropped, even when
// later entries have both.
std::vector<CheckupItem> Checkup::slowerLaunches(const CheckupInputs& in) {
  const auto& list = in.slowerLaunches;
  if (list.empty() || !list.front().recent || !list.front().earlier) return {};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < list.size() && i < namesShown; ++i) names.push_back(list[i].name);
  const auto& first = list.front();
  return {finding("slowerLaunches", Area::launches, Severity::suggestion,
                  localized("Slower to open lately: %@", Formatters::andList(names)),
                  localized("%@ takes %@ to open, against %@ before. A recent update or a crowded login can do that.",
                            first.name, Formatters::seconds(*first.recent), Formatters::seconds(*first.earlier)))};
}

// Can yield up to four findings, in this order: restarts, disk writes, memory kills, hangs. The
// first three come from the flagged system reports, the last from worseHangs.
std::vector<CheckupItem> MacReportText::checkupItems(const CheckupInputs& in) {
  // notable holds pointers into this vector, so it must stay alive and unchanged until the
  // function returns.
  const auto collapsed = MacReport::collapsed(in.flagged);
  std::vector<const MacReport*> notable;
  for (const auto& report : collapsed)
    if (report.isNotable()) notable.push_back(&report);
  // The argument matters only for its type: decltype(kind) selects which variant alternative to
  // look for, and the value passed is ignored. Matches keep the order they have in notable.
  auto ofKind = [&](auto kind) {
    std::vector<const MacReport*> out;
    for (const auto* report : notable)
      if (std::holds_alternative<decltype(kind)>(report->kind)) out.push_back(report);
    return out;
  };

  std::vector<CheckupItem> out;
  // One finding covers any number of panics, since only the presence of a match is tested.
  if (!ofKind(MacReport::Panic{}).empty())
    out.push_back(finding("restarts", Area::flagged, Severity::attention,
                          localized("Your computer restarted on its own this week"),
                          localized("History → Flagged by the system shows when, and what was running just before.")));
  if (auto writes = ofKind(MacReport::DiskWrites{}); !writes.empty())
    out.push_back(finding("diskWrites", Area::flagged, Severity::suggestion,
                          localized("Heavy disk writing: %@", processList(writes)),
                          localized("%@ flagged them for writing far more than usual, which wears the SSD. History → "
                                    "Flagged by the system shows how much.",
                                    systemName())));
  if (auto kills = ofKind(MacReport::MemoryKill{}); !kills.empty())
    out.push_back(finding("memoryKills", Area::flagged, Severity::attention,
                          localized("%@ closed apps because memory ran out: %@", systemName(), processList(kills)),
                          localized("Quitting apps you aren't using leaves more for the rest. Your next computer says "
                                    "how much memory your work needs.")));
  if (!in.worseHangs.empty()) {
    std::vector<std::string> apps;
    for (std::size_t i = 0; i < in.worseHangs.size() && i < namesShown; ++i) apps.push_back(in.worseHangs[i].appName);
    const auto& first = in.worseHangs.front();
    // thisWeek is passed twice: first to choose between the singular and plural text, then to fill
    // its placeholder. The average from before can be a fraction, so wholeNumber rounds it for the
    // %lld.
    out.push_back(finding("hangs", Area::crashes, Severity::suggestion,
                          localized("Hanging more this week: %@", Formatters::andList(apps)),
                          localizedPlural("%@ stopped responding %lld time this week, about %lld a week before.",
                                          "%@ stopped responding %lld times this week, about %lld a week before.",
                                          first.thisWeek, first.appName, first.thisWeek, wholeNumber(first.before))));
  }
  return out;
}

// The sequence of calls is also the display order among findings of equal severity, so moving a
// line reorders what the user sees. The sort compares the enum values themselves, which means
// attention has to stay declared ahead of suggestion.
std::vector<CheckupItem> Checkup::items(const CheckupInputs& in, const LocalCalendar& calendar) {
  using namespace checkuprules;
  std::vector<CheckupItem> all;
  append(all, notificationFindings(in));
  append(all, securityFindings(in));
  append(all, diskFindings(in));
  append(all, driveFindings(in));
  append(all, batteryFindings(in));
  append(all, sleepFindings(in));
  append(all, crashFindings(in));
  append(all, memoryFindings(in));
  append(all, heatFindings(in));
  append(all, startupFindings(in));
  append(all, slowStartupFindings(in));
  append(all, accessoryFindings(in));
  append(all, projectFindings(in));
  append(all, storageFindings(in, calendar));
  append(all, updateFindings(in));
  append(all, softwareFindings(in));
  append(all, loginFindings(in));
  append(all, unusedAppFindings(in));
  append(all, unusualFindings(in));
  append(all, afterUpdateFindings(in));
  append(all, buildFindings(in));
  append(all, MacReportText::checkupItems(in));
  append(all, heavySleepItems(in));
  append(all, slowerLaunches(in));
  append(all, timeMachineItems(in, calendar));
  append(all, trendFindings(in));

  // Attention first; the rule order (and each rule's own order) holds among
  // findings of equal severity.
  std::stable_sort(all.begin(), all.end(),
                   [](const CheckupItem& a, const CheckupItem& b) { return a.severity < b.severity; });
  return all;
}

}  // namespace ombrelith::core
