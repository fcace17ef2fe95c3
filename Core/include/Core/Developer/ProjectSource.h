#pragma once

// Where the app gets the projects with their running dev servers: the live
// project monitor, or the simulated demo servers.

#include <expected>
#include <string>
#include <vector>

#include "Core/Developer/Project.h"

namespace ombrelith::core {

// Why the current projects could not be listed; the Projects page then shows
// an empty list.
struct ProjectSourceError {
  std::string message;  // the underlying failure's own words

  std::string describe() const { return message; }

  friend bool operator==(const ProjectSourceError&, const ProjectSourceError&) = default;
};

class ProjectSource {
 public:
  virtual ~ProjectSource() = default;
  // The current projects with their dev servers. Blocking: call it on the
  // source's own executor, never on the interface thread.
  virtual std::expected<std::vector<Project>, ProjectSourceError> projects() = 0;
};

}  // namespace ombrelith::core
