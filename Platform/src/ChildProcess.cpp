#include "Platform/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Core/Foundation/Clock.h"
#include "Descriptor.h"

namespace ombrelith::platform {

namespace {

using Clock = core::ContinuousClock;
using Step = ChildSpawnError::Step;

std::unexpected<ChildSpawnError> failure(Step step, int code) { return std::unexpected(ChildSpawnError{step, code}); }

struct SpawnObjects {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  bool haveAttributes = false;
  bool haveActions = false;
  SpawnObjects() = default;
  SpawnObjects(const SpawnObjects&) = delete;
  SpawnObjects& operator=(const SpawnObjects&) = delete;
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

// A NUL inside a text would silently cut it, and could name another program.
bool isWellFormed(const ChildRequest& request) {
  return !request.path.empty() && !holdsNul(request.path) && !std::ranges::any_of(request.arguments, holdsNul) &&
         !(request.environment && std::ranges::any_of(*request.environment, holdsNul));
}

// The output pipe and the spawn attributes and file actions, ready to start
// the child.
struct SpawnSetup {
  Descriptor readEnd, writeEnd;
  SpawnObjects spawn;
};

// Makes the output pipe and the spawn set-up: signals at their defaults and
// unblocked, a process group of the child's own, the request's further
// attributes, and the child's standard descriptors.
std::expected<void, ChildSpawnError> prepareSpawn(const ChildRequest& request, SpawnSetup& setup) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return failure(Step::pipe, errno);
  setup.readEnd = Descriptor(ends[0]);
  setup.writeEnd = Descriptor(ends[1]);

  auto& spawn = setup.spawn;
  if (int e = posix_spawnattr_init(&spawn.attributes)) return failure(Step::attributes, e);
  spawn.haveAttributes = true;
  if (int e = posix_spawn_file_actions_init(&spawn.actions)) return failure(Step::fileActions, e);
  spawn.haveActions = true;

  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&spawn.attributes, &none);
  posix_spawnattr_setsigdefault(&spawn.attributes, &all);
  if (request.prepare)
    if (int e = request.prepare(&spawn.attributes); e != 0) return failure(Step::prepare, e);
  // The flags the set-up asked for (a session of its own, a scheduling
  // policy) are kept, and ours added to them.
  short flags = 0;
  if (int e = posix_spawnattr_getflags(&spawn.attributes, &flags)) return failure(Step::flags, e);
  flags |= POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (flags & POSIX_SPAWN_SETSID) {
    // A new session makes the child lead a new group too, and a session
    // leader may not change its group: asking for both would fail the spawn.
    flags &= ~POSIX_SPAWN_SETPGROUP;
  } else {
    posix_spawnattr_setpgroup(&spawn.attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  if (int e = posix_spawnattr_setflags(&spawn.attributes, flags)) return failure(Step::flags, e);

  // Standard input reads end of file, standard error is discarded or joins
  // the output, and no other descriptor of ours reaches the child.
  int e = 0;
  if ((e = posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0)) ||
      (e = posix_spawn_file_actions_adddup2(&spawn.actions, setup.writeEnd.fd, 1)) ||
      (e = request.mergeErrors ? posix_spawn_file_actions_adddup2(&spawn.actions, setup.writeEnd.fd, 2)
                               : posix_spawn_file_actions_addopen(&spawn.actions, 2, "/dev/null", O_WRONLY, 0)) ||
      (e = posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3)))
    return failure(Step::fileActions, e);
  return {};
}

// Starts the child with the request's arguments and environment. On success
// only the child holds the pipe's write end, and ours reads without blocking.
std::expected<pid_t, ChildSpawnError> spawnChild(const ChildRequest& request, SpawnSetup& setup) {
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
  if (int e = posix_spawn(&pid, request.path.c_str(), &setup.spawn.actions, &setup.spawn.attributes, argv.data(),
                          environment))
    return failure(Step::spawn, e);
  setup.writeEnd.reset();
  ::fcntl(setup.readEnd.fd, F_SETFL, ::fcntl(setup.readEnd.fd, F_GETFL) | O_NONBLOCK);
  return pid;
}

// A started child, watched until its run is over: its output read up to the
// bound, the time limit applied with SIGTERM then SIGKILL, and the child reaped.
class ChildRun {
 public:
  ChildRun(const ChildRequest& request, pid_t pid, Descriptor output)
      : request_(request),
        pid_(pid),
        output_(std::move(output)),
        exitEvent_(openPidfd(pid)),
        limit_(Clock::now() + request.timeout) {}

  ChildResult wait() && {
    for (;;) {
      if (!reaped_) collectExit();
      const auto now = Clock::now();
      std::optional<Clock::time_point> wake;
      if (!(reaped_ ? afterExit(now, wake) : whileRunning(now, wake))) break;
      waitForEvents(now, wake);
    }
    return std::move(result_);
  }

 private:
  static void wakeBy(std::optional<Clock::time_point>& wake, Clock::time_point t) {
    wake = wake ? std::min(*wake, t) : t;
  }

  // Reaps the child once it has exited. Looks first without reaping, so the
  // group is ended while the child's zombie still keeps its id; a descendant
  // left in it would otherwise live on and could hold the output open.
  void collectExit() {
    siginfo_t exited{};
    pid_t answer = 0;
    int status = 0;
    if (::waitid(P_PID, static_cast<id_t>(pid_), &exited, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (exited.si_pid == pid_) {
        // The child's own descriptors closed when it exited: an output still
        // open once what is buffered is read is held by something it started.
        if (pipeOpen_) {
          readSome();
          result_.outputHeldAfterExit = pipeOpen_;
        }
        endGroup(pid_);
        do {
          answer = ::waitpid(pid_, &status, WNOHANG);
        } while (answer < 0 && errno == EINTR);
      }
    } else {
      answer = -1;
    }
    if (answer == pid_) {
      reaped_ = true;
      if (WIFEXITED(status)) {
        result_.ending = ChildResult::Ending::exited;
        result_.exitCode = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        result_.ending = ChildResult::Ending::signalled;
        result_.signal = WTERMSIG(status);
      }
    } else if (answer < 0 && errno != EINTR) {
      // Someone else reaped it (SIGCHLD ignored, a waitpid(-1) elsewhere):
      // its status is lost, which is not a clean exit. Its group is left
      // alone: with the pid free, the id may already name another group.
      reaped_ = true;
      result_.ending = ChildResult::Ending::unknown;
      result_.waitError = errno;
    }
  }

  // Once the child is reaped: waits for the end of its output as long as the
  // limit allows. False when the run is over.
  bool afterExit(Clock::time_point now, std::optional<Clock::time_point>& wake) {
    if (!pipeOpen_) return false;
    if (request_.limitCovers == ChildRequest::LimitCovers::outputEnd) {
      if (now >= limit_) {  // its output never ended
        result_.timedOut = true;
        return false;
      }
      wakeBy(wake, limit_);
    } else {
      if (!drainUntil_) drainUntil_ = now + request_.drainGrace;
      if (now >= *drainUntil_) {
        readSome();
        result_.outputLeftOpen = pipeOpen_;
        return false;
      }
      wakeBy(wake, *drainUntil_);
    }
    return true;
  }

  // While the child runs: past the limit it is stopped, SIGTERM first and
  // SIGKILL a grace later. False when it outlived SIGKILL and the run gives up.
  bool whileRunning(Clock::time_point now, std::optional<Clock::time_point>& wake) {
    auto exitLimit = limit_;
    if (request_.limitCovers == ChildRequest::LimitCovers::outputEnd && !pipeOpen_ && !result_.outputTooLarge)
      exitLimit = std::max(limit_, *outputEndedAt_ + request_.drainGrace);
    if (!stopping_) {
      if (now >= exitLimit) {
        result_.timedOut = true;
        beginStop(now);
      } else {
        wakeBy(wake, exitLimit);
      }
    }
    if (stopping_ && !killed_) {
      if (now >= *killAt_) {
        signalRun(pid_, SIGKILL);
        killed_ = true;
        giveUpAt_ = now + request_.stopGrace;
      } else {
        wakeBy(wake, *killAt_);
      }
    }
    if (killed_) {
      if (now >= *giveUpAt_) {
        reapInBackground();
        result_.ending = ChildResult::Ending::unknown;
        return false;
      }
      wakeBy(wake, *giveUpAt_);
    }
    return true;
  }

  // Stuck in the kernel past SIGKILL: it still gets reaped, later, by a
  // thread that waits for it, and this run gives up.
  void reapInBackground() const {
    try {
      std::thread([pid = pid_] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    } catch (...) {
    }
  }

  void beginStop(Clock::time_point now) {
    if (stopping_) return;
    stopping_ = true;
    // Once reaped, the pid may name someone else: there is nothing left to stop.
    if (reaped_) return;
    signalRun(pid_, SIGTERM);
    killAt_ = now + request_.stopGrace;
  }

  void closePipe() {
    pipeOpen_ = false;
    output_.reset();
    outputEndedAt_ = Clock::now();
  }

  // Reads what is there, a bounded amount per turn so the limits are still
  // watched while a child writes without pause.
  void readSome() {
    char chunk[64 << 10];
    for (int turn = 0; pipeOpen_ && turn < 16; ++turn) {
      ssize_t n = ::read(output_.fd, chunk, sizeof chunk);
      if (n > 0) {
        std::size_t room = request_.outputLimit - result_.output.size();
        if (static_cast<std::size_t>(n) > room) {
          result_.output.append(chunk, room);
          result_.outputTooLarge = true;
          closePipe();
          beginStop(Clock::now());
          return;
        }
        result_.output.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      closePipe();  // end of file, or a read error that ends the output all the same
    }
  }

  // Waits for output, the child's exit or the next moment due, and reads
  // what came. Waits stay short so the limits follow a clock that counts sleep.
  void waitForEvents(Clock::time_point now, std::optional<Clock::time_point> wake) {
    long long waitMs = 1000;
    if (wake) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
      waitMs = std::clamp<long long>(left, 0, 1000);
    }
    if (!reaped_ && exitEvent_.fd < 0) waitMs = std::min<long long>(waitMs, 10);

    pollfd watched[2];
    nfds_t count = 0;
    int pipeSlot = -1;
    if (pipeOpen_) {
      pipeSlot = static_cast<int>(count);
      watched[count++] = {output_.fd, POLLIN, 0};
    }
    if (!reaped_ && exitEvent_.fd >= 0) watched[count++] = {exitEvent_.fd, POLLIN, 0};
    int ready = ::poll(count ? watched : nullptr, count, static_cast<int>(waitMs));
    if (ready < 0 && errno != EINTR) ::usleep(1000);  // should not happen; never spin
    if (ready > 0 && pipeSlot >= 0 && watched[pipeSlot].revents != 0) readSome();
  }

  const ChildRequest& request_;
  const pid_t pid_;
  Descriptor output_;
  Descriptor exitEvent_;  // readable once the child has exited
  const Clock::time_point limit_;
  ChildResult result_;
  bool pipeOpen_ = true;
  bool reaped_ = false;
  bool stopping_ = false;
  bool killed_ = false;
  std::optional<Clock::time_point> outputEndedAt_, killAt_, giveUpAt_, drainUntil_;
};

}  // namespace

std::string ChildSpawnError::describe() const {
  if (step == Step::prepare) return fmt::format("the spawn set-up was refused ({})", code);
  return std::strerror(code);
}

std::expected<ChildResult, ChildSpawnError> runChild(const ChildRequest& request) {
  if (!isWellFormed(request)) return failure(Step::spawn, EINVAL);
  SpawnSetup setup;
  if (auto prepared = prepareSpawn(request, setup); !prepared) return std::unexpected(prepared.error());
  auto pid = spawnChild(request, setup);
  if (!pid) return std::unexpected(pid.error());
  if (request.started) request.started(*pid);
  return ChildRun(request, *pid, std::move(setup.readEnd)).wait();
}

}  // namespace ombrelith::platform
