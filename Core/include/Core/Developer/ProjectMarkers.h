#pragma once

// Recognising a project by its marker files: the languages a folder's entry
// names point to, and the runtime version the project's manifests and
// version-manager files ask for. Nothing here touches the file system: the
// caller hands in the folders it listed and a reader for the files in them,
// and nothing is ever run.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Developer/ProjectLanguage.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// One folder of a project as the caller listed it.
struct MarkerFolder {
  std::string path;             // relative to the project root, "/"-joined; empty for the root
  std::set<std::string> names;  // the entries directly inside, files and folders alike

  friend bool operator==(const MarkerFolder&, const MarkerFolder&) = default;
};
OMBRELITH_RECORD(MarkerFolder, path, names);

// The runtime version a project's files ask for (never what is installed).
struct ProjectRuntimeVersion {
  std::string runtime;  // "Swift", "Swift tools", "Rust", "Go", "Node", "Python"...
  std::string version;  // as the file states it, trimmed: "5.9", ">=3.9", "lts/hydrogen"
  std::string file;     // the file's name without folders (".nvmrc"), or the ".xcodeproj" entry

  friend bool operator==(const ProjectRuntimeVersion&, const ProjectRuntimeVersion&) = default;
};
OMBRELITH_RECORD(ProjectRuntimeVersion, runtime, version, file);

// What inspecting a project's folders found.
struct ProjectInspection {
  std::vector<ProjectLanguage> languages;  // without repeats, in marker order
  std::optional<ProjectRuntimeVersion> runtime;

  friend bool operator==(const ProjectInspection&, const ProjectInspection&) = default;
};

// Reads a file of the project by its path relative to the project root;
// nothing when it cannot. Called only during the call it is passed to.
using ProjectFileReader = std::function<std::optional<std::string>(const std::string& relativePath)>;

namespace ProjectMarkers {

// The languages one folder's entry names point to, in a fixed order.
std::vector<ProjectLanguage> languages(const std::set<std::string>& names);

// Folder names a collector does not descend into (dependencies, build
// output, virtual environments).
const std::set<std::string>& skippedFolders();

// The languages of a project (the root's, or when it names none, those of
// the folders below it, shallowest first) and the first runtime version its
// files give for them. `read` is asked only for files its folder lists.
ProjectInspection inspect(const std::vector<MarkerFolder>& folders, const ProjectFileReader& read);

// The runtime version one folder gives for one language.
std::optional<ProjectRuntimeVersion> runtimeVersion(ProjectLanguage language, const MarkerFolder& folder,
                                                    const ProjectFileReader& read);

// A version text trimmed, or nothing when it is empty, longer than 40
// characters, holds a character no version uses, or has no digit and is not
// one of the channel words (lts..., stable, nightly, latest, beta).
std::optional<std::string> cleanVersion(std::optional<std::string_view> text);

}  // namespace ProjectMarkers

}  // namespace ombrelith::core
