#pragma once

// Per snapshot, for the build recorder: the compiler processes tied to the
// projects they build, and the outermost test runs with their flags. Both
// read a process (its folder, its arguments) once per pid and remember the
// answer while the pid keeps showing up.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Developer/BuildTracker.h"
#include "Core/Developer/TestRunRules.h"
#include "Core/Developer/TestRunTracker.h"
#include "Core/Records/Snapshot.h"
#include "Projects/ProcessLookup.h"
#include "Projects/ProjectDetection.h"

namespace ombrelith::projects {

// Where project names come from: the home folder and a file-existence test.
struct ProjectNaming {
  std::string home;
  ProjectDetection::Exists exists;
  static ProjectNaming live();
  std::string name(std::string_view folder) const;
};

// The path with "." and empty components dropped and ".." taken back where
// it can be (an absolute path never climbs above "/"), without a trailing
// slash: "/a/./b/" reads "/a/b".
std::string standardizedPath(std::string_view path);
// The path with one more component, one "/" between them.
std::string appendingPathComponent(std::string_view path, std::string_view component);

class CompilerLocator {
 public:
  static constexpr std::size_t folderCacheLimit = 500;

  explicit CompilerLocator(ProcessInspector inspector = ProcessInspector::live(),
                           ProjectNaming naming = ProjectNaming::live())
      : inspector_(std::move(inspector)), naming_(std::move(naming)) {}

  std::vector<core::CompilerProcess> locate(const core::Snapshot& snapshot);

  // Package caches and toolchains: their builds belong to no project.
  static bool isSkipped(std::string_view folder, std::string_view home);

  std::size_t cachedFolders() const { return folders_.size(); }

 private:
  ProcessInspector inspector_;
  ProjectNaming naming_;
  std::map<std::int32_t, std::optional<std::string>> projects_;
  std::map<std::string, std::string> folders_;
};

class TestRunLocator {
 public:
  explicit TestRunLocator(ProcessInspector inspector = ProcessInspector::live(),
                          ProjectNaming naming = ProjectNaming::live())
      : inspector_(std::move(inspector)), naming_(std::move(naming)) {}

  // The outermost test runs running now; the order carries no meaning.
  std::vector<core::TestProcess> locate(const core::Snapshot& snapshot);

  std::size_t knownCount() const { return known_.size(); }

 private:
  struct Entry {
    core::TestCommand command;
    core::Date startedAt;
    std::string project;  // empty for nested runs
    std::optional<std::string> folder;
    std::optional<std::int32_t> root;
  };
  std::optional<std::int32_t> rootPID(std::int32_t parent, const std::optional<std::string>& folder,
                                      const std::map<std::int32_t, core::TestCommand>& commands,
                                      const std::map<std::int32_t, std::string>& folders) const;

  ProcessInspector inspector_;
  ProjectNaming naming_;
  std::map<std::int32_t, std::optional<Entry>> known_;
};

}  // namespace ombrelith::projects
