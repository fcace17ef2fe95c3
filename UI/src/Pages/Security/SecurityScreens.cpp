// The Security page's screens for the gallery: the page before any reading,
// with the demonstration's readings, and as this system reads itself (most
// permissions unreadable, tainting modules, blocked browsers).

#include "Simulated/SimulatedSecurity.h"
#include "UI/Pages/Security/SecurityModel.h"
#include "UI/Pages/Security/SecurityView.h"
#include "UI/Shell/ScreenGallery.h"

namespace ombrelith::ui {

namespace {

// What a computer without a permission store and with a few tainting modules
// answers, with two browsers' folders closed.
class LinuxLikeSecurity final : public core::SecuritySource {
 public:
  core::SecuritySettings settings() override {
    return {true, false, std::nullopt, std::nullopt, true, false};
  }
  core::PermissionsReading permissions() override {
    const auto all = core::allCases<core::PermissionKind>();
    return core::PermissionsReading::read({}, {all.begin(), all.end()});
  }
  std::vector<core::SystemExtensionItem> systemExtensions() override {
    using K = core::SystemExtensionItem::Kind;
    return {{K::kernelExtension, "nvidia", "nvidia", "535.183.01", std::nullopt, std::nullopt, true},
            {K::kernelExtension, "vboxdrv", "vboxdrv", "", std::nullopt, std::nullopt, true}};
  }
  core::BrowserExtensionsReading browserExtensions() override {
    return {{}, {core::Browser::chrome, core::Browser::edge}};
  }
};

QImage drawSecurity(ScreenStage& stage, std::shared_ptr<core::SecuritySource> source, bool load) {
  SecurityModel model(std::move(source));
  // Reads run at once, in the call, so the page is complete when drawn; or
  // never answer, so it stays in its first look.
  if (load)
    model.setRunner([](std::function<void()> work) { work(); });
  else
    model.setRunner([](std::function<void()>) {});
  SecurityView page(&model);
  page.resize(900, 1100);
  if (load) model.load();
  settleScreenEvents();
  return stage.grab(page);
}

}  // namespace

void addSecurityScreens(ScreenList& list) {
  list.push_back({"security", "reading", {1}, [](ScreenStage& stage) {
                    return drawSecurity(stage, std::make_shared<simulated::SimulatedSecurity>(), false);
                  }});
  list.push_back({"security", "demo", {1}, [](ScreenStage& stage) {
                    return drawSecurity(stage, std::make_shared<simulated::SimulatedSecurity>(), true);
                  }});
  list.push_back({"security", "unreadable", {1}, [](ScreenStage& stage) {
                    return drawSecurity(stage, std::make_shared<LinuxLikeSecurity>(), true);
                  }});
}

}  // namespace ombrelith::ui
