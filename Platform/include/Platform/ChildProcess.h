#pragma once

// Runs a program as a child process: posix_spawn with an argument vector
// (never a shell), standard input and error on /dev/null, standard output
// collected up to a bound, a time limit that ends in SIGKILL, and the child
// always reaped. The child leads a process group of its own; whatever is
// still in that group when the child exits gets SIGKILL. The call blocks its
// thread until the run is over.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/types.h>

#include "Core/Foundation/Date.h"

namespace ombrelith::platform {

struct ChildRequest {
  // The program's absolute path; it is also the child's first argument.
  std::string path;
  // The arguments after the first.
  std::vector<std::string> arguments;
  // The child's whole environment as "KEY=value" entries; absent: the caller's own.
  std::optional<std::vector<std::string>> environment;

  // The time limit, counted from the start on a clock that runs on while the
  // machine sleeps. When it passes the child and its process group get
  // SIGTERM, and SIGKILL `stopGrace` later.
  core::Duration timeout{};
  enum class LimitCovers {
    exit,       // the child must have exited by then
    outputEnd,  // its output must have ended by then; after that it gets
                // until the limit, or `drainGrace` after the end, to exit
  };
  LimitCovers limitCovers = LimitCovers::exit;
  core::Duration stopGrace = std::chrono::seconds(2);

  // Output past this many bytes stops the child; the output is cut there.
  std::size_t outputLimit = std::size_t{64} << 20;
  // After the child has exited, how long to wait for the end of its output
  // when a process it left behind still holds the pipe.
  core::Duration drainGrace = std::chrono::seconds(2);
  // Standard error joins standard output in the one collected pipe, in the
  // order written; otherwise it goes to /dev/null.
  bool mergeErrors = false;

  // Further set-up of the spawn attributes; a non-zero answer stops the run
  // before anything starts.
  std::function<int(posix_spawnattr_t*)> prepare;
  // Told the child's pid right after it started.
  std::function<void(pid_t)> started;
};

struct ChildResult {
  enum class Ending {
    exited,     // exitCode holds the status passed to exit
    signalled,  // signal holds the signal that ended it
    unknown,    // waitpid failed (waitError), or the child outlived SIGKILL
                // and is reaped in the background
  };
  Ending ending = Ending::unknown;
  int exitCode = 0;
  int signal = 0;
  int waitError = 0;
  bool timedOut = false;        // stopped because the limit passed
  bool outputTooLarge = false;  // stopped because it wrote more than outputLimit
  bool outputLeftOpen = false;  // exited, but a descendant out of its group kept the output open past drainGrace
  // When the child exited, a process it started still held the output open:
  // what was collected may lack that process's part. One still in the group
  // got SIGKILL then; one that left it is what outputLeftOpen tells of.
  bool outputHeldAfterExit = false;
  std::string output;
};

struct ChildSpawnError {
  enum class Step { pipe, attributes, prepare, flags, fileActions, spawn };
  Step step = Step::spawn;
  int code = 0;  // errno, or prepare's answer
  std::string describe() const;
};

std::expected<ChildResult, ChildSpawnError> runChild(const ChildRequest& request);

}  // namespace ombrelith::platform
