/*
 * Finds development projects in a home folder and measures the dependencies, build output and
 * caches in them that tools can make again. findProjects() gathers project roots from common code
 * folders and from Xcode's DerivedData records, and outermost() merges nested ones. scan() then
 * collects the artifact folders of each root, measures them and builds a ProjectSpace where
 * something is left to show. The rules decide from names and siblings, while the helpers here read
 * the disk. OpenFiles stands apart: it reads a proc folder for the paths that running processes
 * use.
 */
#include "Storage/ProjectSpace.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "NameText.h"
#include "Platform/ProcessFiles.h"
#include "Storage/AppLeftovers.h"
#include "Storage/LiveStorageScanner.h"
#include "Texts.h"

namespace ombrelith::storage {

using K = ProjectArtifact::Kind;

namespace {

// The entry names of a folder in listing order; none when it cannot be listed.
std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> out;
  // A folder that cannot be opened and an empty one look the same to callers, so both simply yield
  // no projects, artifacts or processes.
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // collectArtifacts walks into hidden folders too, so an entry ".." would lead it back up out
    // of the project.
    if (name != "." && name != "..") out.emplace_back(name);
  }
  ::closedir(dir);
  return out;
}

// Uses lstat, so a symlink to a folder does not count as one. This keeps the walks from leaving a
// project or going round in circles through links.
bool isFolderNoFollow(const std::string& path) {
  struct stat s {};
  return ::lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool endsWithXcode(std::string_view name) { return name.ends_with(".xcodeproj") || name.ends_with(".xcworkspace"); }

}  // namespace

// Gives the part below the root, or just the last component for a folder outside it, as
// DerivedData folders are. With root "/h/a", "/h/a/web/node_modules" gives "web/node_modules",
// while "/h/ab/build" gives "build", because the prefix ends in a slash.
std::string ProjectArtifact::relativePath(std::string_view root) const {
  const std::string prefix = std::string(root) + "/";
  if (path.starts_with(prefix)) return path.substr(prefix.size());
  return path.substr(path.rfind('/') + 1);
}

std::string ProjectArtifact::title(Kind kind) {
  // There is no default label, so a compiler that warns about unhandled enum values points here
  // when a kind is added. Without a case, the new kind would get the empty text at the end.
  switch (kind) {
    case K::nodeModules:
      return text("JavaScript packages");
    case K::frameworkCache:
      return text("Framework cache");
    case K::swiftBuild:
      return text("SwiftPM build");
    case K::rustTarget:
      return text("Cargo build");
    case K::mavenTarget:
      return text("Maven build");
    case K::gradleBuild:
    case K::cmakeBuild:
      return text("Build output");
    case K::gradleCache:
      return text("Gradle cache");
    case K::pythonEnvironment:
      return text("Python environment");
    case K::pythonCaches:
      return text("Test and lint caches");
    case K::pods:
      return text("CocoaPods");
    case K::derivedData:
      return text("Xcode DerivedData");
    case K::elixirBuild:
      return text("Mix build and deps");
    case K::zigCache:
      return text("Zig cache");
    case K::dartTool:
      return text("Dart tools");
    case K::terraform:
      return text("Terraform providers");
  }
  return {};
}

std::string ProjectArtifact::note(Kind kind) {
  switch (kind) {
    case K::nodeModules:
      return text("Restored from the lockfile by `npm install` (or pnpm, yarn). Needs the network or a warm cache.");
    case K::frameworkCache:
      return text("The framework's build cache. The next dev server start or build makes it again, more slowly.");
    case K::swiftBuild:
      return text("SwiftPM's build folder. The next `swift build` fetches packages and compiles from scratch.");
    case K::rustTarget:
      return text("Cargo's build output. The next `cargo build` compiles everything again, often for minutes.");
    case K::mavenTarget:
    case K::gradleBuild:
    case K::cmakeBuild:
      return text("Build output. The next build makes it again from the sources.");
    case K::gradleCache:
      return text("Gradle's per-project cache. The next build makes it again.");
    case K::pythonEnvironment:
      return text(
          "A Python environment. Recreate it and reinstall its packages, e.g. with `uv sync` or `pip install -r "
          "requirements.txt`.");
    case K::pythonCaches:
      return text("Caches of test and lint tools. They fill again on the next run.");
    case K::pods:
      return text("CocoaPods' downloads. `pod install` restores them from the Podfile.lock.");
    case K::derivedData:
      return text("Xcode's build products and index for this project. The next build and indexing are slower.");
    case K::elixirBuild:
      return text("Mix's dependencies and build output. `mix deps.get` and the next compile restore them.");
    case K::zigCache:
      return text("Zig's cache and output. The next `zig build` makes them again.");
    case K::dartTool:
      return text("Dart's tool cache. `flutter pub get` restores it.");
    case K::terraform:
      return text("Downloaded providers and modules. `terraform init` downloads them again.");
  }
  return {};
}

ProjectSpace::ProjectSpace(std::string r, std::string n, std::vector<ProjectArtifact> a, std::optional<core::Date> t)
    : root(std::move(r)), name(std::move(n)), artifacts(std::move(a)), lastTouched(t) {
  // Largest first; the path breaks ties, so equal sizes come out in the same order whatever order
  // the folder was listed in.
  std::sort(artifacts.begin(), artifacts.end(), [](const ProjectArtifact& x, const ProjectArtifact& y) {
    if (x.size != y.size) return x.size > y.size;
    return x.path < y.path;
  });
}

std::uint64_t ProjectSpace::totalSize() const {
  std::uint64_t total = 0;
  for (const auto& a : artifacts) total += a.size;
  return total;
}

// A project without a known date never counts as stale, and one whose age equals staleAfter
// already does.
bool ProjectSpace::isStale(core::Date now) const { return lastTouched && (now - *lastTouched).count() >= staleAfter; }

// Paths relative to the home folder. Some differ only in case and name the same folder on a
// case-insensitive volume; findProjects() walks such a folder once, under the spelling listed
// first here.
const std::vector<std::string>& ProjectSpaceRules::searchRoots() {
  static const std::vector<std::string> roots{"Developer",
                                              "Projects",
                                              "projects",
                                              "Code",
                                              "code",
                                              "src",
                                              "dev",
                                              "Dev",
                                              "Sites",
                                              "GitHub",
                                              "github",
                                              "git",
                                              "repos",
                                              "Repos",
                                              "workspace",
                                              "Workspace",
                                              "work",
                                              "Documents/GitHub",
                                              "Documents/Projects",
                                              "Documents/Code"};
  return roots;
}

// Whole entry names, compared exactly. A folder holding one of them is taken as a project and not
// searched further, so a marker that is too common would hide the projects below it.
const std::vector<std::string>& ProjectSpaceRules::projectMarkers() {
  static const std::vector<std::string> markers{".git",
                                                "package.json",
                                                "Package.swift",
                                                "Cargo.toml",
                                                "go.mod",
                                                "pyproject.toml",
                                                "requirements.txt",
                                                "Gemfile",
                                                "pom.xml",
                                                "build.gradle",
                                                "build.gradle.kts",
                                                "settings.gradle",
                                                "settings.gradle.kts",
                                                "Podfile",
                                                "mix.exs",
                                                "pubspec.yaml",
                                                "build.zig",
                                                "CMakeLists.txt",
                                                "deno.json",
                                                "composer.json"};
  return markers;
}

bool ProjectSpaceRules::isSearchSkip(std::string_view name) {
  return isAny(name, {".git", "Library", ".Trash", "Applications", "Pictures", "Music", "Movies"});
}

bool ProjectSpaceRules::isArtifactSearchSkip(std::string_view name) {
  return isAny(name, {"node_modules", "Pods", ".build"});
}

// Decides what an artifact folder is from its name, the names beside it and, where those do not
// settle it, a look inside through contains. The first match wins, so the order of the tests is
// part of the rule. Requiring a sibling such as Cargo.toml keeps an ordinary folder that happens
// to be called "target" or "build" from being offered.
std::optional<K> ProjectSpaceRules::kind(std::string_view name, const std::set<std::string>& siblings,
                                         const std::function<bool(std::string_view)>& contains) {
  auto has = [&](const char* s) { return siblings.contains(s); };
  // A prefix test, so both build.gradle and build.gradle.kts count.
  const bool gradle = std::any_of(siblings.begin(), siblings.end(), [](const std::string& s) {
    return s.starts_with("build.gradle") || s.starts_with("settings.gradle");
  });
  if (name == "node_modules" && has("package.json")) return K::nodeModules;
  // Groups like this one return at once even without their marker, so the DerivedData test at the
  // end is not reached for these names.
  if (isAny(name, {".next", ".nuxt", ".svelte-kit", ".turbo", ".parcel-cache", ".angular", ".expo", ".vite"}))
    return has("package.json") ? std::optional(K::frameworkCache) : std::nullopt;
  if (name == ".build" && has("Package.swift")) return K::swiftBuild;
  // With both Cargo.toml and pom.xml present, the folder counts as Cargo's.
  if (name == "target" && has("Cargo.toml")) return K::rustTarget;
  if (name == "target" && has("pom.xml")) return K::mavenTarget;
  if (name == "build" && gradle) return K::gradleBuild;
  if (name == ".gradle" && gradle) return K::gradleCache;
  if (name == "build" && has("pubspec.yaml")) return K::gradleBuild;
  if (name == ".dart_tool" && has("pubspec.yaml")) return K::dartTool;
  // The cache file must be inside as well: a CMake project may keep a hand-written folder named
  // "build", and only a configured build tree holds CMakeCache.txt.
  if (name == "build" && has("CMakeLists.txt") && contains("CMakeCache.txt")) return K::cmakeBuild;
  // The name says little here, since ".env" or "env" may hold settings; the pyvenv.cfg that venv
  // writes into each environment decides.
  if (isAny(name, {".venv", "venv", "env", ".env"}))
    return contains("pyvenv.cfg") ? std::optional(K::pythonEnvironment) : std::nullopt;
  if (isAny(name, {".tox", ".mypy_cache", ".pytest_cache", ".ruff_cache", ".nox"})) {
    const bool python = std::any_of(siblings.begin(), siblings.end(), [](const std::string& s) {
      return isAny(s, {"pyproject.toml", "setup.py", "requirements.txt", "tox.ini", "setup.cfg"});
    });
    return python ? std::optional(K::pythonCaches) : std::nullopt;
  }
  if (name == "Pods" && has("Podfile")) return K::pods;
  if (isAny(name, {"_build", "deps"})) return has("mix.exs") ? std::optional(K::elixirBuild) : std::nullopt;
  if (isAny(name, {".zig-cache", "zig-cache", "zig-out"}))
    return has("build.zig") ? std::optional(K::zigCache) : std::nullopt;
  if (name == ".terraform" &&
      std::any_of(siblings.begin(), siblings.end(), [](const std::string& s) { return s.ends_with(".tf"); }))
    return K::terraform;
  // Reached by any name not settled above, so a DerivedData folder inside a project is known by
  // its contents, whatever it is called.
  if (contains("ModuleCache.noindex") || contains("Index.noindex")) return K::derivedData;
  return std::nullopt;
}

// Compares text only and does not touch the disk, so callers can ask before they open anything.
// The added slash keeps "/h/Documents2" from counting as part of "/h/Documents".
bool ProjectSpaceRules::isProtected(std::string_view path, std::string_view home) {
  for (const char* folder : {"Desktop", "Documents", "Downloads", "Library/Mobile Documents"}) {
    const std::string base = std::string(home) + "/" + folder;
    if (path == base || path.starts_with(base + "/")) return true;
  }
  return false;
}

// Xcode records the opened document. "/h/App/App.xcodeproj" gives "/h/App", while a plain folder
// such as "/h/Pkg" is returned as it is. "/App.xcodeproj" gives an empty text, which
// findProjects() rejects by length.
std::string ProjectSpaceRules::projectFolder(std::string_view workspacePath) {
  const auto slash = workspacePath.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? workspacePath : workspacePath.substr(slash + 1);
  if (endsWithXcode(last) && slash != std::string_view::npos) return std::string(workspacePath.substr(0, slash));
  return std::string(workspacePath);
}

std::vector<std::string> ProjectSpaceRules::outermost(
    std::vector<std::string> paths, const std::function<bool(const std::string&, const std::string&)>& sameFolder) {
  // A folder's path is a prefix of the paths inside it and so sorts before them. Each path
  // therefore needs checking only against those already accepted: of "/h/a", "/h/a/b" and "/h/ab",
  // the first and the last remain.
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> accepted;
  for (const auto& p : paths) {
    const bool inside = std::any_of(accepted.begin(), accepted.end(), [&](const std::string& a) {
      return p == a || p.starts_with(a + "/") || sameFolder(p, a);
    });
    if (!inside) accepted.push_back(p);
  }
  std::sort(accepted.begin(), accepted.end());
  return accepted;
}

namespace {

// Inode numbers are unique only within one device, so both fields are needed. The defaulted
// comparison supplies the order for std::set and the equality used in findProjects().
struct FileID {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileID&) const = default;
};

std::optional<FileID> fileID(const std::string& path) {
  struct stat s {};
  // Unlike isFolderNoFollow, this follows symlinks, so a link and its target get the same
  // identity.
  if (::stat(path.c_str(), &s) != 0) return std::nullopt;
  return FileID{s.st_dev, s.st_ino};
}

// Adds the nearest project folders at or below the given one. A search root has depth 0 and its
// subfolders are visited down to depth 3, so "src/a/b/c" can still be found but nothing below it.
void collectProjects(const std::string& folder, int depth, std::set<std::string>& found) {
  const auto entries = listing(folder);
  if (entries.empty()) return;
  std::vector<std::string> markers;
  for (const auto& m : ProjectSpaceRules::projectMarkers())
    if (std::find(entries.begin(), entries.end(), m) != entries.end()) markers.push_back(m);
  const bool xcode =
      markers.empty() && std::any_of(entries.begin(), entries.end(), [](auto& e) { return endsWithXcode(e); });
  // A search root whose only marker is .git is treated as a container: it is searched and not
  // itself recorded. With a package.json beside the .git, or at any greater depth, the folder is a
  // project and the descent ends there.
  const bool searchChildren =
      (markers.empty() && !xcode) || (depth == 0 && markers.size() == 1 && markers.front() == ".git");
  if (!searchChildren) {
    found.insert(folder);
    return;
  }
  if (depth > 2) return;
  for (const auto& name : entries) {
    if (name.starts_with('.') || ProjectSpaceRules::isSearchSkip(name)) continue;
    const std::string child = folder + "/" + name;
    // An Xcode bundle is a folder on disk, but it marks its parent as a project and is not one
    // itself.
    if (isFolderNoFollow(child) && !endsWithXcode(name)) collectProjects(child, depth + 1, found);
  }
}

// Collects the artifact folders below a project. Folders are listed from depth 0 to depth 3, so
// "a/b/c/node_modules" below the root is found and anything deeper is not.
void collectArtifacts(const std::string& folder, int depth, std::vector<std::pair<K, std::string>>& out) {
  const auto entries = listing(folder);
  const std::set<std::string> siblings(entries.begin(), entries.end());
  for (const auto& name : entries) {
    if (name == ".git" || name == ".DS_Store") continue;
    const std::string path = folder + "/" + name;
    if (!isFolderNoFollow(path)) continue;
    // Runs only when a rule asks for it, so most names cost no extra file lookups.
    auto contains = [&](std::string_view inner) {
      struct stat s {};
      return ::lstat((path + "/" + std::string(inner)).c_str(), &s) == 0;
    };
    if (auto kind = ProjectSpaceRules::kind(name, siblings, contains)) {
      out.emplace_back(*kind, path);
      // A recognised artifact is not searched, since whatever lies inside is already part of its
      // size and would be counted twice.
      continue;
    }
    if (depth <= 2 && !ProjectSpaceRules::isArtifactSearchSkip(name) && !endsWithXcode(name))
      collectArtifacts(path, depth + 1, out);
  }
}

}  // namespace

LiveProjectSpaceScanner::Discovery LiveProjectSpaceScanner::findProjects(const std::string& home) {
  // Without full disk access, paths in the protected folders are left out before they are opened
  // or even looked up.
  const bool avoid = VolumeInfo::fullDiskAccess(home) != FullDiskAccessStatus::granted;
  auto avoided = [&](const std::string& path) { return avoid && ProjectSpaceRules::isProtected(path, home); };
  std::set<std::string> found;
  std::set<FileID> walked;
  for (const auto& entry : ProjectSpaceRules::searchRoots()) {
    const std::string path = home + "/" + entry;
    if (avoided(path)) continue;
    auto id = fileID(path);
    // Skips a root that does not exist and one already walked under another name, such as
    // "projects" after "Projects" or a link to it.
    if (!id || !walked.insert(*id).second) continue;
    collectProjects(path, 0, found);
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  // Each folder here belongs to one workspace, whose location is in its info.plist. This also
  // finds projects outside the search roots.
  const std::string derivedRoot = home + "/Library/Developer/Xcode/DerivedData";
  for (const auto& name : listing(derivedRoot)) {
    const std::string folder = derivedRoot + "/" + name;
    auto info = readPlistDictionary(folder + "/info.plist");
    if (!info) continue;
    const auto workspace = info->text("WorkspacePath");
    if (!workspace) continue;
    const std::string project = ProjectSpaceRules::projectFolder(*workspace);
    // The home folder itself must not become a project, because outermost() would then fold every
    // other project into it. The protected test stands before the disk check, so such a folder is
    // not touched.
    if (project == home || project.size() < 2 || avoided(project) || !isFolderNoFollow(project)) continue;
    found.insert(project);
    pairs.emplace_back(project, folder);
  }
  // Looked up once per path, since outermost() may compare the same path many times. A path that
  // could not be looked up equals no other.
  std::map<std::string, std::optional<FileID>> ids;
  for (const auto& p : found) ids[p] = fileID(p);
  Discovery d;
  d.roots = ProjectSpaceRules::outermost({found.begin(), found.end()}, [&](const std::string& a, const std::string& b) {
    return ids[a] && ids[b] && *ids[a] == *ids[b];
  });
  // Xcode may have opened a project nested in a larger one, so its DerivedData goes to the root
  // that contains it. Roots do not lie inside each other, so the first match is the only one.
  for (const auto& [project, folder] : pairs)
    for (const auto& root : d.roots)
      if (project == root || project.starts_with(root + "/")) {
        d.derivedData[root].push_back(folder);
        break;
      }
  return d;
}

// Takes the newest change time among the direct entries, two git files and the folder itself.
// Deeper files are not read, so an edit in place at "src/main.c" shows only once git's files or a
// direct entry change too. The result is empty when not one of these could be read.
std::optional<core::Date> LiveProjectSpaceScanner::lastTouched(const std::string& folder) {
  std::optional<std::int64_t> latest;
  auto take = [&](const std::string& path) {
    struct stat s {};
    if (::lstat(path.c_str(), &s) == 0)
      latest = std::max(latest.value_or(s.st_mtim.tv_sec), static_cast<std::int64_t>(s.st_mtim.tv_sec));
  };
  for (const auto& name : listing(folder))
    if (name != ".DS_Store" && name != ".git") take(folder + "/" + name);
  // The index is rewritten when files are staged, and the HEAD log grows with commits and
  // checkouts, so git work counts even where the direct entries keep their times.
  take(folder + "/.git/index");
  take(folder + "/.git/logs/HEAD");
  take(folder);
  if (!latest) return std::nullopt;
  return core::ReferenceClock::fromUnixSeconds(static_cast<double>(*latest));
}

std::vector<std::pair<K, std::string>> LiveProjectSpaceScanner::artifactCandidates(const std::string& root) {
  std::vector<std::pair<K, std::string>> out;
  collectArtifacts(root, 0, out);
  return out;
}

// Either callback may be empty. found receives projects in discovery order as they are finished,
// while the returned list is sorted by size at the end.
std::vector<ProjectSpace> LiveProjectSpaceScanner::scan(const std::function<void(int, int)>& progress,
                                                        const std::function<void(const ProjectSpace&)>& found) const {
  const auto discovery = findProjects(home_);
  const int total = static_cast<int>(discovery.roots.size());
  std::vector<ProjectSpace> result;
  for (int i = 0; i < total; ++i) {
    const std::string& root = discovery.roots[static_cast<std::size_t>(i)];
    // Counts finished projects: with three roots the calls are 0, 1 and 2 of 3, then 3 of 3 after
    // the loop.
    if (progress) progress(i, total);
    auto candidates = artifactCandidates(root);
    if (auto it = discovery.derivedData.find(root); it != discovery.derivedData.end())
      for (const auto& folder : it->second) candidates.emplace_back(K::derivedData, folder);
    std::vector<ProjectArtifact> kept;
    // Folders that cannot be measured or take no space are dropped, and a project left with none
    // is neither announced nor returned.
    for (const auto& [kind, path] : candidates)
      if (auto size = LiveStorageScanner::measure(path, home_); size && *size > 0) kept.push_back({kind, path, *size});
    if (kept.empty()) continue;
    ProjectSpace space(root, root.substr(root.rfind('/') + 1), std::move(kept), lastTouched(root));
    // Must come before the move below, which empties the local object. The reference lasts only
    // for the call, so a callback that keeps the project has to copy it.
    if (found) found(space);
    result.push_back(std::move(space));
  }
  if (progress) progress(total, total);
  std::sort(result.begin(), result.end(), [](const ProjectSpace& a, const ProjectSpace& b) {
    if (a.totalSize() != b.totalSize()) return a.totalSize() > b.totalSize();
    return a.root < b.root;
  });
  return result;
}

namespace {

std::optional<std::string> readLink(const std::string& path) {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  // readlink fails for a process that has just ended or may not be inspected; callers then leave
  // that entry out. It writes no terminating zero, so the length has to come from its result.
  if (n <= 0) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

}  // namespace

std::vector<std::string> OpenFiles::openPaths(int pid, const std::string& proc) {
  std::vector<std::pair<int, std::string>> numbered;
  const std::string fdFolder = proc + "/" + std::to_string(pid) + "/fd";
  for (const auto& name : listing(fdFolder)) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    auto target = readLink(fdFolder + "/" + name);
    // Sockets, pipes and anonymous descriptors have no path.
    if (!target || !target->starts_with('/') || !platform::isValidUTF8(*target)) continue;
    numbered.emplace_back(std::stoi(name), std::move(*target));
  }
  // Sorts by number, not by text, which would put descriptor 10 before 2.
  std::sort(numbered.begin(), numbered.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& [fd, path] : numbered) out.push_back(std::move(path));
  return out;
}

// Gathers each process's executable, working folder and open files. Processes may end during the
// walk; their links then cannot be read and they add nothing more.
std::vector<std::string> OpenFiles::inUsePaths(const std::string& proc) {
  std::set<std::string> paths;
  for (const auto& name : listing(proc)) {
    // Nine digits always fit an int, so stoi below cannot overflow and throw. Other entries of the
    // proc folder, such as "self", fail the digit test.
    if (name.empty() || name.size() > 9 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const int pid = std::stoi(name);
    if (pid <= 0) continue;
    const std::string base = proc + "/" + name;
    // The executable is passed through repairedUTF8, whereas a working folder or open file that is
    // not valid UTF-8 is left out.
    if (auto exe = readLink(base + "/exe")) paths.insert(platform::repairedUTF8(platform::executableTarget(*exe)));
    if (auto cwd = readLink(base + "/cwd"); cwd && !cwd->empty() && platform::isValidUTF8(*cwd)) paths.insert(*cwd);
    for (auto& path : openPaths(pid, proc)) paths.insert(std::move(path));
  }
  // The set has merged files opened by several processes, and its order makes the result sorted.
  return {paths.begin(), paths.end()};
}

}  // namespace ombrelith::storage
