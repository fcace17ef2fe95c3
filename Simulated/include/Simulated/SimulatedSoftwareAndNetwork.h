#pragma once

// Demonstration software inventory, network connection, interface inventory
// and Wi-Fi neighbourhood. Nothing runs a package manager or reads an
// interface; addresses come from private and documentation ranges.

#include <optional>
#include <string>
#include <vector>

#include "Core/Developer/InstalledSoftwareSource.h"
#include "Core/Foundation/Clock.h"
#include "Core/Network/NetworkDetails.h"
#include "Core/Network/NetworkInterface.h"
#include "Core/Network/WiFiScan.h"

namespace ombrelith::simulated {

// Six installed items, a scan with one vulnerable package, an upgrade that
// always succeeds and changes nothing.
class SimulatedInstalledSoftware final : public core::InstalledSoftwareSource {
 public:
  std::vector<core::InstalledSoftware> inventory() override;
  std::optional<core::VulnerabilityScan> vulnerabilities() override;
  // One line per name, in order: the name and " → newest".
  std::vector<std::string> upgradePlan(const std::vector<std::string>& formulae) override;
  core::UpgradeResult upgrade(const core::UpgradeConfirmation&) override { return {true, ""}; }
};

// Wi-Fi in a home network behind a router.
class SimulatedNetworkDetails final : public core::NetworkDetailsSource {
 public:
  std::optional<core::NetworkDetails> details() override;
};

// Seven interfaces in display order. They are built once per process, on
// the first call (the Wi-Fi lease ends 14 hours after it), and reused.
class SimulatedNetworkInterfaces final : public core::NetworkInterfacesSource {
 public:
  explicit SimulatedNetworkInterfaces(const core::WallClock& clock = core::WallClock::system()) : clock_(clock) {}
  std::vector<core::NetworkInterfaceInfo> interfaces() override;

 private:
  const core::WallClock& clock_;
};

// The same neighbourhood on every call, stamped with the time of the call.
class SimulatedWiFiScan final : public core::WiFiScanSource {
 public:
  explicit SimulatedWiFiScan(const core::WallClock& clock = core::WallClock::system()) : clock_(clock) {}
  core::WiFiScanReading scan() override;

 private:
  const core::WallClock& clock_;
};

}  // namespace ombrelith::simulated
