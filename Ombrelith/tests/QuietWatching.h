#pragma once

// Watchers that touch nothing of the machine's: sleep and wake are watched
// on no system bus, and the calendar reads a UTC zone file of the test's own
// without resetting the process's zone.

#include <condition_variable>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "App/AppPipelines.h"
#include "Alerts/DesktopNotifications.h"
#include "Platform/Bus.h"
#include "Readouts/WidgetFeed.h"
#include "Simulated/SimulatedSnapshotSource.h"

namespace ombrelith::shell::testing_support {

inline void watchNothingOfTheMachine(app::AppPipelines::Watching& watching, const std::filesystem::path& folder) {
  watching.sleep.openBus = [] {
    return std::expected<platform::Bus, platform::BusError>(
        std::unexpected(platform::BusError{platform::BusError::Kind::absent, {}, {}}));
  };
  std::ofstream(folder / "localtime") << "UTC";
  watching.calendar.zoneFile = folder / "localtime";
  watching.calendar.resetsProcessZone = false;
}

// A pipeline environment of the test's own: simulated figures, the history
// in `historyFile`, notifications on the bus at `notificationBus`, no widget
// feed, no system checks until the pipeline ends, and nothing of the
// machine's watched.
inline app::AppPipelines::Environment quietEnvironment(const std::filesystem::path& folder,
                                                       const std::filesystem::path& historyFile,
                                                       const std::string& notificationBus) {
  app::AppPipelines::Environment environment;
  auto source = std::make_shared<simulated::SimulatedSnapshotSource>();
  environment.liveSource = [source](auto) { return source; };
  environment.historyFile = [historyFile] {
    return std::expected<std::filesystem::path, core::StoreError>(historyFile);
  };
  environment.notifications = alerts::DesktopNotifications::at(notificationBus);
  environment.widgetFeed = [] { return std::unique_ptr<readouts::WidgetFeed>(); };
  environment.checkTiming = {[] { return core::WallClock::system().now(); },
                             [](core::Duration, std::stop_token stop) {
                               std::mutex mutex;
                               std::condition_variable_any never;
                               std::unique_lock lock(mutex);
                               never.wait(lock, stop, [] { return false; });
                               return false;
                             }};
  watchNothingOfTheMachine(environment.watching, folder);
  return environment;
}

}  // namespace ombrelith::shell::testing_support
