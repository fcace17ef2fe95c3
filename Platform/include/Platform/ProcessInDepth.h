#pragma once

// One process read in depth from /proc: identity, executable, arguments,
// working folder, descriptors with their sockets, threads, memory and CPU
// time, and the members of a process group. Every read takes the roots it
// reads from, so tests point it at a fixture tree.
//
// Another user's process shows its stat, status and cmdline, but its exe and
// cwd links and its fd folder need the same user (or CAP_SYS_PTRACE): those
// reads answer "absent" or EACCES, never a guess.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

struct InspectedIdentity {
  // The full name: the kernel cuts its command name at 15 bytes, so a cut
  // name is rebuilt from the executable's or the first argument's file name.
  std::string name;
  pid_t parentPID = 0;
  pid_t processGroupID = 0;
  uid_t uid = 0;                 // effective user
  std::uint64_t startTicks = 0;  // clock ticks after boot; a reused pid gets a later one
  core::Date startedAt;
  char state = 0;  // R, S, D, Z, X...

  bool isZombie() const { return state == 'Z' || state == 'X'; }
  friend bool operator==(const InspectedIdentity&, const InspectedIdentity&) = default;
};

struct InspectedUsage {
  // Private resident memory plus swapped-out memory: the footprint the
  // process sampler reports, so both figures agree.
  std::uint64_t footprintBytes = 0;
  core::Duration cpuTime{};  // user + system
  friend bool operator==(const InspectedUsage&, const InspectedUsage&) = default;
};

struct InspectedDescriptor {
  enum class Kind { file, socket, other };
  int fd = 0;
  Kind kind = Kind::other;
  std::string target;             // the link's text: a path for files
  int accessMode = -1;            // O_RDONLY, O_WRONLY or O_RDWR from fdinfo; -1 when unread
  std::uint64_t socketInode = 0;  // for sockets
  friend bool operator==(const InspectedDescriptor&, const InspectedDescriptor&) = default;
};

// One TCP or UDP socket of a network namespace's tables. Addresses are 16
// bytes in network order; an IPv4 address lies in the last 4 of them.
struct InetSocket {
  bool isTCP = true;
  bool isIPv6 = false;
  std::array<std::uint8_t, 16> localAddress{};
  std::uint16_t localPort = 0;
  std::array<std::uint8_t, 16> remoteAddress{};
  std::uint16_t remotePort = 0;
  // The TCP state in the classic numbering (0 closed, 1 listen, 2 synSent,
  // 3 synReceived, 4 established, 5 closeWait, 6 finWait1, 7 closing,
  // 8 lastAck, 9 finWait2, 10 timeWait); -1 for UDP or a state Linux has
  // and the numbering lacks.
  int state = -1;
  friend bool operator==(const InetSocket&, const InetSocket&) = default;
};

// The sockets of one network namespace, by inode.
struct SocketTables {
  std::unordered_map<std::uint64_t, InetSocket> inet;
  std::unordered_map<std::uint64_t, bool> unixSockets;  // inode -> connected
};

// Linux's TCP state number (1 established ... 11 closing, 12 new SYN
// received) in the classic numbering above; -1 for anything else.
int classicTCPState(int linuxState);

// Adds the rows of a /proc/net/{tcp,tcp6,udp,udp6} text to `into`. Rows that
// are malformed are skipped; the header line is too.
void parseInetSocketTable(std::string_view text, bool isTCP, bool isIPv6, SocketTables& into);

// Adds the rows of a /proc/net/unix text to `into`.
void parseUnixSocketTable(std::string_view text, SocketTables& into);

// Adds the sockets of one datagram of a socket-diagnostics dump (inet_diag
// replies for TCP or UDP, IPv4 or IPv6) to `into`, each as its row of the
// /proc/net table would read; with `wanted`, only the sockets it names.
// Answers true once the dump's end is in it. The kernel's error (its errno),
// a dump the kernel marks interrupted (EINTR), or a truncated or unknown
// message (EPROTO) fails; sockets of the datagram already added then stay.
std::expected<bool, int> parseInetDiagReply(std::span<const std::byte> datagram, bool isTCP,
                                            const std::unordered_set<std::uint64_t>* wanted, SocketTables& into);

// Adds the TCP and UDP sockets of this thread's network namespace, IPv4 and
// IPv6, from the kernel's socket diagnostics to `into`, as parseInetDiagReply
// reads them. False when the diagnostics are unavailable or a dump failed:
// `into` may then hold part of the sockets.
bool readInetSocketDiagnostics(const std::unordered_set<std::uint64_t>* wanted, SocketTables& into);

// The process group field (the fifth) of a /proc/<pid>/stat text.
std::optional<pid_t> parseProcessGroup(std::string_view statText);

// The arguments of a /proc/<pid>/cmdline text. An argument that is not UTF-8
// ends the list; the arguments before it stay.
std::vector<std::string> parseArguments(std::string_view commandLine);

class ProcessInspection {
 public:
  explicit ProcessInspection(SystemRoots roots = {});

  // Every process id, in listing order; empty when /proc cannot be listed.
  std::vector<pid_t> allPIDs() const;
  std::optional<InspectedIdentity> identity(pid_t pid) const;
  std::optional<std::string> executablePath(pid_t pid) const;
  std::optional<std::string> workingDirectory(pid_t pid) const;
  std::vector<std::string> arguments(pid_t pid) const;
  // The descriptors in number order. ESRCH when the process is gone; EACCES
  // (or the kernel's EPERM) when it may not be read. Without `withAccess`
  // the files' access modes stay unread (-1): one file read less per file.
  // Thousands of descriptors are read on a few threads at once, as many as
  // the cores this thread may run on (at most four).
  std::expected<std::vector<InspectedDescriptor>, int> descriptors(pid_t pid, bool withAccess = true) const;
  // The socket tables of the process's own network namespace. In ours they
  // come from the kernel's socket diagnostics, else (or when those fail)
  // from the text tables under /proc/<pid>/net. With `wanted`, the TCP and
  // UDP tables may keep only those sockets, and the Unix table is read only
  // when some of them are no TCP or UDP socket.
  SocketTables socketTables(pid_t pid, const std::unordered_set<std::uint64_t>* wanted = nullptr) const;
  // ESRCH when the process is gone.
  std::expected<std::int64_t, int> threadCount(pid_t pid) const;
  std::optional<InspectedUsage> usage(pid_t pid) const;
  // The members of the group, in listing order; never 0 or negative.
  std::vector<pid_t> pids(pid_t processGroup) const;

  // The login name of a user; absent when the user is unknown.
  static std::optional<std::string> userName(uid_t uid);

 private:
  std::optional<std::string> readText(pid_t pid, const char* file, int* error = nullptr) const;
  std::optional<std::string> readLinkText(pid_t pid, const char* file) const;
  bool sharesOurNetworkNamespace(pid_t pid) const;

  SystemRoots roots_;
  core::Date boot_;
  std::uint64_t ticksPerSecond_ = 100;
};

}  // namespace ombrelith::platform
