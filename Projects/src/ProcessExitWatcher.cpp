#include "Projects/ProcessExitWatcher.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Thread.h"

namespace ombrelith::projects {

namespace {

// waitid's selector for a pidfd (P_PIDFD), spelled out for C libraries whose
// headers predate it.
constexpr int exitWatcherPidfdSelector = 3;
// The wake event's mark: no pid is this large.
constexpr std::uint64_t exitWatcherWakeMark = ~std::uint64_t{0};

// The status of an exited child as waitpid encodes it, read without reaping
// it; absent for a process that is not our child.
std::optional<std::int32_t> childWaitStatus(int pidfd) {
  siginfo_t info{};
  if (::waitid(static_cast<idtype_t>(exitWatcherPidfdSelector), static_cast<id_t>(pidfd), &info,
               WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid == 0)
    return std::nullopt;
  switch (info.si_code) {
    case CLD_EXITED:
      return (info.si_status & 0xff) << 8;
    case CLD_KILLED:
      return info.si_status & 0x7f;
    case CLD_DUMPED:
      return (info.si_status & 0x7f) | 0x80;
    default:
      return std::nullopt;
  }
}

}  // namespace

ProcessExitWatcher::ProcessExitWatcher(std::function<core::Date()> clock)
    : clock_(std::move(clock)),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!epoll_ || !wake_) {
    core::logger("projects", "ProcessExitWatcher")->error("epoll failed: {}", errno);
    epoll_.reset();
    return;
  }
  epoll_event wakeEvent{};
  wakeEvent.events = EPOLLIN;
  wakeEvent.data.u64 = exitWatcherWakeMark;
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wake_.get(), &wakeEvent) != 0) {
    core::logger("projects", "ProcessExitWatcher")->error("epoll failed: {}", errno);
    epoll_.reset();
    return;
  }
  thread_ = std::thread([this] {
    core::setCurrentThreadName("app.ombrelith.projects.exit-watcher");
    drain();
  });
}

ProcessExitWatcher::~ProcessExitWatcher() {
  if (thread_.joinable()) {
    std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
    thread_.join();
  }
  for (auto& [pid, fd] : watched_) ::close(fd);
}

void ProcessExitWatcher::watch(std::int32_t pid) {
  // pidfd_open takes no group or "every process" form, but a pid of 0 or
  // below is refused before any kernel call all the same.
  if (pid <= 0 || !epoll_) return;
  std::lock_guard lock(mutex_);
  if (watched_.contains(pid)) return;
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return;  // already gone (ESRCH) or refused: never reported
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid));
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
    ::close(fd);
    return;
  }
  watched_.emplace(pid, fd);
}

std::map<std::int32_t, core::ProcessExit> ProcessExitWatcher::takeExits() {
  std::lock_guard lock(mutex_);
  return std::exchange(exits_, {});
}

bool ProcessExitWatcher::isWatching(std::int32_t pid) const {
  std::lock_guard lock(mutex_);
  return watched_.contains(pid);
}

void ProcessExitWatcher::drain() {
  epoll_event events[drainBatch];
  for (;;) {
    int count = ::epoll_wait(epoll_.get(), events, drainBatch, -1);
    if (count < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const core::Date at = clock_();
    std::lock_guard lock(mutex_);
    for (int i = 0; i < count; ++i) {
      if (events[i].data.u64 == exitWatcherWakeMark) return;  // woken to end
      const auto pid = static_cast<std::int32_t>(static_cast<std::uint32_t>(events[i].data.u64));
      auto found = watched_.find(pid);
      if (found == watched_.end()) continue;
      const int fd = found->second;
      auto status = childWaitStatus(fd);
      ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
      ::close(fd);
      watched_.erase(found);
      exits_[pid] = core::ProcessExit{at, status};
    }
  }
}

}  // namespace ombrelith::projects
