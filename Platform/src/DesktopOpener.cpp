/*
 * Finds xdg-open on a search path, starts it on a target and reports how that went.
 * openWithDesktop blocks its caller until the opener has ended, but tells the outcome no later
 * than about the settle time: an opener still running by then counts as opened. endsBy notices the
 * end without reaping, so the final waitpid collects the child on either path.
 */
#include "Platform/DesktopOpener.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <vector>

#include "Core/Foundation/Clock.h"

extern char** environ;

namespace ombrelith::platform {

namespace {

// C strings end at the first NUL, so a text holding one would reach the new process cut short.
bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Waits for the opener's end up to the deadline; true once it has ended
// (not yet reaped).
bool endsBy(pid_t pid, int pidfd, core::ContinuousClock::time_point deadline) {
  for (;;) {
    siginfo_t ended{};
    // WNOWAIT leaves the child to be reaped later, which also keeps its pid from being reused.
    // With WNOHANG a running child gives success too, so si_pid tells the two apart.
    if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
      return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - core::ContinuousClock::now());
    if (left.count() <= 0) return false;
    if (pidfd >= 0) {
      // A pidfd becomes readable when its process ends; the loop then confirms this with waitid.
      pollfd watched{pidfd, POLLIN, 0};
      if (::poll(&watched, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) ::usleep(10'000);
    } else {
      ::usleep(10'000);  // without a pidfd: look again shortly
    }
  }
}

}  // namespace

std::optional<std::string> findDesktopOpener(const std::string& searchPath) {
  std::size_t start = 0;
  while (start <= searchPath.size()) {
    auto end = searchPath.find(':', start);
    if (end == std::string::npos) end = searchPath.size();
    const std::string folder = searchPath.substr(start, end - start);
    // Only absolute folders: an empty or relative entry would name whatever
    // the working folder holds.
    if (folder.starts_with('/')) {
      const std::string candidate = folder + "/xdg-open";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// Calls told once on each path, on the calling thread.
void openWithDesktop(const std::string& opener, const std::string& target, core::Duration settleWithin,
                     const std::function<void(DesktopOpenOutcome)>& told) {
  if (opener.empty() || holdsNul(opener) || holdsNul(target)) {
    told(DesktopOpenOutcome::unavailable);
    return;
  }
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_init(&actions);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals would otherwise carry over into the opener and what it starts.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // A session of its own: the program it starts outlives us and is not
  // reached by a Ctrl+C in our terminal.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string first = opener, second = target;
  char* argv[] = {first.data(), second.data(), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, opener.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    told(DesktopOpenOutcome::unavailable);
    return;
  }

  // Gives -1 where the kernel has no pidfd support, and endsBy then polls by sleeping.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const bool ended = endsBy(pid, pidfd, core::ContinuousClock::now() + settleWithin);
  // Told before the blocking wait below, which can last as long as the opener does.
  if (!ended) told(DesktopOpenOutcome::opened);
  int status = 0;
  pid_t answer = 0;
  do {
    answer = ::waitpid(pid, &status, 0);
  } while (answer < 0 && errno == EINTR);
  if (pidfd >= 0) ::close(pidfd);
  // A non-zero exit status or death by a signal counts as refused.
  if (ended)
    told(answer == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? DesktopOpenOutcome::opened
                                                                        : DesktopOpenOutcome::refused);
}

}  // namespace ombrelith::platform
