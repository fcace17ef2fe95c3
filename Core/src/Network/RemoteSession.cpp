/*
 * Builds a RemoteSession from what is known of one ssh process, or nothing when the process is not
 * a session, and puts such sessions in a stable order. The parsed command line is matched against
 * the ports the process listens on, and only then is the kind chosen, because a background process
 * counts as a tunnel only if it ended up with forwards.
 */
#include "Core/Network/RemoteSession.h"

#include <algorithm>
#include <cmath>

#include "Core/Network/SSHCommandLine.h"

namespace ombrelith::core::RemoteSessionRules {

const NameSet& ordinaryParents() {
  static const NameSet names{"zsh", "bash", "sh", "fish", "dash", "login", "launchd", "tmux", "screen", "ssh"};
  return names;
}

std::optional<RemoteSession> session(std::int32_t pid, const std::vector<std::string>& arguments,
                                     std::optional<Date> startedAt, const std::vector<std::uint16_t>& listeningPorts,
                                     const std::optional<std::string>& peerAddress,
                                     const std::vector<std::string>& ancestors, const NameSet& ordinary) {
  const SSHCommandLine line = SSHArguments::parse(arguments).value_or(SSHCommandLine{});
  if (line.isOneShot) return std::nullopt;
  // A -W proxy run by another ssh is that ssh's transport, not a session.
  if (line.isProxy && std::find(ancestors.begin(), ancestors.end(), "ssh") != ancestors.end()) return std::nullopt;

  // The set folds duplicates, so a port listed twice gives one inferred forward.
  const std::set<std::uint16_t> listening(listeningPorts.begin(), listeningPorts.end());
  std::vector<SSHForward> forwards;
  std::set<std::uint16_t> explained;
  for (SSHForward f : line.forwards) {
    // A remote forward listens on the far side, so the local ports say nothing about it and must
    // not be explained by it.
    if (f.kind != SSHForward::Kind::remote && f.listenPort) {
      f.listenSocket.reset();
      f.isFromSocketOnly = false;
      f.isListening = listening.contains(*f.listenPort);
      explained.insert(*f.listenPort);
    }
    forwards.push_back(std::move(f));
  }
  // Ports the command line does not account for still become forwards. With -L 8080:db:80 and
  // ports 8080 and 9000 open, 8080 is marked as listening and 9000 is added as a local forward
  // with no target.
  for (std::uint16_t port : listening) {
    if (explained.contains(port)) continue;
    SSHForward inferred;
    inferred.kind = SSHForward::Kind::local;
    inferred.listenPort = port;
    inferred.isFromSocketOnly = true;
    inferred.isListening = true;
    forwards.push_back(std::move(inferred));
  }

  // The first match wins, so the order matters: a process with both a remote command and -N is a
  // command, not a tunnel.
  RemoteSession::Kind kind = RemoteSession::Kind::shell;
  if (line.isSharedConnection) kind = RemoteSession::Kind::shared;
  else if (line.isProxy) kind = RemoteSession::Kind::proxy;
  else if (line.hasRemoteCommand) kind = RemoteSession::Kind::command;
  else if (line.hasNoRemoteCommand || line.hasTunnelDevice) kind = RemoteSession::Kind::tunnel;
  else if (line.isInBackground && !forwards.empty()) kind = RemoteSession::Kind::tunnel;

  std::optional<std::string> host = line.host;
  if (line.isSharedConnection && !host) host = peerAddress;

  std::optional<std::string> startedBy;
  // Only the first ancestor is looked at; an ordinary one leaves startedBy empty even if a later
  // one is unusual.
  if (!ancestors.empty() && !ordinary.contains(ancestors.front())) startedBy = ancestors.front();

  return RemoteSession{pid,   kind,    std::move(host), line.port, line.jump, startedAt, std::move(forwards),
                       line.unreadableForwards, line.hasTunnelDevice, std::move(startedBy)};
}

std::vector<RemoteSession> sorted(std::vector<RemoteSession> sessions) {
  // An unknown (or unreadable) start counts as later than every known one.
  auto startKey = [](const RemoteSession& s) -> std::pair<bool, double> {
    if (!s.startedAt) return {true, 0};
    const double seconds = referenceSeconds(*s.startedAt);
    // NaN compares false with everything, which would break the ordering that the sort requires.
    if (std::isnan(seconds)) return {true, 0};
    return {false, seconds};
  };
  std::stable_sort(sessions.begin(), sessions.end(), [&](const RemoteSession& a, const RemoteSession& b) {
    const auto ka = startKey(a), kb = startKey(b);
    if (ka != kb) return ka < kb;
    return a.pid < b.pid;
  });
  return sessions;
}

}  // namespace ombrelith::core::RemoteSessionRules
