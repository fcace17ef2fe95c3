#pragma once

// Why an installed item needs the user's attention.

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>

#include "Core/Developer/Vulnerability.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct SoftwareConcern {
  // Known vulnerabilities; the worst of their severities. (No member
  // initializer, so the variant can be default-constructed inside this
  // class; value-initialized, the severity is unknown.)
  struct Vulnerable {
    Vulnerability::Severity severity;
    friend bool operator==(const Vulnerable&, const Vulnerable&) = default;
  };
  // No fixes any more: the end of life of its release cycle, when known.
  struct Unsupported {
    std::optional<Date> since;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  // The release cycle reaches its end of life soon, at this date.
  struct EndingSoon {
    Date date;
    friend bool operator==(const EndingSoon&, const EndingSoon&) = default;
  };
  // The package manager has deprecated the package.
  struct Deprecated {
    friend bool operator==(const Deprecated&, const Deprecated&) = default;
  };
  // A newer version is available, or a built-in runtime is past its end of life.
  struct Outdated {
    friend bool operator==(const Outdated&, const Outdated&) = default;
  };

  std::variant<Vulnerable, Unsupported, EndingSoon, Deprecated, Outdated> value;

  // 1 (most urgent) to 6: high or critical vulnerabilities, unsupported,
  // lesser vulnerabilities, ending soon, deprecated, outdated. Concerns are
  // ordered by it alone; payloads other than the severity class play no part.
  int priority() const;
  // High or critical vulnerabilities, and unsupported items.
  bool isUrgent() const;

  friend bool operator==(const SoftwareConcern&, const SoftwareConcern&) = default;
  // By priority alone: concerns of one priority are neither less nor greater,
  // though they may be unequal.
  friend bool operator<(const SoftwareConcern& a, const SoftwareConcern& b) { return a.priority() < b.priority(); }
};
OMBRELITH_RECORD(SoftwareConcern::Vulnerable, severity);
OMBRELITH_RECORD(SoftwareConcern::Unsupported, since);
OMBRELITH_RECORD(SoftwareConcern::EndingSoon, date);
OMBRELITH_RECORD(SoftwareConcern::Deprecated);
OMBRELITH_RECORD(SoftwareConcern::Outdated);
OMBRELITH_RECORD(SoftwareConcern, value);

}  // namespace ombrelith::core
