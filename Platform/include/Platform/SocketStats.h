#pragma once

// Per-socket TCP byte counts from the kernel's socket diagnostics
// (NETLINK_SOCK_DIAG, inet_diag with the tcp_info extension), IPv4 and IPv6.
// The kernel keeps a socket's counts for its whole life; which process holds
// the socket comes from SocketOwners.
//
// The kernel cannot be asked for one user's sockets: a dump walks the
// namespace's whole table, every user's. A dump for one user is read no
// further than each socket's fixed header, and one user's sockets are then
// followed one by one (a request for each by its addresses and cookie),
// which costs the kernel a hash lookup however many sockets others hold.

#include <sys/types.h>

#include <array>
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
  // The socket's addresses as the kernel gave them (ports and addresses in
  // network order), which name it in a request for it alone.
  struct Address {
    std::uint8_t family = 0;
    std::uint16_t localPort = 0;
    std::uint16_t remotePort = 0;
    std::array<std::uint32_t, 4> local{};
    std::array<std::uint32_t, 4> remote{};
    std::uint32_t interface = 0;
    friend bool operator==(const Address&, const Address&) = default;
  };
  Address address;
  friend bool operator==(const TCPSocketStats&, const TCPSocketStats&) = default;
};

// Which sockets of a reply are read beyond their fixed header; the others
// are passed over without a copy.
struct SocketDiagKeep {
  // Only this user's (a dump: the kernel names each socket's user).
  std::optional<uid_t> user;
  // Only these cookies, in ascending order, when `byCookie` (the destroy
  // notifications, which name no user).
  bool byCookie = false;
  std::span<const std::uint64_t> cookies;
  bool keeps(uid_t uid, std::uint64_t cookie) const;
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

// Every TCP socket of the network namespace (IPv4 and IPv6) except listening
// ones and those in TIME_WAIT or half-open, which hold no process and no
// counts; with `user`, that user's only, and without their counts when
// `counts` is false (the kernel's reply is then a quarter of the size). The
// whole dump must end within the limit; a dump cut short is an error, never
// a shorter list, because a missing socket would read as a closed one.
std::expected<std::vector<TCPSocketStats>, SocketStatsError> readTCPSocketStats(
    std::chrono::milliseconds limit = std::chrono::milliseconds(250), std::optional<uid_t> user = std::nullopt,
    bool counts = true);

// The given sockets as they stand now, with their counts, each asked for
// alone by its addresses and cookie. One the kernel no longer holds, or holds
// only as a TIME_WAIT remnant or in a state without counts, is left out. Fails
// as the dump does.
std::expected<std::vector<TCPSocketStats>, SocketStatsError> queryTCPSockets(
    std::span<const TCPSocketStats> sockets, std::chrono::milliseconds limit = std::chrono::milliseconds(250));

// The TCP connections this network namespace has opened so far, both ways
// (ActiveOpens plus PassiveOpens of /proc/net/snmp): every socket a dump can
// list began with one of them, so while the figure stands no new one can
// have appeared. Absent when snmp cannot be read or has no TCP figures.
std::optional<std::uint64_t> readTCPOpens(const std::filesystem::path& net = "/proc/net");
std::optional<std::uint64_t> parseTCPOpens(std::string_view snmp);

// The TCP sockets in this network namespace's tables ("inuse" of the TCP
// lines of /proc/net/sockstat and sockstat6), cheaper than snmp to read: a
// socket that appears moves it, unless another went at the same time, which
// only the opened count above tells for sure. The line's other figures
// count for every namespace, and move with any traffic. Absent when it
// cannot be read.
std::optional<std::uint64_t> readTCPInUse(const std::filesystem::path& net = "/proc/net");
// The figure of one file's TCP line ("TCP:", or "TCP6:" in sockstat6).
std::optional<std::uint64_t> parseTCPInUse(std::string_view sockstat, std::string_view label = "TCP:");

// The kernel's word on each TCP socket of this network namespace as it is
// destroyed, with its counts at the end (sock_diag's destroy notifications,
// IPv4 and IPv6): a connection that opened and closed between two dumps is
// seen here, and one seen in a dump gets its bytes after that dump. A
// notification carries the socket's cookie, addresses, state and tcp_info,
// but no inode and no uid (both 0): only the cookie ties it to a socket a dump
// showed. Many kernels let only a listener with CAP_NET_ADMIN join; there
// opening answers `unavailable`.
//
// Every socket's end is sent to every listener, whoever held it: a filter
// on the listening socket, run by the kernel before a notification is
// queued, lets through only those of the followed cookies, so that others'
// ends neither wake the listener nor are read by it.
class TCPDestroyWatch {
 public:
  static std::expected<TCPDestroyWatch, SocketStatsError> open();

  // Follows these sockets' ends only (the kernel's cookies, any order); a
  // new watch follows none.
  void follow(std::vector<std::uint64_t> cookies);

  // The followed sockets of every notification that arrived since the last
  // call, without waiting. Notifications the kernel dropped because they came
  // faster than they were read, and a datagram that does not parse, are
  // missing: a caller tells those ends from the dumps. Fails only when the
  // socket itself fails.
  std::expected<std::vector<TCPSocketStats>, SocketStatsError> drain();

  // Readable when a followed socket's end has arrived.
  int descriptor() const { return fd_.get(); }

  // The most cookies the kernel-side filter holds; past them every
  // notification is queued and the others are dropped on reading.
  static constexpr std::size_t filteredCookies = 2000;

 private:
  explicit TCPDestroyWatch(core::UniqueFd fd);
  core::UniqueFd fd_;
  std::unique_ptr<std::byte[]> buffer_;  // one datagram; kept, since it is read often
  std::vector<std::uint64_t> cookies_;   // ascending
  bool filtered_ = false;
};

// The classic socket filter that accepts a destroy notification only when
// its cookie's low half is one of the given cookies' (none: nothing
// passes), or absent when there are more than `filteredCookies`. Each
// instruction is {code, jt, jf, k}.
struct SocketFilterInstruction {
  std::uint16_t code;
  std::uint8_t jt;
  std::uint8_t jf;
  std::uint32_t k;
};
std::optional<std::vector<SocketFilterInstruction>> destroyFilter(std::span<const std::uint64_t> cookies);

// One datagram of a dump reply, appended to `into`. Answers true once the
// dump's end (NLMSG_DONE) is in it. The kernel's error message, a truncated
// message or a message of another type fails.
// Sockets that `keep` refuses are checked no further than their fixed
// header and added to nothing.
std::expected<bool, SocketStatsError> parseSocketDiagReply(std::span<const std::byte> datagram,
                                                           std::vector<TCPSocketStats>& into,
                                                           const SocketDiagKeep& keep = {});

// One datagram of the answers to requests for single sockets (sequence
// numbers `first` up to `first + count - 1`): each socket found is appended
// to `into`, and each request answered, found or not, is marked in
// `answered` (one flag a request). The kernel's error other than "no such
// socket", or a malformed message, fails.
std::expected<void, SocketStatsError> parseSocketQueryReply(std::span<const std::byte> datagram, std::uint32_t first,
                                                            std::vector<bool>& answered,
                                                            std::vector<TCPSocketStats>& into);

}  // namespace ombrelith::platform
