/*
 * Ranks a concern by the alternative its variant holds, where a lower number sorts first; the
 * urgent ones are those ranked 1 and 2.
 */
#include "Core/Developer/SoftwareConcern.h"

namespace ombrelith::core {

namespace {

bool isSevere(Vulnerability::Severity s) {
  return s == Vulnerability::Severity::high || s == Vulnerability::Severity::critical;
}

}  // namespace

int SoftwareConcern::priority() const {
  // A low vulnerability gets 3, so it follows unsupported software but precedes an ending one.
  if (auto* v = std::get_if<Vulnerable>(&value)) return isSevere(v->severity) ? 1 : 3;
  if (std::holds_alternative<Unsupported>(value)) return 2;
  if (std::holds_alternative<EndingSoon>(value)) return 4;
  if (std::holds_alternative<Deprecated>(value)) return 5;
  return 6;
}

bool SoftwareConcern::isUrgent() const {
  if (auto* v = std::get_if<Vulnerable>(&value)) return isSevere(v->severity);
  return std::holds_alternative<Unsupported>(value);
}

}  // namespace ombrelith::core
