#include "Ombrelith/TrayPresence.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QUrl>

#include "Core/Foundation/Log.h"
#include "Ombrelith/Scenes.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Pages/Projects/CompactProjectsView.h"
#include "UI/Shared/Build/BuildInfo.h"
#include "UI/Shared/Checkup/CheckupLine.h"
#include "UI/Shared/Day/TodayCard.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/KeepAwakeModel.h"
#include "UI/Shell/MenuBarItem.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/StayAwakeMenus.h"

namespace ombrelith::shell {

namespace {

void refreshStayAwakeButton(QToolButton& button, const ui::KeepAwakeModel& model) {
  const auto look = ui::stayAwakeButtonLook(model);
  const auto icon = ui::Symbols::icon(look.symbol);
  button.setIcon(icon);
  // Where the theme has no cup the button still says what it is.
  button.setText(icon.isNull() ? QString::fromStdString(look.toolTip) : QString());
  button.setToolTip(QString::fromStdString(look.toolTip));
  button.setAccessibleName(QString::fromStdString(look.accessibleName));
  button.setAccessibleDescription(QString::fromStdString(look.accessibleValue));
  button.setCheckable(true);
  button.setChecked(look.accented);
}

}  // namespace

ui::MenuBarWindowHost trayWindowHost(ui::AppServices& services, Scenes& scenes, std::function<void()> quit) {
  ui::MenuBarWindowHost host;
  // The page the popup chose is already the navigation's selection.
  host.openMainWindow = [&services] { services.navigation().requestMainWindow(); };
  host.openSettings = [&scenes] { scenes.showSettings(); };
  host.activate = [&scenes] {
    QWidget* front =
        scenes.settingsWindow() && scenes.settingsWindow()->isVisible() ? scenes.settingsWindow() : scenes.mainWindow();
    if (front) {
      front->raise();
      front->activateWindow();
    }
  };
  host.quit = std::move(quit);
  host.feedbackAddress = [&services] { return ui::FeedbackDraft::url(ui::BuildInfo::current(), &services.metrics()); };
  host.openAddress = [](const std::string& address) {
    if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode)))
      core::logger("app", "model")->warn("No program opened a link");
  };
  host.keepAwakeControl = [&services] { return makeStayAwakeButton(services.models().keepAwake()); };
  // The checkup line, the apps keeping the computer awake and the accessory
  // batteries head the popup; the line opens the Checkup page in front.
  host.notices = [&services, &scenes] {
    return new ui::MenuBarNotices(ui::checkupPageServices(services), [&services, &scenes] {
      services.navigation().open(ui::SidebarItem::checkup);
      if (auto* window = scenes.mainWindow()) {
        window->raise();
        window->activateWindow();
      }
    });
  };
  host.projectsPage = [&services] { return new ui::CompactProjectsView(services.models().projects()); };
  host.todayCard = [&services] { return new ui::TodayCard(services.pageServices(), true); };
  return host;
}

QToolButton* makeStayAwakeButton(ui::KeepAwakeModel& model) {
  auto* button = new QToolButton;
  button->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(button);
  ui::fillStayAwakeMenu(*menu, model);
  button->setMenu(menu);
  refreshStayAwakeButton(*button, model);
  QObject::connect(&model, &ui::KeepAwakeModel::changed, button,
                   [button, &model] { refreshStayAwakeButton(*button, model); });
  return button;
}

TrayPresence::TrayPresence(ui::AppServices& services, core::Preferences& preferences, ui::MenuBarWindowHost host,
                           QObject* parent)
    : QObject(parent), services_(services), preferences_(preferences), host_(std::move(host)) {
  // The popup keeps the scheme it was made in: a new appearance makes a new
  // one at the next click.
  appearanceWatch_ = preferences_.observe(std::string(ui::PreferenceKey::appearance), [this](const std::string&) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!window_) return;
          window_->hide();
          window_->deleteLater();
          window_ = nullptr;
        },
        Qt::QueuedConnection);
  });
}

TrayPresence::~TrayPresence() { delete window_.data(); }

bool TrayPresence::show() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    core::logger("app", "model")
        ->info("The desktop has no tray: Ombrelith runs without its tray item (launch it again for its window)");
    return false;
  }
  if (!item_) {
    item_ = std::make_unique<ui::MenuBarItem>(services_.metrics(), preferences_);
    connect(item_.get(), &ui::MenuBarItem::windowRequested, this,
            [this](QRect trayGeometry, QPoint cursor) { popUp(trayGeometry, cursor); });
  }
  const bool first = !item_->tray().isVisible();
  item_->tray().show();
  if (first) core::logger("app", "model")->info("tray item shown");
  return true;
}

void TrayPresence::popUp(const QRect& trayGeometry, const QPoint& cursor) {
  if (!window_) window_ = new ui::MenuBarWindow(services_, preferences_, host_);
  // A second click on the icon closes the open popup.
  if (window_->isVisible()) {
    window_->hide();
    return;
  }
  QRect tray = trayGeometry;
  if (tray.isEmpty() && !cursorIsAGuide()) {
    // A StatusNotifierItem host gives no geometry, and in a Wayland session
    // the pointer's place is not known (through Xwayland it is where the
    // pointer last crossed an X11 window): the panel's end stands in.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      tray = ui::MenuBarWindowPlacement::panelEdge(screen->geometry(), screen->availableGeometry());
  }
  window_->popUp(tray, cursor);
}

bool TrayPresence::cursorIsAGuide() {
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
  return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qgetenv("XDG_SESSION_TYPE") != "wayland";
}

}  // namespace ombrelith::shell
