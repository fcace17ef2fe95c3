#pragma once

// One ssh process of the current user as the remote-sessions page lists it,
// and the rules that turn a process into a session and order the list.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Core/Network/SSHForward.h"

namespace ombrelith::core {

struct RemoteSession {
  enum class Kind { shell, tunnel, command, shared, proxy };

  std::int32_t pid = 0;  // also the session's identity
  Kind kind = Kind::shell;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // as given on the command line
  std::optional<std::string> jump;    // jump hosts, comma-separated
  std::optional<Date> startedAt;
  // From the arguments, then those inferred from its listening ports.
  std::vector<SSHForward> forwards;
  int unreadableForwards = 0;
  bool hasTunnelDevice = false;  // -w
  // The process that started it, unless an ordinary shell or launcher.
  std::optional<std::string> startedBy;

  std::int32_t id() const { return pid; }
  friend bool operator==(const RemoteSession&, const RemoteSession&) = default;
};
OMBRELITH_RECORD(RemoteSession, pid, kind, host, port, jump, startedAt, forwards, unreadableForwards, hasTunnelDevice,
                 startedBy);

namespace RemoteSessionRules {

using NameSet = std::set<std::string, std::less<>>;

// Parents that say nothing about who started a session: shells, terminal
// multiplexers, the login program, the service manager ("launchd") and ssh
// itself. A platform whose service manager has another name passes its own set.
const NameSet& ordinaryParents();

// The session one ssh process stands for, or nothing for one-shot calls
// (-G, -V, -O, -Q) and for a -W proxy that another ssh runs as its transport.
// `ancestors` are process names, nearest first.
std::optional<RemoteSession> session(std::int32_t pid, const std::vector<std::string>& arguments,
                                     std::optional<Date> startedAt, const std::vector<std::uint16_t>& listeningPorts,
                                     const std::optional<std::string>& peerAddress,
                                     const std::vector<std::string>& ancestors,
                                     const NameSet& ordinary = ordinaryParents());

// Earliest start first, unknown starts last; equal starts by pid.
std::vector<RemoteSession> sorted(std::vector<RemoteSession> sessions);

}  // namespace RemoteSessionRules

// Where the remote-sessions page gets its list, already sorted. Blocking;
// call it off the interface thread.
class RemoteSessionSource {
 public:
  virtual ~RemoteSessionSource() = default;
  virtual std::vector<RemoteSession> sessions() = 0;
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::RemoteSession::Kind> {
  using K = ombrelith::core::RemoteSession::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 5> values{
      {{K::shell, "shell"}, {K::tunnel, "tunnel"}, {K::command, "command"}, {K::shared, "shared"}, {K::proxy, "proxy"}}};
};
