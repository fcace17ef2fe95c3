#pragma once

// The Alerts pane's list of muted keys (apps, accessories and the two
// computer-wide keys), each with Unmute, and a "Mute an App" menu of the apps
// running now. The list is the muted set of the hub's alert settings, and
// every change goes back there.

#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Records/AppIdentity.h"
#include "Core/Records/Snapshot.h"
#include "UI/Pages/Settings/SettingsServices.h"

class QPushButton;
class QVBoxLayout;

namespace ombrelith::ui {

namespace MutedApps {

// An app's display name from its desktop entry by id; none without one.
using DesktopName = std::function<std::optional<std::string>(const std::string& id)>;
DesktopName desktopEntryNames();

// The snapshot's apps without the system's own, by name in the locale's
// case-blind order; equal names keep their snapshot order.
std::vector<core::AppIdentity> runningApps(const core::Snapshot* snapshot);

// The name an alert gave a key; none when no alert at hand names it.
using AlertedName = std::function<std::optional<std::string>(const std::string& key)>;

// What a row shows for a muted key: a running app's name first, then by the
// key's form (device:, mac:disk, mac:sleep, crash:, other:, an app id). A
// key of none of these forms and no desktop entry (the ids made for alerts
// that are not about an app: "startup:" and the item's label, ...) shows
// the name its alert gave it, and only without one the key itself.
std::string keyLabel(const std::string& key, const std::vector<core::AppIdentity>& running,
                     const core::Snapshot* snapshot, const DesktopName& desktopName, const AlertedName& alertedName);

// The running apps not muted, in order: the menu's items.
std::vector<core::AppIdentity> menuItems(const std::vector<core::AppIdentity>& running,
                                         const std::set<std::string>& muted);

}  // namespace MutedApps

class MutedAppsSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int refreshSeconds = 10;

  explicit MutedAppsSection(SettingsServices services,
                            MutedApps::DesktopName desktopName = MutedApps::desktopEntryNames(),
                            QWidget* parent = nullptr);

  const std::vector<core::AppIdentity>& running() const { return running_; }
  // Takes the running apps from the live model's newest snapshot; an
  // unchanged list redraws nothing.
  void refreshRunning();
  QPushButton* muteMenuButton() const { return menuButton_; }
  std::vector<std::string> rowLabels() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();

  SettingsServices services_;
  MutedApps::DesktopName desktopName_;
  std::vector<core::AppIdentity> running_;
  QVBoxLayout* rows_;
  QPushButton* menuButton_;
  QTimer refresh_;
};

}  // namespace ombrelith::ui
