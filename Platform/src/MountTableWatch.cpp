/*
 * Opens a mount table and waits on it with poll, which reports a changed table as POLLPRI or
 * POLLERR instead of as readable data.
 */
#include "Platform/MountTableWatch.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

namespace ombrelith::platform {

std::expected<core::UniqueFd, int> openMountTableWatch(const std::filesystem::path& table) {
  core::UniqueFd fd(::open(table.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  return fd;
}

std::expected<bool, int> mountTableChanged(int fd, int timeoutMilliseconds) {
  pollfd entry{fd, POLLPRI, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, timeoutMilliseconds);
    // A signal restarts the wait with the full timeout.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::unexpected(errno);
    return ready > 0 && (entry.revents & (POLLPRI | POLLERR)) != 0;
  }
}

}  // namespace ombrelith::platform
