#include "Platform/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Core/Foundation/Clock.h"

namespace ombrelith::platform {

namespace {

using Clock = core::ContinuousClock;

struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct SpawnObjects {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  bool haveAttributes = false;
  bool haveActions = false;
  ~SpawnObjects() {
    if (haveActions) posix_spawn_file_actions_destroy(&actions);
    if (haveAttributes) posix_spawnattr_destroy(&attributes);
  }
};

// Groups of 1 or below name no single group (0 is the caller's own, 1 init's),
// and our own group is never ours to stop.
bool mayStopGroup(pid_t group) { return group > 1 && group != ::getpgrp(); }

// The child leads its own process group, so a stop reaches what it started
// too. Only called while the child is not yet reaped: until then its pid, and
// so its group id, cannot belong to anyone else.
void signalRun(pid_t pid, int signal) {
  if (mayStopGroup(pid) && ::kill(-pid, signal) == 0) return;
  if (pid > 1) ::kill(pid, signal);
}

// Ends what the child left in its group. Called once the child has exited
// but before it is reaped: its zombie still holds the pid, so the group id
// cannot yet have passed to an unrelated group. ESRCH means nothing was left.
void endGroup(pid_t pid) {
  if (mayStopGroup(pid)) ::kill(-pid, SIGKILL);
}

bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

std::string ChildSpawnError::describe() const {
  if (step == Step::prepare) return fmt::format("the spawn set-up was refused ({})", code);
  return std::strerror(code);
}

std::expected<ChildResult, ChildSpawnError> runChild(const ChildRequest& request) {
  using Step = ChildSpawnError::Step;
  auto fail = [](Step step, int code) { return std::unexpected(ChildSpawnError{step, code}); };

  // A NUL inside a text would silently cut it, and could name another program.
  if (request.path.empty() || holdsNul(request.path) || std::ranges::any_of(request.arguments, holdsNul) ||
      (request.environment && std::ranges::any_of(*request.environment, holdsNul)))
    return fail(Step::spawn, EINVAL);

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(Step::pipe, errno);
  Descriptor readEnd(ends[0]), writeEnd(ends[1]);

  SpawnObjects spawn;
  if (int e = posix_spawnattr_init(&spawn.attributes)) return fail(Step::attributes, e);
  spawn.haveAttributes = true;
  if (int e = posix_spawn_file_actions_init(&spawn.actions)) return fail(Step::fileActions, e);
  spawn.haveActions = true;

  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&spawn.attributes, &none);
  posix_spawnattr_setsigdefault(&spawn.attributes, &all);
  if (request.prepare)
    if (int e = request.prepare(&spawn.attributes); e != 0) return fail(Step::prepare, e);
  posix_spawnattr_setpgroup(&spawn.attributes, 0);
  if (int e = posix_spawnattr_setflags(&spawn.attributes,
                                       POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP))
    return fail(Step::flags, e);

  // Standard input reads end of file, standard error is discarded, and no
  // other descriptor of ours reaches the child.
  int e = 0;
  if ((e = posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0)) ||
      (e = posix_spawn_file_actions_adddup2(&spawn.actions, writeEnd.fd, 1)) ||
      (e = posix_spawn_file_actions_addopen(&spawn.actions, 2, "/dev/null", O_WRONLY, 0)) ||
      (e = posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3)))
    return fail(Step::fileActions, e);

  std::vector<std::string> argumentTexts{request.path};
  argumentTexts.insert(argumentTexts.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  for (auto& text : argumentTexts) argv.push_back(text.data());
  argv.push_back(nullptr);

  std::vector<std::string> environmentTexts;
  std::vector<char*> envp;
  char** environment = environ;
  if (request.environment) {
    environmentTexts = *request.environment;
    for (auto& text : environmentTexts) envp.push_back(text.data());
    envp.push_back(nullptr);
    environment = envp.data();
  }

  pid_t pid = 0;
  if (int e = posix_spawn(&pid, request.path.c_str(), &spawn.actions, &spawn.attributes, argv.data(), environment))
    return fail(Step::spawn, e);
  writeEnd.reset();
  ::fcntl(readEnd.fd, F_SETFL, ::fcntl(readEnd.fd, F_GETFL) | O_NONBLOCK);
  if (request.started) request.started(pid);

  ChildResult result;
  Descriptor exitEvent(openPidfd(pid));  // readable once the child has exited
  const auto limit = Clock::now() + request.timeout;
  bool pipeOpen = true;
  bool reaped = false;
  bool stopping = false;
  bool killed = false;
  std::optional<Clock::time_point> outputEndedAt, killAt, giveUpAt, drainUntil;

  auto closePipe = [&] {
    pipeOpen = false;
    readEnd.reset();
    outputEndedAt = Clock::now();
  };
  auto beginStop = [&](Clock::time_point now) {
    if (stopping) return;
    stopping = true;
    // Once reaped, the pid may name someone else: there is nothing left to stop.
    if (reaped) return;
    signalRun(pid, SIGTERM);
    killAt = now + request.stopGrace;
  };
  // Reads what is there, a bounded amount per turn so the limits are still
  // watched while a child writes without pause.
  auto readSome = [&] {
    char chunk[64 << 10];
    for (int turn = 0; pipeOpen && turn < 16; ++turn) {
      ssize_t n = ::read(readEnd.fd, chunk, sizeof chunk);
      if (n > 0) {
        std::size_t room = request.outputLimit - result.output.size();
        if (static_cast<std::size_t>(n) > room) {
          result.output.append(chunk, room);
          result.outputTooLarge = true;
          closePipe();
          beginStop(Clock::now());
          return;
        }
        result.output.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      closePipe();  // end of file, or a read error that ends the output all the same
    }
  };

  for (;;) {
    if (!reaped) {
      // Looks first without reaping, so the group is ended while the
      // child's zombie still keeps its id; a descendant left in it would
      // otherwise live on and could hold the output open.
      siginfo_t exited{};
      pid_t answer = 0;
      int status = 0;
      if (::waitid(P_PID, static_cast<id_t>(pid), &exited, WEXITED | WNOHANG | WNOWAIT) == 0) {
        if (exited.si_pid == pid) {
          endGroup(pid);
          do {
            answer = ::waitpid(pid, &status, WNOHANG);
          } while (answer < 0 && errno == EINTR);
        }
      } else {
        answer = -1;
      }
      if (answer == pid) {
        reaped = true;
        if (WIFEXITED(status)) {
          result.ending = ChildResult::Ending::exited;
          result.exitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
          result.ending = ChildResult::Ending::signalled;
          result.signal = WTERMSIG(status);
        }
      } else if (answer < 0 && errno != EINTR) {
        // Someone else reaped it (SIGCHLD ignored, a waitpid(-1) elsewhere):
        // its status is lost, which is not a clean exit. Its group is left
        // alone: with the pid free, the id may already name another group.
        reaped = true;
        result.ending = ChildResult::Ending::unknown;
        result.waitError = errno;
      }
    }

    const auto now = Clock::now();
    std::optional<Clock::time_point> wake;
    auto wakeBy = [&](Clock::time_point t) { wake = wake ? std::min(*wake, t) : t; };

    if (reaped) {
      if (!pipeOpen) break;
      if (request.limitCovers == ChildRequest::LimitCovers::outputEnd) {
        if (now >= limit) {  // its output never ended
          result.timedOut = true;
          break;
        }
        wakeBy(limit);
      } else {
        if (!drainUntil) drainUntil = now + request.drainGrace;
        if (now >= *drainUntil) {
          readSome();
          result.outputLeftOpen = pipeOpen;
          break;
        }
        wakeBy(*drainUntil);
      }
    } else {
      auto exitLimit = limit;
      if (request.limitCovers == ChildRequest::LimitCovers::outputEnd && !pipeOpen && !result.outputTooLarge)
        exitLimit = std::max(limit, *outputEndedAt + request.drainGrace);
      if (!stopping) {
        if (now >= exitLimit) {
          result.timedOut = true;
          beginStop(now);
        } else {
          wakeBy(exitLimit);
        }
      }
      if (stopping && !killed) {
        if (now >= *killAt) {
          signalRun(pid, SIGKILL);
          killed = true;
          giveUpAt = now + request.stopGrace;
        } else {
          wakeBy(*killAt);
        }
      }
      if (killed) {
        if (now >= *giveUpAt) {
          // Stuck in the kernel past SIGKILL: it still gets reaped, later,
          // by a thread that waits for it, and this run gives up.
          try {
            std::thread([pid] {
              while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
              }
            }).detach();
          } catch (...) {
          }
          result.ending = ChildResult::Ending::unknown;
          break;
        }
        wakeBy(*giveUpAt);
      }
    }

    // Waits stay short so the limits follow a clock that counts sleep.
    long long waitMs = 1000;
    if (wake) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
      waitMs = std::clamp<long long>(left, 0, 1000);
    }
    if (!reaped && exitEvent.fd < 0) waitMs = std::min<long long>(waitMs, 10);

    pollfd watched[2];
    nfds_t count = 0;
    int pipeSlot = -1;
    if (pipeOpen) {
      pipeSlot = static_cast<int>(count);
      watched[count++] = {readEnd.fd, POLLIN, 0};
    }
    if (!reaped && exitEvent.fd >= 0) watched[count++] = {exitEvent.fd, POLLIN, 0};
    int ready = ::poll(count ? watched : nullptr, count, static_cast<int>(waitMs));
    if (ready < 0 && errno != EINTR) ::usleep(1000);  // should not happen; never spin
    if (ready > 0 && pipeSlot >= 0 && watched[pipeSlot].revents != 0) readSome();
  }
  return result;
}

}  // namespace ombrelith::platform
