/*
 * Supplies the fixed demonstration data for apps, agent usage, agent sessions and sample alerts.
 * The app catalog is the shared base: it is built on first use, and an app's position in it
 * decides its process IDs, so order matters as much as content. Agent usage is computed on request
 * from a weekly table of shifts read against the caller's calendar, so the same range and calendar
 * give the same rows. Sessions and alerts are made anew on each call, with their times counted
 * back from the present.
 */
#include "Simulated/SimulatedCatalog.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "Core/Foundation/UUID.h"
#include "Core/Rules/AlertRule.h"
#include "Simulated/SimulatedNames.h"

namespace ombrelith::simulated {

namespace {

// The app's ID goes in twice, as the identity's own ID and as the optional bundle ID, which is the
// one pids() matches against.
core::AppIdentity catalogApp(const SimulatedNames::App& app,
                             core::AppIdentity::Kind kind = core::AppIdentity::Kind::app) {
  return core::AppIdentity{std::string(app.id), std::string(app.name), std::string(app.id), std::string(app.path),
                           kind};
}

// The size is a template parameter because the name lists differ in length; the views are copied
// into strings the profile owns.
template <std::size_t N>
std::vector<std::string> catalogProcesses(const std::array<std::string_view, N>& names) {
  return std::vector<std::string>(names.begin(), names.end());
}

std::vector<AppProfile> buildCatalogApps() {
  using K = core::AppIdentity::Kind;
  namespace N = SimulatedNames;
  // The position here sets the process IDs: app i starts at firstPID + pidStride * i, in pids()
  // and in the process source alike. Inserting an app in the middle renumbers those after it. CPU
  // weight and memory are for the whole app, and the process source divides them among its process
  // names.
  return {
      {catalogApp(N::browser), catalogProcesses(N::browserProcesses), 0.16, 2'100'000'000, 40'000, 180'000},
      {catalogApp(N::streaming), catalogProcesses(N::streamingProcesses), 0.05, 700'000'000, 12'000, 24'000},
      {catalogApp(N::ide), catalogProcesses(N::ideProcesses), 0.22, 3'300'000'000, 900'000, 2'000},
      {catalogApp(N::editor), catalogProcesses(N::editorProcesses), 0.07, 1'100'000'000, 30'000, 8'000},
      {catalogApp(N::terminal, K::terminal), catalogProcesses(N::terminalProcesses), 0.12, 900'000'000, 20'000, 6'000},
      {catalogApp(N::music), catalogProcesses(N::musicProcesses), 0.03, 500'000'000, 60'000, 40'000},
      {catalogApp(N::files), catalogProcesses(N::filesProcesses), 0.01, 200'000'000, 1'000, 0},
      {core::AppIdentity::system(), catalogProcesses(N::systemProcesses), 0.14, 2'600'000'000, 150'000, 3'000},
  };
}

// Agent working hours, a constant table with nothing to destroy: reads of
// the history run on the app's read pools, which are torn down at exit
// after the statics made later than them and wait for those reads, so a
// table freed at exit was read after it had gone.
struct AgentShift {
  std::string_view agent;
  std::string_view project;
  double fromHour = 0;  // included
  double toHour = 0;    // excluded
  unsigned weekdays;    // bit n for weekday n, 1 = Sunday ... 7 = Saturday
  // A rate per minute: usage() adds a swing of -2 to 2, keeps the sum at 0.5 or more and
  // multiplies it by the 15 minutes of a quarter.
  double cpu = 0;
  std::uint64_t memory = 0;

  // The range test comes first so that the shift count is never negative or too large. For Monday
  // to Friday the mask is 124; weekday 2 gives 124 >> 2 = 31, whose lowest bit is set, while
  // weekday 7 gives 0.
  bool worksOn(int weekday) const { return weekday >= 1 && weekday <= 7 && (weekdays >> weekday & 1u) != 0; }
};

// Days 2 to 6 give 4 + 8 + 16 + 32 + 64 = 124, and day 7 alone gives 128. Being constexpr, it lets
// the table below be a compile-time constant.
constexpr unsigned agentDays(std::initializer_list<int> days) {
  unsigned mask = 0;
  for (const int day : days) mask |= 1u << day;
  return mask;
}

// Shifts may overlap, and each one that covers a quarter gives its own row: on weekdays 3 and 5,
// the quarters from 14:00 to 15:00 have both a Claude Code and a Codex row.
constexpr AgentShift agentShifts[] = {
    {"Claude Code", "ombrelith", 9.0, 12.0, agentDays({2, 3, 4, 5, 6}), 6.0, 1'400'000'000},
    {"Claude Code", "ombrelith", 14.0, 17.5, agentDays({2, 3, 4, 5, 6}), 8.0, 1'900'000'000},
    {"Codex", "api", 13.0, 15.0, agentDays({3, 5}), 3.0, 600'000'000},
    {"Claude Code", "docs-site", 10.0, 11.25, agentDays({7}), 4.0, 900'000'000},
};

}  // namespace

namespace SimulatedCatalog {

const std::vector<AppProfile>& apps() {
  // Built once, also under concurrent first use, and never destroyed: the
  // app's read pools wait at exit for reads still running, after statics
  // made later than them are gone, and those reads still name the apps.
  static const auto& catalog = *new std::vector<AppProfile>(buildCatalogApps());
  return catalog;
}

// The catalog position is part of the result, so the search runs by index. An app with three
// process names gets three consecutive IDs, in the order of the names; an unknown bundle ID gives
// an empty list.
std::vector<std::int32_t> pids(std::string_view bundleID) {
  const auto& list = apps();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The bundle ID is optional, so it is tested before it is read.
    if (list[i].identity.bundleID && *list[i].identity.bundleID == bundleID) {
      std::vector<std::int32_t> ids;
      const auto first = firstPID + pidStride * static_cast<std::int32_t>(i);
      for (std::size_t k = 0; k < list[i].processNames.size(); ++k) ids.push_back(first + static_cast<std::int32_t>(k));
      return ids;
    }
  }
  return {};
}

// The match is on the exact display name. A name outside the catalog still gets an identity, with
// the name serving as its ID too, so callers need no failure path.
core::AppIdentity identity(std::string_view name) {
  for (const auto& profile : apps())
    if (profile.identity.name == name) return profile.identity;
  return core::AppIdentity{std::string(name), std::string(name), std::nullopt, "other", core::AppIdentity::Kind::other};
}

core::AppIdentity machineIdentity() {
  // Named as the live alert rules name the machine.
  return core::AppIdentity{"mac", "Computer", std::nullopt, "other", core::AppIdentity::Kind::system};
}

}  // namespace SimulatedCatalog

namespace SimulatedAgentHistory {

std::vector<core::AgentUsage> usage(core::Date from, core::Date to, const core::LocalCalendar& calendar) {
  std::vector<core::AgentUsage> rows;
  const double fromUnix = core::ReferenceClock::toUnixSeconds(from);
  const double toUnix = core::ReferenceClock::toUnixSeconds(to);
  // Written as !(to > from) so that empty and reversed ranges both end here with no rows.
  if (!std::isfinite(fromUnix) || !std::isfinite(toUnix) || !(toUnix > fromUnix)) return rows;
  // Whole quarters since 1970; far-off dates are cut to a range the int64
  // arithmetic below can hold.
  constexpr double limit = 1e15;
  // Rounds up to the first quarter that does not begin before `from`: 1,000 s becomes quarter 2,
  // at 1,800 s. A quarter already under way at `from` is therefore left out.
  double quarter = std::ceil(std::clamp(fromUnix, -limit, limit) / 900.0);
  for (double t = quarter * 900.0; t < toUnix; t += 900.0) {
    const auto n = static_cast<std::int64_t>(t / 900.0);
    const core::Date start = core::ReferenceClock::fromUnixSeconds(t);
    // Shifts are matched in the calendar's local time, though the quarters are counted in Unix
    // time.
    const core::DateParts parts = calendar.parts(start);
    const double x = parts.hour + parts.minute / 60.0;
    // j cycles -2 ... 2 over consecutive quarters (also before 1970).
    const double j = static_cast<double>(((n % 5) + 5) % 5 - 2);
    for (const auto& shift : agentShifts) {
      // A shift ending at 17.5 includes the quarter at 17:15 (17.25) and excludes the one at
      // 17:30.
      if (!shift.worksOn(parts.weekday) || x < shift.fromHour || x >= shift.toHour) continue;
      // With a rate of 3.0 and a swing of -2 the row holds 15 * 1.0 = 15. The floor of 0.5 matters
      // only for rates below 2.5, and the table has none at present.
      rows.push_back(core::AgentUsage{start, std::string(shift.agent), std::string(shift.project), 15,
                                      15 * std::max(shift.cpu + j, 0.5), shift.memory});
    }
  }
  return rows;
}

}  // namespace SimulatedAgentHistory

std::expected<std::vector<core::AgentSession>, core::SamplingError> SimulatedAgentSource::sessions() {
  using core::TerminationTarget;
  // The clock is read once, so the three start times share one reference point: 42 minutes, 3
  // hours and 15 minutes ago. The first two sessions are stopped as a process group, the third as
  // two separate processes.
  const core::Date now = clock_.now();
  auto ago = [&](double seconds) { return now - core::ReferenceClock::duration(seconds); };
  return std::vector<core::AgentSession>{
      {5101,
       "Claude Code",
       "storefront-web",
       std::string(SimulatedNames::projectsFolder) + "/storefront-web",
       "Terminal",
       ago(2'520),
       9,
       7.8,
       1'240'000'000,
       {"node", "vitest"},
       {TerminationTarget::processGroup(5101)}},
      {5201,
       "Codex",
       "api",
       std::string(SimulatedNames::projectsFolder) + "/api",
       "Konsole",
       ago(10'800),
       4,
       1.2,
       410'000'000,
       {"python3.13"},
       {TerminationTarget::processGroup(5201)}},
      {5301,
       "Claude Code",
       "docs-site",
       std::string(SimulatedNames::projectsFolder) + "/docs-site",
       "Claude",
       ago(900),
       2,
       0.3,
       286'000'000,
       {},
       {TerminationTarget::process(5301), TerminationTarget::process(5302)}},
  };
}

namespace SimulatedAlerts {

// The IDs are random on each call, so a caller cannot match alerts from two calls by ID. The list
// runs from newest to oldest: 24 minutes, 3 hours, 26 hours and 74 hours ago.
std::vector<core::Alert> samples(core::Date now) {
  using core::AlertRule;
  auto ago = [&](double seconds) { return now - core::ReferenceClock::duration(seconds); };
  return {
      {core::UUID::random(), AlertRule::growingMemory, SimulatedCatalog::identity(SimulatedNames::browser.name),
       ago(1'440), "Firefox's memory keeps climbing", "Up 1.4 GB in an hour, now 3.3 GB."},
      {core::UUID::random(), AlertRule::highCPU, SimulatedCatalog::identity(SimulatedNames::ide.name), ago(10'800),
       "Visual Studio Code is using a lot of CPU", "94% of a core for 6 minutes."},
      {core::UUID::random(), AlertRule::newStartupItem, SimulatedCatalog::machineIdentity(), ago(93'600),
       "Zoom now starts with your computer", "It added Zoom.desktop to the programs that start at login."},
      {core::UUID::random(), AlertRule::overheating, SimulatedCatalog::machineIdentity(), ago(266'400),
       "Your computer is running hot", "Slowed down to cool for 7 of the last 10 minutes."},
  };
}

}  // namespace SimulatedAlerts

}  // namespace ombrelith::simulated
