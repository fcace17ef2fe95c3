#pragma once

// One app's recorded activity points kept in parallel columns, with running
// totals beside them, so a per-app rule finds its window by binary search and
// reads the window's sums, coverage and count of sustained readings from the
// totals at the window's two ends: judging an app costs the same for a
// five-minute window as for an hour.
//
// The totals are sums in floating point, which differ from a plain
// left-to-right sum over the window in the last bits. They are only used to
// rule a window out when even the worst rounding could not bring it to the
// threshold; a window that may pass is measured again point by point, so
// the answers are those of the plain computation. Non-finite figures are left
// out of the totals and counted, and a window holding one is measured point by
// point too.
//
// Points are appended at the new end and dropped at either end; dropped
// points at the old end are compacted away once they outnumber the kept ones,
// which also restarts the totals so their rounding stays bounded by the data
// kept. A plain value, used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Rules/AlertContext.h"

namespace ombrelith::alerts {

class ActivitySeries {
 public:
  // The thresholds the sustained rules (disk, network) count readings
  // against. A figure that is not a number counts nothing and matches no
  // rule setting, so those windows are measured point by point.
  struct Thresholds {
    double disk = std::numeric_limits<double>::quiet_NaN();
    double network = std::numeric_limits<double>::quiet_NaN();
  };

  // The figures the totals are kept for.
  enum class Figure { cpu, disk, netIn, netOut };

  ActivitySeries() = default;
  explicit ActivitySeries(const std::vector<core::AppActivityPoint>& points);
  ActivitySeries(const std::vector<core::AppActivityPoint>& points, Thresholds thresholds);

  void append(const core::AppActivityPoint& point);
  // Drops the `count` oldest points (all of them when there are fewer).
  void dropFront(std::size_t count);
  // Keeps only the `count` oldest points.
  void truncate(std::size_t count);
  // Recounts the sustained readings when the thresholds changed.
  void setThresholds(Thresholds thresholds);
  Thresholds thresholds() const { return thresholds_; }

  std::size_t size() const { return times_.size() - first_; }
  bool empty() const { return size() == 0; }
  // Whether the times rise (never fall) and are all finite; only then are
  // windows found by binary search.
  bool ordered() const { return disorder_ == 0; }

  core::AppActivityPoint point(std::size_t index) const;
  std::vector<core::AppActivityPoint> points(std::size_t from, std::size_t to) const;
  std::vector<core::AppActivityPoint> points() const { return points(0, size()); }

  // Seconds since the reference date, as the points carry them.
  double time(std::size_t index) const { return times_[first_ + index]; }
  std::uint64_t memory(std::size_t index) const { return memory_[first_ + index]; }

  // The live times, oldest first.
  std::span<const double> times() const { return std::span<const double>(times_).subspan(first_); }

  // The first index whose time is not before `seconds`; on a series that is
  // not ordered, the first such index in a scan from the oldest.
  std::size_t firstNotBefore(double seconds) const;

  // Bounds on the plain left-to-right sum `start + v[from] + ... + v[to - 1]`
  // of a figure (absent network figures read as 0): the sum computed point by
  // point lies within them. Absent when a figure in the range is not finite.
  // Either bound may be infinite or not a number when the figures are huge,
  // in which case no comparison with them holds.
  std::optional<std::pair<double, double>> sumBounds(Figure figure, std::size_t from, std::size_t to,
                                                     double start = 0) const;
  // The same for the counted gaps between neighbouring points, each at most
  // `longestGap` seconds, over the gaps ending at indices from..to-1 (the gap
  // ending at the oldest point is not counted).
  std::pair<double, double> gapBounds(std::size_t from, std::size_t to, double start) const;
  // How many figures in [from, to) reach the threshold counted for `figure`
  // (disk, netIn or netOut).
  std::size_t reaching(Figure figure, std::size_t from, std::size_t to) const;

  static constexpr double longestGap = 30;

  friend bool operator==(const ActivitySeries& a, const ActivitySeries& b) { return a.points() == b.points(); }

 private:
  struct Totals {
    double cpu = 0, disk = 0, netIn = 0, netOut = 0;  // finite figures only
    double gaps = 0;
    std::uint32_t odd = 0;  // points with a figure that is not finite
    std::uint32_t diskReaching = 0, inReaching = 0, outReaching = 0;
  };

  void pushTotals(std::size_t physical);
  void rebuild();
  std::size_t countDisorder() const;
  double figureAt(Figure figure, std::size_t physical) const;
  double Totals::*sumOf(Figure figure) const;
  std::pair<double, double> bounds(double approximate, double largest, std::size_t end, std::size_t count,
                                   double start) const;

  // Columns, by physical index; the live points are [first_, size).
  std::vector<double> times_, cpu_, disk_, netIn_, netOut_;
  std::vector<std::uint64_t> memory_;
  std::vector<std::uint8_t> present_;  // bit 0: netIn present, bit 1: netOut present
  // totals_[k] sums the physical points [0, k); one more entry than points.
  std::vector<Totals> totals_{Totals{}};
  std::size_t first_ = 0;
  std::size_t disorder_ = 0;  // live neighbours out of order, and live times not finite
  // The largest magnitude of each finite figure (and gap) summed since the
  // totals restarted: the rounding bound of the totals scales with it.
  double largestCPU_ = 0, largestDisk_ = 0, largestIn_ = 0, largestOut_ = 0, largestGap_ = 0;
  Thresholds thresholds_;
};

}  // namespace ombrelith::alerts
