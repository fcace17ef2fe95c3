#include "Platform/ProcessInDepth.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>

#include "Core/Foundation/UniqueFd.h"
#include "InetDiagRequest.h"
#include "Platform/ProcessFiles.h"
#include "Platform/SocketOwners.h"
#include "Platform/SystemFacts.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

// The kernel keeps at most 15 bytes of a command name.
constexpr std::size_t inspectedCommandNameLimit = 15;
// Status, stat and cmdline are small; a cmdline may run long but what lies
// past this is never shown.
constexpr std::size_t inspectedFileLimit = 1 << 20;

std::string_view inspectedLastPathPiece(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether the text holds a whole line that starts with the key.
bool holdsWholeLine(std::string_view text, std::string_view key) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;
    if (text.substr(at, end - at).starts_with(key)) return true;
    at = end + 1;
  }
  return false;
}

// Reads a whole file of /proc; the errno on failure. The reads go straight
// into the text, each asking four times more than the last: a network
// table of thousands of sockets then costs a few reads, not one per page
// (each of which also costs the kernel a walk back to where the last one
// stopped), and a small file still one.
std::expected<std::string, int> readOpenFileText(const core::UniqueFd& fd) {
  if (!fd) return std::unexpected(errno);
  std::string text;
  std::size_t filled = 0;
  std::size_t room = 4096;
  for (;;) {
    if (text.size() < filled + room) text.resize(filled + room);
    const ssize_t got = ::read(fd.get(), text.data() + filled, room);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled >= inspectedFileLimit) break;
    room = std::min(room * 4, inspectedFileLimit - filled);
  }
  text.resize(filled);
  return text;
}

std::expected<std::string, int> readInspectedFile(const std::string& path) {
  return readOpenFileText(core::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
}

std::optional<std::string> readInspectedLink(const std::string& path) {
  char buffer[4096];
  ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(length));
}

// Lines of "Key:\tvalue" in status; the value's first word.
std::optional<std::string_view> inspectedStatusValue(std::string_view status, std::string_view key) {
  std::optional<std::string_view> found;
  forEachLine(status, [&](std::string_view line) {
    if (found || !line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') return;
    auto words = splitWords(line.substr(key.size() + 1));
    if (!words.empty()) found = words.front();
  });
  return found;
}

// Hex words of /proc/net tables are printed from the address's memory as
// host-order integers, so copying each word's value back into memory
// restores the network-order bytes.
bool parseInspectedAddress(std::string_view hex, bool isIPv6, std::array<std::uint8_t, 16>& bytes) {
  bytes.fill(0);
  const std::size_t words = isIPv6 ? 4 : 1;
  if (hex.size() != words * 8) return false;
  for (std::size_t i = 0; i < words; ++i) {
    auto value = parseNumber<std::uint32_t>(hex.substr(i * 8, 8), 16);
    if (!value) return false;
    std::memcpy(bytes.data() + (isIPv6 ? i * 4 : 12), &*value, 4);
  }
  return true;
}

bool parseInspectedEndpoint(std::string_view text, bool isIPv6, std::array<std::uint8_t, 16>& bytes,
                            std::uint16_t& port) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  auto number = parseNumber<std::uint16_t>(text.substr(colon + 1), 16);
  if (!number || !parseInspectedAddress(text.substr(0, colon), isIPv6, bytes)) return false;
  port = *number;
  return true;
}

// The access mode a /proc descriptor link's permission bits show: the
// kernel sets owner read and owner write as the file was opened for them.
// A descriptor opened for neither (O_PATH) reads as read-only, as its
// fdinfo flags do.
int linkAccessMode(mode_t mode) {
  const bool reads = (mode & S_IRUSR) != 0;
  const bool writes = (mode & S_IWUSR) != 0;
  if (writes) return reads ? O_RDWR : O_WRONLY;
  return O_RDONLY;
}

// The access mode in a descriptor's fdinfo ("flags:\t0100002" in octal),
// read into the stack: the flags line comes second, within the first read.
// -1 when the file cannot be read or holds no flags.
int fdinfoAccessMode(int infoFolder, const char* number) {
  core::UniqueFd info(::openat(infoFolder, number, O_RDONLY | O_CLOEXEC));
  if (!info) return -1;
  char text[1024];
  std::size_t filled = 0;
  while (filled < sizeof text) {
    const ssize_t got = ::read(info.get(), text + filled, sizeof text - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
    if (holdsWholeLine(std::string_view(text, filled), "flags:")) break;
  }
  auto flags = inspectedStatusValue(std::string_view(text, filled), "flags");
  if (!flags) return -1;
  auto value = parseNumber<unsigned>(*flags, 8);
  if (!value) return -1;
  return static_cast<int>(*value & O_ACCMODE);
}

// The errno in a netlink error or end message's status, which the kernel
// sends negated; 0 for success. Anything else is a malformed reply.
int inspectedDiagStatus(std::span<const std::byte> payload) {
  constexpr int largestErrno = 4095;
  int status = 0;
  std::memcpy(&status, payload.data(), sizeof status);
  if (status == 0) return 0;
  if (status < 0 && status >= -largestErrno) return -status;
  return EPROTO;
}

// Every state a socket in the kernel's tables can have (1 established ...
// 12 new SYN received), as /proc/net/tcp and udp list them. Sockets only
// bound (13, which the text tables never list) are left out.
constexpr std::uint32_t inspectedDiagStates = ((1u << 13) - 1) & ~1u;
constexpr std::uint32_t inspectedDiagListening = 1u << 10;

// One dump of one table over the netlink socket into `into`; false when any
// part of it failed, and then `into` may hold part of the table.
bool dumpInspectedInetTable(int netlink, std::uint8_t family, bool isTCP, std::uint32_t states, std::uint32_t sequence,
                            const std::unordered_set<std::uint64_t>* wanted, std::vector<std::byte>& buffer,
                            SocketTables& into) {
  const auto message = inetDiagDumpRequest(family, isTCP ? IPPROTO_TCP : IPPROTO_UDP, states, sequence);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  for (;;) {
    const ssize_t sent =
        ::sendto(netlink, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
    if (sent == static_cast<ssize_t>(sizeof message)) break;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
  for (;;) {
    sockaddr_nl sender{};
    socklen_t senderSize = sizeof sender;
    const ssize_t received =
        ::recvfrom(netlink, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (received < 0 && errno == EINTR) continue;
    // A receive that times out (EAGAIN) or fails leaves the dump unfinished.
    if (received < 0 || static_cast<std::size_t>(received) > buffer.size()) return false;
    // Another local process can address our port too; only the kernel
    // (port 0) answers the dump.
    if (sender.nl_family != AF_NETLINK || sender.nl_pid != 0) continue;
    auto done = parseInetDiagReply(std::span(buffer.data(), static_cast<std::size_t>(received)), isTCP, wanted, into);
    if (!done) return false;
    if (*done) return true;
  }
}

// What the descriptor walk reads, shared by every walker.
struct DescriptorWalk {
  int fdFolder = -1;
  int infoFolder = -1;  // the fdinfo folder where the access comes from it; else -1
  bool accessInLinks = false;
};

void walkInspectedDescriptors(const DescriptorWalk& walk, std::span<const int> numbers,
                              std::vector<InspectedDescriptor>& into) {
  into.reserve(numbers.size());
  char number[16];
  char buffer[4096];
  for (int fd : numbers) {
    *std::to_chars(number, number + sizeof number - 1, fd).ptr = '\0';
    // A descriptor closed between the listing and this read is dropped.
    const ssize_t length = ::readlinkat(walk.fdFolder, number, buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) continue;
    const std::string_view link(buffer, static_cast<std::size_t>(length));
    InspectedDescriptor descriptor;
    descriptor.fd = fd;
    if (auto inode = socketInode(link)) {
      descriptor.kind = InspectedDescriptor::Kind::socket;
      descriptor.socketInode = *inode;
    } else if (link.starts_with('/')) {
      descriptor.kind = InspectedDescriptor::Kind::file;
      if (walk.accessInLinks) {
        struct stat entry {};
        if (::fstatat(walk.fdFolder, number, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode))
          descriptor.accessMode = linkAccessMode(entry.st_mode);
      } else if (walk.infoFolder >= 0) {
        descriptor.accessMode = fdinfoAccessMode(walk.infoFolder, number);
      }
    }
    descriptor.target.assign(link);
    into.push_back(std::move(descriptor));
  }
}

// Descriptors are listed and looked up in batches of this many numbers,
// which a few threads take in turn: each descriptor costs the kernel two
// path lookups that no other call answers (its link's text and its
// access), so a process holding thousands of them is read on as many cores
// as this thread may run on, up to four. A process whose descriptors fit in
// one batch, or a single core, is read on this thread alone.
constexpr int inspectedBatchNumbers = 512;
constexpr std::size_t inspectedMostWalkers = 4;

std::size_t inspectedDescriptorWalkers() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return std::clamp<std::size_t>(static_cast<std::size_t>(CPU_COUNT(&cores)), 1, inspectedMostWalkers);
}

// The descriptor numbers of one batch of a /proc fd folder, [first, first +
// inspectedBatchNumbers), listed through the walker's own handle: the kernel
// lists a process's descriptors in number order, from the one a seek to its
// number plus 2 names. Answers the first number past the batch, or -1 when
// the table holds none. Each read asks for room for the numbers the batch
// may still hold and one record more, so the listing goes no further than
// the next descriptor past the batch: every name the kernel lists costs it
// a lookup.
int listInspectedBatch(int folder, int first, std::vector<char>& buffer, std::vector<int>& numbers) {
  numbers.clear();
  if (::lseek(folder, static_cast<off_t>(first) + 2, SEEK_SET) < 0) return -1;
  const int end = first + inspectedBatchNumbers;
  constexpr std::size_t longestRecord = (offsetof(dirent64, d_name) + 10 + 1 + 7) & ~std::size_t{7};
  int next = first;  // the lowest number still to be listed
  for (;;) {
    std::size_t digits = 1;
    for (int rest = next; rest >= 10; rest /= 10) ++digits;
    const std::size_t record = (offsetof(dirent64, d_name) + digits + 1 + 7) & ~std::size_t{7};
    const std::size_t room = static_cast<std::size_t>(end - next) * record + longestRecord;
    if (buffer.size() < room) buffer.resize(room);
    const ssize_t got = ::getdents64(folder, buffer.data(), room);
    if (got <= 0) return -1;
    for (ssize_t at = 0; at < got;) {
      dirent64 entry;
      std::memcpy(&entry, buffer.data() + at, offsetof(dirent64, d_name));
      const char* name = buffer.data() + at + offsetof(dirent64, d_name);
      at += entry.d_reclen;
      auto fd = parseNumber<int>(std::string_view(name));
      if (!fd || *fd < next) continue;
      if (*fd >= end) return *fd;
      numbers.push_back(*fd);
      next = *fd + 1;
    }
  }
}

}  // namespace

int classicTCPState(int linuxState) {
  switch (linuxState) {
    case 1:
      return 4;  // established
    case 2:
      return 2;  // SYN sent
    case 3:
      return 3;  // SYN received
    case 4:
      return 6;  // FIN wait 1
    case 5:
      return 9;  // FIN wait 2
    case 6:
      return 10;  // time wait
    case 7:
      return 0;  // closed
    case 8:
      return 5;  // close wait
    case 9:
      return 8;  // last ACK
    case 10:
      return 1;  // listen
    case 11:
      return 7;  // closing
    case 12:
      return 3;  // a new connection's SYN received, not yet a socket of its own
    default:
      return -1;
  }
}

void parseInetSocketTable(std::string_view text, bool isTCP, bool isIPv6, SocketTables& into) {
  forEachLine(text, [&](std::string_view line) {
    auto words = splitWords(line);
    if (words.size() < 10 || !words[0].ends_with(':')) return;
    InetSocket socket;
    socket.isTCP = isTCP;
    socket.isIPv6 = isIPv6;
    if (!parseInspectedEndpoint(words[1], isIPv6, socket.localAddress, socket.localPort)) return;
    if (!parseInspectedEndpoint(words[2], isIPv6, socket.remoteAddress, socket.remotePort)) return;
    auto state = parseNumber<int>(words[3], 16);
    auto inode = parseNumber<std::uint64_t>(words[9]);
    if (!state || !inode || *inode == 0) return;
    socket.state = isTCP ? classicTCPState(*state) : -1;
    into.inet[*inode] = socket;
  });
}

void parseUnixSocketTable(std::string_view text, SocketTables& into) {
  forEachLine(text, [&](std::string_view line) {
    auto words = splitWords(line);
    if (words.size() < 7 || !words[0].ends_with(':')) return;
    auto state = parseNumber<int>(words[5], 16);
    auto inode = parseNumber<std::uint64_t>(words[6]);
    if (!state || !inode || *inode == 0) return;
    into.unixSockets[*inode] = *state == 3;  // SS_CONNECTED
  });
}

std::expected<bool, int> parseInetDiagReply(std::span<const std::byte> datagram, bool isTCP,
                                            const std::unordered_set<std::uint64_t>* wanted, SocketTables& into) {
  std::size_t at = 0;
  while (at < datagram.size()) {
    if (datagram.size() - at < sizeof(nlmsghdr)) return std::unexpected(EPROTO);
    nlmsghdr header;
    std::memcpy(&header, datagram.data() + at, sizeof header);
    if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > datagram.size() - at) return std::unexpected(EPROTO);
    // A dump the kernel could not keep consistent may miss sockets.
    if (header.nlmsg_flags & NLM_F_DUMP_INTR) return std::unexpected(EINTR);
    const auto payload = datagram.subspan(at + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN);
    switch (header.nlmsg_type) {
      case NLMSG_DONE:
        // A dump that failed part-way ends with the negated errno here.
        if (payload.size() >= sizeof(int))
          if (int error = inspectedDiagStatus(payload); error != 0) return std::unexpected(error);
        return true;
      case NLMSG_ERROR: {
        if (payload.size() < sizeof(int)) return std::unexpected(EPROTO);
        if (int error = inspectedDiagStatus(payload); error != 0) return std::unexpected(error);
        break;  // an acknowledgement
      }
      case NLMSG_NOOP:
        break;
      case SOCK_DIAG_BY_FAMILY: {
        if (payload.size() < sizeof(inet_diag_msg)) return std::unexpected(EPROTO);
        inet_diag_msg message;
        std::memcpy(&message, payload.data(), sizeof message);
        const bool isIPv6 = message.idiag_family == AF_INET6;
        // Sockets no process holds (time-wait remnants, half-open
        // requests) have no inode, as in the text tables.
        if ((!isIPv6 && message.idiag_family != AF_INET) || message.idiag_inode == 0) break;
        if (wanted && !wanted->contains(message.idiag_inode)) break;
        InetSocket socket;
        socket.isTCP = isTCP;
        socket.isIPv6 = isIPv6;
        // Addresses come in network order, an IPv4 one in the first word.
        const std::size_t addressAt = isIPv6 ? 0 : 12;
        const std::size_t addressSize = isIPv6 ? 16 : 4;
        std::memcpy(socket.localAddress.data() + addressAt, message.id.idiag_src, addressSize);
        std::memcpy(socket.remoteAddress.data() + addressAt, message.id.idiag_dst, addressSize);
        socket.localPort = ntohs(message.id.idiag_sport);
        socket.remotePort = ntohs(message.id.idiag_dport);
        socket.state = isTCP ? classicTCPState(message.idiag_state) : -1;
        into.inet[message.idiag_inode] = socket;
        break;
      }
      default:
        return std::unexpected(EPROTO);
    }
    // Aligned in size_t: NLMSG_ALIGN works in 32 bits and wraps a length
    // near 4 GiB to 0, which would never move on.
    const std::size_t aligned = (std::size_t{header.nlmsg_len} + NLMSG_ALIGNTO - 1) & ~std::size_t{NLMSG_ALIGNTO - 1};
    at += std::min(aligned, datagram.size() - at);
  }
  return false;
}

// A binary dump in a few receives, where the text tables cost the kernel a
// formatted row per socket and a walk of its hash tables on every read.
bool readInetSocketDiagnostics(const std::unordered_set<std::uint64_t>* wanted, SocketTables& into) {
  core::UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!netlink) return false;
  // The kernel answers at once; the limit only guards against a dump that
  // never ends.
  const timeval limit{1, 0};
  ::setsockopt(netlink.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::vector<std::byte> buffer(64 << 10);
  struct Table {
    std::uint8_t family;
    bool isTCP;
    std::uint32_t states;
  };
  // Listening TCP sockets lie in a small table of their own, the others in
  // one sized by the machine's memory (a quarter of a million buckets on
  // 24 GB), whose walk is most of a dump's cost even when nearly empty. So
  // the listening and UDP sockets come first, and the other TCP sockets only
  // while a wanted socket is still unfound.
  static constexpr std::uint32_t connected = inspectedDiagStates & ~inspectedDiagListening;
  static constexpr Table first[] = {{AF_INET, true, inspectedDiagListening},
                                    {AF_INET6, true, inspectedDiagListening},
                                    {AF_INET, false, inspectedDiagStates},
                                    {AF_INET6, false, inspectedDiagStates}};
  static constexpr Table then[] = {{AF_INET, true, connected}, {AF_INET6, true, connected}};
  std::uint32_t sequence = 0;
  const auto dump = [&](std::span<const Table> tables) {
    for (const auto& table : tables)
      if (!dumpInspectedInetTable(netlink.get(), table.family, table.isTCP, table.states, ++sequence, wanted, buffer,
                                  into))
        return false;
    return true;
  };
  if (!dump(first)) return false;
  const bool allFound = wanted && std::all_of(wanted->begin(), wanted->end(),
                                              [&](std::uint64_t inode) { return into.inet.contains(inode); });
  if (!allFound && !dump(then)) return false;
  return true;
}

std::optional<pid_t> parseProcessGroup(std::string_view statText) {
  auto close = statText.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // After the name: state, parent, group.
  auto words = splitWords(statText.substr(close + 1), " \t\n");
  if (words.size() < 3) return std::nullopt;
  return parseNumber<pid_t>(words[2]);
}

std::vector<std::string> parseArguments(std::string_view commandLine) {
  std::vector<std::string> arguments;
  while (!commandLine.empty()) {
    auto end = commandLine.find('\0');
    std::string_view argument = commandLine.substr(0, end);
    if (!isValidUTF8(argument)) break;
    arguments.emplace_back(argument);
    if (end == std::string_view::npos) break;
    commandLine.remove_prefix(end + 1);
  }
  return arguments;
}

ProcessInspection::ProcessInspection(SystemRoots roots) : roots_(std::move(roots)) {
  boot_ = bootTime(roots_).value_or(core::Date{});
  long perSecond = ::sysconf(_SC_CLK_TCK);
  if (perSecond > 0) ticksPerSecond_ = static_cast<std::uint64_t>(perSecond);
}

std::optional<std::string> ProcessInspection::readText(pid_t pid, const char* file, int* error) const {
  if (pid < 1) {
    if (error) *error = ESRCH;
    return std::nullopt;
  }
  auto text = readInspectedFile((roots_.proc / std::to_string(pid) / file).string());
  if (!text) {
    if (error) *error = text.error();
    return std::nullopt;
  }
  return std::move(*text);
}

std::optional<std::string> ProcessInspection::readLinkText(pid_t pid, const char* file) const {
  if (pid < 1) return std::nullopt;
  return readInspectedLink((roots_.proc / std::to_string(pid) / file).string());
}

std::vector<pid_t> ProcessInspection::allPIDs() const {
  std::vector<pid_t> pids;
  auto folder = ProcessFolder::open(roots_.proc);
  if (!folder || !folder->listProcesses(pids)) return {};
  return pids;
}

std::optional<InspectedIdentity> ProcessInspection::identity(pid_t pid) const {
  auto statText = readText(pid, "stat");
  if (!statText) return std::nullopt;
  auto stat = parseProcessStat(*statText);
  auto group = parseProcessGroup(*statText);
  auto statusText = readText(pid, "status");
  if (!stat || !group || !statusText) return std::nullopt;
  auto status = parseProcessStatus(*statusText);
  if (!status) return std::nullopt;

  InspectedIdentity identity;
  identity.parentPID = stat->parentPID;
  identity.processGroupID = *group;
  identity.uid = status->effectiveUID;
  identity.state = stat->state;
  identity.startTicks = stat->startTicks;
  identity.startedAt = boot_ + core::ReferenceClock::duration(static_cast<double>(stat->startTicks) /
                                                              static_cast<double>(ticksPerSecond_));
  std::string_view comm = stat->name;
  identity.name = isValidUTF8(comm) ? std::string(comm) : std::string();
  // A cut name is the start of the real one: take the executable's or the
  // first argument's file name when it extends it.
  if (comm.size() >= inspectedCommandNameLimit) {
    auto extends = [&](std::string_view candidate) {
      return candidate.size() > comm.size() && candidate.starts_with(comm) && isValidUTF8(candidate);
    };
    auto path = executablePath(pid);
    std::string_view fromExecutable = path ? inspectedLastPathPiece(*path) : std::string_view();
    if (extends(fromExecutable)) {
      identity.name = std::string(fromExecutable);
    } else if (auto line = readText(pid, "cmdline")) {
      std::string_view fromArgument = inspectedLastPathPiece(firstArgument(*line));
      if (extends(fromArgument)) identity.name = std::string(fromArgument);
    }
  }
  return identity;
}

std::optional<std::string> ProcessInspection::executablePath(pid_t pid) const {
  auto link = readLinkText(pid, "exe");
  if (!link) return std::nullopt;
  std::string_view target = executableTarget(*link);
  if (!target.starts_with('/') || !isValidUTF8(target)) return std::nullopt;
  return std::string(target);
}

std::optional<std::string> ProcessInspection::workingDirectory(pid_t pid) const {
  auto link = readLinkText(pid, "cwd");
  if (!link || !link->starts_with('/') || !isValidUTF8(*link)) return std::nullopt;
  return link;
}

std::vector<std::string> ProcessInspection::arguments(pid_t pid) const {
  auto line = readText(pid, "cmdline");
  if (!line) return {};
  return parseArguments(*line);
}

std::expected<std::vector<InspectedDescriptor>, int> ProcessInspection::descriptors(pid_t pid, bool withAccess) const {
  if (pid < 1) return std::unexpected(ESRCH);
  const auto processFolder = roots_.proc / std::to_string(pid);
  const auto fdFolder = processFolder / "fd";
  core::UniqueFd folder(::open(fdFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    int error = errno;
    // A missing folder is a process that ended (or is ending) meanwhile.
    if (error == ENOENT || error == ESRCH || error == ENOTDIR) return std::unexpected(ESRCH);
    return std::unexpected(error);
  }
  // A process may hold tens of thousands of descriptors: each is read
  // relative to its folder, already open, rather than by a whole path that
  // is built and walked again for every one.
  DescriptorWalk walk;
  walk.fdFolder = folder.get();
  const bool onProc = isOnProc(folder.get());
  // The kernel gives each descriptor's link the permission bits of its
  // access (owner read for reading, owner write for writing), so on /proc
  // one stat of the link answers what fdinfo's flags would, for a third of
  // the calls. A fixture folder's links carry no such bits: there the
  // flags are read from fdinfo.
  walk.accessInLinks = withAccess && onProc;
  core::UniqueFd infoFolder;
  if (withAccess && !onProc) {
    infoFolder = core::UniqueFd(::open((processFolder / "fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    walk.infoFolder = infoFolder ? infoFolder.get() : -1;
  }
  // Elsewhere than /proc a folder lists in no set order and cannot be
  // listed from a number: it is listed whole first, and a batch is a run of
  // the sorted numbers.
  std::vector<int> listed;
  if (!onProc) {
    DIR* listing = ::fdopendir(::dup(folder.get()));
    if (!listing) return std::unexpected(errno);
    while (dirent* entry = ::readdir(listing)) {
      if (auto fd = parseNumber<int>(entry->d_name); fd && *fd >= 0) listed.push_back(*fd);
    }
    ::closedir(listing);
    std::sort(listed.begin(), listed.end());
  }
  const std::size_t listedBatches = (listed.size() + inspectedBatchNumbers - 1) / inspectedBatchNumbers;

  // Batches are taken in turn until one shows that no descriptor lies past
  // it; each walker keeps its own batches, put in order at the end.
  using Batch = std::pair<std::size_t, std::vector<InspectedDescriptor>>;
  std::atomic<std::size_t> nextBatch{0};
  std::atomic<std::size_t> batchCount{onProc ? SIZE_MAX : listedBatches};
  const auto walkBatches = [&](int ownFolder, std::vector<Batch>& into) {
    std::vector<char> buffer;
    std::vector<int> numbers;
    for (;;) {
      const std::size_t batch = nextBatch.fetch_add(1);
      if (batch >= batchCount.load()) return;
      std::span<const int> part;
      if (onProc) {
        const int first = static_cast<int>(std::min<std::size_t>(batch * inspectedBatchNumbers, INT_MAX));
        const int after = listInspectedBatch(ownFolder, first, buffer, numbers);
        if (after < 0) {
          // No descriptor past this batch: the walkers stop after it.
          std::size_t known = batchCount.load();
          while (batch + 1 < known && !batchCount.compare_exchange_weak(known, batch + 1)) {
          }
        } else {
          // Batches with no descriptor before the next one are skipped.
          const std::size_t next = static_cast<std::size_t>(after) / inspectedBatchNumbers;
          std::size_t taken = nextBatch.load();
          while (taken < next && !nextBatch.compare_exchange_weak(taken, next)) {
          }
        }
        part = numbers;
      } else {
        part = std::span<const int>(listed).subspan(batch * inspectedBatchNumbers);
        part = part.first(std::min<std::size_t>(part.size(), inspectedBatchNumbers));
      }
      DescriptorWalk own = walk;
      own.fdFolder = ownFolder;
      into.emplace_back(batch, std::vector<InspectedDescriptor>());
      walkInspectedDescriptors(own, part, into.back().second);
    }
  };

  const std::size_t walkers = inspectedDescriptorWalkers();
  std::vector<std::vector<Batch>> done(walkers);
  // The first batch on this thread alone: most processes hold no more.
  if (walkers > 1) {
    std::vector<char> buffer;
    std::vector<int> numbers;
    nextBatch = 1;
    const int after = onProc ? listInspectedBatch(folder.get(), 0, buffer, numbers) : -1;
    if (after >= 0) nextBatch = static_cast<std::size_t>(after) / inspectedBatchNumbers;
    const bool more = onProc ? after >= 0 : listedBatches > 1;
    if (!onProc)
      numbers.assign(listed.begin(), listed.begin() + std::min<std::size_t>(listed.size(), inspectedBatchNumbers));
    if (!more) batchCount = 1;
    std::vector<std::thread> threads;
    std::vector<core::UniqueFd> ownFolders;
    for (std::size_t i = 1; more && i < walkers; ++i) {
      // Each walker lists through a handle of its own: a handle's position
      // is shared by its duplicates.
      core::UniqueFd own(onProc ? ::open(fdFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : ::dup(folder.get()));
      if (!own) break;
      try {
        threads.emplace_back(walkBatches, own.get(), std::ref(done[i]));
      } catch (const std::system_error&) {
        break;  // no thread to be had: fewer walkers
      }
      ownFolders.push_back(std::move(own));
    }
    done[0].emplace_back(0, std::vector<InspectedDescriptor>());
    walkInspectedDescriptors(walk, numbers, done[0].back().second);
    walkBatches(folder.get(), done[0]);
    for (auto& thread : threads) thread.join();
  } else {
    walkBatches(folder.get(), done[0]);
  }

  std::vector<Batch> batches;
  for (auto& walker : done) std::move(walker.begin(), walker.end(), std::back_inserter(batches));
  std::sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) { return a.first < b.first; });
  std::vector<InspectedDescriptor> descriptors;
  if (batches.size() == 1) return std::move(batches.front().second);
  std::size_t total = 0;
  for (const auto& batch : batches) total += batch.second.size();
  descriptors.reserve(total);
  for (auto& batch : batches) std::move(batch.second.begin(), batch.second.end(), std::back_inserter(descriptors));
  return descriptors;
}

bool ProcessInspection::sharesOurNetworkNamespace(pid_t pid) const {
  // The namespace links name the same namespace file when they are one.
  struct stat theirs {};
  struct stat ours {};
  return ::stat((roots_.proc / std::to_string(pid) / "ns/net").c_str(), &theirs) == 0 &&
         ::stat((roots_.proc / "thread-self/ns/net").c_str(), &ours) == 0 && theirs.st_dev == ours.st_dev &&
         theirs.st_ino == ours.st_ino;
}

SocketTables ProcessInspection::socketTables(pid_t pid, const std::unordered_set<std::uint64_t>* wanted) const {
  SocketTables tables;
  if (pid < 1) return tables;
  // Our netlink socket sees our own namespace's sockets only; another
  // namespace's are read from the process's own text tables.
  if (!sharesOurNetworkNamespace(pid) || !readInetSocketDiagnostics(wanted, tables)) {
    tables.inet.clear();
    struct TableFile {
      const char* name;
      bool isTCP;
      bool isIPv6;
    };
    static constexpr TableFile inetTables[] = {
        {"net/tcp", true, false}, {"net/tcp6", true, true}, {"net/udp", false, false}, {"net/udp6", false, true}};
    for (const auto& table : inetTables) {
      if (auto text = readText(pid, table.name)) parseInetSocketTable(*text, table.isTCP, table.isIPv6, tables);
    }
  }
  const bool needsUnix = !wanted || std::any_of(wanted->begin(), wanted->end(),
                                                [&](std::uint64_t inode) { return !tables.inet.contains(inode); });
  if (needsUnix)
    if (auto text = readText(pid, "net/unix")) parseUnixSocketTable(*text, tables);
  return tables;
}

std::expected<std::int64_t, int> ProcessInspection::threadCount(pid_t pid) const {
  int error = 0;
  auto status = readText(pid, "status", &error);
  if (!status) return std::unexpected(error == ENOENT ? ESRCH : error);
  auto value = inspectedStatusValue(*status, "Threads");
  auto count = value ? parseNumber<std::int64_t>(*value) : std::nullopt;
  if (!count) return std::unexpected(EPERM);
  return *count;
}

std::optional<InspectedUsage> ProcessInspection::usage(pid_t pid) const {
  auto statText = readText(pid, "stat");
  auto statusText = readText(pid, "status");
  if (!statText || !statusText) return std::nullopt;
  auto stat = parseProcessStat(*statText);
  auto status = parseProcessStatus(*statusText);
  if (!stat || !status) return std::nullopt;
  InspectedUsage usage;
  usage.footprintBytes = status->anonymousBytes + status->swapBytes;
  // Ticks to nanoseconds in whole numbers: a tick is at least a microsecond,
  // and the sum of a process's ticks stays far below the overflow.
  const std::uint64_t ticks = stat->userTicks + stat->systemTicks;
  const std::uint64_t perTick = 1'000'000'000ULL / ticksPerSecond_;
  const std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX) / (perTick == 0 ? 1 : perTick);
  usage.cpuTime = core::Duration(static_cast<std::int64_t>(std::min(ticks, limit) * perTick));
  return usage;
}

std::vector<pid_t> ProcessInspection::pids(pid_t processGroup) const {
  std::vector<pid_t> members;
  if (processGroup < 1) return members;
  for (pid_t pid : allPIDs()) {
    if (pid < 1) continue;
    auto statText = readText(pid, "stat");
    if (!statText) continue;
    if (auto group = parseProcessGroup(*statText); group && *group == processGroup) members.push_back(pid);
  }
  return members;
}

std::optional<std::string> ProcessInspection::userName(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name ||
      found->pw_name[0] == '\0')
    return std::nullopt;
  std::string name(found->pw_name);
  if (!isValidUTF8(name)) return std::nullopt;
  return name;
}

}  // namespace ombrelith::platform
