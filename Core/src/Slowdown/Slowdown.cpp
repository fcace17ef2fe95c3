/*
 * Works out why the computer is slow from a run of snapshots, as a list of causes with a title, an
 * explanation and an action. The run is first summed up into per-app averages, then a fixed series
 * of checks each adds its causes, and a final sort puts them in order of severity. Load, disk
 * traffic and graphics use are judged by their average over the run, while heat, memory, swap and
 * free space come from the last snapshot alone. The summary points into the caller's snapshots, so
 * it must not outlive them.
 */
#include "Core/Slowdown/Slowdown.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::core {

namespace {

using Kind = SlowdownCause::Kind;
using Severity = SlowdownCause::Severity;
using Destination = SlowdownCause::Destination;

// The snapshots summed up once: per-app averages over every snapshot (a
// snapshot without the app counts as 0) and the last identity of each app.
struct SlowdownWindow {
  const std::vector<Snapshot>* snapshots = nullptr;
  const Snapshot* last = nullptr;
  double cores = 1;
  std::map<std::string, double> appCPU;
  std::map<std::string, double> appDisk;
  std::map<std::string, double> appGPU;
  std::map<std::string, AppIdentity> identities;

  // Used as a divisor, so the window must hold at least one snapshot.
  double count() const { return static_cast<double>(snapshots->size()); }

  template <class F>
  double mean(F&& figure) const {
    double sum = 0;
    for (const auto& s : *snapshots) sum += figure(s);
    return sum / count();
  }
};

// Needs a non-empty vector, since it takes the last element and divides by the count. The last
// element is treated as the newest, so the snapshots must come in time order.
SlowdownWindow summarize(const std::vector<Snapshot>& snapshots) {
  SlowdownWindow w;
  w.snapshots = &snapshots;
  w.last = &snapshots.back();
  w.cores = std::max<double>(1, static_cast<double>(w.last->system.cpu.perCorePercent.size()));
  const double n = w.count();
  // Each figure is divided by the number of snapshots as it is added, so the maps hold finished
  // averages: an app at 80% in two of four snapshots ends up at 40%. Later snapshots overwrite the
  // identity, which leaves the latest one.
  for (const auto& snapshot : snapshots)
    for (const auto& aggregate : snapshot.apps) {
      const std::string& id = aggregate.app.id;
      w.identities.insert_or_assign(id, aggregate.app);
      w.appCPU[id] += aggregate.cpuPercent / n;
      w.appDisk[id] += (aggregate.diskReadBPS + aggregate.diskWriteBPS) / n;
      w.appGPU[id] += aggregate.gpuPercent.value_or(0) / n;
    }
  return w;
}

// The entries largest first; equal figures by id so the order is the same
// on every run. NaN figures go last.
std::vector<std::pair<std::string, double>> largestFirst(const std::map<std::string, double>& figures) {
  std::vector<std::pair<std::string, double>> entries(figures.begin(), figures.end());
  // NaN compares false with everything, which would break the strict weak order the sort needs.
  // The map already yields its entries by id, and the stable sort keeps that order for equal
  // figures.
  auto key = [](double v) { return std::isnan(v) ? -INFINITY : v; };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const auto& a, const auto& b) { return key(a.second) > key(b.second); });
  return entries;
}

// Names at most three apps, the largest users first. System entries are passed over without using
// up a place, so the result can be empty even when the figures are high, and callers then fall
// back to a text that names nobody.
std::vector<AppIdentity> topSlowdownApps(const std::map<std::string, double>& figures, const SlowdownWindow& w) {
  std::vector<AppIdentity> out;
  for (const auto& [id, average] : largestFirst(figures)) {
    if (out.size() == 3) break;
    // Written as a negation so that NaN is skipped along with zero.
    if (!(average > 0)) continue;
    const auto identity = w.identities.find(id);
    if (identity == w.identities.end() || identity->second.kind == AppIdentity::Kind::system) continue;
    out.push_back(identity->second);
  }
  return out;
}

std::string slowdownNames(const std::vector<AppIdentity>& apps) {
  std::vector<std::string> names;
  names.reserve(apps.size());
  for (const auto& app : apps) names.push_back(app.name);
  return Formatters::andList(names);
}

// Whole percent, halves away from zero; a figure that is not finite reads 0.
std::int64_t wholePercent(double value) {
  // The clamp below would let NaN through, and rounding NaN to an integer gives no defined value.
  // The clamp itself keeps huge figures within the range of the result.
  if (!std::isfinite(value)) return 0;
  return std::llround(std::clamp(value, -1e15, 1e15));
}

struct Activity {
  Kind kind;
  std::set<std::string> names;
};

// The system's own background work, in the order its causes are reported.
// Each kind lists the process names doing that job (the names of other
// systems' counterparts too, so that the rule holds wherever it runs).
const std::vector<Activity>& backgroundActivities() {
  // Built once, on the first call. Names are matched whole and with their case, so a process whose
  // name only begins like one listed here does not count.
  static const std::vector<Activity> table{
      {Kind::spotlight,
       {"mds", "mds_stores", "mdworker", "mdworker_shared", "mdsync", "corespotlightd", "tracker-miner-fs-3",
        "tracker-extract-3", "localsearch-3", "localsearch-extractor-3", "baloo_file", "baloo_file_extractor",
        "updatedb", "plocate-build"}},
      {Kind::timeMachine, {"backupd", "backupd-helper", "deja-dup", "duplicity"}},
      {Kind::photos, {"photoanalysisd", "mediaanalysisd", "photolibraryd"}},
      {Kind::iCloud, {"bird", "cloudd", "fileproviderd", "nsurlsessiond"}},
      {Kind::softwareUpdate,
       {"softwareupdated", "installd", "system_installd", "mobileassetd", "packagekitd", "unattended-upgr", "apt-get",
        "dpkg", "fwupd"}},
      {Kind::malwareScan, {"XProtect", "XprotectService", "syspolicyd", "clamd", "freshclam", "clamscan"}},
      {Kind::windowServer, {"WindowServer", "Xorg", "Xwayland", "gnome-shell", "kwin_wayland", "kwin_x11", "mutter"}},
  };
  return table;
}

// The title and the explanation for one kind of background work. The last branch serves the
// display server, so a kind added to the table above needs its own case here, or it would get that
// text.
std::pair<std::string, std::string> backgroundTexts(Kind kind) {
  switch (kind) {
    case Kind::spotlight:
      return {localized("File search is indexing"),
              localized("It catches up after updates and new files, then stops on its own.")};
    case Kind::timeMachine:
      return {localized("A backup is running"),
              localized("It finishes on its own. Big changes since the last backup take longer.")};
    case Kind::photos:
      return {localized("Photos is analyzing your library"),
              localized("It finds faces and scenes, mostly while the computer is plugged in and idle.")};
    case Kind::iCloud:
      return {localized("Cloud files are syncing"),
              localized("Files are uploading or downloading. It slows down once they're done.")};
    case Kind::softwareUpdate:
      return {localized("%@ is preparing an update", systemName()),
              localized("It downloads and prepares in the background, then asks before installing.")};
    case Kind::malwareScan:
      return {localized("%@ is checking apps for malware", systemName()),
              localized("It runs after new apps or a signature update, and stops on its own.")};
    default:
      return {localized("The display server is busy"),
              localized("Many windows, displays, or animations keep it working. Closing some helps.")};
  }
}

// Builds a cause that is not tied to one app, leaving the app field empty. Causes about a single
// app are built directly instead.
SlowdownCause slowdownCause(Kind kind, Severity severity, std::string title, std::string detail,
                            SlowdownCause::Action action) {
  return SlowdownCause{kind, severity, std::move(title), std::move(detail), std::nullopt, std::move(action)};
}

}  // namespace

std::vector<SlowdownCause> Slowdown::diagnose(const std::vector<Snapshot>& snapshots, bool lowPowerMode,
                                              const std::vector<UnusedApp>& unused) {
  std::vector<SlowdownCause> causes;
  // The summary and the averages below rely on there being at least one snapshot.
  if (snapshots.empty()) return causes;
  const SlowdownWindow w = summarize(snapshots);
  const Snapshot& last = *w.last;
  const double load = w.mean([](const Snapshot& s) { return s.system.cpu.totalPercent; });
  const bool busy = load >= busyLoad;
  // Shared by the busy apps and the background work: the same app is a major cause when the whole
  // processor is busy, and a minor one when there is load to spare.
  const Severity loadSeverity = busy ? Severity::major : Severity::minor;

  // Heat.
  if (last.system.thermal == ThermalPressure::serious || last.system.thermal == ThermalPressure::critical) {
    // The heat is that of the last snapshot, but the apps named are the heaviest over the whole
    // run, so a brief spike at the end does not decide who is listed.
    const auto top = topSlowdownApps(w.appCPU, w);
    std::string detail =
        top.empty() ? localized("Give it air, and close what you don't need until it cools.")
                    : localized("Working hardest: %@. Quit what you don't need until it cools.", slowdownNames(top));
    causes.push_back(slowdownCause(Kind::heat, Severity::major,
                                   localized("Your computer is hot, and slowing itself down to cool"),
                                   std::move(detail), SlowdownCause::Show{Destination::cpu}));
  }

  // Memory, or else swap.
  bool memoryShort = false;
  // Swap is looked at only when the pressure is normal, so at most one of the two causes is
  // reported.
  if (last.system.memory.pressure != MemoryPressure::normal) {
    // Ranks the apps by their memory in the last snapshot, not by an average. The pointers refer
    // to entries of that snapshot, which stays unchanged throughout.
    std::vector<const AppAggregate*> users;
    for (const auto& a : last.apps)
      if (a.app.kind != AppIdentity::Kind::system) users.push_back(&a);
    std::stable_sort(users.begin(), users.end(),
                     [](const AppAggregate* a, const AppAggregate* b) { return a->memoryBytes > b->memoryBytes; });
    std::vector<AppIdentity> top;
    for (std::size_t i = 0; i < users.size() && i < 3; ++i) top.push_back(users[i]->app);
    // With only the system's own processes there is nobody to name, and a
    // sentence naming nothing reads as a fault: it is left out.
    std::string detail = top.empty()
                             ? localized("%@ is compressing memory and using the disk instead.", systemName())
                             : localized("%@ is compressing memory and using the disk instead. Using the most: %@.",
                                         systemName(), slowdownNames(top));
    causes.push_back(slowdownCause(Kind::memory, Severity::major, localized("Memory is running short"),
                                   std::move(detail), SlowdownCause::Show{Destination::memory}));
    memoryShort = true;
  } else if (static_cast<double>(last.system.memory.swapUsedBytes) >= swapBytes) {
    causes.push_back(
        slowdownCause(Kind::swap, Severity::minor,
                      localized("%@ of memory is on the disk", Formatters::memory(last.system.memory.swapUsedBytes)),
                      localized("Memory ran short earlier. Apps that come back to it may pause for a moment."),
                      SlowdownCause::Show{Destination::memory}));
    memoryShort = true;
  }

  // Unused apps, worth quitting only when memory is short.
  if (memoryShort) {
    // The total covers every unused app, but only the first three are named, in the order the
    // caller gave them.
    double held = 0;
    for (const auto& app : unused) held += static_cast<double>(app.memoryBytes);
    if (held >= unusedMemory) {
      std::vector<AppIdentity> named;
      for (std::size_t i = 0; i < unused.size() && i < 3; ++i) named.push_back(unused[i].app);
      causes.push_back(slowdownCause(
          Kind::unusedApps, Severity::minor, localized("Open but unused for days: %@", slowdownNames(named)),
          localized("Together they hold %@ of memory. Quitting frees it.", Formatters::memory(held)),
          SlowdownCause::ShowUnusedApps{}));
    }
  }

  // The processor, then each app keeping one and a half cores or more busy.
  if (busy) {
    // The top list leaves out system entries, so an empty one here means that no other app had a
    // load above zero.
    const auto top = topSlowdownApps(w.appCPU, w);
    std::string detail = top.empty() ? localized("Most of it is %@'s own work. CPU shows which part.", systemName())
                                     : localized("Using the most: %@.", slowdownNames(top));
    causes.push_back(slowdownCause(Kind::busyCPU, Severity::major,
                                   localized("The processor is %lld%% busy", wholePercent(load)), std::move(detail),
                                   SlowdownCause::Show{Destination::cpu}));
  }
  for (const auto& [id, average] : largestFirst(w.appCPU)) {
    const auto identity = w.identities.find(id);
    if (identity == w.identities.end() || identity->second.kind == AppIdentity::Kind::system) continue;
    // An app's percentage is a share of the whole processor, so 25% on 8 cores makes 2 cores.
    const double cores = average / 100 * w.cores;
    // The entries come largest first with NaN at the end, so the first one under the limit ends
    // the search. System entries are skipped before this test and do not stop it.
    if (!(cores >= busyAppCores)) break;
    const AppIdentity& app = identity->second;
    causes.push_back(SlowdownCause{Kind::busyApp, loadSeverity,
                                   localized("%@ is using %@ cores", app.name, Formatters::number(cores, 1)),
                                   localized("If it isn't doing something you asked for, quitting it frees them."), app,
                                   SlowdownCause::Quit{app}});
  }

  // The system's own background work, in cores on average.
  const auto& activities = backgroundActivities();
  // One total per activity, at the same index as in the table.
  std::vector<double> activityCores(activities.size(), 0);
  for (const auto& snapshot : snapshots) {
    // A snapshot without system process ids adds nothing here, yet it still counts in the divisor
    // and so lowers the average.
    if (snapshot.systemPIDs.empty()) continue;
    for (const auto& process : snapshot.processes) {
      // The name alone is not enough: a process that merely shares a listed name is left out
      // unless its id is among the system's.
      if (!snapshot.systemPIDs.contains(process.pid)) continue;
      for (std::size_t i = 0; i < activities.size(); ++i)
        if (activities[i].names.contains(process.name)) {
          // Averaged over the run in cores: a process at 10% of 8 cores in one of four snapshots
          // adds 0.2.
          activityCores[i] += process.cpuPercent / 100 * w.cores / w.count();
          break;
        }
    }
  }
  for (std::size_t i = 0; i < activities.size(); ++i) {
    // Several processes doing one job are judged by their sum, so helpers that are each small can
    // still pass the limit together.
    if (!(activityCores[i] >= backgroundCores)) continue;
    auto [title, detail] = backgroundTexts(activities[i].kind);
    causes.push_back(slowdownCause(activities[i].kind, loadSeverity, std::move(title), std::move(detail),
                                   SlowdownCause::NoAction{}));
  }

  // The startup disk: nearly full, or busy.
  if (const auto boot = last.system.disk.bootVolume(); boot && boot->totalBytes != 0) {
    // Either limit is enough: the absolute one catches small disks, the share catches large ones.
    // A volume with a total of zero was ruled out above, which keeps the division defined.
    const double free = static_cast<double>(boot->freeBytes);
    if (free < diskFreeBytes || free / static_cast<double>(boot->totalBytes) < diskFreeShare)
      causes.push_back(slowdownCause(
          Kind::diskFull, Severity::major,
          localized("The startup disk is almost full: %@ free", Formatters::bytes(free)),
          localized("%@ needs free space to work. Storage → Clean Up shows what you can get back.", systemName()),
          SlowdownCause::Show{Destination::storage}));
  }
  // Reads and writes are added together, as in the per-app disk averages used to name the apps.
  const double throughput = w.mean([](const Snapshot& s) { return s.system.disk.readBPS + s.system.disk.writeBPS; });
  if (throughput >= diskBusyBPS) {
    const auto top = topSlowdownApps(w.appDisk, w);
    std::string detail = top.empty() ? localized("Apps that open files may wait their turn.")
                                     : localized("Reading and writing the most: %@.", slowdownNames(top));
    causes.push_back(slowdownCause(Kind::diskBusy, Severity::minor,
                                   localized("The disk is busy: %@", Formatters::bytes(throughput) + "/s"),
                                   std::move(detail), SlowdownCause::Show{Destination::disk}));
  }

  // Graphics.
  if (last.system.gpu) {
    // The last snapshot must have a graphics processor, because its name is used in the text
    // below. Earlier snapshots without one count as 0 and pull the average down.
    const double gpu = w.mean([](const Snapshot& s) { return s.system.gpu ? s.system.gpu->utilizationPercent : 0.0; });
    if (gpu >= gpuBusyPercent) {
      const auto top = topSlowdownApps(w.appGPU, w);
      std::string detail =
          top.empty() ? localized("%@ is near its limit, so animations and video may stutter.", last.system.gpu->name)
                      : localized("Using it the most: %@.", slowdownNames(top));
      causes.push_back(slowdownCause(Kind::gpu, Severity::major, localized("The graphics processor is busy"),
                                     std::move(detail), SlowdownCause::Show{Destination::gpu}));
    }
  }

  if (lowPowerMode)
    causes.push_back(
        slowdownCause(Kind::lowPower, Severity::minor, localized("Low Power Mode is on"),
                      localized("%@ runs slower to save battery. Settings → Power turns it off.", systemName()),
                      SlowdownCause::Show{Destination::battery}));

  // The sort is stable, so causes of equal severity stay in the order of the checks above: heat
  // comes before a busy processor when both are major.
  std::stable_sort(causes.begin(), causes.end(),
                   [](const SlowdownCause& a, const SlowdownCause& b) { return a.severity < b.severity; });
  return causes;
}

}  // namespace ombrelith::core
