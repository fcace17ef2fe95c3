#include "Storage/LiveProjectGlance.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>

#include "Core/Developer/ProjectFolders.h"
#include "Platform/ProcessFiles.h"
#include "Storage/LiveStorageScanner.h"
#include "Storage/ProjectSpace.h"

namespace ombrelith::storage {

namespace {

constexpr std::size_t maxTextBytes = 1u << 20;
constexpr std::size_t maxFoldersBelowRoot = 300;

// Bundles and Xcode project folders are looked at by their names only: what
// is inside them says nothing about the project's own languages.
bool isBundleComponent(std::string_view name) {
  return name.ends_with(".xcodeproj") || name.ends_with(".xcworkspace") || name.ends_with(".app");
}

bool insideBundle(std::string_view relativePath) {
  while (!relativePath.empty()) {
    const auto slash = relativePath.find('/');
    if (isBundleComponent(relativePath.substr(0, slash))) return true;
    if (slash == std::string_view::npos) break;
    relativePath.remove_prefix(slash + 1);
  }
  return false;
}

// An empty file or one that is not UTF-8 tells the inspection nothing.
std::optional<std::string> acceptedText(std::optional<std::string> bytes) {
  if (!bytes || bytes->empty() || !platform::isValidUTF8(*bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

LiveProjectGlance::LiveProjectGlance(std::string home, Measure measure, Clock clock)
    : home_(std::move(home)), measure_(std::move(measure)), clock_(std::move(clock)) {
  if (!measure_)
    measure_ = [home = home_](const std::string& folder) { return LiveStorageScanner::measure(folder, home); };
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

std::vector<core::MarkerFolder> LiveProjectGlance::markerFolders(const std::string& root) {
  core::ProjectFolders::Limits limits;
  limits.depth = 2;
  limits.folders = maxFoldersBelowRoot;
  limits.fileBytes = maxTextBytes;
  auto folders = core::ProjectFolders::collect(root, limits);
  if (!folders) return {core::MarkerFolder{"", {}}};
  std::erase_if(*folders, [](const core::MarkerFolder& f) { return insideBundle(f.path); });
  // The reader may hand back one folder more than asked; the root comes first.
  if (folders->size() > 1 + maxFoldersBelowRoot) folders->resize(1 + maxFoldersBelowRoot);
  return std::move(*folders);
}

std::optional<std::string> LiveProjectGlance::readText(const std::string& path) {
  const std::filesystem::path file(path);
  if (!file.is_absolute() || !file.has_filename()) return std::nullopt;
  return acceptedText(core::ProjectFolders::readFile(file.parent_path(), file.filename().string(), maxTextBytes));
}

std::vector<core::ProjectGlance> LiveProjectGlance::glances(const Progress& update, std::stop_token stop) {
  auto report = [&](const std::vector<core::ProjectGlance>& list) {
    if (update) update(list);
  };

  std::vector<core::ProjectGlance> list;
  for (const auto& root : LiveProjectSpaceScanner::findProjects(home_).roots) {
    if (stop.stop_requested()) break;
    // Marker files are read relative to the root, so no link below it is
    // followed and nothing outside it is read.
    auto inspection = core::ProjectMarkers::inspect(markerFolders(root), [&](const std::string& relative) {
      return acceptedText(core::ProjectFolders::readFile(root, relative, maxTextBytes));
    });
    const auto slash = root.rfind('/');
    list.push_back(core::ProjectGlance{root, slash == std::string::npos ? root : root.substr(slash + 1),
                                       std::move(inspection.languages), std::move(inspection.runtime), std::nullopt,
                                       LiveProjectSpaceScanner::lastTouched(root)});
  }
  list = core::ProjectGlance::sorted(std::move(list));
  report(list);

  auto lastReport = clock_();
  for (auto& glance : list) {
    if (stop.stop_requested()) break;
    glance.sizeBytes = measure_(glance.root);
    if (const auto now = clock_(); now - lastReport >= reportInterval) {
      report(list);
      lastReport = now;
    }
  }
  report(list);
  return list;
}

}  // namespace ombrelith::storage
