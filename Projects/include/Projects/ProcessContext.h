#pragma once

// For one running process, the two facts that make an alert about it useful
// to a developer: the project it works in and the coding agent that started
// it (found among its ancestors, never the process itself).

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "Projects/BuildLocators.h"
#include "Projects/ProcessLookup.h"

namespace ombrelith::projects {

struct ProcessContext {
  std::optional<std::string> project;
  std::optional<std::string> agent;
  friend bool operator==(const ProcessContext&, const ProcessContext&) = default;

  static constexpr int ancestorLimit = 64;

  static ProcessContext of(std::int32_t pid);
  static ProcessContext of(std::int32_t pid, const ProcessInspector& inspector, const ProjectNaming& naming,
                           uid_t user);
};

}  // namespace ombrelith::projects
