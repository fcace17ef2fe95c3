/*
 * Merges the sensor sessions of one app that overlap or touch into moments, so a call using camera
 * and microphone appears once. Sessions are taken in order of start, and the finished list is
 * turned round to put the newest first. Location sessions are left out.
 */
#include "Core/Privacy/SensorMoments.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/SortKey.h"
#include "Core/Foundation/TextCompare.h"

namespace ombrelith::core {

namespace {

std::vector<PrivacySensor> unionInOrder(const std::vector<PrivacySensor>& sensors, PrivacySensor added) {
  std::vector<PrivacySensor> out = sensors;
  if (std::find(out.begin(), out.end(), added) == out.end()) out.push_back(added);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::string SensorMoment::id() const {
  std::string out = app.value_or("");
  out += ':';
  out += identityDateText(start);
  return out;
}

std::vector<SensorMoment> SensorMoment::moments(const std::vector<SensorSession>& sessions, Date now) {
  std::vector<const SensorSession*> ordered;
  for (const auto& session : sessions)
    if (session.sensor != PrivacySensor::location) ordered.push_back(&session);
  std::stable_sort(ordered.begin(), ordered.end(), [](const SensorSession* a, const SensorSession* b) {
    return sortKey(a->start) < sortKey(b->start);
  });

  std::vector<SensorMoment> built;
  for (const SensorSession* session : ordered) {
    // Searches from the newest moment back, since moments of other apps may lie between. Touching
    // is enough: camera 10:00 to 10:05 and microphone 10:05 to 10:10 make one moment, 10:00 to
    // 10:10.
    auto joins = std::find_if(built.rbegin(), built.rend(), [&](const SensorMoment& m) {
      return m.app == session->app && m.end.value_or(now) >= session->start;
    });
    if (joins == built.rend()) {
      built.push_back({session->app, {session->sensor}, session->start, session->end});
      continue;
    }
    SensorMoment& moment = *joins;
    moment.sensors = unionInOrder(moment.sensors, session->sensor);
    // A moment with one open session is itself open. Its start never needs changing, because
    // sessions arrive in order of start.
    if (!moment.end || !session->end) moment.end = std::nullopt;
    else moment.end = std::max(*moment.end, *session->end);
  }
  std::reverse(built.begin(), built.end());
  return built;
}

}  // namespace ombrelith::core
