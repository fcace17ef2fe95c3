/*
 * Finds Photos libraries and reports the space their parts take. report() joins the bundles in the
 * Pictures folder with the Spotlight hits through candidates(), then state() walks those that
 * exist under the home folder and adds up each file's allocated bytes by part; the rest are listed
 * as not measured. measure() runs the same walk for one given path, wherever it lies.
 */
#include "Storage/PhotosLibraryFinder.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "FinderFiles.h"
#include "Platform/ChildProcess.h"

namespace ombrelith::storage {

namespace ff = finderfiles;

namespace {

std::optional<std::string> resolvedPhotosPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return std::nullopt;
  return std::string(buffer);
}

}  // namespace

// An empty spotlight function falls back to the mdfind search; a given one replaces it.
LivePhotosLibrary::LivePhotosLibrary(std::string home, Spotlight spotlight)
    : home_(std::move(home)), spotlight_(spotlight ? std::move(spotlight) : Spotlight(&spotlightSearch)) {}

std::vector<std::string> LivePhotosLibrary::spotlightSearch() {
  platform::ChildRequest request;
  request.path = "/usr/bin/mdfind";
  request.arguments = {"kMDItemContentType == 'com.apple.photos.library'"};
  request.timeout = std::chrono::seconds(10);
  auto run = platform::runChild(request);
  if (!run) return {};
  std::vector<std::string> lines;
  for (std::string_view rest = run->output; !rest.empty();) {
    const auto newline = rest.find('\n');
    // A last line without a newline still counts: find gives npos, substr takes the rest, and the
    // loop then ends.
    if (auto line = rest.substr(0, newline); !line.empty()) lines.emplace_back(line);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
  }
  return lines;
}

std::vector<std::string> LivePhotosLibrary::candidates(const std::string& home,
                                                       const std::vector<std::string>& spotlight,
                                                       const std::optional<std::vector<std::string>>& pictures) {
  const std::string folder = home + "/Pictures";
  std::vector<std::string> paths;
  for (const auto& name : pictures ? *pictures : ff::namesIn(folder).value_or(std::vector<std::string>{}))
    if (name.ends_with(".photoslibrary")) paths.push_back(folder + "/" + name);
  paths.insert(paths.end(), spotlight.begin(), spotlight.end());
  // Both sources pass this filter, so a Spotlight hit in a Trash, a backup or below a Library
  // folder drops out.
  std::erase_if(paths, [](const std::string& p) {
    if (!p.ends_with(".photoslibrary")) return true;
    for (const char* piece : {"/Library/", "/.Trash/", "/.Trashes/", "Backups.backupdb", "/.timemachine/"})
      if (p.find(piece) != std::string::npos) return true;
    return false;
  });
  // unique drops only neighbours, so the sort must come first; a library found by both sources
  // then appears once.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

core::PhotosLibraryReport::State LivePhotosLibrary::state(const std::string& library) {
  using Report = core::PhotosLibraryReport;
  // Tells a library that cannot be listed apart from one that was measured and holds nothing.
  if (!ff::namesIn(library)) return Report::NoAccess{};
  // The base is resolved like each file below, so a symlink above the library does not make its
  // own files look foreign.
  const std::string base = resolvedPhotosPath(library).value_or(library);
  core::PhotosLibraryParts parts;
  ff::walk(library, {}, [&](const std::string& path, const ff::EntryFacts& facts) {
    if (!facts.isRegular) return;
    const std::string resolved = resolvedPhotosPath(path).value_or(path);
    // Inside the library only when the base is followed by a separator: a
    // sibling named like the library with more after it is not inside it.
    const std::string relative =
        resolved.starts_with(base + "/") ? resolved.substr(base.size()) : resolved.substr(resolved.rfind('/') + 1);
    parts.add(facts.allocated, core::PhotosLibraryParts::part(relative));
  });
  return Report::Measured{parts};
}

std::vector<core::PhotosLibraryReport> LivePhotosLibrary::report() {
  std::vector<core::PhotosLibraryReport> reports;
  for (const auto& path : candidates(home_, spotlight_())) {
    // The home test comes first, so a hit outside the home folder is not even probed.
    const bool inHome = path.starts_with(home_ + "/") && ff::exists(path);
    reports.push_back(
        {path, inHome ? state(path) : core::PhotosLibraryReport::State{core::PhotosLibraryReport::NotMeasured{}}});
  }
  return reports;
}

core::PhotosLibraryReport LivePhotosLibrary::measure(const std::string& path) {
  if (!ff::exists(path)) return {path, core::PhotosLibraryReport::NotMeasured{}};
  return {path, state(path)};
}

}  // namespace ombrelith::storage
