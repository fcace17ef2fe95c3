#pragma once

// Test runs timed from the test runners seen in successive snapshots and the
// exits of their root processes. A run lasts from its root process's start
// to the moment its exit was noticed, or, when no exit was seen, to its last
// sighting plus half a sampling interval. Runs still open when the tracker is
// discarded are never produced.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/Developer/BuildRun.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// One test run's root process in the current snapshot.
struct TestProcess {
  std::int32_t pid = 0;
  Date startedAt;       // with pid, identifies the process
  std::string tool;     // the recognised command's tool, e.g. "cargo test"
  std::string project;  // empty when the run belongs to no project
  bool isPartial = false;
  bool isWatching = false;

  friend bool operator==(const TestProcess&, const TestProcess&) = default;
};
OMBRELITH_RECORD(TestProcess, pid, startedAt, tool, project, isPartial, isWatching);

// The exit of one watched process.
struct ProcessExit {
  Date at;                                 // when the exit was noticed
  std::optional<std::int32_t> waitStatus;  // absent when the kernel reported none

  friend bool operator==(const ProcessExit&, const ProcessExit&) = default;
};
OMBRELITH_RECORD(ProcessExit, at, waitStatus);

class TestRunTracker {
 public:
  static constexpr double minimumDuration = 1;      // shorter runs are not recorded
  static constexpr double maximumDuration = 7200;   // longer runs are not recorded; older ones are given up
  static constexpr double shortestPauseLimit = 20;  // open runs survive a pause up to max(3 intervals, this)

  TestRunTracker() = default;

  // Takes the test processes of one snapshot, the exits collected since the
  // previous call by process id, the snapshot's time and the seconds since
  // the previous snapshot; returns the runs that finished, earliest start
  // first. A time that is not finite changes nothing, and a process whose
  // start is not finite is passed over.
  std::vector<BuildRun> observe(const std::vector<TestProcess>& processes,
                                const std::map<std::int32_t, ProcessExit>& exits, Date now, double interval);

 private:
  using Key = std::pair<std::int32_t, Date>;  // pid, start: a reused pid is another run
  struct Open {
    TestProcess process;  // the latest sighting
    Date lastSeen;
    double tail = 0;  // half the interval of that sighting
  };

  std::map<Key, Open> open_;
  std::set<Key> ended_;  // finished or given up, while still listed
  std::optional<Date> lastTick_;
};

}  // namespace ombrelith::core
