/*
 * Stores activity points as parallel columns with running totals, so that a sum or count over a
 * range comes from subtracting two entries instead of walking the points. totals_ has one entry
 * more than the columns: entry i covers the stored points before i. Points dropped from the front
 * stay stored ahead of first_ until a rebuild, so range arguments count from the first kept point
 * and physical indexes from the start of the columns. Subtracted sums carry rounding error and are
 * given as bounds; counts are exact.
 */
#include "Alerts/ActivitySeries.h"

#include <algorithm>
#include <cmath>

namespace ombrelith::alerts {

namespace {

// Dropped points are compacted away once there are more of them than this
// and more than kept points.
constexpr std::size_t seriesCompactionFloor = 64;

bool seriesReaches(double value, double threshold) { return value >= threshold; }

}  // namespace

ActivitySeries::ActivitySeries(const std::vector<core::AppActivityPoint>& points)
    : ActivitySeries(points, Thresholds{}) {}

ActivitySeries::ActivitySeries(const std::vector<core::AppActivityPoint>& points, Thresholds thresholds)
    : thresholds_(thresholds) {
  times_.reserve(points.size());
  totals_.reserve(points.size() + 1);
  for (const auto& point : points) append(point);
}

double ActivitySeries::figureAt(Figure figure, std::size_t physical) const {
  switch (figure) {
    case Figure::cpu:
      return cpu_[physical];
    case Figure::disk:
      return disk_[physical];
    case Figure::netIn:
      return netIn_[physical];
    case Figure::netOut:
      return netOut_[physical];
  }
  return 0;
}

double ActivitySeries::Totals::*ActivitySeries::sumOf(Figure figure) const {
  switch (figure) {
    case Figure::cpu:
      return &Totals::cpu;
    case Figure::disk:
      return &Totals::disk;
    case Figure::netIn:
      return &Totals::netIn;
    case Figure::netOut:
      return &Totals::netOut;
  }
  return &Totals::cpu;
}

// Builds on the last entry, so it must run once per point, in order, after the columns hold that
// point.
void ActivitySeries::pushTotals(std::size_t physical) {
  Totals next = totals_.back();
  const double cpu = cpu_[physical], disk = disk_[physical], in = netIn_[physical], out = netOut_[physical];
  // One infinite or not-a-number figure would spoil every later total, so such a point adds none
  // of its four figures and is tallied as odd instead.
  if (std::isfinite(cpu) && std::isfinite(disk) && std::isfinite(in) && std::isfinite(out)) {
    next.cpu += cpu;
    next.disk += disk;
    next.netIn += in;
    next.netOut += out;
    largestCPU_ = std::max(largestCPU_, std::abs(cpu));
    largestDisk_ = std::max(largestDisk_, std::abs(disk));
    largestIn_ = std::max(largestIn_, std::abs(in));
    largestOut_ = std::max(largestOut_, std::abs(out));
  } else {
    next.odd += 1;
  }
  // The same expression the plain coverage sum uses; a time that is not
  // finite leaves the series unordered, and then the totals are not read.
  if (physical > 0) {
    const double gap = std::min(times_[physical] - times_[physical - 1], longestGap);
    if (std::isfinite(gap)) {
      next.gaps += gap;
      largestGap_ = std::max(largestGap_, std::abs(gap));
    }
  }
  next.diskReaching += seriesReaches(disk, thresholds_.disk);
  next.inReaching += seriesReaches(in, thresholds_.network);
  next.outReaching += seriesReaches(out, thresholds_.network);
  totals_.push_back(next);
}

void ActivitySeries::append(const core::AppActivityPoint& point) {
  const double at = core::referenceSeconds(point.at);
  // The negated comparison also catches a previous time that is not a number. Equal times count as
  // ordered.
  if (!std::isfinite(at) || (!empty() && !(times_.back() <= at))) ++disorder_;
  times_.push_back(at);
  cpu_.push_back(point.cpuPercent);
  disk_.push_back(point.diskWriteBPS);
  netIn_.push_back(point.netInBPS.value_or(0));
  netOut_.push_back(point.netOutBPS.value_or(0));
  memory_.push_back(point.memoryBytes);
  // 1 marks a network-in reading, 2 a network-out one, 3 both. An absent rate sits in its column
  // as 0 and enters the totals as 0; these bits let point() give it back as absent.
  present_.push_back(static_cast<std::uint8_t>((point.netInBPS ? 1 : 0) | (point.netOutBPS ? 2 : 0)));
  pushTotals(times_.size() - 1);
}

std::size_t ActivitySeries::countDisorder() const {
  std::size_t count = 0;
  for (std::size_t i = first_; i < times_.size(); ++i) {
    if (!std::isfinite(times_[i])) ++count;
    if (i > first_ && !(times_[i - 1] <= times_[i])) ++count;
  }
  return count;
}

// Erases the dropped points for good and replays the totals from zero, which also brings the
// largest magnitudes down to those of the kept points.
void ActivitySeries::rebuild() {
  const auto keep = [&](auto& column) {
    column.erase(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(first_));
  };
  keep(times_);
  keep(cpu_);
  keep(disk_);
  keep(netIn_);
  keep(netOut_);
  keep(memory_);
  keep(present_);
  first_ = 0;
  totals_.assign(1, Totals{});
  largestCPU_ = largestDisk_ = largestIn_ = largestOut_ = largestGap_ = 0;
  for (std::size_t i = 0; i < times_.size(); ++i) pushTotals(i);
}

void ActivitySeries::dropFront(std::size_t count) {
  first_ += std::min(count, size());
  // With 200 points stored, dropping 100 only moves first_, while dropping 101 leaves 99 and
  // rebuilds. Waiting until the dropped outnumber the kept keeps the cost of moving columns small
  // per drop.
  if (first_ > seriesCompactionFloor && first_ > size()) rebuild();
  if (disorder_ > 0) disorder_ = countDisorder();
}

// Keeps the first `count` kept points. The remaining totals depend on earlier points alone and
// stay valid; the largest magnitudes may now be too high, which only widens the bounds.
void ActivitySeries::truncate(std::size_t count) {
  if (count >= size()) return;
  const std::size_t end = first_ + count;
  for (auto* column : {&times_, &cpu_, &disk_, &netIn_, &netOut_}) column->resize(end);
  memory_.resize(end);
  present_.resize(end);
  totals_.resize(end + 1);
  if (disorder_ > 0) disorder_ = countDisorder();
}

void ActivitySeries::setThresholds(Thresholds thresholds) {
  // Compared bit for bit: a threshold that is not a number counts nothing either way.
  const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  if (same(thresholds.disk, thresholds_.disk) && same(thresholds.network, thresholds_.network)) return;
  thresholds_ = thresholds;
  // Starts at the first stored point, dropped ones included, because each entry's counts build on
  // the entry before. The sums do not depend on thresholds and are left alone.
  for (std::size_t i = 0; i < times_.size(); ++i) {
    auto& next = totals_[i + 1];
    const auto& previous = totals_[i];
    next.diskReaching = previous.diskReaching + seriesReaches(disk_[i], thresholds_.disk);
    next.inReaching = previous.inReaching + seriesReaches(netIn_[i], thresholds_.network);
    next.outReaching = previous.outReaching + seriesReaches(netOut_[i], thresholds_.network);
  }
}

core::AppActivityPoint ActivitySeries::point(std::size_t index) const {
  const std::size_t i = first_ + index;
  core::AppActivityPoint point;
  point.at = core::dateFromReference(times_[i]);
  point.cpuPercent = cpu_[i];
  point.memoryBytes = memory_[i];
  point.diskWriteBPS = disk_[i];
  if (present_[i] & 1) point.netInBPS = netIn_[i];
  if (present_[i] & 2) point.netOutBPS = netOut_[i];
  return point;
}

std::vector<core::AppActivityPoint> ActivitySeries::points(std::size_t from, std::size_t to) const {
  std::vector<core::AppActivityPoint> result;
  // The check keeps an inverted range from wrapping around to a huge unsigned size; such a range
  // gives no points.
  result.reserve(to > from ? to - from : 0);
  for (std::size_t i = from; i < to; ++i) result.push_back(point(i));
  return result;
}

// Position counted from the first kept point, or size() when all are earlier: for times 10, 20,
// 20, 30 and 20 seconds it is 1. Binary search needs ordered times, so a disordered series is
// scanned for the first match instead.
std::size_t ActivitySeries::firstNotBefore(double seconds) const {
  const auto begin = times_.begin() + static_cast<std::ptrdiff_t>(first_);
  const auto before = [&](double at) { return at < seconds; };
  const auto found =
      ordered() ? std::partition_point(begin, times_.end(), before) : std::find_if_not(begin, times_.end(), before);
  return static_cast<std::size_t>(found - begin);
}

// An interval meant to hold the plain sum. With 1000 terms of at most 100, a difference of 500 and
// a start of 0, k is 1004 and the interval is 500 give or take about 0.00000009.
std::pair<double, double> ActivitySeries::bounds(double approximate, double largest, std::size_t end, std::size_t count,
                                                 double start) const {
  // Summing k terms one after another is off by at most about k * u times
  // their magnitudes (u = 2^-53, the unit round-off). Both totals read here
  // and the plain sum over the window are such sums, of at most `end` terms
  // each no larger than `largest`; the factor 4 covers their two ends, the
  // subtraction, the start and the rounding of this bound itself.
  const double u = 0x1p-53;
  const double k = static_cast<double>(std::max(end, count)) + 4;
  const double sum = start + approximate;
  const double error =
      4 * u * (k * k * largest + k * std::abs(start) + 2 * std::abs(approximate) + 2 * std::abs(start)) + k * 0x1p-1060;
  return {sum - 2 * error, sum + 2 * error};
}

std::optional<std::pair<double, double>> ActivitySeries::sumBounds(Figure figure, std::size_t from, std::size_t to,
                                                                   double start) const {
  const auto& a = totals_[first_ + from];
  const auto& b = totals_[first_ + to];
  // An odd point in the range was left out of all four sums, so no figure gets bounds there, not
  // even one that is finite itself.
  if (b.odd != a.odd) return std::nullopt;
  const auto member = sumOf(figure);
  const double largest = figure == Figure::cpu     ? largestCPU_
                         : figure == Figure::disk  ? largestDisk_
                         : figure == Figure::netIn ? largestIn_
                                                   : largestOut_;
  return bounds(b.*member - a.*member, largest, first_ + to, to - from, start);
}

// Each gap is booked to its later point, so the step into `from` is included. For times 0, 60 and
// 120 with nothing dropped and longestGap at least 60, the range 1 to 3 gives about 120, not 60.
std::pair<double, double> ActivitySeries::gapBounds(std::size_t from, std::size_t to, double start) const {
  const auto& a = totals_[first_ + from];
  const auto& b = totals_[first_ + to];
  return bounds(b.gaps - a.gaps, largestGap_, first_ + to, to - from, start);
}

// How many points in the range reach their threshold. CPU has no threshold here and gives 0.
std::size_t ActivitySeries::reaching(Figure figure, std::size_t from, std::size_t to) const {
  const auto& a = totals_[first_ + from];
  const auto& b = totals_[first_ + to];
  switch (figure) {
    case Figure::disk:
      return b.diskReaching - a.diskReaching;
    case Figure::netIn:
      return b.inReaching - a.inReaching;
    case Figure::netOut:
      return b.outReaching - a.outReaching;
    case Figure::cpu:
      break;
  }
  return 0;
}

}  // namespace ombrelith::alerts
