/*
 * Finds the database servers running on this machine and builds one record for each main process.
 * A first pass over the process list keeps the pids whose name maps to an engine, the rules reduce
 * these to groups, and the inspector then supplies each group's memory, ports, data folder and
 * connections. A reading that fails leaves its field at its default and keeps the record. Disk use
 * is a separate call that takes a finished record.
 */
#include "Projects/LiveLocalDatabases.h"

#include <algorithm>
#include <map>
#include <set>

#include "Core/Developer/DatabaseDiskWalk.h"
#include "Projects/ProjectMonitor.h"

namespace ombrelith::projects {

LiveLocalDatabases::LiveLocalDatabases() {
  auto environment = ProjectMonitor::Environment::live();
  home_ = environment.home;
  prefixes_ = installPrefixes();
  exists_ = environment.exists;
}

std::vector<core::LocalDatabase> LiveLocalDatabases::databases() {
  std::vector<core::LocalDatabaseRules::DatabaseProcess> candidates;
  // Kept from the first pass so that the second loop takes the start time and name from the same
  // reading that chose the engine.
  std::map<std::int32_t, ProcessInspector::Identity> identities;
  for (auto pid : inspector_.allPIDs()) {
    if (pid < 2) continue;  // never the kernel's or init's
    auto identity = inspector_.identity(pid);
    if (!identity) continue;
    auto engine = core::databaseEngine(identity->name);
    if (!engine) continue;
    identities.emplace(pid, *identity);
    candidates.push_back({pid, identity->parentPID, *engine});
  }

  std::vector<core::LocalDatabase> databases;
  for (const auto& group : core::LocalDatabaseRules::mainProcesses(candidates)) {
    auto identity = identities.find(group.pid);
    auto candidate = std::find_if(candidates.begin(), candidates.end(),
                                  [&](const auto& process) { return process.pid == group.pid; });
    if (identity == identities.end() || candidate == candidates.end()) continue;

    core::LocalDatabase database;
    database.pid = group.pid;
    database.engine = candidate->engine;
    database.pids = group.members;
    database.startedAt = identity->second.startedAt;
    database.processName = identity->second.name;
    // Memory and CPU of any user's process are world-readable here; what
    // needs the same user is the descriptors, so they decide readability.
    for (auto member : group.members) {
      if (auto usage = inspector_.usage(member)) database.memoryBytes += usage->footprintBytes;
      if (inspector_.descriptors(member)) database.isReadable = true;
    }
    // A set, because a server listening on 5432 over both IPv4 and IPv6 reports that port twice;
    // it also leaves the ports in ascending order.
    std::set<std::uint16_t> ports;
    for (const auto& listening : inspector_.listeningPorts(group.pid)) ports.insert(listening.port);
    database.ports.assign(ports.begin(), ports.end());

    auto arguments = inspector_.arguments(group.pid);
    auto folder = inspector_.workingDirectory(group.pid);
    auto data = core::LocalDatabaseRules::dataDirectory(
        database.engine, arguments, folder, home_, prefixes_,
        [](const std::string& path) { return core::DatabaseDiskWalk::readConfig(path); }, exists_);
    if (data) {
      database.dataDirectory = data->path;
      database.dataSource = data->source;
    }
    // The count is set only when some member's descriptors could be read, so failed reads are not
    // recorded as zero connections.
    if (!group.members.empty() && database.isReadable) {
      std::int64_t connections = 0;
      for (auto member : group.members) {
        // The local port has to be one the main process listens on. With 5432 in the set, a
        // client's connection to 5432 counts, while a member's own outgoing connection from port
        // 41000 does not.
        for (const auto& socket : inspector_.sockets(member))
          if (socket.state == TCPState::established && ports.contains(socket.localPort)) ++connections;
        connections += inspector_.connectedUnixSockets(member);
      }
      database.connections = connections;
    }
    databases.push_back(std::move(database));
  }
  return core::LocalDatabaseRules::sorted(std::move(databases));
}

std::optional<core::DatabaseDiskUse> LiveLocalDatabases::diskUse(const core::LocalDatabase& database) {
  // A pid of 0 or below never reaches a process read.
  if (!database.dataDirectory || database.pid <= 0) return std::nullopt;
  return core::DatabaseDiskWalk::measure(*database.dataDirectory, database.engine, inspector_.arguments(database.pid));
}

}  // namespace ombrelith::projects
