#pragma once

// Where the interface reads the installed developer software, runs the
// vulnerability check and upgrades package-manager formulae: the live
// inventory readers, or the simulated inventory.

#include <optional>
#include <string>
#include <vector>

#include "Core/Developer/InstalledSoftware.h"
#include "Core/Developer/Vulnerability.h"

namespace ombrelith::core {

// Every requirement blocks and never fails; call them off the interface
// thread. The interface asks for a plan, shows it, and only after the user
// confirms passes the same formulae once to upgrade(); it asks for nothing
// while an upgrade runs.
class InstalledSoftwareSource {
 public:
  virtual ~InstalledSoftwareSource() = default;
  // The installed items found now.
  virtual std::vector<InstalledSoftware> inventory() = 0;
  // The vulnerability check, or nothing when it did not run.
  virtual std::optional<VulnerabilityScan> vulnerabilities() = 0;
  // What upgrading exactly these formulae would do, changing nothing; no
  // lines for an empty list. Build the command with HomebrewUpgrade.
  virtual std::vector<std::string> upgradePlan(const std::vector<std::string>& formulae) = 0;
  // Upgrades exactly the confirmed formulae; an empty list upgrades nothing.
  virtual UpgradeResult upgrade(const UpgradeConfirmation& confirmation) = 0;
};

}  // namespace ombrelith::core
