#pragma once

// Which process holds which socket. The kernel's socket statistics name a
// socket by its inode; a process's descriptors show the same inode as the
// link target "socket:[<inode>]" in /proc/<pid>/fd.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

struct SocketOwner {
  pid_t pid = 0;
  // The owner's start in clock ticks after boot, which tells this process
  // from a later one that gets the same pid.
  std::uint64_t startTicks = 0;
  friend bool operator==(const SocketOwner&, const SocketOwner&) = default;
};

// The owner of every socket that a readable process holds, by inode. With a
// user, only processes whose real user id is that user are looked at (the
// descriptors of other users' processes need root). A socket that several
// processes share (inherited across fork) goes to the lowest pid, so its bytes
// are counted once. Processes that vanish or refuse the read are skipped.
std::unordered_map<std::uint64_t, SocketOwner> socketOwners(std::optional<uid_t> user, const SystemRoots& roots = {});

// The same over the given processes only: far cheaper than the walk over
// every process when the owner is likely among a few (the processes that
// already hold connections). Pids that are gone or not of `user` are skipped.
std::unordered_map<std::uint64_t, SocketOwner> socketOwnersAmong(std::span<const pid_t> pids, std::optional<uid_t> user,
                                                                 const SystemRoots& roots = {});

// The inode in a descriptor's link target "socket:[12345]"; absent for any
// other target (pipes, files, anon inodes) or a malformed one.
std::optional<std::uint64_t> socketInode(std::string_view linkTarget);

}  // namespace ombrelith::platform
