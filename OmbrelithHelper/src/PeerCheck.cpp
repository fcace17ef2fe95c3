/*
 * Decides whether the process at the other end of a Unix socket may use the helper: its user must
 * be root or in the allowed group, and it must be running the allowed program. checkPeer gets a
 * pidfd from the socket, or falls back to checkPeerByPID, which opens one from the pid and also
 * compares start times; both end in checkProcess. checkAllowedProgram and resolveGroup vet the
 * program path and the group that such a policy is made of.
 */
#include "OmbrelithHelper/PeerCheck.h"

#include <fmt/format.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "Core/Foundation/Files.h"
#include "FailureText.h"
#include "Platform/ProcessStart.h"
#include "Platform/TextFields.h"
#include "Sampling/HelperSocket.h"

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif
#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif

namespace ombrelith::helper {

namespace fs = std::filesystem;
using core::UniqueFd;

namespace {

std::expected<ucred, std::string> credentials(int connection) {
  ucred cred{};
  socklen_t length = sizeof(cred);
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
    return std::unexpected(failure("SO_PEERCRED", errno));
  return cred;
}

std::expected<void, std::string> checkUser(int connection, const ucred& cred, gid_t allowed) {
  if (cred.uid == 0 || cred.gid == allowed) return {};
  std::vector<gid_t> groups(64);
  for (;;) {
    socklen_t length = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) == 0) {
      groups.resize(length / sizeof(gid_t));
      break;
    }
    // Going on only when the kernel asks for more than was offered makes each turn grow the
    // buffer: 100 groups need 400 bytes against the first 256, so the next try has 100 entries.
    if (errno == ERANGE && length > groups.size() * sizeof(gid_t)) {
      groups.resize(length / sizeof(gid_t));
      continue;
    }
    return std::unexpected(failure("SO_PEERGROUPS", errno));
  }
  if (std::find(groups.begin(), groups.end(), allowed) != groups.end()) return {};
  return std::unexpected(fmt::format("uid {} is not in group {}", cred.uid, allowed));
}

// The pid a pidfd stands for in our namespace; none when the process is gone
// (-1) or outside our view (0).
std::optional<pid_t> pidOf(int pidfd, const fs::path& proc) {
  auto info = core::readFile(proc / "self" / "fdinfo" / std::to_string(pidfd), 4096);
  if (!info) return std::nullopt;
  // The leading newline ties the match to the start of a line. The 5 added below is the length of
  // "\nPid:", which leaves `at` on the blank before the number.
  auto at = info->find("\nPid:");
  if (at == std::string::npos) return std::nullopt;
  at += 5;
  while (at < info->size() && ((*info)[at] == '\t' || (*info)[at] == ' ')) ++at;
  pid_t pid = 0;
  auto [end, error] = std::from_chars(info->data() + at, info->data() + info->size(), pid);
  if (error != std::errc() || pid <= 0) return std::nullopt;
  return pid;
}

bool stillRunning(int pidfd) {
  pollfd p{pidfd, POLLIN, 0};
  int n;
  // A timeout of 0 looks without waiting. A poll that fails counts as not running.
  do n = ::poll(&p, 1, 0);
  while (n < 0 && errno == EINTR);
  return n == 0;  // a pidfd becomes readable when its process exits
}

std::expected<Peer, std::string> checkProcess(int pidfd, pid_t pid, uid_t uid, const PeerPolicy& policy,
                                              std::optional<core::ContinuousClock::time_point> notStartedAfter) {
  const fs::path exe = policy.proc / std::to_string(pid) / "exe";
  struct stat peerProgram {};
  if (::stat(exe.c_str(), &peerProgram) != 0)
    return std::unexpected(failure(fmt::format("program of pid {}", pid), errno));
  std::error_code error;
  // Serves only the messages and the returned Peer; the verdict rests on device and inode, so a
  // failed read here does no more than leave the text empty.
  const std::string program = fs::read_symlink(exe, error).string();

  if (notStartedAfter) {
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    auto started = platform::processStartTicks(pid, {.proc = policy.proc});
    if (!started || ticksPerSecond <= 0) return std::unexpected(fmt::format("no start time for pid {}", pid));
    // Turns the accept time into clock ticks. At 100 ticks a second, 12.345 s becomes tick 1234: a
    // process started at tick 1235 still passes, one started at 1236 is refused.
    const auto acceptedTicks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(notStartedAfter->time_since_epoch()).count() /
        (1'000'000'000 / ticksPerSecond);
    // One tick of slack for the rounding of the two clocks.
    if (static_cast<long long>(*started) > acceptedTicks + 1)
      return std::unexpected(fmt::format("pid {} started after the connection was made", pid));
  }
  // Must come after the reads under /proc/<pid>. A pid is not given out again while its process
  // lives, so if the pidfd's process still runs now, those reads were about it and not a
  // successor.
  if (!stillRunning(pidfd)) return std::unexpected(fmt::format("pid {} exited during the check", pid));

  struct stat allowed {};
  // Looked up anew at each check. Once the program file is replaced by a new one, a peer still
  // running the old file has another inode and is refused.
  if (::stat(policy.allowedProgram.c_str(), &allowed) != 0)
    return std::unexpected(failure(policy.allowedProgram.native(), errno));
  if (peerProgram.st_dev != allowed.st_dev || peerProgram.st_ino != allowed.st_ino)
    return std::unexpected(fmt::format("pid {} (uid {}) runs {}, not the allowed program", pid, uid,
                                       program.empty() ? std::string("an unknown program") : program));
  return Peer{pid, uid, program};
}

}  // namespace

std::expected<uid_t, std::string> connectionUser(int connection) {
  auto cred = credentials(connection);
  if (!cred) return std::unexpected(cred.error());
  return cred->uid;
}

std::expected<Peer, std::string> checkPeer(int connection, const PeerPolicy& policy,
                                           core::ContinuousClock::time_point acceptedAt) {
  auto cred = credentials(connection);
  if (!cred) return std::unexpected(cred.error());
  if (auto user = checkUser(connection, *cred, policy.allowedGroup); !user) return std::unexpected(user.error());

  int raw = -1;
  socklen_t length = sizeof(raw);
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERPIDFD, &raw, &length) != 0) {
    // The kernel does not offer this option, so the peer has to be found by its pid number
    // instead.
    if (errno == ENOPROTOOPT || errno == EINVAL) return checkPeerByPID(connection, policy, acceptedAt);
    return std::unexpected(failure("SO_PEERPIDFD", errno));
  }
  UniqueFd pidfd(raw);
  auto pid = pidOf(pidfd.get(), policy.proc);
  if (!pid) return std::unexpected(fmt::format("pid {} has exited", cred->pid));
  // This pidfd came from the socket and so stands for the peer itself; no start time is needed to
  // rule out a reused pid.
  return checkProcess(pidfd.get(), *pid, cred->uid, policy, std::nullopt);
}

std::expected<Peer, std::string> checkPeerByPID(int connection, const PeerPolicy& policy,
                                                core::ContinuousClock::time_point acceptedAt) {
  auto cred = credentials(connection);
  if (!cred) return std::unexpected(cred.error());
  if (auto user = checkUser(connection, *cred, policy.allowedGroup); !user) return std::unexpected(user.error());
  // The number may by now belong to a later process, which is why acceptedAt goes along to
  // checkProcess.
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, cred->pid, 0)));
  if (!pidfd) return std::unexpected(failure(fmt::format("pidfd of pid {}", cred->pid), errno));
  return checkProcess(pidfd.get(), cred->pid, cred->uid, policy, acceptedAt);
}

std::expected<void, std::string> checkAllowedProgram(const fs::path& program, uid_t helperUser) {
  if (!program.is_absolute()) return std::unexpected(fmt::format("{} is not an absolute path", program.native()));
  auto trustedOwner = [&](uid_t owner) { return owner == 0 || owner == helperUser; };

  struct stat file {};
  // lstat does not follow links, so a symlink fails the regular file test even if its target would
  // pass.
  if (::lstat(program.c_str(), &file) != 0) return std::unexpected(failure(program.native(), errno));
  if (!S_ISREG(file.st_mode)) return std::unexpected(fmt::format("{} is not a regular file", program.native()));
  if (!trustedOwner(file.st_uid))
    return std::unexpected(fmt::format("{} is owned by uid {}", program.native(), file.st_uid));
  if ((file.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::unexpected(fmt::format("{} is writable by others", program.native()));

  const fs::path folder = program.parent_path();
  struct stat parent {};
  if (::stat(folder.c_str(), &parent) != 0) return std::unexpected(failure(folder.native(), errno));
  if (!trustedOwner(parent.st_uid))
    return std::unexpected(fmt::format("{} is owned by uid {}", folder.native(), parent.st_uid));
  // Whoever can write to the folder can swap the file in it, whatever the file's own mode. 0755
  // passes; 0775 is refused for its group write bit.
  if ((parent.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::unexpected(fmt::format("{} is writable by others", folder.native()));
  return {};
}

std::expected<gid_t, std::string> resolveGroup(std::string_view nameOrNumber) {
  if (nameOrNumber.empty()) return std::unexpected(std::string("no group given"));
  // Digits alone are taken as a gid without a lookup, so the group need not exist. The value -1 is
  // refused because chown reads it as "leave the group alone".
  if (std::all_of(nameOrNumber.begin(), nameOrNumber.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const auto gid = platform::parseNumber<gid_t>(nameOrNumber);
    if (!gid || *gid == static_cast<gid_t>(-1))
      return std::unexpected(fmt::format("group {} is out of range", nameOrNumber));
    return *gid;
  }
  const std::string name(nameOrNumber);
  std::vector<char> buffer(16 * 1024);
  group entry{};
  group* found = nullptr;
  int error;
  // ERANGE means the entry did not fit: the buffer doubles from 16 KiB up to 4 MiB, where a last
  // ERANGE is reported as an error. An unknown name is no error here but leaves `found` null.
  while ((error = ::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (std::size_t{1} << 22))
    buffer.resize(buffer.size() * 2);
  if (error != 0) return std::unexpected(failure(fmt::format("group {}", name), error));
  if (!found) return std::unexpected(fmt::format("group {} does not exist", name));
  return found->gr_gid;
}

}  // namespace ombrelith::helper
