#pragma once

// The app's place in the desktop's tray: the tray item drawn from the live
// model, and its popup window, made on the first click and kept hidden
// between clicks. Where the desktop has no tray the app runs on without it,
// reachable by a later launch, which opens the main window.
//
// The popup asks the program for what it cannot do itself through a host
// built here over the services hub, the scenes and the quit request, so
// every way out of the popup (open, settings, Stay Awake, feedback, quit)
// takes the same road as the menus do.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "Core/Foundation/Preferences.h"
#include "UI/Shell/MenuBarWindow.h"

class QToolButton;

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::ui {
class AppServices;
class MenuBarItem;
class KeepAwakeModel;
}  // namespace ombrelith::ui

namespace ombrelith::shell {

class Scenes;

// The popup's host: windows through the navigation and the scenes, Stay
// Awake through the hub's model, feedback and links from the build's
// information, the desktop's URL handler for addresses, and `quit` (the
// delegate's quit sequence) for quitting.
ui::MenuBarWindowHost trayWindowHost(ui::AppServices& services, Scenes& scenes, std::function<void()> quit);

// The cup button of the popup's footer: its look follows the model and its
// menu holds the Stay Awake items.
QToolButton* makeStayAwakeButton(ui::KeepAwakeModel& model);

class TrayPresence : public QObject {
 public:
  TrayPresence(ui::AppServices& services, core::Preferences& preferences, ui::MenuBarWindowHost host,
               QObject* parent = nullptr);
  ~TrayPresence() override;

  // Shows the tray item when the desktop has a tray; logs either way.
  // False without a tray.
  bool show();
  ui::MenuBarItem* item() const { return item_.get(); }
  // The popup once it was asked for.
  ui::MenuBarWindow* window() const { return window_; }
  // Opens the popup beside the tray icon, or at the cursor.
  void popUp(const QRect& trayGeometry, const QPoint& cursor);
  // Whether the pointer's place is where the tray icon was clicked: not in a
  // Wayland session, natively or through Xwayland.
  static bool cursorIsAGuide();

 private:
  ui::AppServices& services_;
  core::Preferences& preferences_;
  ui::MenuBarWindowHost host_;
  std::unique_ptr<ui::MenuBarItem> item_;
  QPointer<ui::MenuBarWindow> window_;
  core::Preferences::Subscription appearanceWatch_;
};

}  // namespace ombrelith::shell
