/*
 * Turns raw facts about processes into display text and grouped lists: it quotes command lines,
 * formats endpoints, names descriptor kinds and TCP states, and filters or merges sockets. Nothing
 * here keeps state between calls. The ranking of TCP states is shared: it picks the state shown
 * when several sockets merge into one connection, and it then orders those connections. The
 * address and port filter for remote sockets is written twice, in remoteSockets and in
 * Connection::group, so a change to one belongs in the other too.
 */
#include "Projects/ProcessRecords.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Localized.h"

namespace ombrelith::projects {

namespace {

const core::StringsCatalog& projectsStrings() { return core::StringsCatalog::forModule("Projects"); }

// Characters that a POSIX shell reads literally outside quotes.
bool isShellSafe(char c) {
  // The ranges are spelled out so that the answer does not depend on the locale. A character
  // outside the set merely causes quoting: "~" is left out, so "~/x" is quoted and the shell does
  // not expand it.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

std::string shellQuoted(const std::string& argument) {
  // all_of is true for an empty range, so the empty argument needs its own test. It has to come
  // out as '' or it would vanish from the command line.
  if (!argument.empty() && std::all_of(argument.begin(), argument.end(), isShellSafe)) return argument;
  std::string quoted = "'";
  for (char c : argument) {
    // A shell has no escape inside single quotes, so the quoted run is closed, an escaped quote is
    // added and a new run is opened: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

// A connection without a state sorts with the established ones.
int connectionLevel(const Connection& connection) { return connection.state ? activityLevel(*connection.state) : 10; }

}  // namespace

// The range is tested before the cast, so a number such as 11 or -1 yields nullopt instead of an
// enum value that no switch handles. The cast relies on the enum's numbering: reordering the
// enumerators would silently change which state a number means.
std::optional<TCPState> tcpState(std::int64_t kernelState) {
  if (kernelState < 0 || kernelState > 10) return std::nullopt;
  return static_cast<TCPState>(kernelState);
}

// Only the order of the levels matters, not their size. Each state has a level of its own, so two
// different states never tie, and a merged connection's state does not depend on the order of its
// sockets.
int activityLevel(TCPState state) {
  switch (state) {
    case TCPState::closed:
      return 0;
    case TCPState::listen:
      return 1;
    case TCPState::synSent:
      return 9;
    case TCPState::synReceived:
      return 8;
    case TCPState::established:
      return 10;
    case TCPState::closeWait:
      return 7;
    case TCPState::finWait1:
      return 6;
    case TCPState::closing:
      return 4;
    case TCPState::lastAck:
      return 3;
    case TCPState::finWait2:
      return 5;
    case TCPState::timeWait:
      return 2;
  }
  // Reached only by a value outside the enumerators. A state added to the enum but not to the
  // switch would rank here, level with closed.
  return 0;
}

std::string title(DescriptorKind kind) {
  switch (kind) {
    case DescriptorKind::networkSocket:
      // A descriptor's kind: a TCP or UDP socket.
      return core::localizedIn(projectsStrings(), "Network socket");
    case DescriptorKind::unixSocket:
      return core::localizedIn(projectsStrings(), "Unix socket");
    case DescriptorKind::socket:
      // A descriptor's kind: a socket of another family (netlink, raw...).
      return core::localizedIn(projectsStrings(), "Socket");
    case DescriptorKind::pipe:
      return core::localizedIn(projectsStrings(), "Pipe");
    case DescriptorKind::kernelObject:
      // A descriptor's kind: an event, timer, signal or watch the kernel keeps (an anonymous inode).
      return core::localizedIn(projectsStrings(), "Kernel object");
    case DescriptorKind::other:
      return core::localizedIn(projectsStrings(), "Other");
  }
  // A value outside the enumerators gives an empty title rather than an error.
  return {};
}

std::string title(OpenFileAccess access) {
  switch (access) {
    case OpenFileAccess::read:
      // How a process opened a file: read only.
      return core::localizedIn(projectsStrings(), "Read");
    case OpenFileAccess::write:
      // How a process opened a file: write only.
      return core::localizedIn(projectsStrings(), "Write");
    case OpenFileAccess::readWrite:
      // How a process opened a file: read and write.
      return core::localizedIn(projectsStrings(), "Read/Write");
  }
  return {};
}

std::string title(TCPState state) {
  switch (state) {
    case TCPState::closed:
      // TCP connection state.
      return core::localizedIn(projectsStrings(), "Closed");
    case TCPState::listen:
      // TCP connection state: waiting for connections.
      return core::localizedIn(projectsStrings(), "Listening");
    case TCPState::synSent:
      // TCP connection state (SYN sent).
      return core::localizedIn(projectsStrings(), "Connecting");
    case TCPState::synReceived:
      // TCP connection state (SYN received).
      return core::localizedIn(projectsStrings(), "Accepting");
    case TCPState::established:
      // TCP connection state: connected.
      return core::localizedIn(projectsStrings(), "Established");
    case TCPState::closeWait:
      // TCP connection state (CLOSE_WAIT).
      return core::localizedIn(projectsStrings(), "Close wait");
    // Four states share this title, so the text cannot be turned back into a state. activityLevel
    // still tells them apart, with levels 6, 4, 3 and 5.
    case TCPState::finWait1:
    case TCPState::closing:
    case TCPState::lastAck:
    case TCPState::finWait2:
      // TCP connection state: shutting down.
      return core::localizedIn(projectsStrings(), "Closing");
    case TCPState::timeWait:
      // TCP connection state (TIME_WAIT).
      return core::localizedIn(projectsStrings(), "Time wait");
  }
  return {};
}

std::string title(SocketTransport transport) { return transport == SocketTransport::tcp ? "TCP" : "UDP"; }

std::string endpointText(std::string_view address, std::uint16_t port) {
  std::string text =
      address.find(':') != std::string_view::npos ? "[" + std::string(address) + "]" : std::string(address);
  if (port != 0) text += ":" + std::to_string(port);
  return text;
}

// A socket without a local address shows "*", as in "*:3000".
std::string SocketEntry::localEndpoint() const { return endpointText(localAddress ? *localAddress : "*", localPort); }

// Only a missing address gives nullopt. An address with port 0 still gives its text here, although
// remoteSockets and Connection::group pass over such a socket.
std::optional<std::string> SocketEntry::remoteEndpoint() const {
  if (!remoteAddress) return std::nullopt;
  return endpointText(*remoteAddress, remotePort);
}

std::vector<SocketEntry> ProcessDetails::listeningSockets() const {
  std::vector<SocketEntry> listening;
  for (const auto& socket : sockets)
    if (socket.transport == SocketTransport::tcp && socket.state == TCPState::listen) listening.push_back(socket);
  // The sort is stable, so sockets listening on the same port, such as an IPv4 and an IPv6 one,
  // keep the order they had in sockets.
  std::stable_sort(listening.begin(), listening.end(),
                   [](const SocketEntry& a, const SocketEntry& b) { return a.localPort < b.localPort; });
  return listening;
}

std::vector<SocketEntry> ProcessDetails::remoteSockets() const {
  std::vector<SocketEntry> remote;
  for (const auto& socket : sockets)
    if (socket.remoteAddress && socket.remotePort != 0) remote.push_back(socket);
  return remote;
}

// Each argument is quoted on its own and then joined with a space, so the boundaries between
// arguments stay visible: {"echo", "a b", ""} gives echo 'a b' ''.
std::string ProcessDetails::commandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += shellQuoted(arguments[i]);
  }
  return line;
}

std::string Connection::id() const { return std::string(core::toString(transport)) + " " + endpoint(); }

bool Connection::isLoopback() const {
  return remoteAddress == "::1" || remoteAddress.starts_with("127.") || remoteAddress.starts_with("::ffff:127.");
}

// Merges sockets that share transport, remote address and remote port. Two sockets of pid 7 and
// one of pid 9 to the same endpoint become one connection with socketCount 3 and pids {7, 9}.
std::vector<Connection> Connection::group(const std::vector<std::pair<std::int32_t, SocketEntry>>& sockets) {
  using Key = std::tuple<SocketTransport, std::string, std::uint16_t>;
  // Holds positions in connections, not pointers, because push_back may move the elements.
  std::map<Key, std::size_t> index;
  std::vector<Connection> connections;
  for (const auto& [pid, socket] : sockets) {
    if (!socket.remoteAddress || socket.remotePort == 0) continue;
    Key key{socket.transport, *socket.remoteAddress, socket.remotePort};
    // connections.size() is the position the new element takes once it is pushed below. For a
    // known key try_emplace changes nothing and at leads to the earlier position.
    auto [at, added] = index.try_emplace(key, connections.size());
    if (added) {
      Connection connection;
      connection.transport = socket.transport;
      connection.remoteAddress = *socket.remoteAddress;
      connection.remotePort = socket.remotePort;
      connections.push_back(std::move(connection));
    }
    // The reference is taken only after the push_back, which could have invalidated an earlier
    // one.
    Connection& connection = connections[at->second];
    ++connection.socketCount;
    // socketCount counts every socket, while a pid is listed once however many sockets it has to
    // this endpoint.
    if (std::find(connection.pids.begin(), connection.pids.end(), pid) == connection.pids.end())
      connection.pids.push_back(pid);
    // The first of equally active states stays.
    if (socket.state && (!connection.state || activityLevel(*socket.state) > activityLevel(*connection.state)))
      connection.state = socket.state;
  }
  for (auto& connection : connections) std::sort(connection.pids.begin(), connection.pids.end());
  // Connections to other machines come before loopback ones, then the more active, then those with
  // more sockets. The last three comparisons cover the whole grouping key, which is unique, so no
  // two elements tie and the result is the same on every run without a stable sort.
  std::sort(connections.begin(), connections.end(), [](const Connection& a, const Connection& b) {
    if (a.isLoopback() != b.isLoopback()) return !a.isLoopback();
    if (connectionLevel(a) != connectionLevel(b)) return connectionLevel(a) > connectionLevel(b);
    if (a.socketCount != b.socketCount) return a.socketCount > b.socketCount;
    if (a.remoteAddress != b.remoteAddress) return a.remoteAddress < b.remoteAddress;
    if (a.remotePort != b.remotePort) return a.remotePort < b.remotePort;
    return core::toString(a.transport) < core::toString(b.transport);
  });
  return connections;
}

OMBRELITH_JSON_FIELDS(SocketEntry);
OMBRELITH_JSON_FIELDS(ProcessDetails::Ancestor);
OMBRELITH_JSON_FIELDS(ProcessDetails::OpenFile);
OMBRELITH_JSON_FIELDS(ProcessDetails::OtherDescriptor);
OMBRELITH_JSON_FIELDS(ProcessDetails);
OMBRELITH_JSON_FIELDS(Connection);

}  // namespace ombrelith::projects
