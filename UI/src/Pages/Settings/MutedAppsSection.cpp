/*
 * Lists the muted alert keys as rows, each with an Unmute button, and offers the running apps in a
 * menu to mute more. Helper functions turn a metrics snapshot into a sorted app list, a key into a
 * readable label, and that list minus the muted ids into menu entries. A click changes no row
 * itself: it hands edited settings to the services, and the watch set up in the constructor runs
 * rebuild. The running apps are a cached copy, refreshed when the section shows, by a timer while
 * it is visible, and when the pointer enters the button.
 */
#include "UI/Pages/Settings/MutedAppsSection.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/NameOrder.h"
#include "Core/Rules/AlertRule.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Settings/SettingsParts.h"
#include "Platform/DesktopEntries.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Settings/AlertPaneEdits.h"
#include "UI/Shared/Live/LiveMetrics.h"

namespace ombrelith::ui {

namespace MutedApps {

// Nothing is cached: the data folders and the file are looked up again on each call. A missing
// file, an entry that can't be read and an empty name all give nullopt, which sends keyLabel on to
// its next source.
DesktopName desktopEntryNames() {
  return [](const std::string& id) -> std::optional<std::string> {
    const auto folders = platform::dataFoldersFromEnvironment();
    const auto file = platform::findDesktopFile(id, folders);
    if (!file) return std::nullopt;
    const auto entry = platform::readDesktopEntry(*file);
    if (!entry || !entry->name || entry->name->empty()) return std::nullopt;
    return entry->name;
  };
}

// A null snapshot gives an empty list. System entries are dropped here, so the menu can't offer
// them for muting.
std::vector<core::AppIdentity> runningApps(const core::Snapshot* snapshot) {
  std::vector<core::AppIdentity> apps;
  if (!snapshot) return apps;
  for (const auto& aggregate : snapshot->apps)
    if (aggregate.app.kind != core::AppIdentity::Kind::system) apps.push_back(aggregate.app);
  // Order matters beyond looks: refreshRunning compares the old and new lists element by element,
  // so a mere reshuffle would rebuild the rows. The stable sort keeps apps with equal names in
  // snapshot order.
  std::stable_sort(apps.begin(), apps.end(), [](const core::AppIdentity& a, const core::AppIdentity& b) {
    return core::nameLessIgnoringCase(a.name, b.name);
  });
  return apps;
}

// The first source that knows the key wins: a running app, a connected accessory, the two fixed
// keys, the text after "other:", the desktop entry, then the alerted name. If none does, the bare
// id is shown, so a row is never dropped for want of a name.
std::string keyLabel(const std::string& key, const std::vector<core::AppIdentity>& running,
                     const core::Snapshot* snapshot, const DesktopName& desktopName, const AlertedName& alertedName) {
  for (const auto& app : running)
    if (app.id == key) return app.name;
  // The prefix is 7 characters long, and the rest is matched against the accessories in the
  // snapshot. One that isn't there now gets the general text instead of its raw id.
  if (key.starts_with("device:")) {
    const auto id = key.substr(7);
    if (snapshot && snapshot->system.sensors)
      for (const auto& peripheral : snapshot->system.sensors->peripherals)
        if (peripheral.id == id) return peripheral.name;
    return uiText("An accessory");
  }
  if (key == "mac:disk") return core::title(core::AlertRule::diskFilling);
  if (key == "mac:sleep") return core::title(core::AlertRule::notSleeping);
  std::string_view rest = key;
  // Prefixes can stack: "crash:other:Foo" loses 6 characters, then reads as "Foo". A key like
  // "crash:org.app" becomes "org.app" for the desktop lookup below.
  if (rest.starts_with("crash:")) rest.remove_prefix(6);
  if (rest.starts_with("other:")) return std::string(rest.substr(6));
  const std::string id(rest);
  if (desktopName)
    if (auto name = desktopName(id)) return *name;
  // This lookup takes the whole key, prefix included, unlike the desktop lookup above.
  if (alertedName)
    if (auto name = alertedName(key)) return *name;
  return id;
}

// Only an exact id hides an app: muting "crash:" plus its id leaves the app in the menu. The order
// of the running list is kept.
std::vector<core::AppIdentity> menuItems(const std::vector<core::AppIdentity>& running,
                                         const std::set<std::string>& muted) {
  std::vector<core::AppIdentity> items;
  for (const auto& app : running)
    if (!muted.contains(app.id)) items.push_back(app);
  return items;
}

}  // namespace MutedApps

MutedAppsSection::MutedAppsSection(SettingsServices services, MutedApps::DesktopName desktopName, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), desktopName_(std::move(desktopName)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(4);
  column->addLayout(rows_);
  menuButton_ = new QPushButton(QString::fromStdString(uiText("Mute an App")));
  menuButton_->setMenu(new QMenu(menuButton_));
  // The filter lets eventFilter see the pointer arrive, so the app list is fresh before the menu
  // opens.
  menuButton_->installEventFilter(this);
  column->addWidget(menuButton_, 0, Qt::AlignLeft);
  // The menu is filled as it opens, from the list as it stands then.
  connect(menuButton_->menu(), &QMenu::aboutToShow, this, [this] {
    auto* menu = menuButton_->menu();
    menu->clear();
    for (const auto& app : MutedApps::menuItems(running_, services_.alertSettings().mutedAppIDs)) {
      // An app's name is outside text: QAction shows it as it is.
      auto* action = menu->addAction(QString::fromStdString(app.name).replace('&', QStringLiteral("&&")));
      // The id is copied, since the list being looped over is gone by the time of the click. The
      // settings are read again at the click, so changes made while the menu was open are kept.
      connect(action, &QAction::triggered, this, [this, id = app.id] {
        services_.setAlertSettings(AlertPaneEdits::withMuted(services_.alertSettings(), id, true));
      });
    }
  });
  services_.watchAlertSettings(*this, [this] { rebuild(); });
  refresh_.setInterval(refreshSeconds * 1000);
  connect(&refresh_, &QTimer::timeout, this, &MutedAppsSection::refreshRunning);
  rebuild();
}

// The timer first fires a full interval after it starts, so the list is refreshed once by hand.
void MutedAppsSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refreshRunning();
  refresh_.start();
}

void MutedAppsSection::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  refresh_.stop();
}

// The event is only observed and then passed on, so the button still reacts to the pointer.
bool MutedAppsSection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == menuButton_ && event->type() == QEvent::Enter) refreshRunning();
  return QWidget::eventFilter(watched, event);
}

// An unchanged list stops here, which spares the rows and their buttons from being replaced on
// each tick.
void MutedAppsSection::refreshRunning() {
  const auto snapshot = services_.metrics.snapshot();
  auto apps = MutedApps::runningApps(snapshot.get());
  if (apps == running_) return;
  running_ = std::move(apps);
  rebuild();
}

// Computes the same labels in the same order as rebuild, without reading the widgets. With nothing
// muted the list is empty, while rebuild shows a "None" row.
std::vector<std::string> MutedAppsSection::rowLabels() const {
  std::vector<std::string> labels;
  const auto snapshot = services_.metrics.snapshot();
  for (const auto& key : services_.alertSettings().mutedAppIDs)
    labels.push_back(MutedApps::keyLabel(key, running_, snapshot.get(), desktopName_, services_.alertedName.get()));
  return labels;
}

// takeAt hands over the layout item but not its widget, so both must be disposed of. The widget
// goes later, because this may run from inside the click of the very Unmute button being removed.
void MutedAppsSection::rebuild() {
  while (auto* item = rows_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  const auto& muted = services_.alertSettings().mutedAppIDs;
  if (muted.empty()) {
    rows_->addWidget(cardLabel(keyedText("alerts.mutedApps.none", "None"), settingsRowFont(), true));
  }
  const auto snapshot = services_.metrics.snapshot();
  // A set of texts is already in code-point order.
  for (const auto& key : muted) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(
        cardLabel(MutedApps::keyLabel(key, running_, snapshot.get(), desktopName_, services_.alertedName.get()),
                  settingsRowFont(), false));
    line->addStretch();
    auto* unmute = new QPushButton(QString::fromStdString(uiText("Unmute")));
    connect(unmute, &QPushButton::clicked, this, [this, key] {
      services_.setAlertSettings(AlertPaneEdits::withMuted(services_.alertSettings(), key, false));
    });
    line->addWidget(unmute);
    rows_->addWidget(row);
  }
}

}  // namespace ombrelith::ui
