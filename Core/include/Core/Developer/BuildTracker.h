#pragma once

// Builds timed from the compiler processes seen in successive snapshots,
// without any hook into the build tools. A build of a project runs from the
// first snapshot with one of its compilers until none has been seen for more
// than `gap` seconds.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Developer/BuildRun.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// One compiler process in one snapshot.
struct CompilerProcess {
  std::int32_t pid = 0;
  std::string name;                    // as the snapshot reports it, e.g. "swift-frontend"
  std::optional<std::string> project;  // absent when no project could be found for it
  double cpuPercent = 0;               // over the snapshot's interval; 100 is one core
  std::uint64_t memory = 0;            // footprint in bytes

  friend bool operator==(const CompilerProcess&, const CompilerProcess&) = default;
};
OMBRELITH_RECORD(CompilerProcess, pid, name, project, cpuPercent, memory);

class BuildTracker {
 public:
  static constexpr double gap = 20;                // a build unseen for longer is finished
  static constexpr double minimumDuration = 3;     // shorter finished builds yield no run
  static constexpr double maximumDuration = 7200;  // older open builds are dropped without a run
  static constexpr double longestTail = 10;        // the most a sighting stands for on either side

  BuildTracker() = default;

  // The tool family of a compiler process name ("C and C++", "Rust", "Go",
  // "Java and Kotlin", "Zig", "Swift"); absent for any other name,
  // letter case included. The texts are stored as they stand.
  static std::optional<std::string_view> family(std::string_view processName);

  // Takes the compiler processes of one snapshot with its time and the
  // seconds since the previous snapshot; returns the builds this finished,
  // earliest start first. A time that is not finite changes nothing.
  std::vector<BuildRun> observe(const std::vector<CompilerProcess>& processes, Date now, double interval);

  // Finishes every open build, earliest start first, and starts afresh.
  std::vector<BuildRun> finishAll();

 private:
  struct Open {
    Date start;
    Date lastSeen;
    double tail = 0;  // seconds the build is taken to have gone on after lastSeen
    std::int64_t snapshots = 0;
    double cpuTotal = 0;
    std::uint64_t peakMemory = 0;
    std::map<std::string, double, std::less<>> familyTime;  // CPU weight per family
  };

  static std::optional<BuildRun> finish(const std::string& key, const Open& build);

  std::map<std::string, Open, std::less<>> open_;  // by project; "" for builds without one
};

}  // namespace ombrelith::core
