#pragma once

// Turns what the snapshots show of compilers and test runners into finished
// build and test runs in the history. The snapshot loop of a live pipeline
// hands it every snapshot; at quit the newest recorder closes and saves the
// builds still open. Test runs still open at quit are left open: a run cut
// short by the app's own exit is no finished run.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Core/Developer/BuildHistoryStore.h"
#include "Core/Developer/BuildTracker.h"
#include "Core/Developer/TestRunTracker.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/Stores.h"

namespace ombrelith::recorders {

// What the recorder needs to know about the processes of a snapshot: which
// are compilers, which are test runs, and when watched test runs ended.
class BuildProbe {
 public:
  virtual ~BuildProbe() = default;
  virtual std::vector<core::CompilerProcess> compilers(const core::Snapshot& snapshot) = 0;
  virtual std::vector<core::TestProcess> tests(const core::Snapshot& snapshot) = 0;
  // Watching a pid twice is harmless.
  virtual void watch(std::int32_t pid) = 0;
  // The exits seen since the last call, by pid; the collection starts empty again.
  virtual std::map<std::int32_t, core::ProcessExit> takeExits() = 0;

  // The project locators over this machine's processes and a pidfd exit watcher.
  static std::unique_ptr<BuildProbe> live();
};

class BuildRecorder {
 public:
  // The new recorder becomes current().
  explicit BuildRecorder(std::unique_ptr<BuildProbe> probe);
  ~BuildRecorder();
  BuildRecorder(const BuildRecorder&) = delete;
  BuildRecorder& operator=(const BuildRecorder&) = delete;

  // The most recently created recorder still alive, or none. Read and
  // changed on the app's main thread only.
  static BuildRecorder* current();

  // A history that keeps no runs makes the snapshot pass unseen. Failed
  // saves are dropped one run at a time.
  void record(const core::Snapshot& snapshot, core::HistoryStore& history);
  // Closes every open build and saves it to the last history seen; without
  // one (no snapshot ever came) the builds are dropped. Open test runs stay.
  // The store must still be alive: the pipeline flushes before closing it.
  void flush();

 private:
  void save(const std::vector<core::BuildRun>& runs);

  std::unique_ptr<BuildProbe> probe_;
  core::BuildTracker tracker_;
  core::BuildHistoryStore* store_ = nullptr;
  core::TestRunTracker testTracker_;
};

}  // namespace ombrelith::recorders
