#pragma once

// One developer project at a glance: its folder, languages, the runtime
// version it asks for, its size and when it was last worked on; and the
// order the Projects page lists them in.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Core/Developer/ProjectMarkers.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// Identified by its root folder.
struct ProjectGlance {
  std::string root;  // the project folder's absolute path
  std::string name;  // the live source uses the root's last component
  std::vector<ProjectLanguage> languages;
  std::optional<ProjectRuntimeVersion> runtime;
  std::optional<std::uint64_t> sizeBytes;  // absent until measured
  std::optional<Date> lastWorked;          // the last sign of work; absent when there is none

  const std::string& id() const { return root; }

  // Most recently worked on first, those without a date last; equal dates
  // by root in code-point order.
  static std::vector<ProjectGlance> sorted(std::vector<ProjectGlance> glances);

  friend bool operator==(const ProjectGlance&, const ProjectGlance&) = default;
};
OMBRELITH_RECORD(ProjectGlance, root, name, languages, runtime, sizeBytes, lastWorked);

// Where the Projects page gets its glances: the live reader of project
// folders or the simulated demo projects.
class ProjectGlanceSource {
 public:
  using Progress = std::function<void(const std::vector<ProjectGlance>&)>;

  virtual ~ProjectGlanceSource() = default;
  // Blocking. Calls `progress` with interim lists (the same projects in the
  // same order, more fields filled) while it works, never after returning,
  // possibly from another thread; the receiver moves the list to its own
  // thread itself. Returns the final list, early once `stop` is requested:
  // what was not measured by then stays absent.
  virtual std::vector<ProjectGlance> glances(const Progress& progress, std::stop_token stop = {}) = 0;
};

}  // namespace ombrelith::core
