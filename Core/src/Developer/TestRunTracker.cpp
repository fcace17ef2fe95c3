/*
 * Turns successive process snapshots into finished test runs. Each call refreshes the open runs,
 * closes those that vanished or have a reported exit, and gives up those that last too long. A run
 * is keyed by pid and start time, so a reused pid is a new run. Closed keys are remembered while
 * their process is still listed, which keeps it from being opened again. Calls must follow the
 * clock, or the open runs are dropped.
 */
#include "Core/Developer/TestRunTracker.h"

#include <algorithm>
#include <cmath>

#include "Core/Developer/TestOutcome.h"

namespace ombrelith::core {

namespace {

bool isFinite(Date date) { return std::isfinite(referenceSeconds(date)); }
double secondsBetween(Date from, Date to) { return referenceSeconds(to) - referenceSeconds(from); }

}  // namespace

std::vector<BuildRun> TestRunTracker::observe(const std::vector<TestProcess>& processes,
                                              const std::map<std::int32_t, ProcessExit>& exits, Date now,
                                              double interval) {
  // Returns before the tick is stored, so a bad date cannot spoil the next comparison.
  if (!isFinite(now)) return {};
  // An interval that is no finite positive number stands for no time.
  if (!(interval > 0) || !std::isfinite(interval)) interval = 0;

  // After a long pause (the machine slept) or with the clock set back, what
  // the open runs did meanwhile is unknown: give them all up.
  if (lastTick_) {
    const double since = secondsBetween(*lastTick_, now);
    if (since > std::max(3 * interval, shortestPauseLimit) || since < 0) {
      for (const auto& [key, run] : open_) ended_.insert(key);
      open_.clear();
    }
  }
  lastTick_ = now;

  std::set<Key> live;
  for (const auto& p : processes)
    if (isFinite(p.startedAt)) live.insert({p.pid, p.startedAt});
  // Forgets keys that are no longer listed, which keeps the set from growing.
  std::erase_if(ended_, [&](const Key& key) { return !live.contains(key); });

  for (const auto& p : processes) {
    const Key key{p.pid, p.startedAt};
    if (!isFinite(p.startedAt) || ended_.contains(key)) continue;
    // A vanished process ended somewhere between two snapshots, so half the interval is added: at
    // 10 seconds, one last seen at 100 ends at 105.
    open_.insert_or_assign(key, Open{p, now, interval / 2});
  }

  std::vector<BuildRun> runs;
  for (auto it = open_.begin(); it != open_.end();) {
    const auto& [key, run] = *it;
    const auto exit = exits.find(key.first);
    const bool exited = exit != exits.end();
    if (live.contains(key) && !exited) {
      ++it;
      continue;
    }
    ended_.insert(key);
    const Date end = exited ? exit->second.at : run.lastSeen + ReferenceClock::duration(run.tail);
    const double duration = secondsBetween(run.process.startedAt, end);
    // Watchers and runs of implausible length are still closed, just not reported.
    if (!run.process.isWatching && duration >= minimumDuration && duration <= maximumDuration) {
      const TestOutcome outcome =
          exited && exit->second.waitStatus ? testOutcome(*exit->second.waitStatus) : TestOutcome::unknown;
      runs.push_back(BuildRun{BuildRun::Kind::test, run.process.startedAt, end, run.process.project, run.process.tool,
                              0, 0, outcome, run.process.isPartial});
    }
    it = open_.erase(it);
  }

  for (auto it = open_.begin(); it != open_.end();) {
    if (secondsBetween(it->first.second, now) > maximumDuration) {
      // Without this the next snapshot would reopen the run.
      ended_.insert(it->first);
      it = open_.erase(it);
    } else {
      ++it;
    }
  }

  std::stable_sort(runs.begin(), runs.end(), [](const BuildRun& a, const BuildRun& b) { return a.start < b.start; });
  return runs;
}

}  // namespace ombrelith::core
