#include "Grouping/LiveAppResolver.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "Core/Foundation/Hashing.h"
#include "Platform/AppScopes.h"
#include "Platform/DesktopEntries.h"
#include "Platform/SystemFacts.h"
#include "PrivateAPIs/ResponsiblePID.h"

namespace ombrelith::grouping {

namespace {

// The overflow account ("nobody"): a system account although its id lies
// above the regular ones.
constexpr std::uint32_t nobodyUID = 65534;

// One process instance, whatever program it runs.
struct InstanceKey {
  std::int32_t pid = 0;
  core::Date start;
  friend bool operator==(const InstanceKey&, const InstanceKey&) = default;
};

struct InstanceKeyHash {
  std::size_t operator()(const InstanceKey& key) const { return core::hashFields(key.pid, key.start); }
};

// A process that executes a new program keeps its pid and start but gets a
// new key, and is resolved afresh.
struct ProcessKey {
  std::int32_t pid = 0;
  core::Date start;
  std::optional<std::string> path;
  friend bool operator==(const ProcessKey&, const ProcessKey&) = default;
};

struct ProcessKeyHash {
  std::size_t operator()(const ProcessKey& key) const { return core::hashFields(key.pid, key.start, key.path); }
};

// The identity of an instance running one program. The cache finds it by the
// instance alone and compares the path only then: hashing every path at every
// pass cost more than the rest of the lookup.
struct CachedIdentity {
  std::optional<std::string> path;
  core::AppIdentity identity;
};

// What the control group says about one process instance, and the desktop
// file of its app when one was found.
struct Scope {
  bool isSystem = false;
  std::optional<std::string> desktopID;
  std::optional<std::string> desktopFile;
};

struct CachedBundle {
  std::optional<std::filesystem::file_time_type> modified;
  std::optional<platform::DesktopEntry> entry;
  core::ContinuousClock::time_point checkedAt;
};

std::string desktopIDOfFile(std::string_view path) {
  if (auto slash = path.rfind('/'); slash != std::string_view::npos) path = path.substr(slash + 1);
  if (path.ends_with(".desktop")) path.remove_suffix(8);
  return std::string(path);
}

}  // namespace

struct LiveAppResolver::State {
  Options options;
  std::vector<std::filesystem::path> dataFolders;
  std::uint32_t userID = 0;
  std::uint32_t firstRegularUID = 1000;

  // Each instance's latest program in `identities`; the programs it ran
  // before, while they are still cached, in `earlierPrograms` (rarely any).
  std::unordered_map<InstanceKey, CachedIdentity, InstanceKeyHash> identities;
  std::unordered_map<ProcessKey, core::AppIdentity, ProcessKeyHash> earlierPrograms;
  std::unordered_map<InstanceKey, Scope, InstanceKeyHash> scopes;
  std::unordered_map<std::string, CachedBundle> bundles;

  // The last answer, updated in place by the next pass.
  std::unordered_map<std::int32_t, core::AppIdentity> answer;
  std::vector<std::int32_t> passPIDs;

  // The programs the desktop entries start, for the user's processes that
  // run in no app unit (no systemd user manager, or a program started outside
  // one). Rebuilt at most every bundleRecheck.
  struct EntryProgram {
    std::string program;  // as the Exec line names it: a bare name or a path
    std::string file;
    bool shown = true;  // the entry is shown in menus
  };
  std::vector<EntryProgram> programs;
  std::optional<core::ContinuousClock::time_point> programsBuiltAt;

  void buildPrograms() {
    const auto now = options.now();
    if (programsBuiltAt && now - *programsBuiltAt < bundleRecheck) return;
    programsBuiltAt = now;
    programs.clear();
    for (const auto& file : platform::desktopFilesByID(dataFolders)) {
      const auto& entry = desktopEntry(file.string());
      // A program an entry runs inside a terminal is the terminal's, as an
      // app unit would have it: typed at a prompt, it is no app of its own.
      if (!entry || !entry->exec || entry->terminal) continue;
      if (auto program = platform::desktopEntryProgram(*entry->exec))
        programs.push_back({std::move(*program), file.string(), !entry->noDisplay});
    }
  }

  // The one entry that starts a program. Where several start it (a browser
  // and its URL handler, a launcher and the games it starts), the one shown
  // in menus names it; when that does not settle it, none does.
  std::optional<std::string> desktopFileStarting(const std::string& executablePath) {
    buildPrograms();
    const EntryProgram* chosen = nullptr;
    std::size_t matches = 0, shown = 0;
    const EntryProgram* firstShown = nullptr;
    for (const auto& entry : programs) {
      if (!platform::isDesktopEntryProgram(entry.program, executablePath)) continue;
      ++matches;
      chosen = &entry;
      if (entry.shown && ++shown == 1) firstShown = &entry;
    }
    if (shown == 1) return firstShown->file;
    if (shown == 0 && matches == 1) return chosen->file;
    return std::nullopt;
  }

  using IdentityEntry = std::pair<const InstanceKey, CachedIdentity>;
  using AnswerEntry = std::pair<const std::int32_t, core::AppIdentity>;

  // The last pass's processes in its order (only kept for a pass in
  // increasing pid order), each with the cache entry and the answer entry it
  // ended with, which hold the same identity. The next pass, nearly always
  // in pid order too, walks them beside its readings instead of looking each
  // process up in two hash tables, three scattered reads apiece. A cache
  // entry is taken only when it is the one the lookup would find (the same
  // instance running the same program); entries are erased only when ended
  // processes are forgotten, which drops the list.
  struct Hint {
    std::int32_t pid = 0;
    const IdentityEntry* cached = nullptr;
    AnswerEntry* answered = nullptr;
  };
  std::vector<Hint> hints, nextHints;

  // The cache's identity for a reading, and its entry among the latest
  // programs when it is one.
  const core::AppIdentity* cachedIdentity(const core::ProcessReading& reading, const IdentityEntry*& entry) const {
    entry = nullptr;
    auto found = identities.find(InstanceKey{reading.pid, reading.startTime});
    if (found == identities.end()) return nullptr;
    if (found->second.path == reading.executablePath) {
      entry = &*found;
      return &found->second.identity;
    }
    if (earlierPrograms.empty()) return nullptr;
    auto earlier = earlierPrograms.find(ProcessKey{reading.pid, reading.startTime, reading.executablePath});
    return earlier != earlierPrograms.end() ? &earlier->second : nullptr;
  }

  const IdentityEntry* cacheIdentity(const core::ProcessReading& reading, const core::AppIdentity& identity) {
    auto [found, inserted] = identities.try_emplace(InstanceKey{reading.pid, reading.startTime},
                                                    CachedIdentity{reading.executablePath, identity});
    if (inserted) return &*found;
    CachedIdentity& latest = found->second;
    if (latest.path == reading.executablePath) {
      latest.identity = identity;
      return &*found;
    }
    // A new program of a known instance: the one it ran before stays cached
    // beside it until it is forgotten with the rest.
    earlierPrograms.insert_or_assign(ProcessKey{reading.pid, reading.startTime, std::move(latest.path)},
                                     std::move(latest.identity));
    earlierPrograms.erase(ProcessKey{reading.pid, reading.startTime, reading.executablePath});
    latest = CachedIdentity{reading.executablePath, identity};
    return &*found;
  }

  // Keeps the cached identities of the programs that `readings` run.
  void keepIdentitiesOf(const std::vector<core::ProcessReading>& readings) {
    hints.clear();
    nextHints.clear();
    std::unordered_set<ProcessKey, ProcessKeyHash> current;
    current.reserve(readings.size());
    for (const auto& r : readings) current.insert(ProcessKey{r.pid, r.startTime, r.executablePath});
    auto running = [&](const InstanceKey& key, const std::optional<std::string>& path) {
      return current.contains(ProcessKey{key.pid, key.start, path});
    };
    std::erase_if(identities, [&](const auto& entry) { return !running(entry.first, entry.second.path); });
    std::erase_if(earlierPrograms, [&](const auto& entry) { return !current.contains(entry.first); });
    // An earlier program still running whose instance lost its latest one
    // takes the latest's place.
    for (auto it = earlierPrograms.begin(); it != earlierPrograms.end();) {
      const InstanceKey instance{it->first.pid, it->first.start};
      if (identities.contains(instance)) {
        ++it;
        continue;
      }
      identities.emplace(instance, CachedIdentity{it->first.path, std::move(it->second)});
      it = earlierPrograms.erase(it);
    }
  }

  std::size_t identityCount() const { return identities.size() + earlierPrograms.size(); }

  bool isSystemAccount(std::uint32_t uid) const {
    return static_cast<std::int32_t>(uid) < static_cast<std::int32_t>(firstRegularUID) || uid == nobodyUID;
  }

  const Scope& scope(const core::ProcessReading& reading) {
    const InstanceKey key{reading.pid, reading.startTime};
    if (auto known = scopes.find(key); known != scopes.end()) return known->second;
    auto facts = platform::readProcessScope(reading.pid, options.roots);
    Scope scope{.isSystem = facts.isSystem, .desktopID = std::move(facts.desktopID)};
    if (scope.desktopID) {
      if (auto file = platform::findDesktopFile(*scope.desktopID, dataFolders)) scope.desktopFile = file->string();
    } else if (!scope.isSystem && reading.uid == userID && reading.executablePath) {
      // No app unit names one of the user's processes: the desktop entry
      // that starts its program does. Other accounts' programs are never
      // claimed this way: a service that shares a program's name is no app.
      if (auto file = desktopFileStarting(*reading.executablePath)) {
        scope.desktopID = desktopIDOfFile(*file);
        scope.desktopFile = std::move(file);
      }
    }
    return scopes.emplace(key, std::move(scope)).first->second;
  }

  const std::optional<platform::DesktopEntry>& desktopEntry(const std::string& path) {
    const auto now = options.now();
    auto cached = bundles.find(path);
    if (cached != bundles.end() && now - cached->second.checkedAt < bundleRecheck) return cached->second.entry;

    std::error_code error;
    std::optional<std::filesystem::file_time_type> modified;
    if (auto time = std::filesystem::last_write_time(path, error); !error) modified = time;

    if (cached != bundles.end() && cached->second.modified == modified) {
      cached->second.checkedAt = now;
      return cached->second.entry;
    }
    CachedBundle fresh{modified, platform::readDesktopEntry(path), now};
    if (cached != bundles.end()) {
      cached->second = std::move(fresh);
      return cached->second.entry;
    }
    return bundles.emplace(path, std::move(fresh)).first->second.entry;
  }

  std::optional<BundleInfo> bundleInfo(const std::string& path) {
    const auto& entry = desktopEntry(path);
    if (!entry) return std::nullopt;
    std::string id = desktopIDOfFile(path);
    std::string name = AppResolution::appName(entry->name, std::nullopt, id, path);
    return BundleInfo{path, std::move(id), std::move(name)};
  }

  // The app a process runs as, when its unit names one whose desktop entry
  // can be read.
  std::optional<RunningApp> runningApp(const core::ProcessReading& reading) {
    const Scope& facts = scope(reading);
    if (!facts.desktopFile) return std::nullopt;
    const auto& entry = desktopEntry(*facts.desktopFile);
    if (!entry) return std::nullopt;
    return RunningApp{reading.pid, facts.desktopID,
                      AppResolution::appName(entry->name, std::nullopt, facts.desktopID, *facts.desktopFile),
                      facts.desktopFile, !entry->noDisplay};
  }
};

LiveAppResolver::LiveAppResolver() : LiveAppResolver(Options{}) {}

LiveAppResolver::LiveAppResolver(Options options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.dataFolders = options.dataFolders ? *options.dataFolders : platform::dataFoldersFromEnvironment();
  s.userID = options.userID ? *options.userID : static_cast<std::uint32_t>(::getuid());
  s.firstRegularUID = platform::firstRegularUserID(options.roots);
  if (!options.now) options.now = [] { return core::ContinuousClock::now(); };
  if (!options.responsible)
    options.responsible = [](std::int32_t pid) { return privateapis::ResponsiblePID::responsible(pid); };
  s.options = std::move(options);
}

LiveAppResolver::~LiveAppResolver() = default;

const std::unordered_map<std::int32_t, core::AppIdentity>& LiveAppResolver::resolve(
    const std::vector<core::ProcessReading>& readings) {
  std::lock_guard lock(mutex_);
  State& s = *state_;

  // The last pass's answer is brought up to this pass: a process whose
  // identity stands keeps its entry, with no copy.
  auto& answer = s.answer;
  answer.reserve(readings.size());
  std::vector<core::ProcessReading> misses;
  bool increasing = true;  // then no pid is met twice
  for (std::size_t i = 1; i < readings.size() && increasing; ++i) increasing = readings[i - 1].pid < readings[i].pid;
  // Both passes in pid order: the last pass's list says which processes
  // ended (its pids that this pass passes by), and its entries are met in
  // order.
  const bool hinted = increasing && !s.hints.empty();
  const auto& hints = s.hints;
  auto& next = s.nextHints;
  next.clear();
  if (increasing) next.reserve(readings.size());
  std::vector<std::size_t> missAt;  // where each miss is in `next`
  std::size_t h = 0;
  constexpr std::size_t ahead = 8;
  for (const auto& reading : readings) {
    const State::IdentityEntry* entry = nullptr;
    State::AnswerEntry* answered = nullptr;
    const core::AppIdentity* cached = nullptr;
    if (hinted) {
      for (; h < hints.size() && hints[h].pid < reading.pid; ++h) answer.erase(hints[h].pid);
      if (h < hints.size() && hints[h].pid == reading.pid) {
        if (h + 2 * ahead < hints.size()) {
          __builtin_prefetch(hints[h + 2 * ahead].cached);
          __builtin_prefetch(hints[h + 2 * ahead].answered);
        }
        if (h + ahead < hints.size() && hints[h + ahead].cached && hints[h + ahead].cached->second.path)
          __builtin_prefetch(hints[h + ahead].cached->second.path->data());
        const auto& hint = hints[h++];
        answered = hint.answered;
        if (hint.cached && hint.cached->first == InstanceKey{reading.pid, reading.startTime} &&
            hint.cached->second.path == reading.executablePath) {
          entry = hint.cached;
          cached = &entry->second.identity;
        }
      }
    }
    const bool fromHint = cached != nullptr && answered != nullptr;
    if (!cached) cached = s.cachedIdentity(reading, entry);
    if (!cached) {
      // Resolved below; until then the pid's last identity no longer holds.
      answer.erase(reading.pid);
      misses.push_back(reading);
      if (increasing) {
        missAt.push_back(next.size());
        next.push_back({reading.pid, nullptr, nullptr});
      }
      continue;
    }
    // An entry met through the list already holds its cache entry's identity.
    if (!fromHint) {
      auto [found, inserted] = answer.try_emplace(reading.pid, *cached);
      if (!inserted && found->second != *cached) found->second = *cached;
      answered = &*found;
    }
    if (increasing) next.push_back({reading.pid, entry, answered});
  }
  if (hinted)
    for (; h < hints.size(); ++h) answer.erase(hints[h].pid);

  // Forget the pids of processes that have ended.
  if (!increasing) {
    s.passPIDs.clear();
    for (const auto& reading : readings) s.passPIDs.push_back(reading.pid);
    std::ranges::sort(s.passPIDs);
    s.passPIDs.erase(std::unique(s.passPIDs.begin(), s.passPIDs.end()), s.passPIDs.end());
    if (answer.size() + misses.size() > s.passPIDs.size())
      std::erase_if(answer, [&](const auto& entry) { return !std::ranges::binary_search(s.passPIDs, entry.first); });
  } else if (answer.size() + misses.size() > readings.size()) {
    std::erase_if(answer, [&](const auto& entry) {
      return !std::ranges::binary_search(readings, entry.first, {}, &core::ProcessReading::pid);
    });
  }
  // The list is this pass's once its misses are resolved (and none when this
  // pass is not in pid order).
  auto keepHints = [&] {
    if (increasing)
      std::swap(s.hints, next);
    else
      s.hints.clear();
  };
  if (misses.empty()) {
    keepHints();
    return answer;
  }
  if (misses.empty()) return answer;

  std::unordered_map<std::int32_t, std::int32_t> responsible;
  for (const auto& miss : misses) {
    if (auto owner = s.options.responsible(miss.pid)) responsible.insert_or_assign(miss.pid, *owner);
  }

  // The rules look a process up only along the parent chains of the misses
  // and of their responsible processes, so only those readings are copied,
  // not the whole pass for a few new processes. The first reading of a pid
  // is the one kept.
  std::vector<const core::ProcessReading*> sorted;
  sorted.reserve(readings.size());
  for (const auto& reading : readings) sorted.push_back(&reading);
  std::ranges::stable_sort(sorted, {}, &core::ProcessReading::pid);
  std::unordered_map<std::int32_t, core::ProcessReading> byPID;
  auto addChain = [&](std::int32_t pid) {
    // Each step adds a pid or stops, so a cycle of parents ends too.
    for (;;) {
      auto found = std::ranges::lower_bound(sorted, pid, {}, &core::ProcessReading::pid);
      if (found == sorted.end() || (*found)->pid != pid) return;
      if (!byPID.try_emplace(pid, **found).second || pid <= 1) return;
      pid = (*found)->parentPID;
    }
  };
  for (const auto& miss : misses) {
    addChain(miss.pid);
    if (auto owner = responsible.find(miss.pid); owner != responsible.end()) addChain(owner->second);
  }

  // The apps the rules may meet: those of the misses, their responsible
  // processes and their ancestors. Each process instance's unit is read once.
  std::unordered_map<std::int32_t, RunningApp> running;
  std::unordered_set<std::int32_t> visited;
  auto walk = [&](std::int32_t pid) {
    for (std::size_t steps = 0; pid > 1 && steps < 64 && visited.insert(pid).second; ++steps) {
      auto reading = byPID.find(pid);
      if (reading == byPID.end()) return;
      if (auto app = s.runningApp(reading->second)) running.emplace(pid, std::move(*app));
      pid = reading->second.parentPID;
    }
  };
  for (const auto& miss : misses) {
    if (auto owner = responsible.find(miss.pid); owner != responsible.end()) walk(owner->second);
    walk(miss.pid);
  }

  const AppResolution::Conventions conventions{
      .isSystemAccount = [&s](std::uint32_t uid) { return s.isSystemAccount(uid); },
      // Kernel threads, system services and service managers; root's
      // processes and those of system accounts that no app claims.
      .isSystemProcess =
          [&s](const core::ProcessReading& reading) {
            return reading.uid == 0 || (reading.uid != s.userID && s.isSystemAccount(reading.uid)) ||
                   s.scope(reading).isSystem;
          },
      // Which desktop file describes an app says nothing about whether the
      // app is the system's.
      .isSystemBundle = [](std::string_view) { return false; },
  };
  auto resolved = AppResolution::identities(
      misses, byPID, responsible, running, s.userID, [&s](const std::string& path) { return s.bundleInfo(path); },
      conventions);

  for (std::size_t i = 0; i < misses.size(); ++i) {
    const auto& miss = misses[i];
    auto identity = resolved.find(miss.pid);
    if (identity == resolved.end()) continue;  // the rules answer every pid; kept safe regardless
    const auto* entry = s.cacheIdentity(miss, identity->second);
    auto answered = answer.insert_or_assign(miss.pid, identity->second).first;
    if (increasing) next[missAt[i]] = {miss.pid, entry, &*answered};
  }
  keepHints();

  // Forget processes that have ended once the caches hold twice the pass.
  const std::size_t limit = 2 * readings.size();
  if (s.identityCount() > limit) s.keepIdentitiesOf(readings);
  if (s.scopes.size() > limit) {
    std::unordered_set<InstanceKey, InstanceKeyHash> current;
    current.reserve(readings.size());
    for (const auto& r : readings) current.insert(InstanceKey{r.pid, r.startTime});
    std::erase_if(s.scopes, [&](const auto& entry) { return !current.contains(entry.first); });
  }
  return answer;
}

std::optional<BundleInfo> LiveAppResolver::bundleInfo(const std::string& path) {
  std::lock_guard lock(mutex_);
  return state_->bundleInfo(path);
}

std::size_t LiveAppResolver::cachedIdentityCount() const {
  std::lock_guard lock(mutex_);
  return state_->identityCount();
}

}  // namespace ombrelith::grouping
