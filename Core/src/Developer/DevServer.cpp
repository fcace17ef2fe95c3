#include "Core/Developer/DevServer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

std::string title(DevRuntime runtime) {
  switch (runtime) {
    case DevRuntime::node:
      return "Node";
    case DevRuntime::python:
      return "Python";
    case DevRuntime::go:
      return "Go";
    case DevRuntime::ruby:
      return "Ruby";
    case DevRuntime::java:
      return "Java";
    case DevRuntime::bun:
      return "Bun";
    case DevRuntime::deno:
      return "Deno";
    case DevRuntime::rust:
      return "Rust";
    case DevRuntime::other:
      break;
  }
  // A dev server's runtime that isn't one Ombrelith knows.
  return localized("Other");
}

namespace {

// A count of whole minutes as a duration in nanoseconds, kept inside what a
// Duration holds: larger counts read as the longest duration, negative ones
// as none.
Duration minutesDuration(std::int64_t minutes) {
  constexpr std::int64_t most = std::numeric_limits<Duration::rep>::max() / 60'000'000'000;
  return std::chrono::minutes(std::clamp<std::int64_t>(minutes, 0, most));
}

// Seconds to whole minutes, rounded down; not-finite or negative seconds are
// none, and seconds beyond the integer range are the largest count.
std::int64_t wholeMinutes(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  const double minutes = std::floor(seconds / 60);
  if (minutes >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(minutes);
}

double orZero(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

}  // namespace

ProjectActivity ProjectActivity::assess(double runningSeconds, double cpuSeconds, double secondsSinceCPU) {
  if (orZero(runningSeconds) >= 86'400 && orZero(cpuSeconds) < 60) return barelyUsed();
  if (orZero(secondsSinceCPU) >= 900) return idle(wholeMinutes(secondsSinceCPU));
  return working();
}

std::string ProjectActivity::title() const {
  if (std::holds_alternative<Working>(value))
    // A dev server that used CPU in the last 15 minutes.
    return localized("Working");
  if (const auto* idle = std::get_if<Idle>(&value))
    // A dev server with no CPU use for a while. The argument is a short duration, e.g. 2h 5m.
    return localized("Idle %@", Formatters::duration(minutesDuration(idle->minutes)));
  // A dev server up for a day or more with almost no CPU time.
  return localized("Barely used");
}

std::string ProjectActivity::shortTitle() const {
  const auto* idle = std::get_if<Idle>(&value);
  if (!idle) return title();
  std::int64_t minutes = idle->minutes;
  if (minutes >= 1440)
    minutes = minutes / 1440 * 1440;
  else if (minutes >= 60)
    minutes -= minutes % 60;
  return ProjectActivity::idle(minutes).title();
}

void toJSON(json::Value& out, const ProjectActivity& a, json::Encoder&) {
  if (const auto* idle = std::get_if<ProjectActivity::Idle>(&a.value))
    json::writeCase(out, "idle")["minutes"] = idle->minutes;
  else
    json::writeCase(out, std::holds_alternative<ProjectActivity::Working>(a.value) ? "working" : "barelyUsed");
}

void fromJSON(const json::Value& in, ProjectActivity& a, json::Decoder& d) {
  if (in.is_object() && in.size() != 1) return d.fail("Invalid number of keys found, expected one.");
  auto found = json::readCase(in, d);
  if (!found) return;
  const auto& [name, payload] = *found;
  auto scope = d.key(name);
  if (name == "working") {
    a = ProjectActivity::working();
  } else if (name == "barelyUsed") {
    a = ProjectActivity::barelyUsed();
  } else if (name == "idle") {
    json::ObjectReader o(*payload, d);
    a = ProjectActivity::idle(o.required<std::int64_t>("minutes"));
  } else {
    d.fail("unknown case " + name);
  }
}

OMBRELITH_JSON_FIELDS(DevServer);

}  // namespace ombrelith::core
