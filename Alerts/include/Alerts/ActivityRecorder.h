#pragma once

// Short per-app activity histories for the per-app alert rules. Each app's
// readings are averaged over fixed five-second buckets (bucket i covers
// [5i, 5i + 5) seconds since 1970, the same in every time zone), and one point
// per app is kept per closed bucket for as long as the longest enabled rule
// window needs. Nothing is kept on disk: every run starts with no history.
//
// A plain value owned by the alert monitor, used by one thread at a time.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Alerts/ActivitySeries.h"
#include "Alerts/AlertEngine.h"
#include "Core/Foundation/Date.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/Snapshot.h"
#include "Core/Rules/AlertContext.h"

namespace ombrelith::alerts {

class ActivityRecorder {
 public:
  struct Track {
    core::AppIdentity app;        // the newest identity seen for the id
    ActivitySeries series;        // oldest first, at most one point per closed bucket
    std::int64_t lastBucket = 0;  // the bucket of the newest point

    friend bool operator==(const Track&, const Track&) = default;
  };

  static constexpr double bucketLength = 5;

  // Records a snapshot. `tracking` false keeps the bucket bookkeeping going
  // without recording any app; apps in `excluded` (muted ones) and the
  // whole-machine identities are never recorded. True exactly when this
  // snapshot closed a bucket. A clock that went back drops the open bucket's
  // sums and every point at or after the snapshot's time.
  bool add(const core::Snapshot& snapshot, bool tracking, const std::set<std::string>& excluded);

  // Bounds every track: drops the points older than `cutoff`, then the oldest
  // of the rest until at most max(maximumPoints, 1) remain; a track left
  // empty goes.
  void prune(core::Date cutoff, std::int64_t maximumPoints);

  // The apps that got a point in the bucket closed last, by id ascending,
  // each with every point it keeps.
  std::vector<core::AppActivityHistory> completedHistories() const;
  // The same apps as views of the kept series, for the engine; valid until
  // the recorder next changes.
  std::vector<AlertEngine::AppActivity> completedActivity() const;

  // The thresholds every series counts sustained readings against (the
  // engine's countedThresholds for the settings in use); a change recounts.
  void setThresholds(ActivitySeries::Thresholds thresholds);

  // The bucket a time falls in, by seconds since 1970; absent for a time no
  // real clock gives (not finite, or beyond the range of the index).
  static std::optional<std::int64_t> bucketIndex(core::Date date);

  const std::map<std::string, Track>& tracks() const { return tracks_; }
  std::optional<std::int64_t> openBucket() const { return bucket_; }
  std::optional<std::int64_t> completedBucket() const { return completedBucket_; }

 private:
  struct Accumulator {
    core::AppIdentity app;
    std::int64_t count = 0;
    double time = 0;  // sum of the readings' times, seconds since 1970
    double cpu = 0;
    double memory = 0;
    double disk = 0;
    double netIn = 0;
    std::int64_t netInCount = 0;
    double netOut = 0;
    std::int64_t netOutCount = 0;
  };

  void closeBucket(std::int64_t index);
  void dropPoints(core::Date from);

  std::map<std::string, Track> tracks_;
  std::optional<std::int64_t> bucket_;
  // Cleared, not rebuilt, at each closed bucket, so its table is kept.
  std::unordered_map<std::string, Accumulator> pending_;
  std::optional<std::int64_t> completedBucket_;
  ActivitySeries::Thresholds thresholds_;
};

}  // namespace ombrelith::alerts
