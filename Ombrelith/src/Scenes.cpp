#include "Ombrelith/Scenes.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenuBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "Core/Foundation/Preferences.h"
#include "Platform/ContinuousTimer.h"
#include "ShellTexts.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Pages/Settings/CommandLineTool.h"
#include "UI/Pages/Settings/OnboardingView.h"
#include "UI/Pages/Settings/SettingsView.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Live/SettingsChoices.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Shortcuts/ShortcutStore.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryReports.h"
#include "UI/Shell/PageFactorySettings.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/RecordingModel.h"
#include "UI/Shell/WindowFrameMemory.h"

namespace ombrelith::shell {

namespace {

// Closes a window a set time after each showing, unless it was hidden
// meanwhile.
class CloseAfterShowing final : public QObject {
 public:
  CloseAfterShowing(QWidget& window, core::Duration delay,
                    std::function<void(core::Duration, std::function<void()>)> after)
      : QObject(&window), window_(&window), delay_(delay), after_(std::move(after)) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    if (event->type() == QEvent::Show) {
      const auto showing = ++showings_;
      QPointer<CloseAfterShowing> self(this);
      after_(delay_, [self, showing] {
        if (self && self->showings_ == showing && self->window_) self->window_->close();
      });
    } else if (event->type() == QEvent::Hide) {
      ++showings_;
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
  core::Duration delay_;
  std::function<void(core::Duration, std::function<void()>)> after_;
  std::uint64_t showings_ = 0;
};

// "MeasureCloseAfter" as the launch arguments give it: a whole number, or
// a text holding one.
std::int64_t scenesCloseAfterSeconds(const core::Preferences& defaults) {
  if (auto seconds = defaults.integer(Scenes::closeAfterKey)) return *seconds;
  if (auto text = defaults.text(Scenes::closeAfterKey)) {
    std::int64_t seconds = 0;
    const auto* end = text->data() + text->size();
    if (auto [at, error] = std::from_chars(text->data(), end, seconds); error == std::errc{} && at == end)
      return seconds;
  }
  return 0;
}

}  // namespace

Scenes::Scenes(ui::AppServices& services, core::Preferences& defaults, Options options, QObject* parent)
    : QObject(parent), services_(services), defaults_(defaults), options_(std::move(options)) {
  if (!options_.after) {
    // The timer calls on its own thread; the close happens on this one.
    options_.after = [](core::Duration delay, std::function<void()> fire) {
      QPointer<QCoreApplication> app(QCoreApplication::instance());
      platform::ContinuousTimer::shared().after(delay, [app, fire = std::move(fire)]() mutable {
        if (app) QMetaObject::invokeMethod(app, std::move(fire), Qt::QueuedConnection);
      });
    };
  }
  // Every request for the main window, whoever makes it, arrives here.
  connect(&services_.navigation(), &ui::AppNavigation::openMainWindowRequested, this, &Scenes::showMainWindow);
  connect(&services_.navigation(), &ui::AppNavigation::openSettingsRequested, this, &Scenes::showSettings);
  applyAppearance();
  // A choice made in the settings shows at once on every open window.
  appearanceWatch_ = defaults_.observe(std::string(ui::PreferenceKey::appearance), [this](const std::string&) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          applyAppearance();
          if (mainWindow_) mainWindow_->refreshScheme();
          if (settings_) settings_->setPalette(ui::Tokens::Colors::palette(ui::desktopColorScheme()));
        },
        Qt::QueuedConnection);
  });
}

void Scenes::applyAppearance() {
  const auto appearance =
      core::fromString<ui::AppearancePreference>(defaults_.text(ui::PreferenceKey::appearance).value_or(""));
  ui::overrideColorScheme(ui::AppearancePreferences::colorScheme(appearance.value_or(ui::AppearancePreference::system)));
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
    if (options_.demoTour) {
      // The tour ends the run through the app's ordinary quit.
      ui::DemoTourRun::Hooks tour;
      tour.quit = options_.menus.quit;
      windowOptions.demoTour = std::move(tour);
    }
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
        auto& recording = services_.models().recording();
        if (recording.isRecording())
          recording.stop(true);
        else
          recording.start(&services_.metrics());
      };
    }
    if (!hooks.saveReport7)
      hooks.saveReport7 = [this] { ui::saveUsageReport(core::UsageReport::Period::week, services_); };
    if (!hooks.saveReport30)
      hooks.saveReport30 = [this] { ui::saveUsageReport(core::UsageReport::Period::month, services_); };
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
    if (const auto seconds = scenesCloseAfterSeconds(defaults_); seconds >= 1)
      new CloseAfterShowing(*window, std::chrono::seconds(seconds), options_.after);
    mainWindow_ = window;
  }
  mainWindow_->show();
  if (mainWindow_->isMinimized()) mainWindow_->showNormal();
  mainWindow_->raise();
  mainWindow_->activateWindow();
  presentOnboarding();
}

void Scenes::showSettings() {
  // One window for the app's life: closing only hides it, and its panes are
  // released while it is hidden. It opens on the pane stored under
  // "settingsTab".
  if (!settings_) {
    auto* view = new ui::SettingsView(ui::settingsServices(services_), ui::Tokens::customization(),
                                      ui::ShortcutStore::shared(), ui::CommandLineTool::toolPathBesideApp());
    view->setWindowTitle(QString::fromStdString(shellText("Settings")));
    view->setWindowFlag(Qt::Dialog);
    settings_ = view;
  }
  settings_->setPalette(ui::Tokens::Colors::palette(ui::desktopColorScheme()));
  settings_->show();
  settings_->raise();
  settings_->activateWindow();
}

void Scenes::presentOnboarding() {
  // Each time the window comes on screen until the user got started; a run
  // for screenshots or the tour never asks.
  if (!mainWindow_ || onboarding_ || options_.screenshotMode || options_.demoTour) return;
  if (defaults_.boolean(ui::PreferenceKey::hasCompletedOnboarding).value_or(false)) return;
  auto* sheet = new ui::OnboardingView(
      ui::settingsServices(services_),
      [this] {
        (void)defaults_.setBool(ui::PreferenceKey::hasCompletedOnboarding, true);
        if (onboarding_) onboarding_->close();
      },
      mainWindow_);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  onboarding_ = sheet;
  sheet->open();
}

}  // namespace ombrelith::shell
