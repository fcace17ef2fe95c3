/*
 * Averages snapshots into one activity point per app and time bucket, and keeps each app's points
 * as a track. Snapshots add to pending sums; the first snapshot of a later bucket turns those sums
 * into points, and only then do the completed getters report that bucket. A snapshot from an
 * earlier bucket discards the pending sums and the points from its time on, so a clock set back
 * leaves no points ahead of it. Thresholds are kept here as well as in the series, because new
 * tracks need them.
 */
#include "Alerts/ActivityRecorder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Alerts/Numbers.h"

namespace ombrelith::alerts {

// Rounds down rather than toward zero, so times before 1970 get buckets of their own: half a
// bucket before 1970 is index -1, where a plain cast would give 0. Absent when the index is not
// finite or does not fit.
std::optional<std::int64_t> ActivityRecorder::bucketIndex(core::Date date) {
  const double index = std::floor(core::ReferenceClock::toUnixSeconds(date) / bucketLength);
  // 2^63 is the first double past the index's range.
  if (!std::isfinite(index) || index < -9.2233720368547758e18 || index >= 9.2233720368547758e18) return std::nullopt;
  return static_cast<std::int64_t>(index);
}

// True when this snapshot closed a bucket, which can happen even with tracking off. Going from
// bucket 7 to 12 closes 7 alone; 8 to 11 get no points.
bool ActivityRecorder::add(const core::Snapshot& snapshot, bool tracking, const std::set<std::string>& excluded) {
  // A date no clock gives is left out whole rather than filed in a made-up bucket.
  const auto index = bucketIndex(snapshot.at);
  if (!index) return false;
  bool closed = false;
  if (bucket_) {
    if (*index == *bucket_) {
      // Still the open bucket.
    } else if (*bucket_ < *index) {
      closeBucket(*bucket_);
      closed = true;
    } else {
      pending_.clear();
      dropPoints(snapshot.at);
    }
  }
  bucket_ = *index;
  if (!tracking) return closed;

  const double seconds = core::ReferenceClock::toUnixSeconds(snapshot.at);
  for (const auto& aggregate : snapshot.apps) {
    if (aggregate.app.kind == core::AppIdentity::Kind::system) continue;
    if (excluded.contains(aggregate.app.id)) continue;
    auto& sums = pending_[aggregate.app.id];
    sums.app = aggregate.app;
    sums.count += 1;
    sums.time += seconds;
    sums.cpu += aggregate.cpuPercent;
    sums.memory += static_cast<double>(aggregate.memoryBytes);
    sums.disk += aggregate.diskWriteBPS;
    // Rates may be absent, so each direction keeps its own count: readings of 100, none and 200
    // average 150, not 100.
    if (aggregate.netInBPS) {
      sums.netIn += *aggregate.netInBPS;
      sums.netInCount += 1;
    }
    if (aggregate.netOutBPS) {
      sums.netOut += *aggregate.netOutBPS;
      sums.netOutCount += 1;
    }
  }
  return closed;
}

void ActivityRecorder::closeBucket(std::int64_t index) {
  for (auto& [id, sums] : pending_) {
    const double n = static_cast<double>(std::max<std::int64_t>(sums.count, 1));
    core::AppActivityPoint point;
    point.at = core::ReferenceClock::fromUnixSeconds(sums.time / n);
    point.cpuPercent = sums.cpu / n;
    point.diskWriteBPS = sums.disk / n;
    point.memoryBytes = roundedBytes(sums.memory / n);
    if (sums.netInCount >= 1) point.netInBPS = sums.netIn / static_cast<double>(sums.netInCount);
    if (sums.netOutCount >= 1) point.netOutBPS = sums.netOut / static_cast<double>(sums.netOutCount);

    auto found = tracks_.find(id);
    if (found == tracks_.end()) found = tracks_.emplace(id, Track{{}, ActivitySeries({}, thresholds_), index}).first;
    found->second.series.append(point);
    found->second.app = std::move(sums.app);
    found->second.lastBucket = index;
  }
  pending_.clear();
  // Moves on even when nothing was pending; otherwise the completed getters would go on reporting
  // the bucket before.
  completedBucket_ = index;
}

void ActivityRecorder::dropPoints(core::Date from) {
  for (auto it = tracks_.begin(); it != tracks_.end();) {
    auto& series = it->second.series;
    if (series.ordered()) {
      // The points at or after `from` are the newest ones.
      series.truncate(series.firstNotBefore(core::referenceSeconds(from)));
    } else {
      auto points = series.points();
      std::erase_if(points, [&](const core::AppActivityPoint& point) { return point.at >= from; });
      series = ActivitySeries(points, thresholds_);
    }
    it = series.empty() ? tracks_.erase(it) : std::next(it);
  }
}

void ActivityRecorder::setThresholds(ActivitySeries::Thresholds thresholds) {
  thresholds_ = thresholds;
  for (auto& [id, track] : tracks_) track.series.setThresholds(thresholds);
}

// With 10 points in time order, 3 of them before the cutoff, and a maximum of 5, rest is 7 and
// drop is 3 + 2 = 5. A maximum below 1 counts as 1, so only the cutoff can empty a track.
void ActivityRecorder::prune(core::Date cutoff, std::int64_t maximumPoints) {
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(maximumPoints, 1));
  for (auto it = tracks_.begin(); it != tracks_.end();) {
    auto& series = it->second.series;
    const std::size_t older = series.firstNotBefore(core::referenceSeconds(cutoff));
    const std::size_t rest = series.size() - older;
    const std::size_t drop = older + (rest > keep ? rest - keep : 0);
    if (drop >= series.size()) {
      it = tracks_.erase(it);
      continue;
    }
    series.dropFront(drop);
    ++it;
  }
}

std::vector<core::AppActivityHistory> ActivityRecorder::completedHistories() const {
  std::vector<core::AppActivityHistory> histories;
  if (!completedBucket_) return histories;
  for (const auto& [id, track] : tracks_)
    if (track.lastBucket == *completedBucket_) histories.push_back({track.app, track.series.points()});
  return histories;
}

// Hands out pointers into the tracks instead of copies, so the result must be used before the
// recorder is changed again.
std::vector<AlertEngine::AppActivity> ActivityRecorder::completedActivity() const {
  std::vector<AlertEngine::AppActivity> apps;
  if (!completedBucket_) return apps;
  for (const auto& [id, track] : tracks_)
    if (track.lastBucket == *completedBucket_) apps.push_back({&track.app, &track.series});
  return apps;
}

}  // namespace ombrelith::alerts
