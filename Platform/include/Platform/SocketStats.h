#pragma once

// Per-socket TCP byte counts from the kernel's socket diagnostics
// (NETLINK_SOCK_DIAG, inet_diag with the tcp_info extension), IPv4 and IPv6.
// The kernel keeps a socket's counts for its whole life; which process holds
// the socket comes from SocketOwners.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::platform {

struct TCPSocketStats {
  // The kernel's own id for the socket, unique for the kernel's run; it
  // stays the same while the socket lives, through closing and orphaning.
  std::uint64_t cookie = 0;
  // The socket's inode; 0 once no process holds it (closed, being torn down).
  std::uint64_t inode = 0;
  uid_t uid = 0;
  // Linux TCP state (1 established ... 11 closing).
  std::uint8_t state = 0;
  // tcpi_bytes_received and tcpi_bytes_acked: bytes received, and bytes sent
  // that the peer acknowledged. Absent when the kernel gave no tcp_info or
  // one too short to hold them. The acknowledged count takes in the SYN's
  // and FIN's sequence numbers, so it may stand a byte or two above the data.
  std::optional<std::uint64_t> bytesReceived;
  std::optional<std::uint64_t> bytesAcked;
  // The peer is this machine: a loopback address, or the socket's own address.
  bool loopback = false;
  friend bool operator==(const TCPSocketStats&, const TCPSocketStats&) = default;
};

struct SocketStatsError {
  enum class Kind {
    unavailable,  // the kernel offers no TCP socket diagnostics here
    failed,       // a system call failed or the reply was malformed
    timedOut,     // the dump did not end within the limit
  };
  Kind kind = Kind::failed;
  int code = 0;  // errno where there is one
  std::string describe() const;
  friend bool operator==(const SocketStatsError&, const SocketStatsError&) = default;
};

// Every TCP socket of the machine (IPv4 and IPv6) except listening ones and
// those in TIME_WAIT or half-open, which hold no process and no counts. The
// whole dump must end within the limit; a dump cut short is an error, never a
// shorter list, because a missing socket would read as a closed one. While
// the kernel's TCP activity (below) stands where it stood before the last
// complete dump, that dump is the answer again: the dump walks the kernel's
// whole connection table, about a millisecond however few sockets it holds.
std::expected<std::vector<TCPSocketStats>, SocketStatsError> readTCPSocketStats(
    std::chrono::milliseconds limit = std::chrono::milliseconds(250));

// The kernel's TCP counts for this network namespace, as text: the TCP
// figures of /proc/net/snmp (segments in, out and sent again, resets, opens)
// and the TCP lines of sockstat and sockstat6 (sockets in the tables,
// orphans, memory). A socket's byte counts move only with a segment it
// receives, a socket enters or leaves the tables only with a segment or a
// change of those lines, so while this text is unchanged every socket's
// figures are. Absent when snmp or sockstat cannot be read; an absent
// sockstat6 (no IPv6) counts as empty.
struct TCPActivity {
  std::string counts;
  friend bool operator==(const TCPActivity&, const TCPActivity&) = default;
};
std::optional<TCPActivity> readTCPActivity(const std::filesystem::path& net = "/proc/net");
// The same from the three files' texts; absent when snmp has no TCP figures
// or sockstat no TCP line.
std::optional<TCPActivity> parseTCPActivity(std::string_view snmp, std::string_view sockstat,
                                            std::string_view sockstat6);

// The last complete dump and the activity read before it was taken.
class TCPDumpReuse {
 public:
  // The kept dump, when `now` is known and the same as when it was taken.
  const std::vector<TCPSocketStats>* reusable(const std::optional<TCPActivity>& now) const;
  // A complete dump taken after reading `before`; a dump with unknown
  // activity is never reused.
  void keep(std::optional<TCPActivity> before, const std::vector<TCPSocketStats>& sockets);

 private:
  std::optional<TCPActivity> activity_;
  std::vector<TCPSocketStats> sockets_;
};

// The kernel's word on each TCP socket of this network namespace as it is
// destroyed, with its counts at the end (sock_diag's destroy notifications,
// IPv4 and IPv6): a connection that opened and closed between two dumps is
// seen here, and one seen in a dump gets its bytes after that dump. A
// notification carries the socket's cookie, addresses, state and tcp_info,
// but no inode and no uid (both 0): only the cookie ties it to a socket a dump
// showed. Many kernels let only a listener with CAP_NET_ADMIN join; there
// opening answers `unavailable`.
class TCPDestroyWatch {
 public:
  static std::expected<TCPDestroyWatch, SocketStatsError> open();

  // The sockets of every notification that arrived since the last call,
  // without waiting. Notifications the kernel dropped because they came
  // faster than they were read, and a datagram that does not parse, are
  // missing: a caller tells those ends from the dumps. Fails only when the
  // socket itself fails.
  std::expected<std::vector<TCPSocketStats>, SocketStatsError> drain();

 private:
  explicit TCPDestroyWatch(core::UniqueFd fd);
  core::UniqueFd fd_;
  std::unique_ptr<std::byte[]> buffer_;  // one datagram; kept, since it is read often
};

// One datagram of a dump reply, appended to `into`. Answers true once the
// dump's end (NLMSG_DONE) is in it. The kernel's error message, a truncated
// message or a message of another type fails.
std::expected<bool, SocketStatsError> parseSocketDiagReply(std::span<const std::byte> datagram,
                                                           std::vector<TCPSocketStats>& into);

}  // namespace ombrelith::platform
