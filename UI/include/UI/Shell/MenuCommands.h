#pragma once

// The app's menu bar: File, View (back, forward, the pages, Stay Awake,
// quick search, keyboard cleaning, diagnosis, reports, recording, rescan),
// Process (inspect, show, quit, force quit) and Help. Every command goes
// through the services hub and its navigation, so menus never talk to the
// main window. What only the program has (quick search, keyboard lock,
// updates, about) reaches the menus as hooks; an empty hook hides its item.

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "Core/Records/Termination.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Shared/Navigation/AppNavigation.h"

class QAction;
class QMenu;
class QMenuBar;

namespace ombrelith::ui {

class AppServices;

// ---- rules shared with the toolbar -----------------------------------------

// One entry of the View menu's page list: ⌘1 to ⌘9 for the first nine.
struct PageMenuItem {
  SidebarItem item;
  int position = 0;
  std::optional<int> shortcutDigit;
  friend bool operator==(const PageMenuItem&, const PageMenuItem&) = default;
};
// Every page in sidebar order, the Sound page only with per-app volume on.
std::vector<PageMenuItem> pageMenuItems(bool perAppVolume);

// What may be done with the app list's selection. The system's own row can
// be inspected through its processes but never quit or shown. A single
// process may be quit as its details window allows: never process 1 or
// below nor this app's own, and one of the system's only by an app that may
// signal any process (`signalsAnyProcess`: it runs as root).
struct SelectionActions {
  bool canInspect = false;
  bool canReveal = false;
  bool canQuit = false;
  friend bool operator==(const SelectionActions&, const SelectionActions&) = default;
};
SelectionActions selectionActions(const std::optional<AppListSelection>& selection, bool signalsAnyProcess);
// The selection the Process menu and the toolbar act on: the app list's,
// taken only while a metric page is shown.
std::optional<AppListSelection> actionableSelection(const AppNavigation& navigation);

// Asks the navigation to inspect the selected process, or the lowest process
// id of the selected app in the live model's app list.
void inspectSelection(AppServices& services);
// Asks the one quit request (the confirmation's texts and refusals every
// surface shares) about the selected app, with its processes in the live app
// list, or the selected process as the list has it; nothing when the
// selection is not in the list or may not be quit.
void quitSelection(AppServices& services, core::TerminationMode mode);
// Shows the selected app's file in the file manager.
void showSelectionInFiles(AppServices& services);

// ---- the menu bar -----------------------------------------------------------

class MenuCommands : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<void()> closeWindow;      // the key window, if any
    std::function<void()> quickSearch;      // shows the quick-search panel
    std::function<void()> cleanKeyboard;    // starts the keyboard lock
    std::function<void(QMenu&)> stayAwake;  // fills the Stay Awake submenu
    std::function<void()> toggleRecording;  // starts or stops an activity recording
    std::function<void()> saveReport7;      // reports of the last 7 and 30 days
    std::function<void()> saveReport30;
    std::function<void()> about;
    std::function<void()> checkForUpdates;  // none: no updater on this system
    std::function<void()> sendFeedback;     // none: no feedback address
    std::function<void()> openWebsite;      // none: no website
    std::function<void()> quit;
    // Whether the Sound page is offered; read whenever the menus are rebuilt.
    std::function<bool()> perAppVolume = [] { return false; };
  };

  MenuCommands(AppServices& services, Hooks hooks, QObject* parent = nullptr);
  ~MenuCommands() override;

  // Fills the bar with the app's menus.
  void install(QMenuBar& bar);
  // The page list or its titles may have changed (per-app volume, battery).
  void rebuildPages();

  // The actions by their English title, for the program's own menus and tests.
  QAction* action(const std::string& title) const;
  std::vector<QAction*> pageActions() const { return pageActions_; }

 private:
  QAction* add(QMenu& menu, const std::string& title, const QString& shortcut, std::function<void()> run);
  void refreshStates();

  AppServices& services_;
  Hooks hooks_;
  QMenu* viewMenu_ = nullptr;
  QAction* pagesEnd_ = nullptr;  // the separator after the page list
  std::vector<QAction*> pageActions_;
  std::vector<std::pair<std::string, QAction*>> actions_;
  // Turning per-app volume on or off adds or removes the Sound page.
  core::Preferences::Subscription perAppVolumeWatch_;
};

}  // namespace ombrelith::ui
