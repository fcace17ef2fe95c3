#pragma once

// Turns what the startup sources find on disk into startup items: one launchd
// property list, one login-item app inside another app, or the app's own login
// item. Pure rules: every fact about the world comes in through one
// StartupEnvironment, so live, fixture and demonstration sources share them.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Startup/StartupItem.h"

namespace ombrelith::startup {

struct InstalledApp {
  std::string name;
  std::string bundleID;
  std::string path;
  friend bool operator==(const InstalledApp&, const InstalledApp&) = default;
};
OMBRELITH_RECORD(InstalledApp, name, bundleID, path);
OMBRELITH_JSON_CODING(InstalledApp);

// Its functions must be safe to call from any thread.
struct StartupEnvironment {
  std::string home;
  std::vector<InstalledApp> apps;  // in the order matches are preferred
  std::function<bool(const std::string&)> exists;
  std::function<std::optional<InstalledApp>(const std::string&)> appAt;
  std::function<std::optional<LoginItemsStatus>(const std::string&)> loginItemsStatus;
  std::set<std::string> runningExecutables;
  std::function<std::string(const std::string&)> resolveSymlinks;
};

struct StartupResolution {
  struct Program {
    std::optional<std::string> named;
    std::optional<std::string> executable;
  };

  static StartupOwner owner(const std::optional<LaunchdPlist>& plist, const std::string& label,
                            const std::optional<std::string>& executablePath,
                            const std::optional<std::string>& containingApp, const std::vector<InstalledApp>& apps,
                            const std::function<std::optional<InstalledApp>(const std::string&)>& appAt);
  static std::vector<StartupFlag> flags(const std::optional<std::string>& programNamed,
                                        const std::optional<std::string>& executablePath,
                                        const std::optional<std::string>& scriptPath, const std::string& home,
                                        const std::function<bool(const std::string&)>& exists);
  static StartupState state(const std::optional<LaunchdPlist>& plist, StartupLocation location,
                            std::optional<LoginItemsStatus> status);
  static Program program(const LaunchdPlist& plist, const std::optional<std::string>& appPath,
                         const std::function<bool(const std::string&)>& exists);
  static std::optional<std::string> resolveProgram(const std::string& named,
                                                   const std::function<bool(const std::string&)>& exists);
  static std::optional<std::string> scriptPath(const std::optional<std::string>& executablePath,
                                               const std::vector<std::string>& arguments);
  static std::optional<std::string> enclosingApp(std::string_view path);
  static std::optional<InstalledApp> appForLabel(std::string_view label, const std::vector<InstalledApp>& apps);
};

struct StartupScanner {
  // `contents` is absent when the file could not be read.
  static StartupItem item(const std::string& plistPath, const std::optional<std::string>& contents,
                          StartupLocation location, const std::optional<std::string>& containingApp,
                          const StartupEnvironment& environment);
  static StartupItem loginItemInApp(const std::string& bundlePath, const std::optional<std::string>& bundleID,
                                    const std::string& name, const std::optional<std::string>& executableName,
                                    const std::optional<std::string>& containingApp,
                                    const StartupEnvironment& environment);
  static StartupItem mainAppItem(const InstalledApp& app, const std::optional<std::string>& executablePath,
                                 LoginItemsStatus status, const StartupEnvironment& environment);
  static std::optional<bool> isRunning(const std::optional<std::string>& executablePath,
                                       const std::optional<std::string>& scriptPath,
                                       const StartupEnvironment& environment);
};

// Path text helpers shared by the startup code: the platform's standardized
// form ("~" expanded with `home`, "." and empty components dropped, ".."
// folded), the last component, the folder, and the name without extension.
std::string standardizedStartupPath(std::string_view path, std::string_view home = {});
std::string lastComponent(std::string_view path);
std::string withoutLastComponent(std::string_view path);
std::string withoutExtension(std::string_view name);

}  // namespace ombrelith::startup
