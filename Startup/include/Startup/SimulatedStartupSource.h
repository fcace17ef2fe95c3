#pragma once

// The startup items of the demonstration mode and of previews: a fixed,
// varied set on an imaginary computer whose home folder is "/home/demo",
// built from autostart entries and systemd unit files through the same
// readers as the live list, so owners, flags, states, schedules and running
// states follow the live rules. It is also the toggle of the user's own
// entries and units, which it switches in memory only: nothing on disk is
// read or changed.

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
  static constexpr const char* home = "/home/demo";

  // Where a demo file lies, as the live source's folders.
  enum class Place { userAutostart, systemAutostart, userUnits, adminUserUnits, systemUnits };

  // One demo file: its name, where it lies, its text (nothing: unreadable),
  // the text of its timer, and whether a target's folder links it.
  struct Entry {
    std::string file;
    Place place = Place::userAutostart;
    std::optional<std::string> text;
    std::optional<std::string> timer;
    bool enabled = true;
  };
  static const std::vector<Entry>& entries();
  static const std::vector<InstalledApp>& apps();
  static StartupEnvironment environment();

  // The entries in table order.
  std::vector<StartupItem> items() const override;
  int macOSItemCount() const override { return 214; }

  // Only the demo user's own entries and units switch; anything else is
  // refused as not in the folder.
  std::expected<void, ToggleError> disable(const StartupItem& item) const override;
  std::expected<void, ToggleError> enable(const StartupItem& item) const override;

 private:
  mutable std::mutex lock_;
  // The user's files switched from the table's state, by file name.
  mutable std::set<std::string> flipped_;
};

}  // namespace ombrelith::startup
