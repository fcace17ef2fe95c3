#pragma once

// When a snapshot reaches the widget file, and when the widgets are asked to
// reload. The app samples every second or ten, but the file is written at
// most once a minute (sooner only for a meaningful change, and at least every
// half hour), and the widgets are reloaded at most every fifteen minutes.
// Also the per-minute CPU means the widget draws. Pure values: the widget
// feed owns one of each and acts on their answers.

#include <cstdint>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Readouts/WidgetSnapshot.h"

namespace ombrelith::readouts {

struct WidgetPublishPolicy {
  double minimumWriteInterval = 60;    // seconds: no write sooner after the last one
  double heartbeat = 1800;             // seconds: a write is due this long after the last, changed or not
  double minimumReloadInterval = 900;  // seconds: no reload sooner after the last one
  double cpuPoints = 5;                // CPU change that counts; also used for the GPU figure
  double memoryPoints = 2;             // change of the used-memory percentage that counts
  double batteryPoints = 1;            // change of the battery charge that counts

  static WidgetPublishPolicy standard() { return {}; }

  // Whether the candidate differs from the record last written in a way the
  // widget shows: CPU, used memory, pressure, the battery (or the GPU figure
  // on a machine without one) or the top apps' names. A difference that is
  // not a number never counts.
  bool changedMeaningfully(const WidgetSnapshot& old, const WidgetSnapshot& candidate) const;

  friend bool operator==(const WidgetPublishPolicy&, const WidgetPublishPolicy&) = default;
};

class WidgetThrottle {
 public:
  enum class Decision { skip, write, writeAndReload };

  explicit WidgetThrottle(WidgetPublishPolicy policy = WidgetPublishPolicy::standard()) : policy_(policy) {}

  // True when nothing was written yet or minimumWriteInterval has passed.
  bool isDue(core::Date now) const;

  // What to do with a candidate record at `now`. Changes nothing: the caller
  // records what it actually wrote with recordWrite.
  Decision decide(const WidgetSnapshot& candidate, core::Date now) const;

  // Records a write that reached the file (and, with `reloaded`, the reload
  // that followed it). A write that failed is not recorded, so the next
  // decision neither compares against a record the file never held nor holds
  // a reload back for one that never happened.
  void recordWrite(const WidgetSnapshot& written, core::Date now, bool reloaded);

  const WidgetPublishPolicy& policy() const { return policy_; }
  const std::optional<WidgetSnapshot>& lastWritten() const { return lastWritten_; }
  const std::optional<core::Date>& lastWriteAt() const { return lastWriteAt_; }
  const std::optional<core::Date>& lastReloadAt() const { return lastReloadAt_; }

 private:
  WidgetPublishPolicy policy_;
  std::optional<WidgetSnapshot> lastWritten_;
  std::optional<core::Date> lastWriteAt_;
  std::optional<core::Date> lastReloadAt_;
};

// Every CPU reading folded into per-minute means; the newest `capacity`
// finished minutes are kept, oldest first. Minutes without readings leave no
// entry, so the list closes up over gaps such as sleep.
class MinuteMeans {
 public:
  explicit MinuteMeans(std::int64_t capacity = 30);

  // A reading and its sample time. Any change of minute (also backwards)
  // closes the minute being collected.
  void add(double value, core::Date at);

  const std::vector<double>& points() const { return points_; }
  // The finished minutes followed by the running mean of the current one,
  // at most `capacity` values in all.
  std::vector<double> withCurrent() const;

  std::int64_t capacity() const { return capacity_; }

 private:
  std::vector<double> points_;
  std::optional<std::int64_t> minute_;  // whole minutes since 1970
  double sum_ = 0;
  std::int64_t samples_ = 0;
  std::int64_t capacity_;
};

}  // namespace ombrelith::readouts
