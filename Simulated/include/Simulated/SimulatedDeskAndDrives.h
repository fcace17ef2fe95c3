#pragma once

// Demonstration desk, internal-drive health and mounted drives: fixed rows,
// no random numbers; only the network-file-system counters move, by fixed
// steps.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/ExternalDrive.h"
#include "Core/Devices/NetworkDrives.h"
#include "Core/Foundation/Clock.h"
#include "Core/Records/DeskSource.h"
#include "Core/Rules/DriveHealthVerdict.h"

namespace ombrelith::simulated {

// Two external 4K displays on a dock, the lid closed.
class SimulatedDesk final : public core::DeskSource {
 public:
  core::DeskSample sample(core::Date at) override;
  core::DeskDetails details() override;
};

// One healthy internal drive.
class SimulatedDriveHealth final : public core::DriveHealthSource {
 public:
  std::vector<core::DriveHealth> health() override;
};

// External and network drives. An absent list becomes the two demonstration
// drives of its kind; a given one, even empty, is kept as it is. Calls run
// one at a time, so two counter reads get two consecutive pairs.
class SimulatedMountedDrives final : public core::MountedDriveSource {
 public:
  static constexpr const char* mediaServer = "nas.local";
  static constexpr const char* projectsServer = "fileserver.local";

  explicit SimulatedMountedDrives(std::optional<std::vector<core::ExternalDrive>> external = std::nullopt,
                                  std::optional<std::vector<core::NetworkDrive>> network = std::nullopt,
                                  const core::WallClock& clock = core::WallClock::system());

  std::vector<core::ExternalDrive> externalDrives() override;
  // Drops every external drive with that id.
  void forget(const std::string& id) override;
  std::vector<core::NetworkDrive> networkDrives() override;
  // 40 more reads and 10 more writes on every call.
  std::optional<core::NFSCounters> nfsCounters() override;

 private:
  std::mutex mutex_;
  std::vector<core::ExternalDrive> external_;
  const std::vector<core::NetworkDrive> network_;
  core::NFSCounters nfs_{1'000'000, 200'000};
};

}  // namespace ombrelith::simulated
