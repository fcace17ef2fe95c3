#include "Platform/ProcessHandle.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/ProcessStart.h"

namespace ombrelith::platform {

std::expected<ProcessHandle, ProcessHandle::Failure> ProcessHandle::open(
    pid_t pid, std::optional<std::uint64_t> expectedStartTicks, const SystemRoots& roots) {
  // A pid of 0 or below means a group or every process to kill(2); it never
  // reaches a kernel call from here.
  if (pid < 1) return std::unexpected(Failure{OpenError::invalidPID, EINVAL});
  int raw = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (raw < 0) {
    int error = errno;
    if (error == ESRCH) return std::unexpected(Failure{OpenError::gone, error});
    return std::unexpected(Failure{OpenError::failed, error});
  }
  core::UniqueFd fd(raw);
  // The start is read after the handle is open: had the pid been reused
  // before the opening, the handle names the new process and its start
  // differs from the listed one.
  auto start = processStartTicks(pid, roots);
  ProcessHandle handle(std::move(fd), pid, start.value_or(0));
  if (handle.hasExited()) return std::unexpected(Failure{OpenError::gone, ESRCH});
  if (!start) return std::unexpected(Failure{OpenError::gone, ESRCH});
  if (expectedStartTicks && *expectedStartTicks != *start) return std::unexpected(Failure{OpenError::reused, 0});
  return handle;
}

int ProcessHandle::signal(int number) const {
  if (::syscall(SYS_pidfd_send_signal, fd_.get(), number, nullptr, 0) == 0) return 0;
  return errno;
}

bool ProcessHandle::hasExited() const {
  pollfd entry{fd_.get(), POLLIN, 0};
  int ready = ::poll(&entry, 1, 0);
  return ready > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace ombrelith::platform
