#include "Platform/SocketStats.h"

#include <fmt/format.h>
#include <linux/filter.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/UniqueFd.h"
#include "InetDiagRequest.h"
#include "Platform/KernelFiles.h"

namespace ombrelith::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Linux TCP states, as the kernel numbers them.
enum : unsigned {
  tcpSynRecv = 3,
  tcpTimeWait = 6,
  tcpListen = 10,
  tcpNewSynRecv = 12,
};

// Every state but those that hold neither a process nor counts: listening
// sockets, TIME_WAIT remnants and half-open request sockets.
constexpr std::uint32_t wantedStates = 0xFFFu & ~((1u << tcpTimeWait) | (1u << tcpListen) | (1u << tcpNewSynRecv) | 1u);

SocketStatsError failure(SocketStatsError::Kind kind, int code) { return SocketStatsError{kind, code}; }

bool meansUnavailable(int code) {
  return code == ENOENT || code == EOPNOTSUPP || code == EPROTONOSUPPORT || code == EAFNOSUPPORT || code == EACCES ||
         code == EPERM;
}

SocketStatsError::Kind kindOfError(int code) {
  return meansUnavailable(code) ? SocketStatsError::Kind::unavailable : SocketStatsError::Kind::failed;
}

// The errno in an error or end message's status, which the kernel sends
// negated; 0 when it reports success. Anything that is no negated errno (a
// positive value, or one past the kernel's largest errno, INT_MIN among them,
// which has no positive counterpart) makes the reply malformed.
int errorOfStatus(int status) {
  constexpr int largestErrno = 4095;
  if (status == 0) return 0;
  if (status < 0 && status >= -largestErrno) return -status;
  return EPROTO;
}

// A message's length rounded up to the alignment, at most what is left.
// Done in size_t: NLMSG_ALIGN works in 32 bits and wraps a length near 4 GiB
// to 0, which would never move on.
std::size_t alignedLength(std::uint32_t length, std::size_t left) {
  const std::size_t aligned = (std::size_t{length} + NLMSG_ALIGNTO - 1) & ~std::size_t{NLMSG_ALIGNTO - 1};
  return std::min(aligned, left);
}

template <class T>
T load(const std::byte* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The netlink message at `at` of a datagram and its payload; a message that
// claims more than the datagram holds, or less than its own header, is no
// message.
struct NetlinkMessage {
  nlmsghdr header;
  std::span<const std::byte> payload;
};

std::optional<NetlinkMessage> netlinkMessageAt(std::span<const std::byte> datagram, std::size_t at) {
  if (datagram.size() - at < sizeof(nlmsghdr)) return std::nullopt;
  const auto header = load<nlmsghdr>(datagram.data() + at);
  if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > datagram.size() - at) return std::nullopt;
  return NetlinkMessage{header, datagram.subspan(at + NLMSG_HDRLEN, header.nlmsg_len -
                                                                    std::min<std::size_t>(header.nlmsg_len, NLMSG_HDRLEN))};
}

bool isLoopbackPeer(const inet_diag_msg& message) {
  const auto& id = message.id;
  if (message.idiag_family == AF_INET) {
    std::uint32_t remote = ntohl(id.idiag_dst[0]);
    return (remote >> 24) == 127 || id.idiag_dst[0] == id.idiag_src[0];
  }
  std::array<std::uint8_t, 16> remote{}, local{};
  std::memcpy(remote.data(), id.idiag_dst, 16);
  std::memcpy(local.data(), id.idiag_src, 16);
  static constexpr std::array<std::uint8_t, 16> loopback6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static constexpr std::array<std::uint8_t, 12> mappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (remote == loopback6 || remote == local) return true;
  return std::memcmp(remote.data(), mappedPrefix.data(), mappedPrefix.size()) == 0 && remote[12] == 127;
}

std::uint64_t cookieOf(const inet_diag_sockid& id) {
  return static_cast<std::uint64_t>(id.idiag_cookie[0]) | (static_cast<std::uint64_t>(id.idiag_cookie[1]) << 32);
}

// One inet_diag_msg with its attributes; nothing when `keep` refuses it,
// whose attributes are then not looked at.
std::expected<std::optional<TCPSocketStats>, SocketStatsError> parseSocket(std::span<const std::byte> payload,
                                                                           const SocketDiagKeep& keep) {
  if (payload.size() < sizeof(inet_diag_msg)) return std::unexpected(failure(SocketStatsError::Kind::failed, EPROTO));
  auto message = load<inet_diag_msg>(payload.data());
  if (message.idiag_family != AF_INET && message.idiag_family != AF_INET6) return std::optional<TCPSocketStats>{};
  if (!keep.keeps(message.idiag_uid, cookieOf(message.id))) return std::optional<TCPSocketStats>{};

  TCPSocketStats socket;
  socket.cookie = cookieOf(message.id);
  socket.inode = message.idiag_inode;
  socket.uid = message.idiag_uid;
  socket.state = message.idiag_state;
  socket.loopback = isLoopbackPeer(message);
  socket.address.family = message.idiag_family;
  socket.address.localPort = message.id.idiag_sport;
  socket.address.remotePort = message.id.idiag_dport;
  std::memcpy(socket.address.local.data(), message.id.idiag_src, sizeof message.id.idiag_src);
  std::memcpy(socket.address.remote.data(), message.id.idiag_dst, sizeof message.id.idiag_dst);
  socket.address.interface = message.id.idiag_if;

  std::size_t at = NLMSG_ALIGN(sizeof(inet_diag_msg));
  while (at + sizeof(rtattr) <= payload.size()) {
    auto attribute = load<rtattr>(payload.data() + at);
    if (attribute.rta_len < sizeof(rtattr) || at + attribute.rta_len > payload.size())
      return std::unexpected(failure(SocketStatsError::Kind::failed, EPROTO));
    if (attribute.rta_type == INET_DIAG_INFO) {
      // Older kernels send a shorter tcp_info; fields past its end are absent.
      const std::byte* info = payload.data() + at + RTA_LENGTH(0);
      const std::size_t length = attribute.rta_len - RTA_LENGTH(0);
      auto field = [&](std::size_t offset) -> std::optional<std::uint64_t> {
        if (offset + sizeof(std::uint64_t) > length) return std::nullopt;
        return load<std::uint64_t>(info + offset);
      };
      socket.bytesAcked = field(offsetof(tcp_info, tcpi_bytes_acked));
      socket.bytesReceived = field(offsetof(tcp_info, tcpi_bytes_received));
    }
    at += RTA_ALIGN(attribute.rta_len);
  }
  return socket;
}

// Sends one dump request and reads its reply to the end.
template <class Message>
std::expected<void, SocketStatsError> dumpTCPRequest(int fd, const Message& message, SteadyClock::time_point deadline,
                                                     const SocketDiagKeep& keep, std::vector<TCPSocketStats>& into) {
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  for (;;) {
    auto sent = ::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
    if (sent == static_cast<ssize_t>(sizeof message)) break;
    if (sent < 0 && errno == EINTR) continue;
    return std::unexpected(failure(SocketStatsError::Kind::failed, sent < 0 ? errno : EIO));
  }

  constexpr std::size_t bufferSize = 64 << 10;
  auto buffer = std::make_unique<std::byte[]>(bufferSize);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return std::unexpected(failure(SocketStatsError::Kind::timedOut, ETIMEDOUT));
    pollfd wait{fd, POLLIN, 0};
    int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::unexpected(failure(SocketStatsError::Kind::failed, errno));
    if (ready == 0) return std::unexpected(failure(SocketStatsError::Kind::timedOut, ETIMEDOUT));

    sockaddr_nl sender{};
    socklen_t senderSize = sizeof sender;
    ssize_t received = ::recvfrom(fd, buffer.get(), bufferSize, MSG_TRUNC | MSG_DONTWAIT,
                                  reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (received < 0) return std::unexpected(failure(SocketStatsError::Kind::failed, errno));
    // Another local process can address our port too; only the kernel
    // (port 0) answers the dump.
    if (sender.nl_family != AF_NETLINK || sender.nl_pid != 0) continue;
    if (static_cast<std::size_t>(received) > bufferSize)
      return std::unexpected(failure(SocketStatsError::Kind::failed, EMSGSIZE));
    auto done = parseSocketDiagReply({buffer.get(), static_cast<std::size_t>(received)}, into, keep);
    if (!done) return std::unexpected(done.error());
    if (*done) return {};
  }
}

std::uint8_t extensionsFor(bool counts) { return counts ? 1u << (INET_DIAG_INFO - 1) : 0; }

std::expected<void, SocketStatsError> dumpFamily(int fd, std::uint8_t family, std::uint32_t sequence,
                                                 SteadyClock::time_point deadline, bool counts,
                                                 const SocketDiagKeep& keep, std::vector<TCPSocketStats>& into) {
  const auto message = inetDiagDumpRequest(family, IPPROTO_TCP, wantedStates, sequence, extensionsFor(counts));
  return dumpTCPRequest(fd, message, deadline, keep, into);
}

// Both families in one walk of the kernel's socket tables: the older TCP
// request names no family, so the kernel's table walk, which costs the same
// however few sockets it finds, is made once instead of once a family.
std::expected<void, SocketStatsError> dumpBothFamilies(int fd, SteadyClock::time_point deadline, bool counts,
                                                       const SocketDiagKeep& keep, std::vector<TCPSocketStats>& into) {
  struct {
    nlmsghdr header;
    inet_diag_req request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = TCPDIAG_GETSOCK;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.header.nlmsg_seq = 1;
  message.request.idiag_ext = extensionsFor(counts);
  message.request.idiag_states = wantedStates;
  return dumpTCPRequest(fd, message, deadline, keep, into);
}

core::UniqueFd diagSocket() {
  return core::UniqueFd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
}

// Cleared for good once the kernel refuses the one-walk request.
std::atomic<bool> oneWalkWorks{true};

// The line of `text` that starts with `prefix`, from `from` on; empty when none does.
std::string_view lineStarting(std::string_view text, std::string_view prefix, std::size_t from = 0) {
  for (std::size_t at = from; at < text.size();) {
    const auto end = std::min(text.find('\n', at), text.size());
    const auto line = text.substr(at, end - at);
    if (line.starts_with(prefix)) return line;
    at = end + 1;
  }
  return {};
}

std::expected<std::vector<TCPSocketStats>, SocketStatsError> dumpTCPSocketStats(std::chrono::milliseconds limit,
                                                                                bool counts,
                                                                                const SocketDiagKeep& keep);

}  // namespace

bool SocketDiagKeep::keeps(uid_t uid, std::uint64_t cookie) const {
  if (user && uid != *user) return false;
  return !byCookie || std::ranges::binary_search(cookies, cookie);
}

std::string SocketStatsError::describe() const {
  switch (kind) {
    case Kind::unavailable:
      return fmt::format("TCP socket statistics unavailable: {}", std::strerror(code));
    case Kind::timedOut:
      return "TCP socket statistics did not arrive in time";
    case Kind::failed:
      break;
  }
  return fmt::format("TCP socket statistics failed: {}", std::strerror(code));
}

std::expected<bool, SocketStatsError> parseSocketDiagReply(std::span<const std::byte> datagram,
                                                           std::vector<TCPSocketStats>& into,
                                                           const SocketDiagKeep& keep) {
  std::size_t at = 0;
  while (at < datagram.size()) {
    const auto message = netlinkMessageAt(datagram, at);
    if (!message) return std::unexpected(failure(SocketStatsError::Kind::failed, EPROTO));
    const auto& [header, payload] = *message;
    // A dump the kernel says it could not keep consistent may miss sockets.
    if (header.nlmsg_flags & NLM_F_DUMP_INTR) return std::unexpected(failure(SocketStatsError::Kind::failed, EINTR));

    switch (header.nlmsg_type) {
      case NLMSG_DONE: {
        // A dump that failed part-way ends with the negative errno here.
        if (payload.size() >= sizeof(int))
          if (int error = errorOfStatus(load<int>(payload.data())); error != 0)
            return std::unexpected(failure(kindOfError(error), error));
        return true;
      }
      case NLMSG_ERROR: {
        if (payload.size() < sizeof(int)) return std::unexpected(failure(SocketStatsError::Kind::failed, EPROTO));
        int error = errorOfStatus(load<int>(payload.data()));
        if (error == 0) break;  // an acknowledgement
        return std::unexpected(failure(kindOfError(error), error));
      }
      case NLMSG_NOOP:
        break;
      case SOCK_DIAG_BY_FAMILY:
      case TCPDIAG_GETSOCK: {  // the one-walk request's answers
        auto socket = parseSocket(payload, keep);
        if (!socket) return std::unexpected(socket.error());
        if (*socket) into.push_back(**socket);
        break;
      }
      default:
        return std::unexpected(failure(SocketStatsError::Kind::failed, EPROTO));
    }
    at += alignedLength(header.nlmsg_len, datagram.size() - at);
  }
  return false;
}

std::expected<void, SocketStatsError> parseSocketQueryReply(std::span<const std::byte> datagram, std::uint32_t first,
                                                            std::vector<bool>& answered,
                                                            std::vector<TCPSocketStats>& into) {
  std::size_t at = 0;
  while (at < datagram.size()) {
    const auto message = netlinkMessageAt(datagram, at);
    if (!message) return std::unexpected(failure(SocketStatsError::Kind::failed, EPROTO));
    const auto& [header, payload] = *message;
    // Another request's answer (an earlier batch cut short) is passed over.
    const std::uint32_t index = header.nlmsg_seq - first;
    const bool ours = header.nlmsg_seq >= first && index < answered.size();
    switch (header.nlmsg_type) {
      case NLMSG_ERROR: {
        if (payload.size() < sizeof(int)) return std::unexpected(failure(SocketStatsError::Kind::failed, EPROTO));
        const int error = errorOfStatus(load<int>(payload.data()));
        // Gone: the socket ended, or its addresses now name another.
        if (error != 0 && error != ENOENT) return std::unexpected(failure(kindOfError(error), error));
        if (ours) answered[index] = true;
        break;
      }
      case NLMSG_NOOP:
        break;
      case SOCK_DIAG_BY_FAMILY: {
        auto socket = parseSocket(payload, {});
        if (!socket) return std::unexpected(socket.error());
        if (ours && !answered[index]) {
          answered[index] = true;
          // A remnant or a socket past its counted life stands for an ended one.
          if (*socket && ((wantedStates >> (**socket).state) & 1u) && (**socket).bytesAcked) into.push_back(**socket);
        }
        break;
      }
      default:
        return std::unexpected(failure(SocketStatsError::Kind::failed, EPROTO));
    }
    at += alignedLength(header.nlmsg_len, datagram.size() - at);
  }
  return {};
}

std::optional<std::uint64_t> parseTCPOpens(std::string_view snmp) {
  // snmp gives each group as a line of names and, after it, a line of
  // figures, both beginning "Tcp:".
  const auto names = lineStarting(snmp, "Tcp:");
  if (names.empty()) return std::nullopt;
  const auto figures = lineStarting(snmp, "Tcp:", static_cast<std::size_t>(names.data() - snmp.data()) + names.size());
  if (figures.empty()) return std::nullopt;
  auto words = [](std::string_view line) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0; at < line.size();) {
      const auto start = line.find_first_not_of(' ', at);
      if (start == std::string_view::npos) break;
      const auto end = std::min(line.find(' ', start), line.size());
      out.push_back(line.substr(start, end - start));
      at = end;
    }
    return out;
  };
  const auto nameWords = words(names), figureWords = words(figures);
  if (nameWords.size() != figureWords.size()) return std::nullopt;
  std::optional<std::uint64_t> active, passive;
  for (std::size_t i = 1; i < nameWords.size(); ++i) {
    const bool isActive = nameWords[i] == "ActiveOpens";
    if (!isActive && nameWords[i] != "PassiveOpens") continue;
    auto& into = isActive ? active : passive;
    std::uint64_t value = 0;
    const auto word = figureWords[i];
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    into = value;
  }
  if (!active || !passive) return std::nullopt;
  return *active + *passive;
}

std::optional<std::uint64_t> readTCPOpens(const std::filesystem::path& net) {
  auto snmp = readKernelFile(net / "snmp", 64 << 10);
  if (!snmp) return std::nullopt;
  return parseTCPOpens(*snmp);
}

std::optional<std::uint64_t> parseTCPInUse(std::string_view sockstat, std::string_view lineLabel) {
  auto line = lineStarting(sockstat, lineLabel);
  constexpr std::string_view label = " inuse ";
  const auto at = line.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  line.remove_prefix(at + label.size());
  std::uint64_t count = 0;
  auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), count);
  if (error != std::errc() || (end != line.data() + line.size() && *end != ' ')) return std::nullopt;
  return count;
}

std::optional<std::uint64_t> readTCPInUse(const std::filesystem::path& net) {
  auto sockstat = readKernelFile(net / "sockstat", 16 << 10);
  if (!sockstat) return std::nullopt;
  auto inUse = parseTCPInUse(*sockstat);
  // No IPv6 here: none of its sockets either.
  if (auto sockstat6 = readKernelFile(net / "sockstat6", 16 << 10); inUse && sockstat6) {
    auto inUse6 = parseTCPInUse(*sockstat6, "TCP6:");
    if (!inUse6) return std::nullopt;
    *inUse += *inUse6;
  }
  return inUse;
}

std::optional<std::vector<SocketFilterInstruction>> destroyFilter(std::span<const std::uint64_t> cookies) {
  if (cookies.size() > TCPDestroyWatch::filteredCookies) return std::nullopt;
  // The word loads of a classic filter read in network order.
  constexpr std::uint32_t cookieAt =
      NLMSG_HDRLEN + offsetof(inet_diag_msg, id) + offsetof(inet_diag_sockid, idiag_cookie);
  std::vector<SocketFilterInstruction> program;
  program.reserve(2 * cookies.size() + 2);
  // A datagram too short to hold the cookie ends the program at this load,
  // which drops it.
  program.push_back({BPF_LD | BPF_W | BPF_ABS, 0, 0, cookieAt});
  for (const auto cookie : cookies) {
    program.push_back({BPF_JMP | BPF_JEQ | BPF_K, 0, 1, htonl(static_cast<std::uint32_t>(cookie))});
    program.push_back({BPF_RET | BPF_K, 0, 0, 0xFFFFFFFFu});
  }
  program.push_back({BPF_RET | BPF_K, 0, 0, 0});
  return program;
}

namespace {
constexpr std::size_t notificationBufferSize = 64 << 10;
}

TCPDestroyWatch::TCPDestroyWatch(core::UniqueFd fd)
    : fd_(std::move(fd)), buffer_(std::make_unique<std::byte[]>(notificationBufferSize)) {}

std::expected<TCPDestroyWatch, SocketStatsError> TCPDestroyWatch::open() {
  core::UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_SOCK_DIAG));
  if (!fd) return std::unexpected(failure(kindOfError(errno), errno));
  // Room for a few thousand notifications between two reads; the forced size
  // needs privilege, the plain one is capped by the system's limit.
  constexpr int room = 4 << 20;
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
    (void)::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  sockaddr_nl groups{};
  groups.nl_family = AF_NETLINK;
  groups.nl_groups = (1u << (SKNLGRP_INET_TCP_DESTROY - 1)) | (1u << (SKNLGRP_INET6_TCP_DESTROY - 1));
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&groups), sizeof groups) != 0)
    return std::unexpected(failure(kindOfError(errno), errno));
  TCPDestroyWatch watch(std::move(fd));
  watch.follow({});
  return watch;
}

void TCPDestroyWatch::follow(std::vector<std::uint64_t> cookies) {
  std::ranges::sort(cookies);
  cookies.erase(std::ranges::unique(cookies).begin(), cookies.end());
  if (cookies == cookies_ && filtered_) return;
  cookies_ = std::move(cookies);
  auto program = destroyFilter(cookies_);
  if (program) {
    static_assert(sizeof(SocketFilterInstruction) == sizeof(sock_filter));
    sock_fprog filter{static_cast<unsigned short>(program->size()), reinterpret_cast<sock_filter*>(program->data())};
    filtered_ = ::setsockopt(fd_.get(), SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) == 0;
  } else {
    (void)::setsockopt(fd_.get(), SOL_SOCKET, SO_DETACH_FILTER, nullptr, 0);
    filtered_ = true;  // as far as it goes: reading drops the rest
  }
}

std::expected<std::vector<TCPSocketStats>, SocketStatsError> TCPDestroyWatch::drain() {
  std::vector<TCPSocketStats> ended;
  for (;;) {
    sockaddr_nl sender{};
    socklen_t senderSize = sizeof sender;
    const ssize_t received = ::recvfrom(fd_.get(), buffer_.get(), notificationBufferSize, MSG_TRUNC | MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (received < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return ended;
      // The kernel says it dropped some; the socket reads on after that.
      if (errno == ENOBUFS) continue;
      return std::unexpected(failure(SocketStatsError::Kind::failed, errno));
    }
    // Only the kernel (port 0) sends the notifications.
    if (sender.nl_family != AF_NETLINK || sender.nl_pid != 0) continue;
    const auto before = ended.size();
    // A datagram that does not parse is left out whole; one of a socket not
    // followed is read no further than its header.
    SocketDiagKeep keep;
    keep.byCookie = true;
    keep.cookies = cookies_;
    if (static_cast<std::size_t>(received) > notificationBufferSize ||
        !parseSocketDiagReply({buffer_.get(), static_cast<std::size_t>(received)}, ended, keep))
      ended.resize(before);
  }
}

std::expected<std::vector<TCPSocketStats>, SocketStatsError> readTCPSocketStats(std::chrono::milliseconds limit,
                                                                                std::optional<uid_t> user,
                                                                                bool counts) {
  SocketDiagKeep keep;
  keep.user = user;
  return dumpTCPSocketStats(limit, counts, keep);
}

std::expected<std::vector<TCPSocketStats>, SocketStatsError> queryTCPSockets(std::span<const TCPSocketStats> sockets,
                                                                             std::chrono::milliseconds limit) {
  std::vector<TCPSocketStats> found;
  if (sockets.empty()) return found;
  const auto deadline = SteadyClock::now() + limit;
  core::UniqueFd netlink = diagSocket();
  if (!netlink) return std::unexpected(failure(kindOfError(errno), errno));
  // Room for a batch's answers, each a few hundred bytes.
  constexpr int room = 1 << 20;
  (void)::setsockopt(netlink.get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  constexpr std::size_t batch = 64;
  std::vector<InetDiagRequest> requests;
  requests.reserve(std::min(batch, sockets.size()));
  auto buffer = std::make_unique<std::byte[]>(64 << 10);
  constexpr std::size_t bufferSize = 64 << 10;
  std::vector<bool> answered;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  found.reserve(sockets.size());
  for (std::size_t start = 0; start < sockets.size(); start += batch) {
    const auto count = std::min(batch, sockets.size() - start);
    // Sequence numbers count on across batches, so that a late answer of an
    // earlier batch is never taken for one of this batch.
    const auto first = static_cast<std::uint32_t>(start + 1);
    requests.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const auto& socket = sockets[start + i];
      auto message = inetDiagDumpRequest(socket.address.family, IPPROTO_TCP, ~0u, first + static_cast<std::uint32_t>(i),
                                         1u << (INET_DIAG_INFO - 1));
      message.header.nlmsg_flags = NLM_F_REQUEST;
      message.request.id.idiag_sport = socket.address.localPort;
      message.request.id.idiag_dport = socket.address.remotePort;
      std::memcpy(message.request.id.idiag_src, socket.address.local.data(), sizeof message.request.id.idiag_src);
      std::memcpy(message.request.id.idiag_dst, socket.address.remote.data(), sizeof message.request.id.idiag_dst);
      message.request.id.idiag_if = socket.address.interface;
      message.request.id.idiag_cookie[0] = static_cast<std::uint32_t>(socket.cookie);
      message.request.id.idiag_cookie[1] = static_cast<std::uint32_t>(socket.cookie >> 32);
      requests.push_back(message);
    }
    const std::size_t size = requests.size() * sizeof(InetDiagRequest);
    for (;;) {
      auto sent =
          ::sendto(netlink.get(), requests.data(), size, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
      if (sent == static_cast<ssize_t>(size)) break;
      if (sent < 0 && errno == EINTR) continue;
      return std::unexpected(failure(kindOfError(sent < 0 ? errno : EIO), sent < 0 ? errno : EIO));
    }
    answered.assign(count, false);
    std::size_t left = count;
    while (left > 0) {
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
      if (wait <= 0) return std::unexpected(failure(SocketStatsError::Kind::timedOut, ETIMEDOUT));
      pollfd ready{netlink.get(), POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(wait));
      if (polled < 0 && errno == EINTR) continue;
      if (polled < 0) return std::unexpected(failure(SocketStatsError::Kind::failed, errno));
      if (polled == 0) return std::unexpected(failure(SocketStatsError::Kind::timedOut, ETIMEDOUT));
      sockaddr_nl sender{};
      socklen_t senderSize = sizeof sender;
      const ssize_t received = ::recvfrom(netlink.get(), buffer.get(), bufferSize, MSG_TRUNC | MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&sender), &senderSize);
      if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Answers were lost for want of room: the rest of the batch can never come.
      if (received < 0) return std::unexpected(failure(SocketStatsError::Kind::failed, errno));
      if (sender.nl_family != AF_NETLINK || sender.nl_pid != 0) continue;
      if (static_cast<std::size_t>(received) > bufferSize)
        return std::unexpected(failure(SocketStatsError::Kind::failed, EMSGSIZE));
      if (auto parsed =
              parseSocketQueryReply({buffer.get(), static_cast<std::size_t>(received)}, first, answered, found);
          !parsed)
        return std::unexpected(parsed.error());
      left = static_cast<std::size_t>(std::ranges::count(answered, false));
    }
  }
  return found;
}

namespace {

std::expected<std::vector<TCPSocketStats>, SocketStatsError> dumpTCPSocketStats(std::chrono::milliseconds limit,
                                                                                bool counts,
                                                                                const SocketDiagKeep& keep) {
  const auto deadline = SteadyClock::now() + limit;
  // A fresh socket for every dump: the rest of a dump cut short by the limit
  // must never be read as the start of the next.
  core::UniqueFd netlink = diagSocket();
  if (!netlink) {
    int code = errno;
    return std::unexpected(
        failure(meansUnavailable(code) ? SocketStatsError::Kind::unavailable : SocketStatsError::Kind::failed, code));
  }
  std::vector<TCPSocketStats> sockets;
  if (oneWalkWorks.load(std::memory_order_relaxed)) {
    auto both = dumpBothFamilies(netlink.get(), deadline, counts, keep, sockets);
    if (both) return sockets;
    // A kernel without the older request refuses it outright; any other
    // failure is the dump's own.
    const auto& why = both.error();
    if (why.kind != SocketStatsError::Kind::unavailable && why.code != EINVAL) return std::unexpected(why);
    oneWalkWorks.store(false, std::memory_order_relaxed);
    sockets.clear();
    netlink = diagSocket();
    if (!netlink) return std::unexpected(failure(kindOfError(errno), errno));
  }
  if (auto v4 = dumpFamily(netlink.get(), AF_INET, 1, deadline, counts, keep, sockets); !v4)
    return std::unexpected(v4.error());
  // A kernel without IPv6 has no IPv6 sockets to miss.
  if (auto v6 = dumpFamily(netlink.get(), AF_INET6, 2, deadline, counts, keep, sockets);
      !v6 && v6.error().kind != SocketStatsError::Kind::unavailable)
    return std::unexpected(v6.error());
  return sockets;
}

}  // namespace

}  // namespace ombrelith::platform
