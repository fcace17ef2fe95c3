// The Ombrelith program: answers an intent on the command line, or hands
// its arguments to the app that runs already, or becomes the app.

#include <QApplication>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "App/SamplingPipeline.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Foundation/SharedFolder.h"
#include "Core/Records/SamplingExecutor.h"
#include "Ombrelith/AppDelegate.h"
#include "Ombrelith/AppShellModel.h"
#include "Ombrelith/DisplayProbe.h"
#include "Ombrelith/HotKeys.h"
#include "Ombrelith/Intents.h"
#include "Ombrelith/KeyboardLockController.h"
#include "Ombrelith/LaunchOptions.h"
#include "Ombrelith/ProgramWiring.h"
#include "Ombrelith/QuickSearchPanel.h"
#include "Ombrelith/Scenes.h"
#include "Ombrelith/ShellModel.h"
#include "Ombrelith/SignalRelay.h"
#include "Ombrelith/SingleInstance.h"
#include "Ombrelith/TrayPresence.h"
#include "Ombrelith/Updates.h"
#include "UI/Foundation/PreferenceDelivery.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Shortcuts/ShortcutStore.h"
#include "UI/Shell/AppServices.h"

namespace {

using namespace ombrelith;

int answerIntent(const shell::LaunchOptions& options) {
  if (options.intentName.empty()) {
    std::fputs(shell::intentsHelp().c_str(), stderr);
    return 2;
  }
  auto sources = shell::IntentSources::live();
  const auto answer = shell::runIntent(options.intentName, options.intentArguments, sources);
  if (!answer) {
    std::fprintf(stderr, "%s\n", answer.error().message.c_str());
    return answer.error().kind == shell::IntentError::Kind::noHistory ? 1 : 2;
  }
  std::printf("%s\n", answer->c_str());
  return 0;
}

// An empty host: no model and no window, only an orderly end on a signal.
int runTestHost(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  shell::SignalRelay relay([](int) { QCoreApplication::exit(0); });
  return app.exec();
}

std::filesystem::path launchDirectory() {
  std::error_code error;
  auto directory = std::filesystem::current_path(error);
  return error ? std::filesystem::path("/") : directory;
}

int runApp(int argc, char** argv, const shell::LaunchOptions& options, const std::vector<std::string>& arguments) {
  const shell::HandOff launch{launchDirectory().string(), arguments};
  std::function<void(shell::HandOff)> onHandOff;
  std::optional<shell::SingleInstance> instance;
  auto lock = shell::SingleInstance::Lock::failed;
  if (auto folder = shell::SingleInstance::runtimeFolder()) {
    instance.emplace(*folder, [&onHandOff](shell::HandOff handOff) {
      if (onHandOff) onHandOff(std::move(handOff));
    });
    lock = instance->acquire();
    if (lock == shell::SingleInstance::Lock::failed)
      core::logger("app", "model")->warn("Running without the one-instance check: {}", instance->problem());
  } else if (folder.error().unsafe) {
    // Someone else's folder may hold someone else's socket: a later launch
    // would hand its arguments to them.
    core::logger("app", "model")->error("Not starting: {}", folder.error().why);
    std::fprintf(stderr, "Ombrelith: not starting: %s\n", folder.error().why.c_str());
    return 1;
  } else {
    core::logger("app", "model")->warn("Running without the one-instance check: {}", folder.error().why);
  }

  if (lock == shell::SingleInstance::Lock::heldElsewhere) {
    // A later launch needs no display: it only talks to the running app.
    QCoreApplication app(argc, argv);
    if (instance->handOver(launch) == shell::SingleInstance::Claim::handedOff) return 0;
    std::fprintf(stderr, "Ombrelith: %s\n", instance->problem().c_str());
    return 1;
  }
  if (options.quit) {
    std::fputs("Ombrelith is not running.\n", stderr);
    return 0;
  }
  std::string platformChoice;
  {
    // Qt aborts when the platform it picks has no plugin or no display: look
    // first, with the folders the program's own Qt would load plugins from.
    std::optional<shell::DisplayChoice> choice;
    {
      QCoreApplication probe(argc, argv);
      choice = shell::chooseDisplay(shell::qtPlatformFolders());
    }
    if (choice->problem) {
      std::fprintf(stderr, "%s\n", choice->problem->c_str());
      return 1;
    }
    if (choice->note) core::logger("app", "model")->info("{}", *choice->note);
    // For Qt's choice alone: the programs the app starts keep the session's.
    if (choice->platform) platformChoice = *choice->platform;
  }

  // Only the one running instance moves the older layout's shared files,
  // before anything opens them.
  if (lock == shell::SingleInstance::Lock::acquired)
    for (const auto& line : core::moveOlderSharedFolder(core::groupContainer()))
      core::logger("app", "model")->warn("Shared folder of the older layout: {}", line);

  const QByteArray askedPlatform = qgetenv("QT_QPA_PLATFORM");
  if (!platformChoice.empty()) qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platformChoice));
  QApplication app(argc, argv);
  if (!platformChoice.empty()) {
    if (askedPlatform.isNull())
      qunsetenv("QT_QPA_PLATFORM");
    else
      qputenv("QT_QPA_PLATFORM", askedPlatform);
  }
  QApplication::setApplicationName("Ombrelith");
  QApplication::setDesktopFileName("app.ombrelith.Ombrelith");
  // The app lives in the tray: closing its last window does not quit it.
  QApplication::setQuitOnLastWindowClosed(false);
  if (lock == shell::SingleInstance::Lock::acquired && !instance->listen())
    core::logger("app", "model")->warn("Running without the one-instance check: {}", instance->problem());

  // "-simulatedData true" and the like set a preference for this run only.
  auto& defaults = core::Preferences::standard();
  defaults.setLaunchArguments(arguments);
  // Before anything subscribes: the sound server's thread saves per-app
  // volumes, and the panes and the tray must hear it on this thread.
  ui::deliverPreferenceChangesOnSubscribingThreads(defaults);
  // The shell model owns the interface hub: it starts over simulated
  // stand-ins, and each pipeline the model builds hands it its snapshots,
  // stores and readers.
  // The machine's own pieces throughout.
  shell::AppShellModel::Environment environment;
  shell::AppShellModel model(defaults, std::move(environment));
  auto& hub = model.hub();
  hub.metrics().setVisible(false, ui::LiveMetrics::Surface::mainWindow);
  const auto& overrides = ui::LaunchOverrides::shared();
  model.setNavigation(&hub.navigation());
  shell::AppDelegate delegate(
      model, [](int code) { QCoreApplication::exit(code); }, [] { return core::ReferenceClock::now(); });

  // The session's keyboard, for the global shortcuts and the keyboard lock;
  // made after the application object and gone before it, with every window.
  shell::GlobalHotKeys hotKeys(platform::GlobalKeyboard::open());
  auto& shortcuts = ui::ShortcutStore::shared();
  shell::KeyboardLockController keyboardLock(hotKeys, shortcuts, defaults,
                                             shell::KeyboardLockController::panelPresenter(),
                                             shell::KeyboardLockController::liveTiming());
  const auto lockKeyboard = [&keyboardLock] { keyboardLock.lock(); };
  model.setKeyboardLock(lockKeyboard);
  shell::QuickSearchPanel quickSearch(
      shell::quickSearchSources(hub),
      [&hub, lockKeyboard](const core::QuickSearchResult& result) {
        shell::runQuickSearchResult(result, hub, lockKeyboard);
      },
      &hub.confirmedAction());
  const auto quit = [&delegate] { delegate.requestQuit(); };

  shell::Scenes::Options windows;
  windows.pages = shell::programPages();
  windows.screenshotMode = overrides.screenshotMode();
  windows.demoTour = overrides.demoTour();
  windows.menus = shell::featureMenuHooks(hub, {[&quickSearch] { quickSearch.show(); }, lockKeyboard, quit});
  shell::Scenes scenes(hub, defaults, std::move(windows));
  // The tray popup quits through the same sequence as the menus and signals.
  shell::TrayPresence tray(hub, defaults, shell::trayWindowHost(hub, scenes, quit));
  shell::ShortcutsController hotKeyActions(
      hotKeys, shortcuts, shell::shortcutActions(hub, lockKeyboard, [&quickSearch] { quickSearch.toggle(); }));
  onHandOff = [&delegate, &quickSearch](shell::HandOff handOff) {
    // The command a desktop key runs in place of a global hot key: the panel
    // alone, without bringing the main window forward.
    if (shell::LaunchOptions::parse(handOff.arguments).quickSearch) {
      quickSearch.toggle();
      return;
    }
    delegate.handle(handOff, true);
  };
  shell::SignalRelay relay([&delegate](int) { delegate.requestQuit(); });
  QObject::connect(&app, &QGuiApplication::commitDataRequest,
                   [&delegate](QSessionManager&) { delegate.requestQuit(); });
  shell::Updates::shared();
  const bool hidden = shell::launchesHidden(options, defaults);

  QTimer::singleShot(0, [&] {
    // Shown also when the app starts in the background: the tray item is
    // its way in.
    tray.show();
    // Screenshot runs leave the session's keys alone.
    if (!overrides.screenshotMode()) hotKeyActions.bind();
    model.start();
    if (!hidden) model.requestMainWindow();
    delegate.handle(launch, false);
    if (options.quickSearch) quickSearch.show();
    core::logger("app", "model")->info("Ombrelith is running");
  });
  const int code = app.exec();
  // The shared store outlives the controller that listens to it.
  shortcuts.setOnChange({});
  onHandOff = nullptr;
  instance.reset();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto options = shell::LaunchOptions::parse(arguments);
  switch (options.mode) {
    case shell::LaunchOptions::Mode::help:
      std::printf("Usage: Ombrelith [--background] [--quit] [URL or file...]\n%s", shell::intentsHelp().c_str());
      return 0;
    case shell::LaunchOptions::Mode::intent:
      return answerIntent(options);
    case shell::LaunchOptions::Mode::testHost:
      return runTestHost(argc, argv);
    case shell::LaunchOptions::Mode::app:
      break;
  }
  const int code = runApp(argc, argv, options, arguments);
  // The shared sampling thread is never stopped, and a step it started
  // before the quit reads tables that the program's exit destroys: let the
  // steps already queued finish before those go.
  core::SamplingExecutor::shared().runAndWait([] {});
  return code;
}
