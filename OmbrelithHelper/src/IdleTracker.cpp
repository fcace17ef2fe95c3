/*
 * Decides when an idle helper may stop, from times its caller passes in. One check is queued at
 * launch and another whenever the last connection ends; nextCheck tells the earliest due time, and
 * runDueChecks uses up the checks that have come due. One mutex guards the counters and the queue.
 */
#include "OmbrelithHelper/IdleTracker.h"

#include <algorithm>

namespace ombrelith::helper {

IdleTracker::IdleTracker(Clock::time_point start, IdleTimes times) : times_(times) {
  pending_.push_back({start + times_.launch, std::nullopt});
}

void IdleTracker::connectionOpened() {
  std::lock_guard lock(mutex_);
  ++connections_;
  ++generation_;
}

void IdleTracker::connectionEnded(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const bool wasLast = connections_ == 1;
  --connections_;
  ++generation_;
  // The check remembers this generation, and a later opening or ending makes it stale: one
  // client's open and end give 2, the next client makes it 3, so the check for 2 no longer counts.
  if (wasLast) pending_.push_back({now + times_.drain, generation_});
}

std::optional<IdleTracker::Clock::time_point> IdleTracker::nextCheck() const {
  std::lock_guard lock(mutex_);
  if (pending_.empty()) return std::nullopt;
  return std::min_element(pending_.begin(), pending_.end(),
                          [](const Check& a, const Check& b) { return a.due < b.due; })
      ->due;
}

IdleTracker::Verdict IdleTracker::runDueChecks(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  std::vector<Check> due;
  std::erase_if(pending_, [&](const Check& c) {
    if (c.due > now) return false;
    due.push_back(c);
    return true;
  });
  std::sort(due.begin(), due.end(), [](const Check& a, const Check& b) { return a.due < b.due; });
  for (const auto& check : due) {
    if (connections_ != 0) continue;
    if (!check.generation) {
      // Once a client has come and gone, the drain check takes over.
      if (generation_ == 0) return Verdict::neverUsed;
    } else if (*check.generation == generation_) {
      return Verdict::drained;
    }
  }
  return Verdict::stay;
}

std::int64_t IdleTracker::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

}  // namespace ombrelith::helper
