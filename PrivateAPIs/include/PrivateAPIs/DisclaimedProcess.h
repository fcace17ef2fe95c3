#pragma once

// Runs another program as a child on its own responsibility, with exactly the
// environment given, collecting its standard output, within a time limit.
// Nothing on this system holds a parent responsible for its child, so the
// default disclaim step is a no-op that succeeds.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/types.h>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::privateapis {

struct DisclaimedProcess {
  // A normal exit.
  struct Finished {
    std::int32_t status = 0;  // the exit code, 0 to 255
    std::string output;       // everything it wrote to standard output
    friend bool operator==(const Finished&, const Finished&) = default;
  };

  // Sets up spawn attributes so the child runs on its own responsibility;
  // 0 for success.
  using DisclaimFunction = int (*)(posix_spawnattr_t*, int);
  static DisclaimFunction defaultDisclaim();

  // More output than this stops the child, and the run yields nothing.
  static constexpr std::size_t outputLimit = std::size_t{64} << 20;

  // Runs `path` (also the child's first argument) with `arguments` and the
  // complete `environment`. Standard input reads end of file and standard
  // error is discarded. Past `timeout` the child (with anything it started)
  // gets SIGTERM, and SIGKILL if it is still there two seconds later.
  // Nothing when the disclaim function is null or fails, the child cannot be
  // started, it did not exit normally, its exit status was lost, or it wrote
  // more than the limit. A non-zero exit code is a normal exit. Blocks the
  // calling thread for the run.
  static std::optional<Finished> run(const std::string& path, const std::vector<std::string>& arguments,
                                     const std::map<std::string, std::string>& environment, core::Duration timeout,
                                     DisclaimFunction disclaim = defaultDisclaim(),
                                     const std::function<void(pid_t)>& started = {});
};
OMBRELITH_RECORD(DisclaimedProcess::Finished, status, output);

}  // namespace ombrelith::privateapis
