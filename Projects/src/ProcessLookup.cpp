/*
 * Reads facts about processes through the platform layer and converts them to this module's types.
 * A descriptor gives only a socket's inode; joining that inode with the socket tables yields
 * protocol, addresses and state, and the socket, port and connection methods all rest on this
 * join. Descriptor and thread reads hand on the error code, while the shorter socket queries
 * answer a failed read with an empty list or zero, so their callers can't tell refusal from
 * absence.
 */
#include "Projects/ProcessLookup.h"

#include <arpa/inet.h>
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "Platform/ProcessFiles.h"

namespace ombrelith::projects {

namespace {

constexpr std::size_t parentChainLimit = 64;

// The mapped form is ten zero bytes, two bytes of 0xFF and then the four IPv4 bytes, as in
// ::ffff:10.0.0.5.
bool isMappedIPv4(const std::array<std::uint8_t, 16>& bytes) {
  for (std::size_t i = 0; i < 10; ++i)
    if (bytes[i] != 0) return false;
  return bytes[10] == 0xFF && bytes[11] == 0xFF;
}

std::optional<std::string> inspectorNumericAddress(const std::array<std::uint8_t, 16>& bytes, bool asIPv6) {
  char text[INET6_ADDRSTRLEN] = {};
  // An IPv4 address sits in the last four of the sixteen bytes, hence the offset of 12.
  const void* source = asIPv6 ? static_cast<const void*>(bytes.data()) : static_cast<const void*>(bytes.data() + 12);
  if (!::inet_ntop(asIPv6 ? AF_INET6 : AF_INET, source, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

// Access modes are values, not separate bits, so they are compared whole. The mode has to arrive
// without other open flags: O_WRONLY combined with O_APPEND would match neither test and come out
// as read.
OpenFileAccess inspectorAccess(int mode) {
  if (mode == O_RDWR) return OpenFileAccess::readWrite;
  if (mode == O_WRONLY) return OpenFileAccess::write;
  return OpenFileAccess::read;
}

SocketEntry inspectorSocketEntry(int fd, const platform::InetSocket& socket) {
  SocketEntry entry;
  entry.fd = fd;
  entry.transport = socket.isTCP ? SocketTransport::tcp : SocketTransport::udp;
  entry.isIPv6 = socket.isIPv6;
  entry.localAddress = ProcessInspector::socketAddress(socket.localAddress, socket.isIPv6);
  entry.localPort = socket.localPort;
  // A remote port of 0 means there is no peer, so both remote fields stay unset.
  if (socket.remotePort != 0) {
    entry.remotePort = socket.remotePort;
    entry.remoteAddress = ProcessInspector::socketAddress(socket.remoteAddress, socket.isIPv6);
  }
  // UDP sockets leave the state unset.
  if (socket.isTCP) entry.state = tcpState(socket.state);
  return entry;
}

}  // namespace

// Members are initialised in declaration order, so roots_ has to be declared before inspection_:
// it copies the argument that inspection_ then moves from.
ProcessInspector::ProcessInspector(platform::SystemRoots roots) : roots_(roots), inspection_(std::move(roots)) {}

const ProcessInspector& ProcessInspector::live() {
  // Built on the first call and shared from then on; the language makes that initialisation
  // thread-safe.
  static const ProcessInspector inspector;
  return inspector;
}

std::vector<std::int32_t> ProcessInspector::allPIDs() const { return inspection_.allPIDs(); }

std::optional<ProcessInspector::Identity> ProcessInspector::identity(std::int32_t pid) const {
  auto found = inspection_.identity(pid);
  if (!found) return std::nullopt;
  return Identity{found->name, found->parentPID, found->uid, found->startedAt};
}

std::optional<ProcessInspector::Basics> ProcessInspector::basics(std::int32_t pid) const {
  auto found = inspection_.identity(pid);
  if (!found) return std::nullopt;
  return Basics{found->name, found->processGroupID, found->startedAt};
}

std::optional<std::string> ProcessInspector::executablePath(std::int32_t pid) const {
  return inspection_.executablePath(pid);
}

std::optional<std::string> ProcessInspector::workingDirectory(std::int32_t pid) const {
  return inspection_.workingDirectory(pid);
}

std::vector<std::string> ProcessInspector::arguments(std::int32_t pid) const { return inspection_.arguments(pid); }

// Works in two passes: the first collects the socket inodes, the second sorts each descriptor into
// files, sockets or others. A network socket lands in two lists, with its addresses in sockets and
// as a plain descriptor in others. A Unix socket is counted and listed in others only.
std::expected<ProcessInspector::Descriptors, int> ProcessInspector::descriptors(std::int32_t pid) const {
  auto listed = inspection_.descriptors(pid);
  if (!listed) return std::unexpected(listed.error());
  Descriptors descriptors;
  // The socket tables are read once, for the sockets this process holds
  // only: a machine's tables may hold many more.
  std::unordered_set<std::uint64_t> socketInodes;
  for (const auto& descriptor : *listed)
    if (descriptor.kind == platform::InspectedDescriptor::Kind::socket) socketInodes.insert(descriptor.socketInode);
  platform::SocketTables tables;
  // With no socket held, the tables stay empty and are not read.
  if (!socketInodes.empty()) tables = inspection_.socketTables(pid, &socketInodes);
  for (auto& descriptor : *listed) {
    switch (descriptor.kind) {
      case platform::InspectedDescriptor::Kind::file: {
        std::string_view path = platform::executableTarget(descriptor.target);
        if (path.empty() || !platform::isValidUTF8(path)) break;  // unreadable: counted nowhere
        // Most links are the path itself: the listing's text moves over
        // instead of being copied, one allocation less per file.
        std::string kept = path.size() == descriptor.target.size() ? std::move(descriptor.target) : std::string(path);
        descriptors.openFiles.push_back({descriptor.fd, std::move(kept), inspectorAccess(descriptor.accessMode)});
        break;
      }
      case platform::InspectedDescriptor::Kind::socket: {
        auto kind = DescriptorKind::socket;
        if (auto inet = tables.inet.find(descriptor.socketInode); inet != tables.inet.end()) {
          descriptors.sockets.push_back(inspectorSocketEntry(descriptor.fd, inet->second));
          kind = DescriptorKind::networkSocket;
        } else if (tables.unixSockets.contains(descriptor.socketInode)) {
          ++descriptors.unixSockets;
          kind = DescriptorKind::unixSocket;
        } else {
          ++descriptors.other;  // raw, netlink, packet... sockets
        }
        descriptors.others.push_back({descriptor.fd, kind, std::move(descriptor.target)});
        break;
      }
      case platform::InspectedDescriptor::Kind::other: {
        ++descriptors.other;
        // The kind is derived from the text first, because the text is cleared or moved away
        // below.
        const auto kind = descriptor.target.starts_with("pipe:")         ? DescriptorKind::pipe
                          : descriptor.target.starts_with("anon_inode:") ? DescriptorKind::kernelObject
                                                                         : DescriptorKind::other;
        // A link that is no UTF-8 text is shown by its kind alone.
        if (!platform::isValidUTF8(descriptor.target)) descriptor.target.clear();
        descriptors.others.push_back({descriptor.fd, kind, std::move(descriptor.target)});
        break;
      }
    }
  }
  return descriptors;
}

// Returns network sockets only: an inode missing from the inet table, such as a Unix socket's, is
// passed over.
std::vector<SocketEntry> ProcessInspector::sockets(std::int32_t pid) const {
  auto listed = inspection_.descriptors(pid, false);
  if (!listed) return {};
  std::vector<SocketEntry> entries;
  std::optional<platform::SocketTables> tables;
  for (const auto& descriptor : *listed) {
    if (descriptor.kind != platform::InspectedDescriptor::Kind::socket) continue;
    // Read at the first socket found and reused for the rest, so a process without sockets costs
    // no table read.
    if (!tables) tables = inspection_.socketTables(pid);
    if (auto inet = tables->inet.find(descriptor.socketInode); inet != tables->inet.end())
      entries.push_back(inspectorSocketEntry(descriptor.fd, inet->second));
  }
  return entries;
}

// Gives one entry per descriptor, so a port held through two descriptors or over both IP versions
// appears more than once; callers that need distinct ports remove the repeats. UDP sockets are
// left out.
std::vector<core::ListeningPort> ProcessInspector::listeningPorts(std::int32_t pid) const {
  auto listed = inspection_.descriptors(pid, false);
  if (!listed) return {};
  std::vector<core::ListeningPort> ports;
  std::optional<platform::SocketTables> tables;
  for (const auto& descriptor : *listed) {
    if (descriptor.kind != platform::InspectedDescriptor::Kind::socket) continue;
    if (!tables) tables = inspection_.socketTables(pid);
    auto inet = tables->inet.find(descriptor.socketInode);
    if (inet == tables->inet.end() || !inet->second.isTCP || inet->second.state != 1) continue;
    const auto& socket = inet->second;
    ports.push_back({pid, socket.localPort,
                     socket.isIPv6 ? core::ListeningPort::Transport::tcp6 : core::ListeningPort::Transport::tcp4,
                     listeningAddress(socket.localAddress, socket.isIPv6), std::nullopt});
  }
  return ports;
}

std::int64_t ProcessInspector::connectedUnixSockets(std::int32_t pid) const {
  auto listed = inspection_.descriptors(pid, false);
  if (!listed) return 0;
  std::int64_t count = 0;
  std::optional<platform::SocketTables> tables;
  for (const auto& descriptor : *listed) {
    if (descriptor.kind != platform::InspectedDescriptor::Kind::socket) continue;
    if (!tables) tables = inspection_.socketTables(pid);
    // Being in the table is not enough: the entry's value must be true as well for the socket to
    // count.
    if (auto entry = tables->unixSockets.find(descriptor.socketInode);
        entry != tables->unixSockets.end() && entry->second)
      ++count;
  }
  return count;
}

std::expected<std::int64_t, int> ProcessInspector::threadCount(std::int32_t pid) const {
  return inspection_.threadCount(pid);
}

std::optional<ProcessInspector::Usage> ProcessInspector::usage(std::int32_t pid) const {
  auto found = inspection_.usage(pid);
  if (!found) return std::nullopt;
  return Usage{found->footprintBytes, found->cpuTime};
}

// Lists ancestors from the nearest outwards. For pid 900 with parent 500, whose parent is 1, the
// result is 500, then 1. An ancestor that can't be identified ends the chain, and what was found
// so far is returned.
std::vector<ProcessDetails::Ancestor> ProcessInspector::parentChain(std::int32_t pid, std::int32_t parent) const {
  std::vector<ProcessDetails::Ancestor> chain;
  // Starts with the process itself, so a loop leading back to it stops the walk too. Loops can
  // appear because each parent is read at a different moment and pids are reused.
  std::unordered_set<std::int32_t> visited{pid};
  std::int32_t current = parent;
  while (current > 0) {
    if (!visited.insert(current).second || chain.size() >= parentChainLimit) break;
    auto found = identity(current);
    if (!found) break;
    chain.push_back({current, found->name});
    if (current == 1) break;
    current = found->parentPID;
  }
  return chain;
}

std::vector<std::int32_t> ProcessInspector::pids(std::int32_t processGroup) const {
  return inspection_.pids(processGroup);
}

std::optional<std::string> ProcessInspector::userName(std::uint32_t uid) {
  return platform::ProcessInspection::userName(uid);
}

std::optional<std::string> ProcessInspector::socketAddress(const std::array<std::uint8_t, 16>& bytes, bool isIPv6) {
  const bool asIPv6 = isIPv6 && !isMappedIPv4(bytes);
  auto first = bytes.begin() + (asIPv6 ? 0 : 12);
  if (std::all_of(first, bytes.end(), [](std::uint8_t b) { return b == 0; })) return std::nullopt;
  return inspectorNumericAddress(bytes, asIPv6);
}

std::string ProcessInspector::listeningAddress(const std::array<std::uint8_t, 16>& bytes, bool isIPv6) {
  auto text = inspectorNumericAddress(bytes, isIPv6);
  if (!text || *text == "0.0.0.0" || *text == "::") return "*";
  return *text;
}

}  // namespace ombrelith::projects
