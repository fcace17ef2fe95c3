/*
 * Builds the set of sources the hub asks on demand, either all simulated or all live, and puts it
 * into the hub. One flag picks the branch, so a set doesn't mix the two kinds. The live process
 * details are one object shared by every live set, while the other sources are made anew on each
 * call.
 */
#include "App/HubSources.h"

#include "Core/Foundation/Clock.h"
#include "Grouping/LiveSleepBlockers.h"
#include "Projects/ProcessDetailsSource.h"
#include "Projects/SimulatedProcessDetails.h"
#include "Sampling/LiveCrashReports.h"
#include "Sensors/LiveDriveHealth.h"
#include "Simulated/SimulatedDeskAndDrives.h"
#include "Simulated/SimulatedProcessSource.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSystemSources.h"
#include "Simulated/SimulatedThirtyDayHistory.h"

namespace ombrelith::app {

namespace {

const std::shared_ptr<projects::LiveProcessDetailsSource>& hubSharedProcessDetails() {
  // Made on the first live call and kept until the program exits, so later calls get the same
  // object. A simulated run doesn't create it.
  static const auto details =
      std::make_shared<projects::LiveProcessDetailsSource>([] { return core::WallClock::system().now(); });
  return details;
}

}  // namespace

ui::AppServices::OnDemandSources HubSources::onDemand(bool simulated) {
  ui::AppServices::OnDemandSources sources;
  if (simulated) {
    // Read once, so the simulated details are built around one fixed moment.
    const core::Date now = core::WallClock::system().now();
    sources.audio = std::make_shared<simulated::SimulatedAudioSource>();
    sources.processDetails = std::make_shared<projects::SimulatedProcessDetailsSource>(
        now, projects::SimulatedProcessDetailsSource::CatalogPIDs{});
    sources.processArguments = std::make_shared<simulated::SimulatedProcessArguments>();
    sources.driveHealth = std::make_shared<simulated::SimulatedDriveHealth>();
    sources.sleepBlockers = std::make_shared<simulated::SimulatedSleepBlockers>();
    sources.crashReports = std::make_shared<simulated::SimulatedCrashReports>();
    sources.softwareUpdates = std::make_shared<simulated::SimulatedSoftwareUpdates>();
    return sources;
  }
  // Neither audio nor softwareUpdates is assigned on this path; both keep their default values.
  sources.processDetails = hubSharedProcessDetails();
  sources.processArguments = std::make_shared<projects::LiveProcessArguments>();
  sources.driveHealth = std::make_shared<sensors::LiveDriveHealth>();
  sources.sleepBlockers = std::make_shared<grouping::LiveSleepBlockers>();
  sources.crashReports = std::make_shared<sampling::LiveCrashReports>();
  return sources;
}

// Replaces the whole set, so sources put there earlier are lost.
void HubSources::install(ui::AppServices& hub, bool simulated) { hub.sources() = onDemand(simulated); }

}  // namespace ombrelith::app
