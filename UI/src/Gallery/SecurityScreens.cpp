// The Security page's screens for the gallery: the page before any reading,
// with the demonstration's readings, and as this system reads itself (most
// permissions unreadable, tainting modules, blocked browsers).

#include <QMessageBox>
#include <QPainter>

#include "Core/Foundation/Preferences.h"
#include "Core/Privacy/NotificationEvents.h"
#include "Simulated/SimulatedActivity.h"
#include "Simulated/SimulatedSecurity.h"
#include "Simulated/SimulatedSoftwareAndNetwork.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Security/ProfilesCard.h"
#include "UI/Pages/Security/ProfilesModel.h"
#include "UI/Pages/Security/SecurityView.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Security/NotificationsCard.h"
#include "UI/Shared/Security/NotificationsModel.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"
#include "UI/Shared/Security/OutdatedSoftwareSheet.h"
#include "UI/Shared/Security/SecurityModel.h"
#include "UI/Shared/Security/UnlocksCard.h"
#include "UI/Shared/Security/UnlocksModel.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {

namespace {

// What a computer without a permission store, with a few tainting modules,
// AppArmor on and Secure Boot off answers, with two browsers' folders closed.
class LinuxLikeSecurity final : public core::SecuritySource {
 public:
  core::SecuritySettings settings() override {
    core::SecuritySettings settings{true, false, std::nullopt, std::nullopt, true, false};
    settings.accessControl = {core::AccessControl::Module::appArmor, core::ProtectionState::on};
    settings.secureBoot = core::ProtectionState::off;
    settings.lockdown = {core::ProtectionState::off, "none"};
    return settings;
  }
  core::PermissionsReading permissions() override {
    return core::PermissionsReading::read({}, {core::PermissionKind::camera, core::PermissionKind::microphone});
  }
  std::vector<core::SystemExtensionItem> systemExtensions() override {
    using K = core::SystemExtensionItem::Kind;
    return {{K::kernelExtension, "nvidia", "nvidia", "535.183.01", std::nullopt, std::nullopt, true},
            {K::kernelExtension, "vboxdrv", "vboxdrv", "", std::nullopt, std::nullopt, true}};
  }
  core::BrowserExtensionsReading browserExtensions() override {
    return {{}, {core::Browser::chrome, core::Browser::chromium}};
  }
};

QImage drawSecurity(ScreenStage& stage, std::shared_ptr<core::SecuritySource> source, bool load,
                    bool demonstration = false) {
  SecurityModel model(std::move(source));
  // Reads run at once, in the call, so the page is complete when drawn; or
  // never answer, so it stays in its first look.
  if (load)
    model.setRunner([](std::function<void()> work) { work(); });
  else
    model.setRunner([](std::function<void()>) {});
  SecurityView page(&model);
  // The demonstration's page holds the cards the running app adds, over the
  // demonstration's profiles and unlocks.
  ProfilesModel profiles(demonstration ? std::make_shared<simulated::SimulatedProfiles>() : nullptr);
  UnlocksModel unlocks(demonstration ? std::make_shared<simulated::SimulatedUnlocks>() : nullptr);
  const auto atOnce = [](std::function<void()> work) { work(); };
  if (demonstration) {
    page.addUnlocksCard(new UnlocksCard(unlocks, atOnce));
    page.addProfilesCard(new ProfilesCard(profiles, atOnce));
  }
  page.resize(900, demonstration ? 1900 : 1100);
  if (load) model.load();
  settleScreenEvents();
  return stage.grab(page);
}

// A notification history that holds nothing.
class EmptyNotifications final : public core::NotificationHistoryStore {
 public:
  std::expected<void, core::StoreError> saveEvents(const std::vector<core::NotificationEvent>&) override { return {}; }
  std::expected<std::vector<core::NotificationEvent>, core::StoreError> events(core::Date, core::Date) override {
    return std::vector<core::NotificationEvent>{};
  }
  std::expected<std::optional<RecordedSpan>, core::StoreError> recordedSpan() override {
    return std::optional<RecordedSpan>{};
  }
};

class UnreadableLog final : public core::NotificationLogSource {
 public:
  core::NotificationLogReading read(core::Date, core::Date) override {
    return core::NotificationLogReading::unreadable();
  }
};

// The notifications card over the demonstration's history; or over an empty
// one after a catch-up found no log to read.
QImage drawNotifications(ScreenStage& stage, bool unreadable) {
  auto& hub = stage.services();
  std::shared_ptr<core::NotificationHistoryStore> store =
      unreadable ? std::make_shared<EmptyNotifications>()
                 : std::dynamic_pointer_cast<core::NotificationHistoryStore>(hub.history());
  NotificationsModel model(std::make_shared<UnreadableLog>());
  model.setRunner([](std::function<void()> work) { work(); });
  if (unreadable) model.catchUp(core::ReferenceClock::now(), store);
  NotificationsCard card(model, store, core::HistoryRange::d7, hub.pageServices());
  card.resize(760, unreadable ? 160 : 420);
  card.load();
  settleScreenEvents();
  card.adjustSize();
  card.resize(760, card.sizeHint().height());
  return stage.grab(card);
}

// The outdated-software sheet over the demonstration's software, with the
// check switched on and a scan two hours old; or its upgrade confirmation
// over it.
QImage drawOutdatedSoftware(ScreenStage& stage, bool confirming) {
  OutdatedSoftwareModel model(stage.preferences());
  model.setRunner([](std::function<void()> work) { work(); });
  model.source = std::make_shared<simulated::SimulatedInstalledSoftware>();
  model.refresh(true, core::ReferenceClock::now());
  settleScreenEvents();
  OutdatedSoftwareSheet sheet(model);
  sheet.resize(688, 720);
  settleScreenEvents();
  if (!confirming) return stage.grab(sheet);
  const auto rows = model.needingAttention(core::ReferenceClock::now());
  auto formulae = OutdatedSoftwareTexts::upgradableFormulae(rows);
  if (formulae.size() > 2) formulae.resize(2);
  model.prepareUpgrade(formulae);
  settleScreenEvents();
  QImage image = stage.grab(sheet);
  if (auto* box = sheet.confirmation()) {
    box->adjustSize();
    const QImage over = stage.grab(*box);
    QPainter painter(&image);
    const QSizeF size = QSizeF(over.size()) / over.devicePixelRatio();
    const QSizeF room = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QPointF((room.width() - size.width()) / 2, (room.height() - size.height()) / 3), over);
    box->reject();
  }
  settleScreenEvents();
  return image;
}

}  // namespace

void addSecurityScreens(ScreenList& list) {
  list.push_back({"security", "outdated-software", {1}, [](ScreenStage& stage) {
                    return drawOutdatedSoftware(stage, false);
                  }});
  list.push_back({"security", "outdated-software-confirmation", {1}, [](ScreenStage& stage) {
                    return drawOutdatedSoftware(stage, true);
                  }});
  list.push_back({"history", "notifications-card", {1}, [](ScreenStage& stage) {
                    return drawNotifications(stage, false);
                  }});
  list.push_back({"history", "notifications-unreadable", {1}, [](ScreenStage& stage) {
                    return drawNotifications(stage, true);
                  }});
  list.push_back({"security", "reading", {1}, [](ScreenStage& stage) {
                    return drawSecurity(stage, std::make_shared<simulated::SimulatedSecurity>(), false);
                  }});
  list.push_back({"security", "demo", {1}, [](ScreenStage& stage) {
                    return drawSecurity(stage, std::make_shared<simulated::SimulatedSecurity>(), true, true);
                  }});
  list.push_back({"security", "unreadable", {1}, [](ScreenStage& stage) {
                    return drawSecurity(stage, std::make_shared<LinuxLikeSecurity>(), true);
                  }});
}

}  // namespace ombrelith::ui
