/*
 * Builds a cause's id from its kind plus any app's id, so two busy apps differ, and maps raw
 * numbers to severities.
 */
#include "Core/Slowdown/SlowdownCause.h"

namespace ombrelith::core {

std::string SlowdownCause::id() const {
  std::string out(toString(kind));
  if (app) out += ":" + app->id;
  return out;
}

std::optional<SlowdownCause::Severity> SlowdownCause::severityFromRaw(std::int64_t rawValue) {
  if (rawValue == 0) return Severity::major;
  if (rawValue == 1) return Severity::minor;
  return std::nullopt;
}

}  // namespace ombrelith::core
