#pragma once

// Who may ask the helper for every process's readings: a process of root or of
// a member of the helper's group, running the installed Ombrelith program.
//
// The user comes from the connection's credentials (SO_PEERCRED, fixed when
// the client connected; supplementary groups from SO_PEERGROUPS). The program
// is the file behind /proc/<pid>/exe, compared by device and inode with the
// allowed program. A bare pid can name another process by the time it is
// read (the client exits and the number is handed out again), so the check
// holds a pidfd of the peer: taken from the connection itself (SO_PEERPIDFD,
// Linux 6.5 and later, so it is the very process that connected), the /proc
// reads are made, and the pidfd must still show the process alive afterwards,
// which proves they were of that process. On older kernels the pidfd is
// opened from the credential's pid, and a process that started after the
// connection was accepted is refused as a successor; a pid reused between
// connect and accept is not caught there.
//
// The group is the boundary; the program check is defence in depth. The
// program is read when the check runs, not when the client connected, so a
// process of a permitted user can connect running anything and then exec the
// allowed program (the same process, so the pidfd still matches) and be
// served; equally, a permitted user may run the Ombrelith program and hand
// the connection to another of their processes. What the check does stop is
// a permitted user's other programs asking by mistake.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "Core/Foundation/Clock.h"

namespace ombrelith::helper {

// The user at the other end of a connection, from its credentials (SO_PEERCRED).
std::expected<uid_t, std::string> connectionUser(int connection);

struct PeerPolicy {
  // The program a client must run, as an absolute path to a regular file.
  std::filesystem::path allowedProgram;
  // Clients not running as root must have this group (primary or supplementary).
  gid_t allowedGroup = 0;
  std::filesystem::path proc = "/proc";
  // Who a connection belongs to, for the places each user may hold; tests
  // stand in other users.
  std::function<std::expected<uid_t, std::string>(int connection)> userOf = connectionUser;
};

struct Peer {
  pid_t pid = 0;
  uid_t uid = 0;
  std::string program;  // the executable's path as /proc shows it
};

// The peer of an accepted connection, or why it is refused.
std::expected<Peer, std::string> checkPeer(int connection, const PeerPolicy& policy,
                                           core::ContinuousClock::time_point acceptedAt);

// The same check without SO_PEERPIDFD, as on kernels before 6.5.
std::expected<Peer, std::string> checkPeerByPID(int connection, const PeerPolicy& policy,
                                                core::ContinuousClock::time_point acceptedAt);

// Whether a program may be named as the allowed one: a regular file (not a
// link), owned by root or by the helper's own user, in a folder of the same
// owners, neither writable by anyone else; otherwise anyone who could replace
// it would pass the check.
std::expected<void, std::string> checkAllowedProgram(const std::filesystem::path& program, uid_t helperUser);

// A group by name or number.
std::expected<gid_t, std::string> resolveGroup(std::string_view nameOrNumber);

}  // namespace ombrelith::helper
