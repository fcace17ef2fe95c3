#pragma once

// The app's pipelines as the model builds them: the live one over the
// machine's own readers and the history file, and the demonstration one over
// the simulated snapshot stream and an in-memory history on the simulated
// timeline. The recorders ride on them: the coding-agent, network, build and
// today-figure recorders as snapshot steps, the controls file after each
// snapshot, the digest checks at every pass of the system checks, and the
// time-in-front and launch recorders fed from the desktop's activity, which
// the caller polls every few seconds.
//
// Recorders that outlive one pipeline (network, time in front, launches)
// are kept here and find the live history through liveHistory(), so a mode
// switch takes effect at their next write.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Alerts/DesktopNotifications.h"
#include "Alerts/NotificationDeliverer.h"
#include "App/AppModel.h"
#include "App/HelperSwitch.h"
#include "App/Pipeline.h"
#include "App/SamplingPipeline.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Privacy/NotificationEvents.h"
#include "Core/Privacy/SensorChanges.h"
#include "Core/Records/SnapshotSource.h"
#include "Readouts/ControlLink.h"
#include "Readouts/WidgetFeed.h"
#include "Recorders/DesktopActivity.h"
#include "Recorders/DigestChecks.h"
#include "Recorders/FocusRecorder.h"
#include "Recorders/LaunchRecorder.h"
#include "Recorders/NetworkRecorder.h"
#include "Recorders/SystemWatchers.h"
#include "Sampling/ExpensiveNetworkWatcher.h"

namespace ombrelith::projects {
class ProjectMonitor;
}  // namespace ombrelith::projects

namespace ombrelith::startup {
class StartupSource;
}  // namespace ombrelith::startup

namespace ombrelith::app {

class AppPipelines {
 public:
  // How the system's events reach the app: sleeps and wakes from logind,
  // a new time zone or day, and the network path. They are followed once
  // per run, whatever the mode; in the demonstration mode a sleep or wake
  // still reaches the network and time-in-front recorders but is not
  // written to any history.
  struct Watching {
    // Runs a task on the main thread; empty: at once, on the watcher's thread.
    recorders::MainThreadPost post;
    // A new time zone or day: the history cards reload.
    std::function<void()> calendarChanged;
    std::function<void(bool isExpensive, bool isConstrained, core::Date at)> hotspot;
    // The connection-lost check hears whether the path is connected.
    std::function<void(bool connected)> connectionChanged;
    recorders::SleepWatcher::Options sleep;
    recorders::CalendarWatcher::Options calendar;
    // NetworkManager's path when empty.
    std::function<std::unique_ptr<sampling::ExpensiveNetworkWatcher>()> pathWatcher;
  };

  // Where a pipeline's pieces come from; empty members take the live ones.
  // Tests set their own.
  struct Environment {
    // The live snapshot source over the app's one process source (the
    // helper switch's): SnapshotSampler::live() when empty.
    std::function<std::shared_ptr<core::SnapshotSource>(std::shared_ptr<core::ProcessSource> processes)> liveSource;
    // The helper's socket and program: the installed helper's when absent.
    std::optional<sampling::HelperEndpoint> helperEndpoint;
    // The system bus, where systemd keeps the helper's units; the system's
    // when empty.
    recorders::BusOpener systemBus;
    PipelineParts::FileLocation historyFile;                            // the app's history file
    std::shared_ptr<alerts::DesktopNotifications> notifications;        // the session's service
    std::unique_ptr<recorders::DesktopActivity> desktop;                // the X11 desktop, or unavailable
    std::function<std::unique_ptr<readouts::WidgetFeed>()> widgetFeed;  // the group folder's feed
    // Each answer to one of the app's notifications (a button, a click), on
    // the notification service's thread. The running app needs it: the
    // shell opens the page or mutes the app; empty, answers go unheard.
    alerts::NotificationDeliverer::ResponseHandler notificationAnswered;
    SystemChecks::Timing checkTiming = SystemChecks::Timing::live();
    const core::WallClock* clock = nullptr;  // the system's
    Watching watching;
    // Each alert the monitor fires, on the forwarding thread.
    std::function<void(core::Alert)> forwardAlert;
    std::shared_ptr<core::CrashReportSource> crashReports;  // the machine's
    alerts::DigestScheduler::Post postDigest;               // the session's notification service
    // The metered-network session: each snapshot, on the loop's thread, and
    // the usage since the last pass, on the system checks' thread. Empty: no
    // session is kept.
    std::function<void(const core::Snapshot&)> observeHotspot;
    std::function<std::vector<core::HotspotSession::Usage>()> hotspotUsage;
    // Each snapshot of either mode for the activity recording, on the loop's
    // thread. Empty: nothing is recorded.
    std::function<void(const core::Snapshot&)> recordActivity;
    // What each live pipeline's sensor recorder asks: LiveSensorActivity
    // when empty.
    std::function<std::shared_ptr<core::SensorActivitySource>()> sensorActivity;
    // Each live snapshot's time with the live history, for the notification
    // log's catch-ups, on the loop's thread. Empty: none are made.
    std::function<void(core::Date, std::shared_ptr<core::NotificationHistoryStore>)> observeNotifications;
    // Each notice of the live history (a damaged file replaced, a full
    // disk, recording resumed), on the loop's thread, after its
    // notification is posted: the History page's banner hears it here.
    std::function<void(const history::HistoryNotice&)> historyNotice;
    // What starts with the computer, listed at each pass of the live checks
    // for the new-startup-item alert: the autostart entries and units of the
    // standard folders when empty.
    std::shared_ptr<startup::StartupSource> startupItems;
    // The system checks' facts that the interface hub holds (the latest
    // snapshot, Stay Awake, sleep blockers, crashes, out-of-the-ordinary
    // apps, urgent software), filled into each pipeline's checks with its
    // history. The running app needs them: the shell fills them from its hub.
    std::function<void(SystemCheckSources&, std::shared_ptr<core::DailyHistoryStore>)> hubChecks;
  };
  // Called with each new pipeline before its tasks matter to anyone else:
  // the place where the power, calendar and network-path watchers attach.
  using Attach = std::function<void(SamplingPipeline& pipeline, bool simulated)>;

  AppPipelines(core::Preferences& defaults, Environment environment, Attach attach = {});
  ~AppPipelines();
  AppPipelines(const AppPipelines&) = delete;
  AppPipelines& operator=(const AppPipelines&) = delete;

  // The switch of the one process source every live pipeline reads
  // through, for the whole run.
  const std::shared_ptr<HelperSwitch>& helper() const { return helper_; }
  // The session's notification service, and the deliverer over it that
  // every pipeline and digest posts through.
  const std::shared_ptr<alerts::DesktopNotifications>& notificationService() const { return notificationService_; }
  std::shared_ptr<alerts::NotificationDeliverer> notifications() const;

  // The model's pipeline factory: one pipeline of the mode, tasks running.
  std::unique_ptr<RunningPipeline> make(bool simulated);
  AppModel::PipelineFactory factory();

  // The running live pipeline's history, or none (demonstration mode,
  // before the first pipeline).
  std::shared_ptr<history::SQLiteHistoryStore> liveHistory() const;
  // The project monitor the newest pipeline feeds: none in the
  // demonstration mode. Set before `Attach` is called.
  std::shared_ptr<projects::ProjectMonitor> projectMonitor() const;
  // The running pipeline's history in either mode, or none.
  std::shared_ptr<history::SQLiteHistoryStore> currentHistory() const;

  // ---- the quit steps ----
  // Closes and saves the builds being timed (test runs stay open).
  void flushBuilds();
  void recordNetworkAsleep(core::Date at);
  // Writes the controls file with Stay Awake's state now and after each
  // snapshot; false when there is no controls file.
  bool publishStayAwake(bool on);
  std::optional<std::string> controlToken() const;

  // The daily, then the weekly digest check.
  void checkDigests();

  // ---- the system's events ----
  // Once, after the first pipeline: the sleep and calendar watchers.
  void startObservers();
  // Once, after the observers: the hotspot model, the network recorder and
  // the connection-lost check follow the network path from now on.
  void watchNetworkPath();
  // Whether the followed path is connected now: false before it is
  // followed.
  bool pathConnected() const;
  // At quit: the sleep and calendar watchers stop; the path is still
  // followed until the pipelines go.
  void stopObservers();
  const recorders::SystemWatchers& watchers() const { return watchers_; }
  // The environment's wall clock.
  const core::WallClock& clock() const { return *clock_; }

  // ---- the desktop, on the caller's thread ----
  static constexpr double desktopPollSeconds = 3;
  // Whether the desktop can be read at all (not on Wayland or without a
  // display): when not, polling it and checking idle time find nothing, and
  // the caller need not wake up for them.
  bool followsDesktop() const { return desktop_->isAvailable(); }
  // Every few seconds: an app come to the front starts a time-in-front
  // span; new windows are timed as launches.
  void pollDesktop();
  // Every minute.
  void checkIdle();
  void startTimeInFront();
  void flushTimeInFront();

 private:
  class Running;
  void makePathWatcher();
  struct Shared;

  core::Preferences& defaults_;
  std::shared_ptr<HelperSwitch> helper_;
  std::shared_ptr<alerts::DesktopNotifications> notificationService_;
  std::function<std::shared_ptr<core::SnapshotSource>(std::shared_ptr<core::ProcessSource>)> liveSource_;
  PipelineParts::FileLocation historyFile_;
  SystemChecks::Timing checkTiming_;
  std::shared_ptr<Shared> shared_;
  Attach attach_;
  std::unique_ptr<recorders::DesktopActivity> desktop_;
  std::unique_ptr<recorders::FocusRecorder> focus_;
  std::unique_ptr<recorders::LaunchRecorder> launches_;
  std::unique_ptr<recorders::DigestChecks> digests_;
  const core::WallClock* clock_;
  recorders::HistoryProvider liveHistory_;
  Watching watching_;
  std::function<void(core::Alert)> forwardAlert_;
  std::function<void(const core::Snapshot&)> observeHotspot_;
  std::function<std::vector<core::HotspotSession::Usage>()> hotspotUsage_;
  std::function<void(const core::Snapshot&)> recordActivity_;
  std::function<std::shared_ptr<core::SensorActivitySource>()> sensorActivity_;
  std::function<void(core::Date, std::shared_ptr<core::NotificationHistoryStore>)> observeNotifications_;
  std::shared_ptr<startup::StartupSource> startupItems_;
  std::function<void(SystemCheckSources&, std::shared_ptr<core::DailyHistoryStore>)> hubChecks_;
  std::function<void(const history::HistoryNotice&)> historyNotice_;
  // Last: the watchers reach the recorders above until they stop.
  std::unique_ptr<sampling::ExpensiveNetworkWatcher> pathWatcher_;
  bool followsPath_ = false;
  recorders::SystemWatchers watchers_;
};

}  // namespace ombrelith::app
