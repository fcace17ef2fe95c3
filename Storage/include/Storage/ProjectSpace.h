/*
 * Declares the records a project scan hands back, the rules it goes by and the scanner that runs
 * it. A ProjectSpace holds one project root with its ProjectArtifact entries; scan() returns a
 * list of them and takes two callbacks, one for a count done out of a total and one that receives
 * single projects. The live scanner's state is the home path, and its steps are static functions
 * that pass their results on as values. OpenFiles shares no state with the scanner.
 */
#pragma once

// Space per developer project: the folders a project's tools rebuild
// (packages, build output, caches, environments), found under the usual
// project folders of the home folder and sized; and which paths the running
// processes use.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Storage/StorageRecords.h"

namespace ombrelith::storage {

// Equality compares kind, path and size, so a folder measured again after it grew is unequal to
// its earlier record.
struct ProjectArtifact {
  enum class Kind {
    nodeModules,
    frameworkCache,
    swiftBuild,
    rustTarget,
    mavenTarget,
    gradleBuild,
    gradleCache,
    pythonEnvironment,
    pythonCaches,
    pods,
    derivedData,
    elixirBuild,
    zigCache,
    dartTool,
    terraform,
    cmakeBuild
  };
  Kind kind = Kind::nodeModules;
  std::string path;
  std::uint64_t size = 0;

  // The path below the project root, else its last component.
  std::string relativePath(std::string_view root) const;
  static std::string title(Kind kind);
  static std::string note(Kind kind);
  friend bool operator==(const ProjectArtifact&, const ProjectArtifact&) = default;
};

struct ProjectSpace {
  // Counted in seconds: 60 × 86,400 = 5,184,000.
  static constexpr double staleAfter = 5'184'000;  // 60 days

  std::string root;
  std::string name;
  std::vector<ProjectArtifact> artifacts;  // largest first, equal sizes by path
  // None is a state of its own, not a very old date: lastTouched() below can answer none for a
  // folder, so test it before use.
  std::optional<core::Date> lastTouched;

  // Declaring this constructor takes away the default one and aggregate initialization, so a
  // record can't be made without stating all four values, an unknown date included.
  ProjectSpace(std::string root, std::string name, std::vector<ProjectArtifact> artifacts,
               std::optional<core::Date> lastTouched);
  std::uint64_t totalSize() const;
  // The caller gives the moment, so a whole list can be judged against one `now`.
  bool isStale(core::Date now) const;
  friend bool operator==(const ProjectSpace&, const ProjectSpace&) = default;
};

// Holds no state. kind() gets the neighbouring names and a contents test from its caller, so it
// can be tried on made-up folders.
struct ProjectSpaceRules {
  static const std::vector<std::string>& searchRoots();
  static const std::vector<std::string>& projectMarkers();
  static bool isSearchSkip(std::string_view name);
  static bool isArtifactSearchSkip(std::string_view name);
  // The artifact kind of a folder, from its name, the names beside it and a
  // test of what is inside it.
  static std::optional<ProjectArtifact::Kind> kind(std::string_view name, const std::set<std::string>& siblings,
                                                   const std::function<bool(std::string_view)>& contains);
  static bool isProtected(std::string_view path, std::string_view home);
  static std::string projectFolder(std::string_view workspacePath);
  // Takes the list by value, so it can be rearranged without touching the caller's; `sameFolder`
  // lets the caller decide when two spellings count as one folder.
  static std::vector<std::string> outermost(
      std::vector<std::string> paths, const std::function<bool(const std::string&, const std::string&)>& sameFolder);
};

class ProjectSpaceScanning {
 public:
  virtual ~ProjectSpaceScanning() = default;
  virtual std::vector<ProjectSpace> scan(const std::function<void(int done, int total)>& progress,
                                         const std::function<void(const ProjectSpace&)>& found) const = 0;
};

class LiveProjectSpaceScanner final : public ProjectSpaceScanning {
 public:
  struct Discovery {
    std::vector<std::string> roots;
    std::map<std::string, std::vector<std::string>> derivedData;
  };
  explicit LiveProjectSpaceScanner(std::string home) : home_(std::move(home)) {}

  std::vector<ProjectSpace> scan(const std::function<void(int, int)>& progress,
                                 const std::function<void(const ProjectSpace&)>& found) const override;
  static Discovery findProjects(const std::string& home);
  static std::optional<core::Date> lastTouched(const std::string& folder);
  static std::vector<std::pair<ProjectArtifact::Kind, std::string>> artifactCandidates(const std::string& root);

 private:
  std::string home_;
};

struct OpenFiles {
  // Every process's executable, current folder and open files that this
  // user may read, once each. `proc` is the process table's folder.
  static std::vector<std::string> inUsePaths(const std::string& proc = "/proc");
  // The open files of one process in descriptor order.
  static std::vector<std::string> openPaths(int pid, const std::string& proc = "/proc");
};

}  // namespace ombrelith::storage

// Stands after the namespace is closed because a specialization must be declared in a namespace
// enclosing the primary template, and before the first use that would instantiate it.
template <>
struct ombrelith::core::EnumCases<ombrelith::storage::ProjectArtifact::Kind> {
  using K = ombrelith::storage::ProjectArtifact::Kind;
  // The 16 must equal the number of Kind cases. One entry too many doesn't compile, but one too
  // few does: the last pair is then value-initialized to nodeModules with an empty name.
  static constexpr std::array<std::pair<K, std::string_view>, 16> values{{{K::nodeModules, "nodeModules"},
                                                                          {K::frameworkCache, "frameworkCache"},
                                                                          {K::swiftBuild, "swiftBuild"},
                                                                          {K::rustTarget, "rustTarget"},
                                                                          {K::mavenTarget, "mavenTarget"},
                                                                          {K::gradleBuild, "gradleBuild"},
                                                                          {K::gradleCache, "gradleCache"},
                                                                          {K::pythonEnvironment, "pythonEnvironment"},
                                                                          {K::pythonCaches, "pythonCaches"},
                                                                          {K::pods, "pods"},
                                                                          {K::derivedData, "derivedData"},
                                                                          {K::elixirBuild, "elixirBuild"},
                                                                          {K::zigCache, "zigCache"},
                                                                          {K::dartTool, "dartTool"},
                                                                          {K::terraform, "terraform"},
                                                                          {K::cmakeBuild, "cmakeBuild"}}};
};
