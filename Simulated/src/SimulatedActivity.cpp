#include "Simulated/SimulatedActivity.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "Simulated/SimulatedNames.h"

namespace ombrelith::simulated {

namespace {

core::Date activityShifted(core::Date date, double seconds) { return date + std::chrono::duration<double>(seconds); }

struct UnlockRow {
  int hoursAgo;
  core::UnlockMethod method;
};

// Unlocks at the lock screen with the account's password, as the journal
// shows them here; one whose entry does not say how.
constexpr std::array<UnlockRow, 10> unlockRows{{{1, core::UnlockMethod::password},
                                                {4, core::UnlockMethod::password},
                                                {9, core::UnlockMethod::password},
                                                {22, core::UnlockMethod::password},
                                                {27, core::UnlockMethod::password},
                                                {30, core::UnlockMethod::password},
                                                {50, core::UnlockMethod::password},
                                                {76, core::UnlockMethod::password},
                                                {100, core::UnlockMethod::unknown},
                                                {140, core::UnlockMethod::password}}};

// Constant tables, built at compile time and never destroyed: a read still
// running at exit may walk them.
struct NotifyingApp {
  std::string_view app;
  std::span<const int> hours;  // a repeated hour means several notifications in it
};

constexpr int chatHours[] = {9, 10, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20};
constexpr int mailHours[] = {8, 8, 9, 11, 16};
constexpr int calendarHours[] = {9, 13};
constexpr int weatherHours[] = {7};

constexpr NotifyingApp notifyingApps[] = {
    {SimulatedNames::chat.id, chatHours},
    {SimulatedNames::mail.id, mailHours},
    {SimulatedNames::calendarID, calendarHours},
    {SimulatedNames::weatherID, weatherHours},
};

// A use as the sensor's code and the app's desktop id, read as "cam:Zoom":
// the camera and the microphone only, the two uses Linux lets the live
// reader see.
struct SensorUseRow {
  std::string_view sensor;
  std::string_view app;
};

// Seconds from D, the start of the reference day (days as 86,400 s), and the
// uses active from then on (at most two at once here).
struct SensorRow {
  double offset;
  std::array<SensorUseRow, 2> uses{};
  std::size_t count = 0;
};

constexpr double sensorDay = 86'400;

constexpr SensorRow sensorRows[] = {
    {-2 * sensorDay + 54'000, {{{"cam", SimulatedNames::videoRecorderID}}}, 1},
    {-2 * sensorDay + 54'000 + 840},
    {-sensorDay + 32'400, {{{"cam", SimulatedNames::cameraID}}}, 1},
    {-sensorDay + 32'400 + 600},
    {-sensorDay + 61'200, {{{"mic", SimulatedNames::chat.id}}}, 1},
    {-sensorDay + 61'200 + 120},
    {-sensorDay + 68'400, {{{"mic", SimulatedNames::calls.id}}}, 1},
    {-sensorDay + 68'400 + 1'900},
    {36'000, {{{"cam", SimulatedNames::calls.id}, {"mic", SimulatedNames::calls.id}}}, 2},
    {36'000 + 1'500},
    {39'600, {{{"mic", SimulatedNames::soundRecorderID}}}, 1},
    {39'600 + 300},
};

}  // namespace

core::UnlockReading SimulatedUnlocks::unlocks(core::Date now) {
  core::UnlockLogReading reading;
  for (const auto& row : unlockRows)
    reading.unlocks.push_back({activityShifted(now, -3'600.0 * row.hoursAgo), row.method});
  // 27 h 6 min ago: the wrong password just before the password unlock.
  reading.failures.push_back({activityShifted(now, -97'560), core::FailedUnlock::Kind::password});
  reading.coveredFrom = activityShifted(now, -604'800);
  return core::UnlockReading::read(std::move(reading));
}

namespace SimulatedActivityHistory {

std::vector<core::NotificationEvent> notifications(core::Date from, core::Date to,
                                                   const core::LocalCalendar& calendar) {
  std::vector<core::NotificationEvent> events;
  if (!(to > from)) return events;
  const core::Date today = calendar.startOfDay(to);
  for (int h = 0; h <= 20; ++h) {
    const core::Date dayStart = activityShifted(today, -86'400.0 * h);
    for (const auto& entry : notifyingApps) {
      for (std::size_t k = 0; k < entry.hours.size(); ++k) {
        const core::Date at = activityShifted(dayStart, 3'600.0 * entry.hours[k] + 97.0 * static_cast<double>(k));
        if (at >= from && at < to) events.push_back({at, std::string(entry.app)});
      }
    }
  }
  std::ranges::stable_sort(events, {}, &core::NotificationEvent::at);
  return events;
}

core::NotificationHistoryStore::RecordedSpan notificationSpan(core::Date now) {
  return {activityShifted(now, -1'814'400), now};
}

std::vector<core::SensorChange> sensorPattern(core::Date reference, const core::LocalCalendar& calendar) {
  const core::Date dayStart = calendar.startOfDay(reference);
  std::vector<core::SensorChange> changes;
  for (const auto& row : sensorRows) {
    core::SensorChange change{activityShifted(dayStart, row.offset), {}};
    for (std::size_t k = 0; k < row.count; ++k) {
      const auto code = std::string(row.uses[k].sensor) + ":" + std::string(row.uses[k].app);
      if (auto use = core::SensorUse::fromCode(code)) change.active.insert(*use);
    }
    changes.push_back(std::move(change));
  }
  return changes;
}

std::vector<core::SensorChange> sensorChanges(core::Date from, core::Date to, const core::LocalCalendar& calendar) {
  std::vector<core::SensorChange> answer;
  if (!(to > from)) return answer;
  std::optional<core::SensorChange> inForce;
  for (auto& change : sensorPattern(to, calendar)) {
    if (change.at > to) continue;
    if (change.at < from)
      inForce = std::move(change);
    else if (change.at < to)
      answer.push_back(std::move(change));
  }
  if (inForce) answer.insert(answer.begin(), std::move(*inForce));
  return answer;
}

std::optional<core::SensorChange> latestSensorChange(core::Date now, const core::LocalCalendar& calendar) {
  std::optional<core::SensorChange> latest;
  for (auto& change : sensorPattern(now, calendar))
    if (change.at <= now) latest = std::move(change);
  return latest;
}

}  // namespace SimulatedActivityHistory

}  // namespace ombrelith::simulated
