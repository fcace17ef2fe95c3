#pragma once

// The settings window's content: seven panes in tabs (General, Customize,
// Tray, Alerts, History, Helper, Privacy), 560 wide and 420 to 680 high. The
// chosen tab is the preference "settingsTab": the window opens on the one
// stored, choosing a tab stores it, and any view sends the user to a pane by
// storing its name and opening the window (the visible tab follows at once).
// The tabs are released while the window is hidden and built anew when it
// shows.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Preferences.h"
#include "UI/Pages/Settings/SettingsServices.h"
#include "UI/Shared/Live/SettingsChoices.h"

class QTabWidget;

namespace ombrelith::ui {

class Customization;
class ReleasedWhileHidden;
class ShortcutStore;

class SettingsView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int windowWidth = 560;
  static constexpr int shortestHeight = 420;
  static constexpr int tallestHeight = 680;

  // `toolPath`: the command-line program beside the app, if this build has
  // one.
  SettingsView(SettingsServices services, Customization& customization, ShortcutStore& shortcuts,
               std::optional<std::string> toolPath, QWidget* parent = nullptr);
  ~SettingsView() override;

  // The stored tab; a text that names no tab reads General.
  static SettingsTab storedTab(const core::Preferences& preferences);

  // The tabs while shown; none while released.
  QTabWidget* tabs() const;
  ReleasedWhileHidden& released() const { return *released_; }
  // The tab shown now, or the stored one while released.
  SettingsTab currentTab() const;

 protected:
  // Escape closes the window, as it closes a dialog; a control that uses
  // Escape itself (a shortcut being recorded, an open list) keeps it.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* buildTabs(QWidget* parent);
  QWidget* buildPane(SettingsTab tab, QWidget* parent);
  void followStoredTab();

  SettingsServices services_;
  Customization& customization_;
  ShortcutStore& shortcuts_;
  std::optional<std::string> toolPath_;
  ReleasedWhileHidden* released_;
  core::Preferences::Subscription subscription_;
};

}  // namespace ombrelith::ui
