#pragma once

// Watchers that touch nothing of the machine's: sleep and wake are watched
// on no system bus, and the calendar reads a UTC zone file of the test's own
// without resetting the process's zone.

#include <expected>
#include <filesystem>
#include <fstream>

#include "App/AppPipelines.h"
#include "Platform/Bus.h"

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

}  // namespace ombrelith::shell::testing_support
