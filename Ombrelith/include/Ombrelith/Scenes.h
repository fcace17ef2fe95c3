#pragma once

// The app's windows: the one main window, made when something asks for it
// (the navigation's open request: menus, hot keys, notifications, control
// links, a later launch) and made anew after it was closed, with its menu
// bar and remembered frame; and the settings window, opened on demand. The
// app itself lives on in the tray while no window is open.
//
// For measurements, the launch override "MeasureCloseAfter" (whole seconds,
// read each time a main window is made) closes the main window that long
// after each time it is shown; hiding it first cancels that.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Preferences.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/MenuCommands.h"

class QWidget;

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::ui {
class AppServices;
}

namespace ombrelith::shell {

class Scenes : public QObject {
 public:
  struct Options {
    ui::PageFactory pages;
    // Hooks of the program's own features for the menus (quick search,
    // keyboard lock, quit...); the window and settings items are filled here.
    ui::MenuCommands::Hooks menus;
    bool screenshotMode = false;
    // A demonstration run: the main window runs the tour, and ends the run
    // through the menus' quit when it is done.
    bool demoTour = false;
    // Calls back on this thread once the delay has passed on the
    // continuous clock; the shared continuous timer when empty.
    std::function<void(core::Duration, std::function<void()>)> after;
  };

  static constexpr const char* closeAfterKey = "MeasureCloseAfter";

  Scenes(ui::AppServices& services, core::Preferences& defaults, Options options, QObject* parent = nullptr);
  ~Scenes() override;

  // Makes the main window when there is none, then shows, raises and
  // activates it.
  void showMainWindow();
  ui::MainWindow* mainWindow() const { return mainWindow_; }
  void showSettings();
  QWidget* settingsWindow() const { return settings_; }
  // The first-run sheet over the main window, while it is up.
  QWidget* onboarding() const { return onboarding_; }

 private:
  ui::AppServices& services_;
  core::Preferences& defaults_;
  Options options_;
  QPointer<ui::MainWindow> mainWindow_;
  QPointer<QWidget> settings_;
  QPointer<QWidget> onboarding_;
  core::Preferences::Subscription appearanceWatch_;

  void presentOnboarding();
  // The windows wear the "appearance" the user chose, else the desktop's.
  void applyAppearance();
};

}  // namespace ombrelith::shell
