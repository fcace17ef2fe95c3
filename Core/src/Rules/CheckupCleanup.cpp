// The checkup's rules about what can be cleaned up or updated and what got
// heavier: idle dev servers, old files, pending updates, installed packages,
// the history gap after a restart, unused and unusual apps, updates and
// builds that made things heavier, and the weekly memory and battery trends.

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "CheckupRules.h"
#include "CheckupText.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Localized.h"
#include "Core/Foundation/Saturating.h"

namespace ombrelith::core::checkuprules {

namespace {

using Area = CheckupItem::Area;
using Severity = CheckupItem::Severity;
using ruletext::Unit;

// These limits are decimal bytes and inclusive: exactly 1,000,000,000 bytes of old attachments is
// already reported.
constexpr std::uint64_t oldMessagesWorth = 1'000'000'000;
constexpr std::uint64_t trashWorth = 5'000'000'000;
// Compared with the sum over all unused apps, not with a single app.
constexpr std::uint64_t unusedMemoryWorth = 1'000'000'000;
// Also fixes the wording in packageNames, whose local firstThree assumes the value is 3.
constexpr std::size_t namesShown = 3;
// Growing apps get a finding apiece rather than sharing one headline, so this caps findings, not
// names.
constexpr std::size_t growingAppsShown = 2;

// Applies name to the first three elements at most and keeps the list's order, so whoever fills
// the list decides which entries are named. List needs size() and operator[]; a shorter or empty
// list simply gives fewer names.
template <class List, class Name>
std::vector<std::string> firstNames(const List& list, Name name) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.size() && i < namesShown; ++i) out.push_back(name(list[i]));
  return out;
}

// Builds the complete detail sentence, not just the names. Three packages are joined as a plain
// list; five become the first three separated by commas, followed by 5 - 3 = 2 more.
std::string packageNames(const std::vector<const CheckupInputs::Software*>& list) {
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < list.size() && i < namesShown; ++i) titles.push_back(list[i]->item.title());
  std::string names;
  // The subtraction in the other branch is unsigned and would wrap for short lists. It is reached
  // only with more than three packages, so the remainder is at least 1.
  if (list.size() <= namesShown) {
    names = Formatters::andList(titles);
  } else {
    std::string firstThree;
    // The separator goes in front of every title except the first, which avoids a trailing comma.
    for (std::size_t i = 0; i < titles.size(); ++i) firstThree += (i ? ", " : "") + titles[i];
    // Translators: checkup: three package names, then how many others.
    names = localized("%@ and %lld more", firstThree, static_cast<std::int64_t>(list.size() - namesShown));
  }
  // Translators: checkup: the packages' names.
  return localized("%@. Outdated Software shows them, with how to update each.", names);
}

// A lower priority number is more urgent. This range and the one in isLater don't overlap, and a
// concern of priority 6 or above falls in neither, so softwareFindings leaves it out.
bool isNow(const SoftwareConcern& concern) {
  return concern.priority() <= 2;  // severe vulnerabilities and unsupported items
}

// Starts right after isNow's upper limit. If one boundary moves, the other has to move with it, or
// a priority would go unreported.
bool isLater(const SoftwareConcern& concern) {
  const int p = concern.priority();
  return p >= 3 && p <= 5;  // lesser vulnerabilities, ending soon, deprecated
}

// The app's id is part of the finding's id, so findings for two growing apps stay distinguishable
// even if the apps share a name.
CheckupItem memoryGrowthFinding(const Trends::Growth& growth) {
  return finding("trend:memory:" + growth.app.id, Area::memory, Severity::suggestion,
                 // Translators: checkup; an app's name.
                 localized("%@ uses more memory than it used to", growth.app.name),
                 localized("%@ on average this week, up from %@ in the three weeks before. Quitting it now and then, "
                           "or an update, may help.",
                           Formatters::memory(growth.now), Formatters::memory(growth.before)));
}

}  // namespace

// A count of zero or less gives no finding. The memory the servers hold is shown but has no say in
// whether the rule fires.
Items projectFindings(const CheckupInputs& in) {
  if (in.idleServers < 1) return {};
  return {finding("projects", Area::projects, Severity::suggestion, localized("Idle dev servers: %lld", in.idleServers),
                  localized("They hold %@. Projects can stop them.", Formatters::bytes(in.idleServersMemory)))};
}

// Three independent checks, so the result holds anything from none to three findings, in the order
// messages, backups, trash. An amount that is missing is skipped rather than treated as zero
// bytes.
Items storageFindings(const CheckupInputs& in, const LocalCalendar& calendar) {
  Items out;
  if (in.oldMessagesBytes && *in.oldMessagesBytes >= oldMessagesWorth)
    out.push_back(
        finding("messages", Area::messages, Severity::suggestion,
                localized("Messages attachments older than a year: %@", Formatters::bytes(*in.oldMessagesBytes)),
                localized("This computer's copies; your iPhone keeps its own. Storage → Clean Up can move them "
                          "to the Trash.")));
  // Unlike the other two amounts, backups have no minimum worth: a single byte is enough, because
  // the date of the oldest one is useful in itself.
  if (in.oldBackups && in.oldBackups->bytes > 0)
    out.push_back(
        finding("backups", Area::backups, Severity::suggestion,
                localized("iPhone and iPad backups older than six months: %@", Formatters::bytes(in.oldBackups->bytes)),
                localized("The oldest is from %@. Storage → Clean Up shows them; check you don't need one "
                          "first.",
                          ruletext::monthAndYear(in.oldBackups->oldest, calendar.timeZoneID()))));
  // The bar is five times that for old messages, so 3 GB in the Trash passes without a finding
  // while 3 GB of old attachments gets one.
  if (in.trashBytes && *in.trashBytes >= trashWorth)
    out.push_back(finding("trash", Area::trash, Severity::suggestion,
                          localized("The Trash holds %@", Formatters::bytes(*in.trashBytes)),
                          localized("It's still using the space. Empty the Trash in Files when you're sure.")));
  return out;
}

// Several updates share one finding. A lone update is named in the title, while two or more are
// only counted.
Items updateFindings(const CheckupInputs& in) {
  if (in.pendingUpdates.empty()) return {};
  std::string title = in.pendingUpdates.size() == 1
                          ? localized("An update is ready: %@", in.pendingUpdates.front().title())
                          : localized("Updates ready: %lld", static_cast<std::int64_t>(in.pendingUpdates.size()));
  return {finding("updates", Area::updates, Severity::suggestion, std::move(title),
                  localized("Updates often include security fixes."))};
}

// Splits the packages into urgent and later groups and makes at most one finding for each, so both
// can appear together. The ids differ to keep the two apart.
Items softwareFindings(const CheckupInputs& in) {
  // The pointers refer to elements of in.software, which the caller keeps alive for the whole
  // call. Nothing returned holds on to them, since the names are turned into strings first.
  std::vector<const CheckupInputs::Software*> now, later;
  for (const auto& pair : in.software) {
    if (isNow(pair.concern)) now.push_back(&pair);
    else if (isLater(pair.concern)) later.push_back(&pair);
  }
  Items out;
  if (!now.empty()) {
    std::string title;
    // With one package the title can name it and say what is wrong. With more, the reasons may
    // differ, so the title gives only the count and packageNames lists them.
    if (now.size() == 1) {
      const auto& only = *now.front();
      // Separates the two urgent cases by the variant's alternative: an Unsupported concern gets
      // the end-of-fixes wording, and anything else is described as vulnerable.
      if (std::holds_alternative<SoftwareConcern::Unsupported>(only.concern.value))
        // Translators: checkup: a runtime or package past its end of life, e.g. PHP 8.1.
        title = localized("%@ no longer gets security fixes", only.item.title());
      else
        // Translators: checkup: a package with security holes, e.g. openssl@3.
        title = localized("%@ has known vulnerabilities", only.item.title());
    } else {
      // Translators: checkup.
      title = localized("%lld packages need updating for security", static_cast<std::int64_t>(now.size()));
    }
    out.push_back(finding("software", Area::software, Severity::attention, std::move(title), packageNames(now)));
  }
  if (!later.empty())
    // Translators: checkup: packages.
    out.push_back(finding("software-later", Area::software, Severity::suggestion,
                          localized("Worth updating soon: %lld", static_cast<std::int64_t>(later.size())),
                          packageNames(later)));
  return out;
}

// Expects seconds, and does not check the length of the gap again: a value being present is enough
// for a finding.
Items loginFindings(const CheckupInputs& in) {
  if (!in.missedAfterRestart) return {};
  const std::string time = ruletext::inUnits(*in.missedAfterRestart, {Unit::days, Unit::hours, Unit::minutes}, 1);
  return {finding("login", Area::login, Severity::suggestion,
                  localized("History has a gap: %@ after your computer started", time),
                  localized("Ombrelith wasn't open then, so nothing was recorded. Turn on Open at login in Settings "
                            "→ General."))};
}

// Totals the memory of the whole list before deciding, so several small apps can trigger the rule
// together: three at 400 MB make 1.2 GB and pass. The total shown covers apps beyond the three
// that are named.
Items unusedAppFindings(const CheckupInputs& in) {
  std::uint64_t total = 0;
  for (const auto& app : in.unusedApps) total = saturatingAdd(total, app.memoryBytes);
  // An empty list leaves the total at 0 and ends here as well, so it needs no check of its own.
  if (total < unusedMemoryWorth) return {};
  const auto names = firstNames(in.unusedApps, [](const UnusedApp& a) { return a.app.name; });
  return {finding("unusedApps", Area::unusedApps, Severity::suggestion,
                  localized("Open but unused for days: %@", Formatters::andList(names)),
                  localized("Together they hold %@ of memory. Quitting frees it.", Formatters::memory(total)))};
}

// Yields one finding however many apps are unusual, naming the first three distinct ones in the
// order of the list.
Items unusualFindings(const CheckupInputs& in) {
  if (in.unusual.empty()) return {};
  // Keyed by app id rather than name, so two different apps with the same name are both listed.
  std::set<std::string> seen;
  std::vector<std::string> names;
  for (const auto& usage : in.unusual) {
    if (!seen.insert(usage.app.id).second) continue;  // an app unusual in several metrics counts once
    // Later apps are passed over without ending the loop; by then they no longer affect the
    // result.
    if (names.size() < namesShown) names.push_back(usage.app.name);
  }
  return {finding("unusual", Area::unusual, Severity::suggestion,
                  localized("Busier than usual today: %@", Formatters::andList(names)),
                  localized("Compared with each app's usual day on this computer. Overview says by how much; each "
                            "app's history shows when."))};
}

// The comparison with the week before has already been made when heavierUpdates is filled; here
// any entry is enough to fire.
Items afterUpdateFindings(const CheckupInputs& in) {
  if (in.heavierUpdates.empty()) return {};
  const auto names = firstNames(in.heavierUpdates, [](const UpdateImpact& i) { return i.update.name; });
  return {finding("afterUpdates", Area::afterUpdates, Severity::suggestion,
                  localized("Heavier since an update: %@", Formatters::andList(names)),
                  localized("Compared with the week before each update. History → After updates shows by how "
                            "much."))};
}

// Takes slowerBuilds as already judged, in the same way as the update rule above, and names
// projects instead of apps.
Items buildFindings(const CheckupInputs& in) {
  if (in.slowerBuilds.empty()) return {};
  const auto names = firstNames(in.slowerBuilds, [](const ProjectBuilds& b) { return b.project; });
  return {finding("slowerBuilds", Area::builds, Severity::suggestion,
                  localized("Builds got slower this week: %@", Formatters::andList(names)),
                  localized("Compared with the three weeks before. History → Build times shows each project's "
                            "builds."))};
}

// Gives up to two memory findings followed by one for the battery. The halves don't depend on each
// other, so the battery trend is still checked when no app has grown.
Items trendFindings(const CheckupInputs& in) {
  Items out;
  for (std::size_t i = 0; i < in.memoryGrowth.size() && i < growingAppsShown; ++i)
    out.push_back(memoryGrowthFinding(in.memoryGrowth[i]));
  // The presence of drain is tested first because the call dereferences it. drainsFaster takes the
  // recent rate before the earlier one, and swapping them would turn the question round.
  if (in.drain && Trends::drainsFaster(in.drain->now, in.drain->before))
    out.push_back(finding("trend:drain", Area::battery, Severity::suggestion,
                          localized("Your battery empties faster than it used to"),
                          localized("%@ an hour on battery this week, up from %@ in the three weeks before. The "
                                    "Battery tab shows which apps used it.",
                                    Formatters::percent(in.drain->now, 1), Formatters::percent(in.drain->before, 1))));
  return out;
}

}  // namespace ombrelith::core::checkuprules
