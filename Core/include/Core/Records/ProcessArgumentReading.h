#pragma once

// The command-line arguments of a process.
//
// Live and simulated implementations share this contract; the set of sources
// is chosen once at start-up and replaced together when the simulated-data
// setting changes. Every requirement is a blocking call made on the
// implementation's executor, never on the interface thread; a requirement
// that can fail answers std::expected and the caller decides what a failure
// means (the snapshot sampler goes on with an empty or absent figure).

#include <cstdint>
#include <string>
#include <vector>

namespace ombrelith::core {

// The command-line arguments of a process, for the processes whose kind
// depends on them. Answers at once (no executor needed).
class ProcessArgumentReading {
 public:
  virtual ~ProcessArgumentReading() = default;
  // In order; empty when they cannot be read (the process is gone or not
  // readable).
  virtual std::vector<std::string> arguments(std::int32_t pid) = 0;
};

}  // namespace ombrelith::core
