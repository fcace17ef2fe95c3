#pragma once

// The live project source: the dev servers the user runs, with their ports,
// memory, CPU time, activity and the right way to stop each, gathered into
// projects by folder. Snapshots only remember which processes are busy; the
// per-process reads wait until somebody asks for the projects.
//
// Meant to run on the sampling executor: the reads of projects() delay the
// next tick by their duration. Calls are also serialised here.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Developer/ProjectSource.h"
#include "Core/Foundation/Date.h"
#include "Core/Records/Snapshot.h"
#include "Projects/ProcessLookup.h"
#include "Projects/ProjectDetection.h"

namespace ombrelith::projects {

class ProjectMonitor final : public core::ProjectSource {
 public:
  struct Environment {
    std::string home;                 // the user's home folder
    std::int32_t ownPID = 0;          // this app's process
    std::int32_t ownGroup = 0;        // this app's process group
    ProjectDetection::Exists exists;  // whether a file or folder exists
    // The machine's: $HOME (else the password entry), getpid, getpgrp, stat.
    static Environment live();
  };

  explicit ProjectMonitor(std::function<core::Date()> clock, ProcessInspector inspector = ProcessInspector::live(),
                          Environment environment = Environment::live());

  void update(const core::Snapshot& snapshot);
  // Never fails.
  std::expected<std::vector<core::Project>, core::ProjectSourceError> projects() override;

 private:
  std::vector<ProjectDetection::ChainMember> chain(std::int32_t pid, std::int32_t group) const;

  mutable std::mutex mutex_;
  ActivityTracker tracker_;
  std::vector<std::int32_t> candidates_;
  std::vector<core::ProcessSample> lastProcesses_;
  std::function<core::Date()> clock_;
  ProcessInspector inspector_;  // held by value: cheap, and never dangling
  Environment environment_;
};

}  // namespace ombrelith::projects
