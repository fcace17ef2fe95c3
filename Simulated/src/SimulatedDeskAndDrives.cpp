/*
 * Supplies a demonstration desk, a drive health report and mounted drives. The desk and health
 * answers are constants rebuilt on each call. The mounted drives keep state: forget() shrinks the
 * list of external drives and nfsCounters() raises its totals, both under one mutex.
 */
#include "Simulated/SimulatedDeskAndDrives.h"

#include <chrono>

#include "Simulated/SimulatedNames.h"

namespace ombrelith::simulated {

namespace {

// The first drive is dated builtAt and the second 12 days earlier (1'036'800 s). Both dates stay
// as they were at construction and do not move with the clock.
std::vector<core::ExternalDrive> demoExternalDrives(core::Date builtAt) {
  using H = core::ExternalDrive::Health;
  return {
      {"sim-backup",
       "Backup",
       std::string(SimulatedNames::rootFileSystem),
       "Samsung PSSD T7",
       "USB",
       {2'000'000'000'000, 812'000'000'000},
       H::notReported,
       std::nullopt,
       builtAt,
       true},
      {"sim-archive",
       "Archive",
       "exfat",
       "WD My Passport",
       "USB",
       {4'000'000'000'000, 1'250'000'000'000},
       H::good,
       std::nullopt,
       builtAt - std::chrono::duration<double>(1'036'800),
       false},
  };
}

// The drive that does not respond still carries a space figure.
std::vector<core::NetworkDrive> demoNetworkDrives() {
  using K = core::NetworkDrive::Kind;
  return {
      {"/mnt/Media", "Media", SimulatedMountedDrives::mediaServer, K::smb,
       core::NetworkDrive::Responding{{8'000'000'000'000, 2'100'000'000'000}}},
      {"/mnt/Projects", "Projects", SimulatedMountedDrives::projectsServer, K::nfs,
       core::NetworkDrive::NotResponding{core::DriveSpace{2'000'000'000'000, 500'000'000'000}}},
  };
}

}  // namespace

// These figures match the history store's samples for a day with displays, so change the two
// together.
core::DeskSample SimulatedDesk::sample(core::Date at) { return {at, 2, 3'840, 2'160, true}; }

core::DeskDetails SimulatedDesk::details() {
  using C = core::DeskPortContent;
  core::DeskDetails desk;
  desk.displays = {
      {2, "LG HDR 4K", false, true, 3'840, 2'160, 2'560, 1'440, 60.0, 27.0, std::nullopt, false},
      {3, "Dell U2723QE", false, false, 3'840, 2'160, 1'920, 1'080, 60.0, 27.0, std::nullopt, false},
  };
  // Two ports carry display content, in step with the two displays above; a port with nothing
  // plugged in has an empty list.
  desk.ports = {
      {"USB-C 1", true, {C::display, C::thunderbolt, C::usb}},
      {"USB-C 2", false, {}},
      {"USB-C 3", true, {C::power}},
      {"HDMI", true, {C::display}},
      {std::string(SimulatedNames::chargerPort), false, {}},
  };
  desk.devices = {
      {"TS4", "CalDigit, Inc.", "Up to 40 Gb/s", true},
      {"Keychron K8", "Keychron", "12 Mb/s", false},
      {"USB Audio Device", "Focusrite", "480 Mb/s", false},
  };
  desk.lidClosed = false;
  return desk;
}

std::vector<core::DriveHealth> SimulatedDriveHealth::health() {
  return {core::DriveHealth{0, std::string(SimulatedNames::driveModel), true, 2, 100, 99, 0, 38.0, 31'000'000'000'000,
                            18'400'000'000'000, 2'140, 3, 0}};
}

// An absent list selects the demonstration drives, while a list that is given but empty is kept,
// which allows a machine with no drives.
SimulatedMountedDrives::SimulatedMountedDrives(std::optional<std::vector<core::ExternalDrive>> external,
                                               std::optional<std::vector<core::NetworkDrive>> network,
                                               const core::WallClock& clock)
    : external_(external ? std::move(*external) : demoExternalDrives(clock.now())),
      network_(network ? std::move(*network) : demoNetworkDrives()) {}

std::vector<core::ExternalDrive> SimulatedMountedDrives::externalDrives() {
  // The copy is made under the lock, so a later forget() does not alter the list a caller already
  // holds.
  std::lock_guard lock(mutex_);
  return external_;
}

// An ID that matches no drive changes nothing.
void SimulatedMountedDrives::forget(const std::string& id) {
  std::lock_guard lock(mutex_);
  std::erase_if(external_, [&](const core::ExternalDrive& drive) { return drive.id == id; });
}

std::vector<core::NetworkDrive> SimulatedMountedDrives::networkDrives() { return network_; }

// Each call moves the totals on by 40 reads and 10 writes, so a caller comparing two consecutive
// answers sees a constant step, whatever time has passed between them.
std::optional<core::NFSCounters> SimulatedMountedDrives::nfsCounters() {
  std::lock_guard lock(mutex_);
  nfs_.reads += 40;
  nfs_.writes += 10;
  return nfs_;
}

}  // namespace ombrelith::simulated
