/*
 * Works out which app a process or window belongs to, and turns the result into the identity under
 * which its time is recorded. For a window, the process's scope is tried first, then its
 * environment, then the window class, and finally whether the window is this program's own. The
 * first source that names an app wins. If none does, the result carries no bundle ID and
 * identity() yields nothing.
 */
#include "Recorders/DesktopActivity.h"

#include <unistd.h>

#include <string>

#include "Core/Foundation/Files.h"
#include "Platform/AppScopes.h"
#include "Platform/DesktopEntries.h"
#include "Platform/ProcessStart.h"

namespace ombrelith::recorders {
namespace {

// Answers with nothing throughout, so code that holds a DesktopActivity also runs where no desktop
// can be asked.
class UnavailableDesktop final : public DesktopActivity {
 public:
  bool isAvailable() const override { return false; }
  std::optional<RunningApp> frontmost() override { return std::nullopt; }
  std::optional<double> idleSeconds() override { return std::nullopt; }
  Changes poll() override { return {}; }
};

// An app named by its desktop file.
void nameApp(RunningApp& app, const std::filesystem::path& file) {
  app.bundleID = file.stem().string();
  app.bundlePath = file.string();
  // An unreadable entry leaves the name unset, and identity() then falls back to the ID.
  if (const auto entry = platform::readDesktopEntry(file)) app.name = entry->name;
}

}  // namespace

std::optional<core::AppIdentity> RunningApp::identity() const {
  if (!bundleID || bundleID->empty()) return std::nullopt;
  core::AppIdentity app;
  app.id = *bundleID;
  app.bundleID = *bundleID;
  app.name = name && !name->empty() ? *name : *bundleID;
  app.iconKey = bundlePath ? *bundlePath : "other";
  app.kind = core::AppIdentity::Kind::app;
  return app;
}

std::unique_ptr<DesktopActivity> DesktopActivity::unavailable() { return std::make_unique<UnavailableDesktop>(); }

RunningApp runningAppOfProcess(std::int32_t pid) {
  RunningApp app;
  app.pid = pid;
  if (pid <= 0) return app;
  app.launchDate = platform::processStartTime(pid);
  const auto scope = platform::readProcessScope(pid);
  if (!scope.desktopID) return app;
  // The ID is kept even when no desktop file is found for it below; only the path and name are
  // then missing.
  app.bundleID = scope.desktopID;
  if (const auto file = platform::findDesktopFile(*scope.desktopID, platform::dataFoldersFromEnvironment())) {
    app.bundlePath = file->string();
    if (const auto entry = platform::readDesktopEntry(*file)) app.name = entry->name;
  }
  return app;
}

RunningApp runningAppOfWindow(std::optional<std::int32_t> pid, const WindowClass& windowClass) {
  RunningApp app;
  if (pid && *pid > 0) {
    app = runningAppOfProcess(*pid);
    if (app.bundleID) return app;
    if (const auto environment = core::readFile("/proc/" + std::to_string(*pid) + "/environ", 1u << 20))
      if (const auto file = platform::launchedDesktopFile(*environment, *pid)) {
        // A file that cannot be read as an entry is passed over, so the window class still gets
        // its turn.
        if (platform::readDesktopEntry(*file)) {
          nameApp(app, *file);
          return app;
        }
      }
  }
  if (const auto file = platform::findDesktopFileOfWindowClass(windowClass.instance, windowClass.name,
                                                               platform::dataFoldersFromEnvironment())) {
    // The process ID and launch date found earlier stay in place; nameApp() only adds ID, path and
    // name.
    nameApp(app, *file);
    return app;
  }
  // This app's own window is time in Ombrelith whether it was started from
  // its desktop entry or from a build of its own.
  if (pid && *pid == static_cast<std::int32_t>(::getpid())) {
    app.bundleID = std::string(ownDesktopID);
    app.name = "Ombrelith";
    if (const auto file = platform::findDesktopFile(ownDesktopID, platform::dataFoldersFromEnvironment()))
      app.bundlePath = file->string();
  }
  return app;
}

}  // namespace ombrelith::recorders
