// The simulated history store's answers for the feature stores: desk,
// network, notifications, sensors and the timeline notes.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "Simulated/SimulatedActivity.h"
#include "Simulated/SimulatedNames.h"
#include "Simulated/SimulatedServices.h"

namespace ombrelith::simulated {

namespace {

core::Date featureShifted(core::Date date, double seconds) { return date + std::chrono::duration<double>(seconds); }

// Negative when `to` lies before `from`, which featureStepCount turns into no steps.
double featureSpan(core::Date from, core::Date to) { return core::referenceSeconds(to) - core::referenceSeconds(from); }

// The points `start`, `start` + step ... before `to`, at most `cap` of them,
// so a range with a non-finite end is never walked forever.
std::int64_t featureStepCount(core::Date start, core::Date to, double step, std::int64_t cap) {
  const double span = featureSpan(start, to);
  // The negated test also catches NaN, for which every ordering comparison is false.
  if (!(span > 0) || !std::isfinite(span)) return 0;
  // Rounding up counts the point at the start but not one at `to`: with a step of 600, a span of
  // 1,500 gives 3 points (0, 600, 1,200) and a span of 1,200 gives 2.
  const double steps = std::ceil(span / step);
  // Compared as a double before the cast, because converting a value beyond the 64-bit range is
  // undefined.
  return steps >= static_cast<double>(cap) ? cap : static_cast<std::int64_t>(steps);
}

struct FixedNetworkChange {
  double offset;  // seconds from the start of the day holding `to`, days of 86,400 s
  core::NetworkKind kind;
  const char* interface;  // null: none
};

// Keep the offsets ascending: networkChanges() returns the entries in this order and takes the
// last one before `from` as the state in force. The offline spell runs from 13:00 to 13:04. data()
// drops the length, so the interface name must be null-terminated.
constexpr std::array<FixedNetworkChange, 7> fixedNetworkChanges{{
    {-2 * 86'400 + 28'800, core::NetworkKind::wifi, SimulatedNames::wifiInterface.data()},
    {-86'400 + 28'800, core::NetworkKind::hotspot, SimulatedNames::wifiInterface.data()},
    {-86'400 + 32'400, core::NetworkKind::wifi, SimulatedNames::wifiInterface.data()},
    {36'000, core::NetworkKind::vpn, "tun0"},
    {39'600, core::NetworkKind::wifi, SimulatedNames::wifiInterface.data()},
    {46'800, core::NetworkKind::offline, nullptr},
    {47'040, core::NetworkKind::wifi, SimulatedNames::wifiInterface.data()},
}};

}  // namespace

std::expected<std::vector<core::DeskSample>, core::StoreError> SimulatedHistoryStore::deskSamples(core::Date from,
                                                                                                  core::Date to) {
  std::vector<core::DeskSample> samples;
  // Covers at most the last 30 days before `to`, which at one sample every 600 s is the cap of
  // 4,320 passed below.
  const core::Date start = std::max(from, featureShifted(to, -2'592'000));
  const std::int64_t count = featureStepCount(start, to, 600, 2'592'000 / 600);
  samples.reserve(static_cast<std::size_t>(count));
  for (std::int64_t k = 0; k < count; ++k) {
    // Computed from the index and not by repeated adding, so rounding errors do not build up. The
    // times are counted from the start of the range and are not aligned to the clock.
    const core::Date at = featureShifted(start, 600.0 * static_cast<double>(k));
    // Days are counted in UTC from 1970, not by the calendar. One day in seven has no displays,
    // and since day 0 was a Thursday, it is the UTC Thursday.
    const auto day = static_cast<std::int64_t>(core::ReferenceClock::toUnixSeconds(at) / 86'400);
    if (day % 7 == 0)
      samples.push_back({at, 0, 0, 0, false});
    else
      samples.push_back({at, 2, 3'840, 2'160, true});
  }
  return samples;
}

// Returns the changes from `from` up to but excluding `to`, led by the one already in force at
// `from` if the table has one. From 10:30 to 12:00 on the day of `to`, that is the VPN change of
// 10:00 followed by the Wi-Fi change of 11:00.
std::expected<std::vector<core::NetworkChange>, core::StoreError> SimulatedHistoryStore::networkChanges(core::Date from,
                                                                                                        core::Date to) {
  std::vector<core::NetworkChange> answer;
  if (!(to > from)) return answer;
  // The table hangs on the day that holds `to`, so asking about another day moves all the changes
  // with it.
  const core::Date day = calendar_.startOfDay(to);
  std::optional<core::NetworkChange> inForce;
  for (const auto& fixed : fixedNetworkChanges) {
    // A null interface becomes an empty optional, since building a string from a null pointer is
    // undefined.
    core::NetworkChange change{featureShifted(day, fixed.offset), fixed.kind,
                               fixed.interface ? std::optional<std::string>(fixed.interface) : std::nullopt};
    // Each earlier change replaces the one before, so the latest is left at the end. A change
    // exactly at `from` belongs to the range itself.
    if (change.at < from)
      inForce = std::move(change);
    else if (change.at < to)
      answer.push_back(std::move(change));
  }
  // It keeps its own time, so the first row may be dated before `from`.
  if (inForce) answer.insert(answer.begin(), std::move(*inForce));
  return answer;
}

std::expected<std::vector<core::WiFiReading>, core::StoreError> SimulatedHistoryStore::wifiMinutes(core::Date from,
                                                                                                   core::Date to) {
  std::vector<core::WiFiReading> readings;
  // Covers at most the last 7 days before `to`, which at one reading every 300 s makes no more
  // than 2,016.
  const core::Date start = std::max(from, featureShifted(to, -604'800));
  const std::int64_t count = featureStepCount(start, to, 300, 604'800 / 300);
  readings.reserve(static_cast<std::size_t>(count));
  for (std::int64_t k = 0; k < count; ++k) {
    const core::Date at = featureShifted(start, 300.0 * static_cast<double>(k));
    const int hour = calendar_.parts(at).hour;
    // The weaker level applies from 18:00 to 22:59 local time, as hour 22 is included.
    const double base = hour >= 18 && hour <= 22 ? -73 : -54;
    // Within ±4 of the base, so the truncation never leaves the 64-bit range.
    const auto rssi = static_cast<std::int64_t>(4 * std::sin(core::ReferenceClock::toUnixSeconds(at) / 1'700) + base);
    // The base has just two values, so this test picks 864 for -54 and 288 for the evening's -73.
    readings.push_back({at, rssi, -95, base > -60 ? 864.0 : 288.0, 117});
  }
  return readings;
}

std::expected<std::vector<core::NotificationEvent>, core::StoreError> SimulatedHistoryStore::events(core::Date from,
                                                                                                    core::Date to) {
  return SimulatedActivityHistory::notifications(from, to, calendar_);
}

// Measured from the clock's present, as there is no range to go by.
std::expected<std::optional<core::NotificationHistoryStore::RecordedSpan>, core::StoreError>
SimulatedHistoryStore::recordedSpan() {
  return std::optional<RecordedSpan>(SimulatedActivityHistory::notificationSpan(clock_.now()));
}

std::expected<std::vector<core::SensorChange>, core::StoreError> SimulatedHistoryStore::sensorChanges(core::Date from,
                                                                                                      core::Date to) {
  return SimulatedActivityHistory::sensorChanges(from, to, calendar_);
}

std::expected<std::optional<core::SensorChange>, core::StoreError> SimulatedHistoryStore::latest() {
  return SimulatedActivityHistory::latestSensorChange(clock_.now(), calendar_);
}

// Takes no lock itself: the caller must hold mutex_ and go on holding it while using the
// reference. The starting notes are made on first use only; the optional stays set even when the
// map is emptied, so removed notes do not come back.
std::map<core::UUID, core::HistoryNote>& SimulatedHistoryStore::ensureNotes() {
  if (!savedNotes_) {
    // Fixed at first use: the notes fall at 15:00 on the day before and at 9:30 on that day, and
    // do not move when the date changes.
    const core::Date today = calendar_.startOfDay(clock_.now());
    savedNotes_.emplace();
    for (const auto& note :
         {core::HistoryNote::tidied(core::UUID::random(), featureShifted(today, -32'400),
                                    "Updated " + std::string(SimulatedNames::ide.name)),
          core::HistoryNote::tidied(core::UUID::random(), featureShifted(today, 34'200), "New dock on the desk")})
      savedNotes_->insert_or_assign(note.id, note);
  }
  return *savedNotes_;
}

std::expected<void, core::StoreError> SimulatedHistoryStore::save(const core::HistoryNote& note) {
  std::lock_guard lock(mutex_);
  // A note with a known ID replaces the old one, so saving serves for both adding and editing.
  ensureNotes().insert_or_assign(note.id, note);
  return {};
}

std::expected<void, core::StoreError> SimulatedHistoryStore::remove(const core::UUID& id) {
  std::lock_guard lock(mutex_);
  // Removing an unknown ID does nothing and still counts as success.
  ensureNotes().erase(id);
  return {};
}

std::expected<std::vector<core::HistoryNote>, core::StoreError> SimulatedHistoryStore::notes(core::Date from,
                                                                                             core::Date to) {
  std::lock_guard lock(mutex_);
  std::vector<core::HistoryNote> answer;
  for (const auto& [id, note] : ensureNotes())
    if (note.at >= from && note.at < to) answer.push_back(note);
  // The map is ordered by ID, and the random IDs say nothing about time, hence the sort. Notes
  // with equal times stay in ID order.
  std::ranges::stable_sort(answer, {}, &core::HistoryNote::at);
  return answer;
}

}  // namespace ombrelith::simulated
