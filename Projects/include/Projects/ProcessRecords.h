#pragma once

// What the process inspector knows about one process and about the network
// peers of a set of processes: the details record with its ancestors and open
// files, the socket entries of its descriptors, and the remote connections of
// several processes grouped by peer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::projects {

enum class OpenFileAccess { read, write, readWrite };
// What a descriptor that is no file refers to.
enum class DescriptorKind { networkSocket, unixSocket, socket, pipe, kernelObject, other };
enum class SocketTransport { tcp, udp };

// In the classic kernel numbering 0 to 10; core::allCases<TCPState>() lists them.
enum class TCPState {
  closed,
  listen,
  synSent,
  synReceived,
  established,
  closeWait,
  finWait1,
  closing,
  lastAck,
  finWait2,
  timeWait
};

// The state of a classic kernel state number; absent outside 0 to 10.
std::optional<TCPState> tcpState(std::int64_t kernelState);
// How active a state is, higher is more active: established 10, synSent 9...
int activityLevel(TCPState state);

std::string title(OpenFileAccess access);
// "Network socket", "Unix socket", "Socket", "Pipe", "Kernel object", "Other".
std::string title(DescriptorKind kind);
std::string title(TCPState state);
// "TCP" or "UDP"; not translated.
std::string title(SocketTransport transport);

// "192.0.2.10:443", "[2001:db8::1]:443", or the address alone for port 0.
std::string endpointText(std::string_view address, std::uint16_t port);

// One TCP or UDP descriptor of a process; identified by fd.
struct SocketEntry {
  std::int32_t fd = 0;
  SocketTransport transport = SocketTransport::tcp;
  bool isIPv6 = false;
  std::optional<std::string> localAddress;  // absent for the unspecified address
  std::uint16_t localPort = 0;
  std::optional<std::string> remoteAddress;
  std::uint16_t remotePort = 0;
  std::optional<TCPState> state;  // always absent for UDP

  std::string localEndpoint() const;
  std::optional<std::string> remoteEndpoint() const;

  friend bool operator==(const SocketEntry&, const SocketEntry&) = default;
};
OMBRELITH_RECORD(SocketEntry, fd, transport, isIPv6, localAddress, localPort, remoteAddress, remotePort, state);

struct ProcessDetails {
  struct Ancestor {
    std::int32_t pid = 0;
    std::string name;
    friend bool operator==(const Ancestor&, const Ancestor&) = default;
  };
  struct OpenFile {
    std::int32_t fd = 0;
    std::string path;
    OpenFileAccess access = OpenFileAccess::read;
    friend bool operator==(const OpenFile&, const OpenFile&) = default;
  };
  // A descriptor that is no file: a socket, a pipe, an event or timer...,
  // named by the kernel's link text ("pipe:[4711]", "anon_inode:[eventfd]").
  struct OtherDescriptor {
    std::int32_t fd = 0;
    DescriptorKind kind = DescriptorKind::other;
    std::string name;
    friend bool operator==(const OtherDescriptor&, const OtherDescriptor&) = default;
  };

  std::int32_t pid = 0;
  std::string name;
  std::optional<std::string> executablePath;
  std::vector<std::string> arguments;
  std::optional<std::string> workingDirectory;
  std::uint32_t uid = 0;
  std::optional<std::string> user;
  core::Date startedAt;
  std::vector<Ancestor> parentChain;  // nearest first
  std::optional<std::int64_t> threadCount;
  std::optional<std::uint64_t> footprintBytes;
  std::optional<core::Duration> cpuTime;
  std::vector<OpenFile> openFiles;
  std::vector<SocketEntry> sockets;
  std::int64_t unixSocketCount = 0;
  std::int64_t otherDescriptorCount = 0;
  // Every descriptor that is no file, sockets included, by number.
  std::vector<OtherDescriptor> otherDescriptors;
  bool isReadable = false;
  std::optional<std::string> unreadableReason;
  core::Date sampledAt;

  std::int32_t id() const { return pid; }

  // TCP listeners by port; equal ports keep their order.
  std::vector<SocketEntry> listeningSockets() const;
  // Sockets with a peer address and a peer port.
  std::vector<SocketEntry> remoteSockets() const;
  std::string commandLine() const { return commandLine(arguments); }

  // The arguments as one line a POSIX shell reads back as the same words:
  // an argument of only [A-Za-z0-9_@%+=:,./-] stands bare, any other (the
  // empty one included) goes in single quotes, so `;`, `|`, `$( )`,
  // backticks, globs and newlines in another process's arguments can never
  // run anything when the line is copied into a shell.
  static std::string commandLine(const std::vector<std::string>& arguments);

  friend bool operator==(const ProcessDetails&, const ProcessDetails&) = default;
};
OMBRELITH_RECORD(ProcessDetails::Ancestor, pid, name);
OMBRELITH_RECORD(ProcessDetails::OpenFile, fd, path, access);
OMBRELITH_RECORD(ProcessDetails::OtherDescriptor, fd, kind, name);
OMBRELITH_RECORD(ProcessDetails, pid, name, executablePath, arguments, workingDirectory, uid, user, startedAt,
                 parentChain, threadCount, footprintBytes, cpuTime, openFiles, sockets, unixSocketCount,
                 otherDescriptorCount, otherDescriptors, isReadable, unreadableReason, sampledAt);

// One remote peer of one or more processes, summed over their sockets.
struct Connection {
  SocketTransport transport = SocketTransport::tcp;
  std::string remoteAddress;
  std::uint16_t remotePort = 0;
  std::optional<TCPState> state;  // the most active of the grouped sockets'
  std::int64_t socketCount = 0;
  std::vector<std::int32_t> pids;  // distinct, ascending

  // "tcp 192.0.2.10:443"
  std::string id() const;
  std::string endpoint() const { return endpointText(remoteAddress, remotePort); }
  bool isLoopback() const;

  // The sockets of several processes grouped by (transport, peer, port):
  // sockets without a peer are left out; non-loopback peers first, then the
  // more active state (no state counts as established), more sockets,
  // address, port and transport.
  static std::vector<Connection> group(const std::vector<std::pair<std::int32_t, SocketEntry>>& sockets);

  friend bool operator==(const Connection&, const Connection&) = default;
};
OMBRELITH_RECORD(Connection, transport, remoteAddress, remotePort, state, socketCount, pids);

// Where the interface gets process details. Blocking calls made on the
// source's executor; none fails.
class ProcessDetailsSource {
 public:
  virtual ~ProcessDetailsSource() = default;
  virtual std::optional<ProcessDetails> details(std::int32_t pid) = 0;
  virtual std::vector<Connection> connections(const std::vector<std::int32_t>& pids) = 0;
  virtual std::optional<std::string> hostName(const std::string& address) = 0;
};

OMBRELITH_JSON_CODING(SocketEntry);
OMBRELITH_JSON_CODING(ProcessDetails::Ancestor);
OMBRELITH_JSON_CODING(ProcessDetails::OpenFile);
OMBRELITH_JSON_CODING(ProcessDetails::OtherDescriptor);
OMBRELITH_JSON_CODING(ProcessDetails);
OMBRELITH_JSON_CODING(Connection);

}  // namespace ombrelith::projects

template <>
struct ombrelith::core::EnumCases<ombrelith::projects::OpenFileAccess> {
  using A = ombrelith::projects::OpenFileAccess;
  static constexpr std::array<std::pair<A, std::string_view>, 3> values{
      {{A::read, "read"}, {A::write, "write"}, {A::readWrite, "readWrite"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::projects::DescriptorKind> {
  using K = ombrelith::projects::DescriptorKind;
  static constexpr std::array<std::pair<K, std::string_view>, 6> values{{{K::networkSocket, "networkSocket"},
                                                                         {K::unixSocket, "unixSocket"},
                                                                         {K::socket, "socket"},
                                                                         {K::pipe, "pipe"},
                                                                         {K::kernelObject, "kernelObject"},
                                                                         {K::other, "other"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::projects::SocketTransport> {
  using T = ombrelith::projects::SocketTransport;
  static constexpr std::array<std::pair<T, std::string_view>, 2> values{{{T::tcp, "tcp"}, {T::udp, "udp"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::projects::TCPState> {
  using S = ombrelith::projects::TCPState;
  static constexpr std::array<std::pair<S, std::string_view>, 11> values{{{S::closed, "closed"},
                                                                          {S::listen, "listen"},
                                                                          {S::synSent, "synSent"},
                                                                          {S::synReceived, "synReceived"},
                                                                          {S::established, "established"},
                                                                          {S::closeWait, "closeWait"},
                                                                          {S::finWait1, "finWait1"},
                                                                          {S::closing, "closing"},
                                                                          {S::lastAck, "lastAck"},
                                                                          {S::finWait2, "finWait2"},
                                                                          {S::timeWait, "timeWait"}}};
};
