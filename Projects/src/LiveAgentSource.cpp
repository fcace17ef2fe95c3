#include "Projects/LiveAgentSource.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <set>

#include "Core/Foundation/UniqueFd.h"
#include "Core/Records/Snapshot.h"
#include "Platform/ProcessFiles.h"

namespace ombrelith::projects {

namespace {

constexpr double busiestChildShare = 0.05;
constexpr std::size_t busiestChildLimit = 3;

std::string_view agentLastComponent(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos || path == "/" ? path : path.substr(slash + 1);
}

std::string agentHomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

core::Duration awakeNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Whether a command name lets its process be an agent's root. Every root is
// named one of the agents' names or a JavaScript runtime's ("node…",
// "bun"); the agents' names are all shorter than the kernel's 15-byte cut,
// and a cut name rebuilt from the executable still starts with "node" when
// the cut one did, so the command name alone decides. For the same reason
// the name a snapshot shows (the command name, or the rebuilt one where the
// kernel cut it) decides exactly as the command name does.
bool mayBeAgentRoot(const std::string& name) {
  if (name.starts_with("node") || name == "bun") return true;
  core::AgentDetection::Entry entry;
  entry.name = name;
  return core::AgentDetection::agent(entry).has_value();
}

// Whether some process of the user's can be an agent's root, judged from
// the command names alone, so a table without any agent (nearly every
// minute of nearly every machine) costs no full read of every process. The
// processes of `recent` are judged by the names it shows; every other
// process (one started since, or the whole table without a snapshot) by
// its small stat file. A stat that cannot be parsed counts as a candidate;
// a candidate counts only when it is the user's (another user's agent is no
// session here).
bool anyAgentCandidate(const ProcessInspector& inspector, uid_t user, const core::Snapshot* recent) {
  auto isUsers = [&](std::int32_t pid) {
    auto identity = inspector.identity(pid);
    return identity && identity->uid == user;
  };
  std::vector<std::int32_t> named;
  if (recent) {
    named.reserve(recent->processes.size());
    for (const auto& process : recent->processes) {
      if (process.pid < 1) continue;
      if (mayBeAgentRoot(process.name) && isUsers(process.pid)) return true;
      named.push_back(process.pid);
    }
    std::sort(named.begin(), named.end());
  }
  const auto folder = inspector.roots().proc;
  std::string name;
  for (auto pid : inspector.allPIDs()) {
    if (pid < 1 || std::binary_search(named.begin(), named.end(), pid)) continue;
    core::UniqueFd file(::open((folder / std::to_string(pid) / "stat").c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) continue;  // gone, or unreadable: its identity cannot be read either
    char buffer[4096];
    const ssize_t length = ::read(file.get(), buffer, sizeof buffer);
    if (length <= 0) continue;
    const auto stat = platform::parseProcessStat(std::string_view(buffer, static_cast<std::size_t>(length)));
    if (!stat) return true;
    name.assign(stat->name);
    if (mayBeAgentRoot(name) && isUsers(pid)) return true;
  }
  return false;
}

}  // namespace

LiveAgentSource::Environment LiveAgentSource::Environment::live() {
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return {::getuid(),
          static_cast<std::int32_t>(::getpgrp()),
          online > 1 ? static_cast<double>(online) : 1.0,
          agentHomeFolder(),
          [](const std::string& path) {
            struct stat info {};
            return ::stat(path.c_str(), &info) == 0;
          },
          awakeNow,
          [] { return core::ReferenceClock::now(); }};
}

LiveAgentSource::LiveAgentSource(ProcessInspector inspector, Environment environment)
    : inspector_(std::move(inspector)), environment_(std::move(environment)) {
  if (!(environment_.cores >= 1)) environment_.cores = 1;
}

std::vector<core::AgentDetection::Entry> LiveAgentSource::processTable(const ProcessInspector& inspector, uid_t user) {
  std::vector<core::AgentDetection::Entry> table;
  for (auto pid : inspector.allPIDs()) {
    if (pid < 1) continue;
    auto identity = inspector.identity(pid);
    if (!identity || identity->uid != user) continue;
    core::AgentDetection::Entry entry;
    entry.pid = pid;
    entry.parentPID = identity->parentPID;
    entry.name = identity->name;
    entry.path = inspector.executablePath(pid);
    if (entry.name.starts_with("node") || entry.name == "bun") entry.arguments = inspector.arguments(pid);
    table.push_back(std::move(entry));
  }
  return table;
}

std::string LiveAgentSource::projectName(std::string_view directory, std::string_view home,
                                         const ProjectDetection::Exists& exists) {
  constexpr std::string_view worktrees = "/.claude/worktrees/";
  if (auto at = directory.find(worktrees); at != std::string_view::npos)
    return projectName(directory.substr(0, at), home, exists);
  if (auto root = ProjectDetection::root(directory, home, exists)) return std::string(agentLastComponent(root->path));
  return std::string(agentLastComponent(directory));
}

std::vector<core::TerminationTarget> LiveAgentSource::stopTargets(
    const core::AgentDetection::Entry& root, const std::vector<core::AgentDetection::Entry>& processes) const {
  std::vector<core::TerminationTarget> targets;
  auto basics = inspector_.basics(root.pid);
  const bool leadsGroup = basics && basics->processGroupID == root.pid &&
                          ProjectDetection::isDevGroup(root.pid, environment_.ownGroup, {{root.name, root.path}});
  if (leadsGroup) {
    targets.push_back(core::TerminationTarget::processGroup(root.pid));
    for (const auto& process : processes) {
      auto member = inspector_.basics(process.pid);
      if (!member || member->processGroupID != root.pid)
        targets.push_back(core::TerminationTarget::process(process.pid));
    }
    return targets;
  }
  targets.push_back(core::TerminationTarget::process(root.pid));
  for (const auto& process : processes) targets.push_back(core::TerminationTarget::process(process.pid));
  return targets;
}

std::expected<std::vector<core::AgentSession>, core::SamplingError> LiveAgentSource::sessions() {
  return sessionsAfter(nullptr);
}

std::expected<std::vector<core::AgentSession>, core::SamplingError> LiveAgentSource::sessionsAmong(
    const core::Snapshot& recent) {
  return sessionsAfter(&recent);
}

std::expected<std::vector<core::AgentSession>, core::SamplingError> LiveAgentSource::sessionsAfter(
    const core::Snapshot* recent) {
  std::lock_guard lock(mutex_);
  if (!anyAgentCandidate(inspector_, environment_.user, recent)) {
    // No session: the same answer the whole table gives, with the same
    // (empty) CPU baseline kept for the next call.
    previous_ = Reading{environment_.awake(), environment_.wall(), {}};
    return std::vector<core::AgentSession>{};
  }
  const auto table = processTable(inspector_, environment_.user);
  const auto found = core::AgentDetection::sessions(table);
  const core::Duration now = environment_.awake();
  const core::Date wall = environment_.wall();
  const double elapsed = previous_ ? core::toSeconds(now - previous_->at) : 0;
  Reading reading{now, wall, {}};

  std::vector<core::AgentSession> sessions;
  for (const auto& session : found) {
    core::AgentSession out;
    out.pid = session.root.pid;
    out.agent = session.agent;
    std::vector<std::pair<std::string, double>> children;
    auto measure = [&](const core::AgentDetection::Entry& process, bool isRoot) {
      auto usage = inspector_.usage(process.pid);
      auto identity = inspector_.platform().identity(process.pid);
      if (!usage || !identity) return;
      out.memoryBytes += usage->footprintBytes;
      reading.cpu[process.pid] = {identity->startTicks, usage->cpuTime};
      std::optional<core::Duration> baseline;
      if (previous_) {
        auto before = previous_->cpu.find(process.pid);
        if (before != previous_->cpu.end() && before->second.started == identity->startTicks)
          baseline = before->second.cpu;
        else if (identity->startedAt >= previous_->wall)
          baseline = core::Duration{};  // began during the interval
      }
      if (elapsed > 0 && baseline && usage->cpuTime >= *baseline) {
        const double share = core::toSeconds(usage->cpuTime - *baseline) / elapsed / environment_.cores * 100;
        out.cpuPercent += share;
        if (!isRoot) children.emplace_back(process.name, share);
      }
    };
    measure(session.root, true);
    for (const auto& descendant : session.descendants) measure(descendant, false);

    out.directory = inspector_.workingDirectory(session.root.pid);
    auto basics = inspector_.basics(session.root.pid);
    out.startedAt = basics ? basics->startedAt : wall;
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::set<std::string> named;
    for (const auto& [name, share] : children) {
      if (out.busiestChildren.size() >= busiestChildLimit) break;
      if (share > busiestChildShare && named.insert(name).second) out.busiestChildren.push_back(name);
    }
    if (out.directory) out.project = projectName(*out.directory, environment_.home, environment_.exists);
    out.host = core::AgentDetection::host(session.root.pid, table);
    out.processCount = static_cast<std::int64_t>(session.descendants.size()) + 1;
    out.stopTargets = stopTargets(session.root, session.descendants);
    sessions.push_back(std::move(out));
  }
  previous_ = std::move(reading);
  std::stable_sort(sessions.begin(), sessions.end(), [](const core::AgentSession& a, const core::AgentSession& b) {
    if (a.cpuPercent != b.cpuPercent) return a.cpuPercent > b.cpuPercent;
    return a.memoryBytes > b.memoryBytes;
  });
  return sessions;
}

}  // namespace ombrelith::projects
