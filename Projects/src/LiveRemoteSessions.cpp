/*
 * Lists one user's running ssh processes as remote sessions. For each it gathers the connected
 * peer, the listening ports and the names of the nearest ancestors, and the session rules decide
 * from these whether it becomes an entry.
 */
#include "Projects/LiveRemoteSessions.h"

namespace ombrelith::projects {

namespace {

constexpr std::size_t remoteSessionAncestors = 3;

}  // namespace

const core::RemoteSessionRules::NameSet& LiveRemoteSessions::ordinaryParents() {
  // Built once, on the first call, from the shared names plus two names that the first process has
  // on Linux.
  static const core::RemoteSessionRules::NameSet names = [] {
    auto set = core::RemoteSessionRules::ordinaryParents();
    set.insert("systemd");
    set.insert("init");
    return set;
  }();
  return names;
}

std::vector<core::RemoteSession> LiveRemoteSessions::read() const {
  std::vector<core::RemoteSession> sessions;
  for (auto pid : inspector_.allPIDs()) {
    if (pid <= 1) continue;
    auto identity = inspector_.identity(pid);
    if (!identity || identity->uid != user_ || identity->name != "ssh") continue;
    std::optional<std::string> peer;
    for (const auto& socket : inspector_.sockets(pid)) {
      // The first match wins; an ssh that is not connected yet leaves the peer absent.
      if (socket.state == TCPState::established && socket.remotePort != 0) {
        peer = socket.remoteAddress;
        break;
      }
    }
    std::vector<std::uint16_t> ports;
    for (const auto& listening : inspector_.listeningPorts(pid)) ports.push_back(listening.port);
    std::vector<std::string> ancestors;
    for (const auto& ancestor : inspector_.parentChain(pid, identity->parentPID)) {
      // The chain runs from the nearest ancestor outwards, so the cut keeps the parent, its parent
      // and the one above.
      if (ancestors.size() >= remoteSessionAncestors) break;
      ancestors.push_back(ancestor.name);
    }
    if (auto session = core::RemoteSessionRules::session(pid, inspector_.arguments(pid), identity->startedAt, ports,
                                                         peer, ancestors, ordinaryParents()))
      sessions.push_back(std::move(*session));
  }
  return core::RemoteSessionRules::sorted(std::move(sessions));
}

}  // namespace ombrelith::projects
