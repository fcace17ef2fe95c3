#pragma once

// Stretches during which one app used the camera, a microphone or the screen,
// one of them or several together: the overlapping sessions of one app make
// one moment. Location use never makes a moment.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Privacy/SensorSessions.h"

namespace ombrelith::core {

struct SensorMoment {
  std::optional<std::string> app;
  std::vector<PrivacySensor> sensors;  // each once, in declaration order
  Date start;                          // the start of its earliest session
  std::optional<Date> end;             // absent while the moment is open

  // "<app>:<start as seconds since 1970>".
  std::string id() const;

  // The moments of the sessions (in any order), latest start first. A
  // session joins a moment of the same app that has not ended before it
  // starts; touching counts, any gap does not.
  static std::vector<SensorMoment> moments(const std::vector<SensorSession>& sessions, Date now);

  friend bool operator==(const SensorMoment&, const SensorMoment&) = default;
};
OMBRELITH_RECORD(SensorMoment, app, sensors, start, end);

}  // namespace ombrelith::core
