/*
 * Finds which project a running compiler works on and which processes start a test run. Both
 * locate() methods filter a snapshot by process name, drop remembered pids that are no longer
 * among the matches and ask the inspector about the new ones. The answers stay in projects_ and
 * known_, so a process already seen costs no further reads. A test process started by another one
 * is tied to it through rootPID() and not reported on its own.
 */
#include "Projects/BuildLocators.h"

#include <algorithm>
#include <set>

#include "Projects/LiveAgentSource.h"
#include "Projects/ProjectMonitor.h"

namespace ombrelith::projects {

namespace {

// How far rootPID() climbs: the parent and at most five ancestors above it, so an unrelated
// process costs a bounded number of identity reads.
constexpr int testRootSearchSteps = 6;

}  // namespace

ProjectNaming ProjectNaming::live() {
  auto environment = ProjectMonitor::Environment::live();
  return {environment.home, environment.exists};
}

std::string ProjectNaming::name(std::string_view folder) const {
  return LiveAgentSource::projectName(folder, home, exists);
}

// Works on the text alone, so symbolic links are not resolved. "/a/./b//../c/" gives the parts a,
// b, then drops b for "..", then adds c: "/a/c".
std::string standardizedPath(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      // ".." removes the part before it. With nothing left to remove it is dropped at the root
      // ("/../x" is "/x") but kept in a relative path ("../../x" stays as it is).
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    // After the last piece this is one past the size, which ends the loop; a trailing slash yields
    // one more empty piece, dropped above.
    at = end + 1;
  }
  std::string standardized = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) standardized += '/';
    standardized += parts[i];
  }
  return standardized.empty() ? std::string(absolute ? "/" : "") : standardized;
}

// Joins with exactly one slash at the seam: "/a/" and "//b" give "/a/b". An empty path returns the
// component untouched, its leading slashes included.
std::string appendingPathComponent(std::string_view path, std::string_view component) {
  if (path.empty()) return std::string(component);
  std::string joined(path);
  if (!joined.ends_with('/')) joined += '/';
  while (component.starts_with('/')) component.remove_prefix(1);
  return joined + std::string(component);
}

bool CompilerLocator::isSkipped(std::string_view folder, std::string_view home) {
  std::string path(folder);
  // The added slash lets the folder itself match its prefix, while "/usr/local/gopher" does not
  // match "/usr/local/go/".
  if (!path.ends_with('/')) path += '/';
  const std::string homeFolder(home);
  for (const std::string& prefix :
       {homeFolder + "/.cargo/registry/", homeFolder + "/.cargo/git/", homeFolder + "/go/pkg/mod/",
        std::string("/usr/local/go/"), std::string("/opt/homebrew/")})
    if (path.starts_with(prefix)) return true;
  for (std::string_view inside : {"/node_modules/", "/SourcePackages/checkouts/", "/pkg/mod/"})
    if (path.find(inside) != std::string::npos) return true;
  return false;
}

std::vector<core::CompilerProcess> CompilerLocator::locate(const core::Snapshot& snapshot) {
  std::vector<const core::ProcessSample*> compilers;
  std::vector<std::int32_t> pids;
  for (const auto& process : snapshot.processes) {
    if (!core::BuildTracker::family(process.name)) continue;
    compilers.push_back(&process);
    pids.push_back(process.pid);
  }
  // The binary search in the next step needs sorted pids. Forgetting absent pids also means that a
  // number that comes back later is looked up afresh.
  std::sort(pids.begin(), pids.end());
  std::erase_if(projects_,
                [&](const auto& entry) { return !std::binary_search(pids.begin(), pids.end(), entry.first); });

  std::vector<core::CompilerProcess> located;
  for (const auto* process : compilers) {
    auto known = projects_.find(process->pid);
    if (known == projects_.end()) {
      std::optional<std::string> project;
      auto folder = inspector_.workingDirectory(process->pid);
      // The home folder, "/" and downloaded dependencies say nothing about the user's project, so
      // such a compiler is still listed, but without one.
      if (folder && *folder != naming_.home && *folder != "/" && !isSkipped(*folder, naming_.home)) {
        // Several compilers often share a folder, and naming it asks the file system; the second
        // cache spares that for new pids in a known folder.
        if (auto cached = folders_.find(*folder); cached != folders_.end()) {
          project = cached->second;
        } else {
          project = naming_.name(*folder);
          // Emptied rather than evicted: the cache stays small and cheap.
          if (folders_.size() > folderCacheLimit) folders_.clear();
          // The limit is checked before this insertion, so the cache can hold one entry more than
          // folderCacheLimit.
          folders_.emplace(*folder, *project);
        }
      }
      // An empty result is remembered too, so a process whose folder could not be read or was
      // skipped is not asked again while it stays in the snapshots.
      known = projects_.emplace(process->pid, std::move(project)).first;
    }
    located.push_back({process->pid, process->name, known->second, process->cpuPercent, process->footprintBytes});
  }
  return located;
}

// Climbs from the parent to the nearest test process. That one decides: if the folder does not lie
// inside its folder, the search ends without a root and the caller treats the process as a run of
// its own.
std::optional<std::int32_t> TestRunLocator::rootPID(std::int32_t parent, const std::optional<std::string>& folder,
                                                    const std::map<std::int32_t, core::TestCommand>& commands,
                                                    const std::map<std::int32_t, std::string>& folders) const {
  std::int32_t current = parent;
  for (int step = 0; step < testRootSearchSteps; ++step) {
    if (current < 2) return std::nullopt;
    if (commands.contains(current)) {
      auto found = folders.find(current);
      std::optional<std::string> theirs = found == folders.end() ? std::nullopt : std::optional(found->second);
      return core::TestRunRules::isInside(folder, theirs) ? std::optional(current) : std::nullopt;
    }
    // `commands` covers processes new in this snapshot, known_ those of earlier ones. An entry
    // without a value is a process found not to be a test, so the climb passes through it.
    if (auto known = known_.find(current); known != known_.end() && known->second) {
      if (!core::TestRunRules::isInside(folder, known->second->folder)) return std::nullopt;
      // A known ancestor that belongs to a run itself answers with the root of that run, not with
      // its own pid.
      return known->second->root ? known->second->root : std::optional(current);
    }
    auto identity = inspector_.identity(current);
    if (!identity) return std::nullopt;
    current = identity->parentPID;
  }
  return std::nullopt;
}

std::vector<core::TestProcess> TestRunLocator::locate(const core::Snapshot& snapshot) {
  std::vector<const core::ProcessSample*> candidates;
  std::vector<std::int32_t> pids;
  for (const auto& process : snapshot.processes) {
    if (!core::TestRunRules::needsArguments(process.name)) continue;
    candidates.push_back(&process);
    pids.push_back(process.pid);
  }
  std::sort(pids.begin(), pids.end());
  std::erase_if(known_, [&](const auto& entry) { return !std::binary_search(pids.begin(), pids.end(), entry.first); });
  std::vector<const core::ProcessSample*> fresh;
  for (const auto* process : candidates)
    if (!known_.contains(process->pid)) fresh.push_back(process);

  // Commands and folders of the new processes are gathered completely before the first root is
  // sought; otherwise a child listed ahead of its parent would miss it.
  std::map<std::int32_t, core::TestCommand> commands;
  std::map<std::int32_t, std::string> folders;
  for (const auto* process : fresh) {
    auto command = core::TestRunRules::command(process->name, inspector_.arguments(process->pid));
    if (!command) continue;
    commands.emplace(process->pid, *command);
    auto working = inspector_.workingDirectory(process->pid);
    std::optional<std::string> folder;
    // The command's own directory wins over the working one. With "/home/me/app" as working
    // folder, "../lib" becomes "/home/me/app/../lib" and then "/home/me/lib".
    if (command->directory && command->directory->starts_with('/'))
      folder = *command->directory;
    else if (command->directory)
      folder = appendingPathComponent(working.value_or(""), *command->directory);
    else
      folder = working;
    if (folder) folders.emplace(process->pid, standardizedPath(*folder));
  }

  for (const auto* process : fresh) {
    auto command = commands.find(process->pid);
    auto identity = command == commands.end() ? std::nullopt : inspector_.identity(process->pid);
    if (!identity) {
      // Stands for "not a test, or gone before its identity was read", and keeps the arguments
      // from being read again in the next snapshot.
      known_.emplace(process->pid, std::nullopt);
      continue;
    }
    std::optional<std::string> folder;
    if (auto found = folders.find(process->pid); found != folders.end()) folder = found->second;
    auto root = rootPID(identity->parentPID, folder, commands, folders);
    std::string project;
    // Just a run without a root is reported, so the search for a project name is spared for the
    // others.
    if (!root && folder && *folder != naming_.home && *folder != "/") project = naming_.name(*folder);
    known_.emplace(process->pid, Entry{command->second, identity->startedAt, std::move(project), folder, root});
  }

  // Rebuilt from known_ on each call: a run counts as watching or partial while a process tied to
  // it does, and loses the mark once that process is gone.
  std::set<std::int32_t> watchingRoots;
  std::set<std::int32_t> partialRoots;
  for (const auto& [pid, entry] : known_) {
    if (!entry || !entry->root) continue;
    if (entry->command.isWatching) watchingRoots.insert(*entry->root);
    if (entry->command.isPartial) partialRoots.insert(*entry->root);
  }
  std::vector<core::TestProcess> runs;
  for (const auto& [pid, entry] : known_) {
    if (!entry || entry->root) continue;
    runs.push_back({pid, entry->startedAt, entry->command.tool, entry->project,
                    entry->command.isPartial || partialRoots.contains(pid),
                    entry->command.isWatching || watchingRoots.contains(pid)});
  }
  return runs;
}

}  // namespace ombrelith::projects
