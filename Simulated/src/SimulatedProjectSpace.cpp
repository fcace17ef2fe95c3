/*
 * Hands out a fixed demonstration list of developer project folders with their build artifacts,
 * sorted largest first. Paths hang off one projects folder, and the last-use dates are counted
 * back from now_, so only they move with the time given to the scanner.
 */
#include "Simulated/SimulatedProjectSpace.h"

#include <algorithm>
#include <chrono>

#include "Simulated/SimulatedNames.h"

namespace ombrelith::simulated {

std::vector<storage::ProjectSpace> SimulatedProjectSpaceScanner::scan(
    const std::function<void(int, int)>& progress, const std::function<void(const storage::ProjectSpace&)>&) const {
  using Kind = storage::ProjectArtifact::Kind;
  using std::chrono::seconds;
  const std::string developer = std::string(SimulatedNames::projectsFolder) + "/";
  std::vector<storage::ProjectSpace> projects{
      {developer + "storefront-web",
       "storefront-web",
       {{Kind::nodeModules, developer + "storefront-web/node_modules", 1'840'000'000},
        {Kind::frameworkCache, developer + "storefront-web/.next", 610'000'000}},
       now_ - seconds(3'600)},
      {developer + "android-app",
       "android-app",
       {{Kind::gradleBuild, developer + "android-app/app/build", 6'000'000'000},
        {Kind::gradleCache, developer + "android-app/.gradle", 820'000'000}},
       now_ - seconds(8'208'000)},
      {developer + "ingest",
       "ingest",
       {{Kind::rustTarget, developer + "ingest/target", 4'200'000'000}},
       now_ - seconds(12'096'000)},
      {developer + "api",
       "api",
       {{Kind::pythonEnvironment, developer + "api/.venv", 480'000'000},
        {Kind::pythonCaches, developer + "api/.mypy_cache", 62'000'000}},
       now_ - seconds(172'800)},
  };
  // The single report is already complete, since nothing is walked. Both fours are written by hand
  // and match the four projects above, so they must change with the list. The second callback has
  // no name and is not called.
  if (progress) progress(4, 4);
  std::ranges::stable_sort(projects, [](const auto& a, const auto& b) { return a.totalSize() > b.totalSize(); });
  return projects;
}

}  // namespace ombrelith::simulated
