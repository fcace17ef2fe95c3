/*
 * Maps socket inodes to the processes holding them by reading the descriptor links in proc. One
 * entry point walks every process, the other only the pids it is given, and both fill their map
 * through the same helper. A socket shared by several processes goes to the lowest pid seen, along
 * with that process's start ticks. Processes that cannot be read are left out.
 */
#include "Platform/SocketOwners.h"

#include <filesystem>
#include <sstream>
#include <string>

#include "Core/Foundation/Files.h"
#include "Platform/ProcessStart.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

// The real user id from the "Uid:" line of /proc/<pid>/status.
std::optional<uid_t> realUserID(const std::filesystem::path& processFolder) {
  auto contents = core::readFile(processFolder / "status", 64 << 10);
  if (!contents) return std::nullopt;
  std::istringstream lines(*contents);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("Uid:")) continue;
    // The line holds the real, effective, saved and file system ids in that order, so the first
    // word is enough.
    std::istringstream words(line.substr(4));
    std::string real;
    if (!(words >> real)) return std::nullopt;
    return parseNumber<uid_t>(real);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> socketInode(std::string_view linkTarget) {
  constexpr std::string_view prefix = "socket:[";
  // "socket:[12345]" gives 12345, while "pipe:[77]" or a file path is refused.
  if (!linkTarget.starts_with(prefix) || !linkTarget.ends_with(']')) return std::nullopt;
  linkTarget.remove_prefix(prefix.size());
  linkTarget.remove_suffix(1);
  auto inode = parseNumber<std::uint64_t>(linkTarget);
  if (!inode || *inode == 0) return std::nullopt;
  return inode;
}

namespace {

// Adds the sockets of one process to `owners`; a socket already there keeps
// the lower pid.
void addSocketsOf(pid_t pid, const std::filesystem::path& folder, std::optional<uid_t> user, const SystemRoots& roots,
                  std::unordered_map<std::uint64_t, SocketOwner>& owners) {
  namespace fs = std::filesystem;
  // An unreadable status gives no id, which never equals the wanted user, so that process is
  // skipped. Without a wanted user the file is not read.
  if (user && realUserID(folder) != *user) return;
  std::optional<std::uint64_t> startTicks;
  std::error_code fdError;
  for (fs::directory_iterator descriptor(folder / "fd", fdError), stop; !fdError && descriptor != stop;
       descriptor.increment(fdError)) {
    std::error_code linkError;
    auto target = fs::read_symlink(descriptor->path(), linkError);
    if (linkError) continue;
    auto inode = socketInode(target.native());
    if (!inode) continue;
    // Read once, at the first socket, so a process without sockets costs no stat read.
    if (!startTicks) {
      startTicks = processStartTicks(pid, roots);
      if (!startTicks) return;  // gone while we looked
    }
    auto [it, inserted] = owners.try_emplace(*inode, SocketOwner{pid, *startTicks});
    // Directory order need not follow pids: if 900 was entered first and 120 holds the same
    // socket, the entry becomes 120's.
    if (!inserted && pid < it->second.pid) it->second = SocketOwner{pid, *startTicks};
  }
}

}  // namespace

std::unordered_map<std::uint64_t, SocketOwner> socketOwners(std::optional<uid_t> user, const SystemRoots& roots) {
  namespace fs = std::filesystem;
  std::unordered_map<std::uint64_t, SocketOwner> owners;
  // Iterated with error codes throughout: processes come and go under /proc
  // while it is read, and nothing here may throw.
  std::error_code ec;
  for (fs::directory_iterator process(roots.proc, ec), end; !ec && process != end; process.increment(ec)) {
    const fs::path folder = process->path();
    auto pid = parseNumber<pid_t>(folder.filename().native());
    // Entries such as "self" and "meminfo" are no numbers and drop out.
    if (!pid || *pid < 1) continue;
    addSocketsOf(*pid, folder, user, roots, owners);
  }
  return owners;
}

std::unordered_map<std::uint64_t, SocketOwner> socketOwnersAmong(std::span<const pid_t> pids, std::optional<uid_t> user,
                                                                 const SystemRoots& roots) {
  std::unordered_map<std::uint64_t, SocketOwner> owners;
  // A pid given twice does no harm, as an equal pid replaces nothing.
  for (pid_t pid : pids)
    if (pid >= 1) addSocketsOf(pid, roots.proc / std::to_string(pid), user, roots, owners);
  return owners;
}

}  // namespace ombrelith::platform
