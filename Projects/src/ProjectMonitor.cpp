/*
 * Builds the list of running projects in two phases. update takes each snapshot, feeds the
 * activity tracker and remembers which pids are worth a look; projects then inspects those pids
 * and turns the ones that listen on a port inside a project folder into servers. Until update has
 * run there are no candidates and the list is empty. Both hold the same mutex throughout, so an
 * update waits while a list is being built.
 */
#include "Projects/ProjectMonitor.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>

namespace ombrelith::projects {

namespace {

// Has to match the length limit in ProjectDetection::isDevGroup, which rejects longer chains.
constexpr std::size_t devGroupChainLimit = 8;

// An unset or empty HOME falls back to the user database. If that fails too the result is empty,
// and ProjectDetection::root then has no home folder to stop at.
std::string monitorHomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

std::vector<std::uint16_t> monitorDistinctPorts(const std::vector<core::ListeningPort>& listening,
                                                std::vector<std::uint16_t> ports = {}) {
  for (const auto& port : listening) ports.push_back(port.port);
  // unique removes only neighbours, so the sort must come first. Starting from {3000} and adding
  // 8080 and 3000 gives {3000, 8080}.
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  return ports;
}

// A further member of a listed dev group adds its ports to the group's server.
void mergeGroupPorts(const std::vector<core::ListeningPort>& listening, std::int32_t group,
                     std::vector<std::pair<core::DevServer, std::string>>& servers) {
  for (auto& [server, folder] : servers) {
    // Servers that are stopped as a single process have no group here and are passed over.
    const auto* target = std::get_if<core::TerminationTarget::ProcessGroup>(&server.stopTarget.value);
    if (target && target->group == group) {
      server.ports = monitorDistinctPorts(listening, std::move(server.ports));
      return;
    }
  }
}

// Whether two process lists are equal, as `==` says. A later pass differs
// from the last one in some figure nearly always, so the figures of every
// process are compared before any of the texts.
bool sameProcesses(const std::vector<core::ProcessSample>& a, const std::vector<core::ProcessSample>& b) {
  // Processes are compared by position, so the same ones in another order count as a change. Equal
  // sizes also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& x = a[i];
    const auto& y = b[i];
    if (x.pid != y.pid || x.cpuPercent != y.cpuPercent || x.footprintBytes != y.footprintBytes ||
        x.diskReadBPS != y.diskReadBPS || x.diskWriteBPS != y.diskWriteBPS || x.energyMW != y.energyMW ||
        x.netInBPS != y.netInBPS || x.netOutBPS != y.netOutBPS || x.gpuPercent != y.gpuPercent ||
        x.energyImpact != y.energyImpact)
      return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

ProjectMonitor::Environment ProjectMonitor::Environment::live() {
  return {monitorHomeFolder(), static_cast<std::int32_t>(::getpid()), static_cast<std::int32_t>(::getpgrp()),
          [](const std::string& path) {
            // stat succeeds for folders as well as files, so either can be a marker. Any error,
            // even a denied access, counts as absent.
            struct stat info {};
            return ::stat(path.c_str(), &info) == 0;
          }};
}

ProjectMonitor::ProjectMonitor(std::function<core::Date()> clock, ProcessInspector inspector, Environment environment)
    : clock_(std::move(clock)), inspector_(std::move(inspector)), environment_(std::move(environment)) {}

void ProjectMonitor::update(const core::Snapshot& snapshot) {
  std::lock_guard lock(mutex_);
  // An unchanged list also skips the tracker, so its next interval runs from the last snapshot
  // that differed.
  if (sameProcesses(snapshot.processes, lastProcesses_)) return;
  // Assigned over the last snapshot's copy, whose strings mostly have room
  // for the new ones: no allocation for most processes at most ticks.
  lastProcesses_ = snapshot.processes;
  // The system's rows are one or two: a look through them is cheaper than
  // hashing every process's app.
  std::vector<std::string_view> systemApps;
  // The views point into snapshot, which outlives them.
  for (const auto& app : snapshot.apps)
    if (app.app.kind == core::AppIdentity::Kind::system) systemApps.push_back(app.app.id);
  candidates_.clear();
  // The filter also collects the candidates, which saves a second pass. This relies on observe
  // calling it exactly once per process, and on candidates_ having been cleared just before.
  auto considered = [&](const core::ProcessSample& process) {
    if (std::ranges::find(systemApps, std::string_view(process.app)) != systemApps.end()) return false;
    candidates_.push_back(process.pid);
    return true;
  };
  tracker_.observe(snapshot.processes, snapshot.at,
                   static_cast<std::int64_t>(snapshot.system.cpu.perCorePercent.size()), considered);
}

// Follows the parents from pid up to the group leader, both included. For node 300, its parent sh
// 200 and npm 100 in group 100 it returns three members.
std::vector<ProjectDetection::ChainMember> ProjectMonitor::chain(std::int32_t pid, std::int32_t group) const {
  std::vector<ProjectDetection::ChainMember> members;
  if (group <= 1) return members;
  std::int32_t current = pid;
  for (std::size_t step = 0; step < devGroupChainLimit; ++step) {
    auto identity = inspector_.identity(current);
    // Anything short of reaching the leader gives an empty chain, never a partial one, because
    // isDevGroup takes the last member for the leader.
    if (!identity) return {};
    members.push_back({identity->name, inspector_.executablePath(current)});
    if (current == group) return members;
    current = identity->parentPID;
    // Having climbed to pid 1 or below, the walk has missed the leader, for instance because it
    // has already exited.
    if (current <= 1) return {};
  }
  return {};
}

std::expected<std::vector<core::Project>, core::ProjectSourceError> ProjectMonitor::projects() {
  std::lock_guard lock(mutex_);
  const core::Date now = clock_();
  std::vector<std::pair<core::DevServer, std::string>> servers;
  std::set<std::int32_t> listedGroups;
  for (std::int32_t pid : candidates_) {
    // Candidates come from the last changed snapshot and may have ended since. Each lookup below
    // that finds nothing drops the process from the list.
    if (pid == environment_.ownPID || pid < 1) continue;
    auto path = inspector_.executablePath(pid);
    if (!path || path->find(".app/") != std::string::npos) continue;
    auto listening = inspector_.listeningPorts(pid);
    if (listening.empty()) continue;
    auto folder = inspector_.workingDirectory(pid);
    if (!folder) continue;
    auto root = ProjectDetection::root(*folder, environment_.home, environment_.exists);
    if (!root) continue;
    auto basics = inspector_.basics(pid);
    if (!basics) continue;
    const std::int32_t group = basics->processGroupID;
    const bool devGroup = ProjectDetection::isDevGroup(group, environment_.ownGroup, chain(pid, group));
    // A dev group is one server, since stopping it stops the whole group. Its first suitable
    // process supplies the name and command, and later ones only add their ports.
    if (devGroup && listedGroups.contains(group)) {
      mergeGroupPorts(listening, group, servers);
      continue;
    }
    std::vector<std::int32_t> measured;
    core::TerminationTarget stopTarget;
    if (devGroup) {
      listedGroups.insert(group);
      // Memory and CPU time cover the whole group, including members that listen on no port.
      measured = inspector_.pids(group);
      stopTarget = core::TerminationTarget::processGroup(group);
    } else {
      measured = {pid};
      stopTarget = core::TerminationTarget::process(pid);
    }
    std::uint64_t memory = 0;
    core::Duration cpu{};
    for (auto member : measured) {
      // A member without usage figures adds nothing to the sums and does not drop the server.
      if (auto usage = inspector_.usage(member)) {
        memory += usage->footprintBytes;
        cpu += usage->cpuTime;
      }
    }
    auto words = inspector_.arguments(pid);
    // The path stands in for missing arguments, so the command is not left blank.
    if (words.empty()) words = {*path};
    // With no recorded activity, now is used, which makes the quiet time zero rather than
    // reporting the server as idle.
    const core::Date lastActive = tracker_.latestActivity(measured).value_or(now);

    core::DevServer server;
    server.pid = pid;
    server.name = basics->name;
    server.command = ProjectDetection::command(words, environment_.home);
    server.runtime = ProjectDetection::runtime(path, basics->name, root->path, root->markers);
    server.ports = monitorDistinctPorts(listening);
    server.memoryBytes = memory;
    server.startedAt = basics->startedAt;
    server.cpuTime = cpu;
    server.activity = ProjectDetection::activity(lastActive, basics->startedAt, cpu, now);
    server.stopTarget = std::move(stopTarget);
    // The root path is the grouping key: servers with the same one end up in one project.
    servers.emplace_back(std::move(server), root->path);
  }
  return ProjectDetection::projects(servers);
}

}  // namespace ombrelith::projects
