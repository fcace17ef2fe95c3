/*
 * Asks logind over the system bus which inhibitor locks are held and turns those that keep the
 * machine or its display awake into sorted records. blockers() joins the two halves:
 * listInhibitors() fetches the raw locks, and records() filters, names and numbers them. records()
 * learns about processes only through the two lookups passed to it, so it touches neither the bus
 * nor the process files itself. A failed bus call makes blockers() return an empty list, just as
 * if no lock were held; the error text is available only from listInhibitors().
 */
#include "Grouping/LiveSleepBlockers.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <unordered_set>
#include <utility>

#include "Core/Foundation/Files.h"
#include "Grouping/AppResolution.h"
#include "Platform/AppScopes.h"
#include "Platform/Bus.h"
#include "Platform/DesktopEntries.h"
#include "Platform/ProcessFiles.h"

namespace ombrelith::grouping {

namespace {

constexpr auto callDeadline = std::chrono::seconds(5);

// What a lock holds off, by the words of its ":"-separated list.
struct Holds {
  bool system = false;   // sleep or shutdown
  bool display = false;  // idle
};

// Words are matched whole: "sleep:idle" is cut at 0 to 5 and 6 to 10 and sets both flags, while
// "handle-lid-switch" sets neither. After the last word start becomes size + 1, which ends the
// loop; an empty list yields one empty word and no flag.
Holds holds(std::string_view what) {
  Holds out;
  std::size_t start = 0;
  while (start <= what.size()) {
    std::size_t end = what.find(':', start);
    if (end == std::string_view::npos) end = what.size();
    std::string_view word = what.substr(start, end - start);
    if (word == "sleep" || word == "shutdown") out.system = true;
    if (word == "idle") out.display = true;
    start = end + 1;
  }
  return out;
}

// A "delay" lock only postpones sleep for a short while, so it does not count.
bool isBlocking(std::string_view mode) { return mode == "block" || mode == "block-weak"; }

}  // namespace

LiveSleepBlockers::LiveSleepBlockers() : LiveSleepBlockers(Options{}) {}

LiveSleepBlockers::LiveSleepBlockers(Options options)
    : roots_(std::move(options.roots)),
      dataFolders_(options.dataFolders ? std::move(*options.dataFolders)
                                       : platform::dataFoldersFromEnvironment()) {}

std::vector<core::SleepBlocker> LiveSleepBlockers::blockers() {
  auto inhibitors = listInhibitors();
  if (!inhibitors) return {};
  return records(
      *inhibitors, [this](std::int32_t pid) { return processName(pid); },
      [this](std::int32_t pid, const std::string& name) { return identity(pid, name); });
}

std::expected<std::vector<Inhibitor>, InhibitorReadError> LiveSleepBlockers::listInhibitors() {
  auto bus = platform::Bus::system();
  if (!bus) return std::unexpected(InhibitorReadError{bus.error().describe()});
  auto reply = bus->call({"org.freedesktop.login1",
                          "/org/freedesktop/login1",
                          "org.freedesktop.login1.Manager",
                          "ListInhibitors",
                          {},
                          callDeadline,
                          "a(ssssuu)"});
  if (!reply) return std::unexpected(InhibitorReadError{reply.error().describe()});

  // The reply's shape is checked: an array of six-field structs.
  std::vector<Inhibitor> inhibitors;
  for (const auto& item : *reply->front().items()) {
    const auto& f = *item.fields();
    auto number = [](const platform::BusValue& v) { return std::get<std::uint32_t>(v.value); };
    // Filled by position, in the order logind sends: what, who, why, mode, uid, pid.
    inhibitors.push_back({*f[0].text(), *f[1].text(), *f[2].text(), *f[3].text(), number(f[4]), number(f[5])});
  }
  return inhibitors;
}

std::vector<core::SleepBlocker> LiveSleepBlockers::records(const std::vector<Inhibitor>& inhibitors,
                                                           const NameLookup& processName,
                                                           const IdentityLookup& identity) {
  std::vector<core::SleepBlocker> out;
  std::unordered_set<std::string> ids;
  for (const auto& inhibitor : inhibitors) {
    const Holds held = holds(inhibitor.what);
    if (!held.system && !held.display) continue;  // key and lid handling only
    if (!isBlocking(inhibitor.mode)) continue;
    if (inhibitor.why == stayAwakeReason || inhibitor.who == stayAwakeReason) continue;
    // Above 2147483647 the cast below would give a negative pid.
    if (inhibitor.pid > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) continue;
    const auto pid = static_cast<std::int32_t>(inhibitor.pid);

    // A process whose name cannot be read still gets its record, named for example "pid 812".
    std::string name = processName(pid).value_or("pid " + std::to_string(pid));
    std::string reason = inhibitor.why.empty() ? inhibitor.what : inhibitor.why;
    // One process may hold several locks for the same reason: pid 812 with "Playing" gets
    // "812-Playing", then "812-Playing-2". Numbers follow the order of the reply, so an id can
    // change when an earlier equal lock is released.
    const std::string plainID = std::to_string(pid) + "-" + reason;
    std::string id = plainID;
    for (int n = 2; ids.contains(id); ++n) id = plainID + "-" + std::to_string(n);
    // The set takes a copy, because the record below moves the string away.
    ids.insert(id);

    out.push_back(core::SleepBlocker{
        .id = std::move(id),
        .pid = pid,
        .app = identity(pid, name),
        .reason = std::move(reason),
        // A lock on both holds the whole machine awake, which is what matters more.
        .keeps = held.system ? core::SleepBlocker::Keeps::system : core::SleepBlocker::Keeps::display,
        .since = std::nullopt,  // logind does not say when a lock was taken
    });
  }
  // Stable, so locks with equal app name and reason stay in the order of the reply.
  std::stable_sort(out.begin(), out.end(), [](const core::SleepBlocker& a, const core::SleepBlocker& b) {
    if (a.app.name != b.app.name) return a.app.name < b.app.name;
    return a.reason < b.reason;
  });
  return out;
}

std::optional<std::string> LiveSleepBlockers::processName(std::int32_t pid) const {
  if (pid < 1) return std::nullopt;
  auto comm = core::readFile(roots_.proc / std::to_string(pid) / "comm", 4096);
  if (!comm) return std::nullopt;
  std::string_view name = *comm;
  // The kernel ends comm with one newline, which is not part of the name.
  if (name.ends_with('\n')) name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  // The kernel cuts comm to 15 bytes, which can split a multi-byte character.
  return platform::isValidUTF8(name) ? std::string(name) : platform::repairedUTF8(name);
}

// A system scope decides first, even if a desktop ID is present. Otherwise a missing ID, desktop
// file or readable entry each falls through to the identity made from the process name alone.
core::AppIdentity LiveSleepBlockers::identity(std::int32_t pid, const std::string& processName) const {
  const auto scope = platform::readProcessScope(pid, roots_);
  if (scope.isSystem)
    return core::AppIdentity{"system:" + processName, processName, std::nullopt, "system",
                             core::AppIdentity::Kind::system};
  if (scope.desktopID) {
    if (auto file = platform::findDesktopFile(*scope.desktopID, dataFolders_)) {
      if (auto entry = platform::readDesktopEntry(*file)) {
        std::string path = file->string();
        std::string name = AppResolution::appName(entry->name, std::nullopt, scope.desktopID, path);
        return core::AppIdentity{*scope.desktopID, std::move(name), scope.desktopID, std::move(path),
                                 core::AppIdentity::Kind::app};
      }
    }
  }
  return core::AppIdentity::other(processName);
}

}  // namespace ombrelith::grouping
