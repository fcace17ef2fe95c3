#include "Ombrelith/Scenes.h"

#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QVBoxLayout>

#include "Core/Foundation/Preferences.h"
#include "ShellTexts.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/CustomizeSettings.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/WindowFrameMemory.h"

namespace ombrelith::shell {

Scenes::Scenes(ui::AppServices& services, core::Preferences& defaults, Options options, QObject* parent)
    : QObject(parent), services_(services), defaults_(defaults), options_(std::move(options)) {
  // Every request for the main window, whoever makes it, arrives here.
  connect(&services_.navigation(), &ui::AppNavigation::openMainWindowRequested, this, &Scenes::showMainWindow);
}

Scenes::~Scenes() {
  delete mainWindow_.data();
  delete settings_.data();
}

void Scenes::showMainWindow() {
  if (!mainWindow_) {
    ui::MainWindow::Options windowOptions;
    windowOptions.pages = options_.pages;
    windowOptions.screenshotMode = options_.screenshotMode;
    auto* window = new ui::MainWindow(services_, defaults_, std::move(windowOptions));
    // Closing the window ends it: the next request makes a new one, so
    // nothing of it stays in memory while the app runs in the tray.
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto hooks = options_.menus;
    hooks.closeWindow = [] {
      if (auto* active = QApplication::activeWindow()) active->close();
    };
    if (!hooks.toggleRecording) {
      hooks.toggleRecording = [this] {
        auto& recording = services_.recording();
        if (recording.isRecording())
          recording.stop(true);
        else
          recording.start(&services_.metrics());
      };
    }
    if (!hooks.perAppVolume) hooks.perAppVolume = [this] { return defaults_.boolean("perAppVolume").value_or(false); };
    auto* menus = new ui::MenuCommands(services_, std::move(hooks), window);
    menus->install(*window->menuBar());
    auto* settings = window->menuBar()->actions().isEmpty() ? nullptr : window->menuBar()->actions().front()->menu();
    if (settings) {
      auto* item = new QAction(QString::fromStdString(shellText("Settings\u2026")), settings);
      item->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
      connect(item, &QAction::triggered, this, &Scenes::showSettings);
      settings->insertAction(settings->actions().value(1), item);
    }
    auto* frames = new ui::WindowFrameMemory(*window, defaults_, options_.screenshotMode || options_.demoTour, window);
    frames->restore();
    mainWindow_ = window;
  }
  mainWindow_->show();
  if (mainWindow_->isMinimized()) mainWindow_->showNormal();
  mainWindow_->raise();
  mainWindow_->activateWindow();
}

void Scenes::showSettings() {
  if (!settings_) {
    auto* dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromStdString(shellText("Settings")));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new ui::CustomizeSettings(ui::Tokens::customization(), dialog));
    settings_ = dialog;
  }
  settings_->show();
  settings_->raise();
  settings_->activateWindow();
}

}  // namespace ombrelith::shell
