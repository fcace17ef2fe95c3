/*
 * Turns snapshots into build and test runs for the history. A probe finds the compiler and test
 * processes, one tracker for each kind derives runs from them, and flush saves the remaining
 * compiler runs to the last store seen.
 */
#include "Recorders/BuildRecorder.h"

#include <chrono>
#include <utility>

#include "Projects/BuildLocators.h"
#include "Projects/ProcessExitWatcher.h"

namespace ombrelith::recorders {
namespace {

BuildRecorder* currentBuildRecorder = nullptr;

class LiveBuildProbe final : public BuildProbe {
 public:
  std::vector<core::CompilerProcess> compilers(const core::Snapshot& snapshot) override {
    return compilers_.locate(snapshot);
  }
  std::vector<core::TestProcess> tests(const core::Snapshot& snapshot) override { return tests_.locate(snapshot); }
  void watch(std::int32_t pid) override { exits_.watch(pid); }
  std::map<std::int32_t, core::ProcessExit> takeExits() override { return exits_.takeExits(); }

 private:
  projects::CompilerLocator compilers_;
  projects::TestRunLocator tests_;
  projects::ProcessExitWatcher exits_;
};

}  // namespace

std::unique_ptr<BuildProbe> BuildProbe::live() { return std::make_unique<LiveBuildProbe>(); }

BuildRecorder::BuildRecorder(std::unique_ptr<BuildProbe> probe) : probe_(std::move(probe)) {
  currentBuildRecorder = this;
}

BuildRecorder::~BuildRecorder() {
  // A newer recorder may have taken the place; clearing it then would hide that one.
  if (currentBuildRecorder == this) currentBuildRecorder = nullptr;
}

BuildRecorder* BuildRecorder::current() { return currentBuildRecorder; }

void BuildRecorder::record(const core::Snapshot& snapshot, core::HistoryStore& history) {
  auto* store = dynamic_cast<core::BuildHistoryStore*>(&history);
  if (store == nullptr || !probe_) return;
  // A plain pointer kept for flush, so this store must still be alive then.
  store_ = store;
  const core::Date now = snapshot.at;
  const double interval = std::chrono::duration<double>(snapshot.interval).count();

  save(tracker_.observe(probe_->compilers(snapshot), now, interval));

  const auto tests = probe_->tests(snapshot);
  // Watched before takeExits, so a test first seen now is already registered.
  for (const auto& test : tests) probe_->watch(test.pid);
  const auto exits = probe_->takeExits();
  save(testTracker_.observe(tests, exits, now, interval));
}

// If no record call found a store, the finished runs are dropped.
void BuildRecorder::flush() {
  const auto runs = tracker_.finishAll();
  if (store_ != nullptr) save(runs);
}

// Needs store_ set; a failed save is ignored and the next run still tried.
void BuildRecorder::save(const std::vector<core::BuildRun>& runs) {
  for (const auto& run : runs) (void)store_->saveRun(run);
}

}  // namespace ombrelith::recorders
