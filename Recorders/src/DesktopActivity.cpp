#include "Recorders/DesktopActivity.h"

#include "Platform/AppScopes.h"
#include "Platform/DesktopEntries.h"
#include "Platform/ProcessStart.h"

namespace ombrelith::recorders {
namespace {

class UnavailableDesktop final : public DesktopActivity {
 public:
  bool isAvailable() const override { return false; }
  std::optional<RunningApp> frontmost() override { return std::nullopt; }
  std::optional<double> idleSeconds() override { return std::nullopt; }
  Changes poll() override { return {}; }
};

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
  app.bundleID = scope.desktopID;
  if (const auto file = platform::findDesktopFile(*scope.desktopID, platform::dataFoldersFromEnvironment())) {
    app.bundlePath = file->string();
    if (const auto entry = platform::readDesktopEntry(*file)) app.name = entry->name;
  }
  return app;
}

}  // namespace ombrelith::recorders
