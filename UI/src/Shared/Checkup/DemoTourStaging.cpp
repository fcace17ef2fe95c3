/*
 * Builds the invented slowdown that the demo tour diagnoses in place of the live figures. Starting
 * from one real snapshot, it raises the system load, adds one busy app and one busy system
 * process, and returns three snapshots a second apart that are otherwise the same.
 */
#include "UI/Shared/Checkup/DemoTourStaging.h"

#include <set>
#include <string>
#include <string_view>

#include "Simulated/SimulatedNames.h"

namespace ombrelith::ui::DemoTour {

namespace {

constexpr std::string_view stagedAppID = simulated::SimulatedNames::ide.id;
constexpr std::int32_t stagedPID = 99001;

}  // namespace

std::vector<core::Snapshot> stagedSlowdown(const core::Snapshot& snapshot) {
  const auto& perCore = snapshot.system.cpu.perCorePercent;
  // Per-app figures are shares of the whole machine. On 8 cores the app's 300 becomes 37.5 percent
  // and the indexer's 60 becomes 7.5. With no core list, or one core, the divisor is 1.
  const double cores = perCore.size() < 2 ? 1.0 : static_cast<double>(perCore.size());

  core::SystemSample system = snapshot.system;
  system.cpu.totalPercent = 84;
  system.cpu.userPercent = 70;
  system.cpu.systemPercent = 14;
  system.cpu.perCorePercent.assign(perCore.size(), 84);
  system.memory.usedBytes = (system.memory.totalBytes / 10) * 9;
  system.memory.swapUsedBytes = 2'100'000'000;
  system.memory.pressure = core::MemoryPressure::warning;
  system.memory.availableLevel = 12;

  core::AppAggregate staged;
  staged.app = {std::string(stagedAppID), std::string(simulated::SimulatedNames::ide.name), std::string(stagedAppID),
                std::string(simulated::SimulatedNames::ide.path), core::AppIdentity::Kind::app};
  staged.processCount = 14;
  staged.cpuPercent = 300 / cores;
  staged.memoryBytes = 6'400'000'000;
  staged.energyMW = 9'000;
  staged.diskReadBPS = 0;
  staged.diskWriteBPS = 20'000'000;
  staged.netInBPS = 0;
  staged.netOutBPS = 0;
  staged.gpuPercent = 0;

  core::ProcessSample indexer;
  indexer.pid = stagedPID;
  indexer.app = core::AppIdentity::system().id;
  indexer.name = std::string(simulated::SimulatedNames::indexer);
  indexer.cpuPercent = 60 / cores;
  indexer.footprintBytes = 300'000'000;

  // An app already running under the staged ID is left out, so the ID appears once in the list.
  std::vector<core::AppAggregate> apps{staged};
  for (const auto& app : snapshot.apps)
    if (app.app.id != stagedAppID) apps.push_back(app);
  std::vector<core::ProcessSample> processes = snapshot.processes;
  processes.push_back(indexer);
  std::set<std::int32_t> systemPIDs = snapshot.systemPIDs;
  systemPIDs.insert(stagedPID);

  std::vector<core::Snapshot> staging;
  // Each copy gets its own time, 1, 2 and 3 seconds after the source snapshot.
  for (int k = 1; k <= 3; ++k)
    staging.emplace_back(snapshot.at + std::chrono::seconds(k), std::chrono::seconds(1), system, apps, processes,
                         std::nullopt, systemPIDs);
  return staging;
}

}  // namespace ombrelith::ui::DemoTour
