#pragma once

// A handle on one process instance (a pidfd). Once open it names that process
// and no other, even after its pid is handed to a new process: every signal
// sent through it reaches the process it was opened on, or nobody.
//
// Opening checks the process's start (clock ticks after boot, from stat)
// against the one the caller saw when it listed the process, so a pid reused
// between the listing and the opening is refused.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>

#include "Core/Foundation/UniqueFd.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

class ProcessHandle {
 public:
  enum class OpenError {
    invalidPID,  // 0 or below: never handed to the kernel
    gone,        // no such process (or it has already exited)
    reused,      // the pid now names a process that started later or earlier
    failed,      // the kernel refused for another reason (see code)
  };
  struct Failure {
    OpenError kind = OpenError::failed;
    int code = 0;
  };

  // Opens the process `pid`; with `expectedStartTicks`, only when its start
  // is that one.
  static std::expected<ProcessHandle, Failure> open(pid_t pid, std::optional<std::uint64_t> expectedStartTicks,
                                                    const SystemRoots& roots = {});

  ProcessHandle(ProcessHandle&&) noexcept = default;
  ProcessHandle& operator=(ProcessHandle&&) noexcept = default;

  pid_t pid() const { return pid_; }
  std::uint64_t startTicks() const { return startTicks_; }
  int fd() const { return fd_.get(); }

  // Sends the signal to the process; 0, or the errno (ESRCH once it has
  // exited).
  int signal(int number) const;

  // True once the process has exited (a zombie has).
  bool hasExited() const;

 private:
  ProcessHandle(core::UniqueFd fd, pid_t pid, std::uint64_t startTicks)
      : fd_(std::move(fd)), pid_(pid), startTicks_(startTicks) {}
  core::UniqueFd fd_;
  pid_t pid_ = 0;
  std::uint64_t startTicks_ = 0;
};

}  // namespace ombrelith::platform
