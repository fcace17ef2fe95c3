#pragma once

// The shell over the app model: the model with the app's pipelines and
// recorders behind the seam the application delegate talks to, and the
// interface hub they feed. Made, it has the hub ready as the interface first
// shows it: the notification permission and its request, the app's controls,
// the visible sampling interval, the restored page and the release notes of
// a new version, and a launch's initial page. Started, the model follows the
// helper's registration and runs its services. The desktop is polled every
// few seconds for the app in front and new windows, and idle time is checked
// every minute, on the main thread, where the desktop can be read at all.
// Sleeps, wakes, calendar and network-path changes are followed from the
// start of the services to the quit.

#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "App/AppModel.h"
#include "App/AppPipelines.h"
#include "Core/Foundation/Paths.h"
#include "Ombrelith/ShellModel.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::audio {
class PulseAudioSource;
}  // namespace ombrelith::audio

namespace ombrelith::shell {

class AppShellModel final : public ShellModel {
 public:
  // Where the shell's pieces come from; empty members take the live ones.
  struct Environment {
    app::AppPipelines::Environment pipelines;
    // The variables that place the autostart entry (XDG_CONFIG_HOME, HOME).
    core::EnvironmentLookup variables = core::processEnvironment();
    // What the autostart entry starts: this program when empty.
    std::filesystem::path program;
    // The folder of release notes: the installed one when absent.
    std::optional<std::filesystem::path> releaseNotes;
    // The one live per-app volume source: over the sound server, its
    // settings remembered in `defaults`, when empty.
    std::shared_ptr<audio::PulseAudioSource> audio;
    // Asks the user whether to switch to simulated data (true) or back to
    // the computer's own, and calls back with the answer; a message box
    // when empty.
    std::function<void(bool simulated, std::function<void(bool yes)> answer)> askDataMode;
  };

  // The launch override naming the page to show first.
  static constexpr const char* initialTabKey = "MeasureInitialTab";

  // The hooks the model's neighbours fill; the observer, time-in-front and
  // digest hooks are run here after them. `attach` sees each new pipeline
  // after the hub has taken it.
  AppShellModel(core::Preferences& defaults, Environment environment, app::AppModel::Hooks hooks = {},
                app::AppPipelines::Attach attach = {});
  ~AppShellModel() override;

  void start() override;
  std::optional<std::string> controlToken() const override;
  void flushBuilds(Done done) override;
  void recordNetworkAsleep(core::Date at, Done done) override;
  void publishStayAwake(bool on) override;
  void shutdown(Done done) override;
  void requestMainWindow() override;
  void openHistory() override;
  void showYourDay(core::Date day) override;
  // Stay Awake through the hub's model, whose every change is published.
  void stayAwake(bool on) override;
  void cleanKeyboard() override;
  void requestDataMode(bool simulated) override;
  // The History page shows the comparison, or the alert of a file that is no report.
  void compareProfileFile(const std::filesystem::path& file) override;

  app::AppModel* model() const { return model_.get(); }
  // Where requests for the main window go: the interface hub's navigation.
  void setNavigation(ui::AppNavigation* navigation) { navigation_ = navigation; }
  // What a clean-keyboard request (a control link) starts: the keyboard lock.
  void setKeyboardLock(std::function<void()> lock) { lockKeyboard_ = std::move(lock); }
  app::AppPipelines& pipelines() { return pipelines_; }
  // The interface's services hub, for the whole run.
  ui::AppServices& hub() { return *hub_; }
  // Per-app volume: switched by "perAppVolume" from the start of the
  // services, stopped at quit, and the hub's audio source while live.
  const std::shared_ptr<audio::PulseAudioSource>& liveAudio() const { return liveAudio_; }

 private:
  app::AppPipelines::Environment withHub(app::AppPipelines::Environment environment);
  void prepareHub(const Environment& environment);

  core::Preferences& defaults_;
  // The system bus of the registrations (the helper's units, BlueZ).
  recorders::BusOpener systemBus_;
  // "MeasureScreenshotMode", read once.
  const bool screenshotMode_;
  // Tasks the watchers post run only while the shell lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<audio::PulseAudioSource> liveAudio_;
  std::unique_ptr<ui::AppServices> hub_;
  app::AppModel::Hooks hooks_;
  app::AppPipelines pipelines_;
  // After the pipelines: the model and its pipeline go first.
  std::unique_ptr<app::AppModel> model_;
  QTimer desktopPoll_;
  QTimer idleCheck_;
  ui::AppNavigation* navigation_ = nullptr;
  std::function<void()> lockKeyboard_;
  std::function<void(bool, std::function<void(bool)>)> askDataMode_;
};

}  // namespace ombrelith::shell
