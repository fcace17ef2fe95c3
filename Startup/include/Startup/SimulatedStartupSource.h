#pragma once

// The startup items of the demonstration mode and of previews: a fixed,
// varied set on an imaginary computer whose home folder is "/Users/demo",
// built from property-list documents through the same scanner as the live
// list, so owners, flags, states, schedules and running states follow the
// live rules. It is also the toggle of its own user agents, which it switches
// in memory only: nothing on disk is read or changed.

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Startup/StartupScanner.h"
#include "Startup/StartupSource.h"
#include "Startup/UserLaunchAgentToggle.h"

namespace ombrelith::startup {

class SimulatedStartupSource final : public StartupSource, public StartupItemToggling {
 public:
  static constexpr const char* home = "/Users/demo";

  // One demo job: its label (also its file name), where it lies, the app
  // that holds it, and its property list's top-level dictionary as XML.
  struct Entry {
    std::string name;
    StartupLocation location = StartupLocation::userLaunchAgents;
    std::optional<std::string> app;
    std::string keys;
  };
  static const std::vector<Entry>& entries();
  static const std::vector<InstalledApp>& apps();
  static StartupEnvironment environment();

  // The 13 jobs in table order, then the 3 login items.
  std::vector<StartupItem> items() const override;
  int macOSItemCount() const override { return 911; }

  // Only the demo's user agents switch; anything else is refused as not in
  // the folder.
  std::expected<void, ToggleError> disable(const StartupItem& item) const override;
  std::expected<void, ToggleError> enable(const StartupItem& item) const override;

 private:
  mutable std::mutex lock_;
  mutable std::set<std::string> disabled_;  // file names without extension
};

}  // namespace ombrelith::startup
