#pragma once

// Where startup items come from. The launchd reader lists property lists in
// the LaunchAgents and LaunchDaemons folders and inside installed app bundles
// exactly as those layouts are; on this system those folders are absent, so
// the live list comes from the desktop's own startup entries (see
// LinuxStartupSource.h). Neither source fails or logs: whatever cannot be read
// is skipped or handed on as missing.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Records/ProcessReading.h"
#include "Startup/StartupItem.h"
#include "Startup/StartupScanner.h"

namespace ombrelith::startup {

class StartupSource {
 public:
  virtual ~StartupSource() = default;
  virtual std::vector<StartupItem> items() const = 0;
  // The system's own jobs, counted but not listed.
  virtual int macOSItemCount() const = 0;

  // The same two reads as the Startup page makes them: a source that can
  // fail (a fake, a remote one) says why in a sentence for the user. The
  // sources here never fail, so by default these only wrap the reads above.
  virtual std::expected<std::vector<StartupItem>, std::string> readItems() const { return items(); }
  virtual std::expected<std::int64_t, std::string> readMacOSItemCount() const { return macOSItemCount(); }
};

struct InstalledApps {
  // Apps directly in each folder or one folder below, in name order.
  static std::vector<InstalledApp> find(const std::vector<std::filesystem::path>& folders);
  // The app whose Contents/Info.plist names a bundle identifier.
  static std::optional<InstalledApp> app(const std::filesystem::path& bundle);
};

struct RunningExecutables {
  // The executables of the processes this user may see, from <proc>/<pid>/exe.
  static std::set<std::string> current(const std::filesystem::path& proc = "/proc");
  static std::set<std::string> paths(const std::vector<core::ProcessReading>& readings);
};

class LaunchdStartupSource final : public StartupSource {
 public:
  struct Folders {
    std::filesystem::path home;
    std::filesystem::path userLaunchAgents;
    std::filesystem::path launchAgents;
    std::filesystem::path launchDaemons;
    std::filesystem::path systemLaunchAgents;
    std::filesystem::path systemLaunchDaemons;
    std::vector<std::filesystem::path> applicationFolders;
    static Folders standard();
  };

  LaunchdStartupSource(Folders folders, std::function<std::set<std::string>()> runningExecutables,
                       bool includesMainApp);

  std::vector<StartupItem> items() const override;
  int macOSItemCount() const override;

  // The names ending in ".plist", in code-point order; no subfolder is entered.
  static std::vector<std::filesystem::path> plistFiles(const std::filesystem::path& folder);
  static std::vector<StartupItem> bundleItems(const std::string& appPath, const StartupEnvironment& environment);
  // This program never runs from an app bundle here, so it has no login item
  // of its own; kept so the list is built the same way everywhere.
  static std::optional<StartupItem> ownLoginItem(const StartupEnvironment& environment);
  // No service-management registry exists here: never a status.
  static std::optional<LoginItemsStatus> loginItemsStatus(const std::string& plistPath);

  // The environment a listing uses: existence on disk, apps from their
  // bundles, links resolved.
  static StartupEnvironment environment(std::string home, std::vector<InstalledApp> apps,
                                        std::set<std::string> running);

  const Folders& folders() const { return folders_; }

 private:
  Folders folders_;
  std::function<std::set<std::string>()> runningExecutables_;
  bool includesMainApp_;
};

// Reads a whole file of a startup folder; nothing when it cannot be read or
// is larger than any real job description.
std::optional<std::string> readStartupFile(const std::filesystem::path& file);

}  // namespace ombrelith::startup
