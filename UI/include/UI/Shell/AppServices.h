#pragma once

// The interface's one services hub: it owns the navigation, the
// confirm-then-terminate flow with its terminators, the history store and
// alert log of the running pipeline, the recent alerts, the history
// generation that history cards watch, the toast, the alert settings, the
// notification permission, the app's controls and the switchable sources.
// The models that outlive a page are its PageModels, rebuilt there when a
// source is switched here. The app model creates the hub once over
// simulated stand-ins and hands it live or simulated sources at every start
// of its services.
//
// Store and source calls block, so the hub makes them through its runner
// (a thread pool of its own) and applies the answers on the interface thread.

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/Alert.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertSettings.h"
#include "Core/Rules/AlertState.h"
#include "Core/Slowdown/MacReport.h"
#include "UI/Foundation/AppControls.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Shared/Pages/OnDemandSources.h"

namespace ombrelith::core {
class AudioSource;
class DriveHealthSource;
class ProcessArgumentReading;
class SleepBlockerSource;
class CrashReportSource;
class SoftwareUpdateSource;
class DeskSource;
class InstalledSoftwareSource;
class LocalDatabaseSource;
class ProjectGlanceSource;
class ProjectSource;
class RemoteSessionSource;
class SecuritySource;
}  // namespace ombrelith::core

namespace ombrelith::projects {
class ProcessDetailsSource;
class CodeSignatureSource;
class DevDeviceSource;
class DevToolSource;
class HomebrewServiceSource;
class OpenPortSource;
}  // namespace ombrelith::projects

namespace ombrelith::docker {
class ContainerSource;
class SimulatedContainerSource;
}  // namespace ombrelith::docker

namespace ombrelith::storage {
class ProjectSpaceScanning;
class StorageScanning;
}  // namespace ombrelith::storage

namespace ombrelith::ui {

class AppNavigation;
class LiveMetrics;
class PageModels;
class PageServices;

class AppServices : public QObject {
  Q_OBJECT

 public:
  static constexpr std::int64_t recentAlertLimit = 100;
  static constexpr std::chrono::milliseconds toastDuration{5000};
  static constexpr std::chrono::seconds macReportsMaxAge{300};
  static constexpr std::chrono::seconds macReportsSpan{2'592'000};  // 30 days
  static constexpr core::Duration simulatedScanStep = std::chrono::milliseconds(60);

  using Runner = ConfirmedAction::Runner;

  // The sources that cards and sheets call on demand (see OnDemandSources.h).
  using OnDemandSources = ui::OnDemandSources;

  // Builds the page models over simulated sources. `defaults` is the store
  // the data-budget, outdated-software and Stay Awake models read their own
  // keys from.
  AppServices(std::shared_ptr<LiveMetrics> metrics, std::shared_ptr<core::HistoryStore> history,
              std::shared_ptr<core::AlertStateStore> alertLog, core::AlertSettings alertSettings,
              std::shared_ptr<core::ProjectSource> projectSource,
              std::shared_ptr<core::ProcessTerminator> projectTerminator,
              std::function<void(const core::AlertSettings&)> onAlertSettingsChange, core::Preferences& defaults,
              QObject* parent = nullptr);
  ~AppServices() override;

  // A complete, fully simulated hub whose live model is started and visible
  // for the main window, so it shows moving figures.
  static std::unique_ptr<AppServices> preview(core::Preferences& defaults);

  // Where blocking store and source calls run (also for the flow and the
  // storage scans): the read pool, kept apart from Qt's global pool, which
  // painting splits large fills onto, so a paint never waits behind a long
  // read. Setting a runner sets both this one and the first runner.
  void setRunner(Runner runner);
  const Runner& runner() const { return runner_; }
  // The reads the History page shows first (its strips), on a pool of their
  // own: they never queue behind the page's cards.
  const Runner& firstRunner() const { return firstRunner_; }
  static QThreadPool& readPool();
  static QThreadPool& firstReadPool();
  // Returns once none of the read pools nor Qt's global pool has work queued
  // or running (tests and benchmarks that wait for loads).
  static void waitForBackgroundWork();

  LiveMetrics& metrics() { return *metrics_; }
  AppNavigation& navigation() { return *navigation_; }
  // The models that outlive a page, built over this hub's sources.
  PageModels& models() { return *models_; }

  OnDemandSources& sources() { return sources_; }
  const OnDemandSources& sources() const { return sources_; }

  ConfirmedAction& confirmedAction() { return confirmedAction_; }

  // ---- Switchable sources ------------------------------------------------
  // Setting a source announces sourcesChanged, then has its model rebuilt
  // in the page models (see PageModels), even for the same source.
  const std::shared_ptr<storage::StorageScanning>& storageScanner() const { return storageScanner_; }
  // The page models cancel the running scan and build a new storage model
  // and project-space model with the new scanner's trasher; the icon cache
  // is emptied.
  void setStorageScanner(std::shared_ptr<storage::StorageScanning> scanner);
  const std::shared_ptr<storage::ProjectSpaceScanning>& projectSpaceScanner() const { return projectSpaceScanner_; }
  void setProjectSpaceScanner(std::shared_ptr<storage::ProjectSpaceScanning> scanner);
  const std::shared_ptr<core::InstalledSoftwareSource>& softwareSource() const { return softwareSource_; }
  // No rebuild: the outdated-software model forgets what it read.
  void setSoftwareSource(std::shared_ptr<core::InstalledSoftwareSource> source);

#define OMBRELITH_SWITCHABLE_SOURCE(source, Source, setter)           \
  const std::shared_ptr<Source>& source() const { return source##_; } \
  void setter(std::shared_ptr<Source> value);
  OMBRELITH_SWITCHABLE_SOURCE(homebrewSource, projects::HomebrewServiceSource, setHomebrewSource)
  OMBRELITH_SWITCHABLE_SOURCE(devDeviceSource, projects::DevDeviceSource, setDevDeviceSource)
  OMBRELITH_SWITCHABLE_SOURCE(devToolSource, projects::DevToolSource, setDevToolSource)
  OMBRELITH_SWITCHABLE_SOURCE(localDatabaseSource, core::LocalDatabaseSource, setLocalDatabaseSource)
  OMBRELITH_SWITCHABLE_SOURCE(projectGlanceSource, core::ProjectGlanceSource, setProjectGlanceSource)
  OMBRELITH_SWITCHABLE_SOURCE(remoteSessionSource, core::RemoteSessionSource, setRemoteSessionSource)
  OMBRELITH_SWITCHABLE_SOURCE(openPortSource, projects::OpenPortSource, setOpenPortSource)
  OMBRELITH_SWITCHABLE_SOURCE(signatureSource, projects::CodeSignatureSource, setSignatureSource)
  OMBRELITH_SWITCHABLE_SOURCE(securitySource, core::SecuritySource, setSecuritySource)
  OMBRELITH_SWITCHABLE_SOURCE(deskSource, core::DeskSource, setDeskSource)
#undef OMBRELITH_SWITCHABLE_SOURCE

  // Switch the Projects and containers pages to new sources and rebuild the
  // flow's terminator, which drops a waiting confirmation.
  void useProjects(std::shared_ptr<core::ProjectSource> source, std::shared_ptr<core::ProcessTerminator> terminator);
  void useContainers(std::shared_ptr<docker::ContainerSource> source,
                     std::shared_ptr<docker::ContainerRestarter> restarter,
                     std::shared_ptr<docker::ContainerTerminator> terminator);
  const std::shared_ptr<core::ProcessTerminator>& projectTerminator() const { return projectTerminator_; }
  const std::shared_ptr<docker::ContainerTerminator>& containerTerminator() const { return containerTerminator_; }

  // ---- History, alerts and the rest --------------------------------------
  const std::shared_ptr<core::HistoryStore>& history() const { return history_; }
  const std::shared_ptr<core::AlertStateStore>& alertLog() const { return alertLog_; }
  // Installs a new pipeline's stores, empties the recent alerts and bumps
  // the history generation.
  void replaceStores(std::shared_ptr<core::HistoryStore> history, std::shared_ptr<core::AlertStateStore> alertLog);

  const std::vector<core::Alert>& recentAlerts() const { return recentAlerts_; }
  // Replaces the list with the newest alerts of the log; empty when it fails.
  void reloadRecentAlerts();
  // Puts a fired alert first, keeping at most the number a reload keeps.
  void addRecentAlert(core::Alert alert);

  std::int64_t historyGeneration() const { return historyGeneration_; }
  void bumpHistoryGeneration();

  const std::optional<std::string>& toast() const { return toast_; }
  // Shows the text for 5 seconds; a newer toast replaces it at once.
  void showToast(const std::string& text);

  const core::AlertSettings& alertSettings() const { return alertSettings_; }
  // An equal value changes nothing; another is stored and reported.
  void setAlertSettings(core::AlertSettings settings);
  void setAlertsMuted(bool muted, const std::string& appID);

  core::NotificationPermission notificationPermission() const { return notificationPermission_; }
  void setNotificationPermissionSource(std::shared_ptr<core::NotificationPermissionSource> source);
  void refreshNotificationPermission();
  // Pages call it to ask the user; the hub never does. Answers false until
  // the app installs the desktop's request.
  std::function<bool()> requestNotificationAuthorization = [] { return false; };

  // The diagnostic reports of the last `days` days, read from the source at
  // most once every 300 seconds (always 30 days back) and answered on the
  // interface thread.
  void setMacReportSource(std::shared_ptr<core::MacReportSource> source);
  void macReports(double days, core::Date now, std::function<void(std::vector<core::MacReport>)> answer);

  // The app's controls, which the program hands over before any page is
  // made: asked for before, they fail loudly rather than reading "off".
  const AppControls& controls() const {
    if (!controls_) throw std::logic_error("the hub was asked for the app's controls before it was given them");
    return *controls_;
  }
  void setControls(AppControls controls) { controls_ = std::move(controls); }

  core::Date launchedAt() const { return launchedAt_; }

  // Whether this app may signal every user's processes, the system's among
  // them: it runs as root. Read from the process when the hub is made.
  bool signalsAnyProcess() const { return signalsAnyProcess_; }
  void setSignalsAnyProcess(bool any) { signalsAnyProcess_ = any; }

  // The preferences store the hub was built with (pages read their own keys
  // from it).
  core::Preferences& preferences() const { return defaults_; }

  // What pages are given in place of the hub.
  PageServices& pageServices() { return *pageServices_; }

  // The start-up step: restores the navigation and offers the notes of a new
  // version. Not called in screenshot and demonstration-tour runs.
  void restore(core::Preferences& store, const std::string& currentVersion, const std::filesystem::path& releases);
  // The same, with the release notes of the installed program.
  void restore(core::Preferences& store, const std::string& currentVersion);

 signals:
  void historyChanged();
  void alertLogChanged();
  void recentAlertsChanged();
  void historyGenerationChanged();
  void toastChanged();
  void alertSettingsChanged();
  void notificationPermissionChanged();
  void whatsNewChanged();
  // A switchable source was set; then, for each model built anew,
  // pageModelsChanged.
  void sourcesChanged();
  void pageModelsChanged();

 private:
  void setRecentAlerts(std::vector<core::Alert> alerts);
  void setToast(std::optional<std::string> text);
  void rebuildTerminator();
  template <class Source>
  void switchSource(std::shared_ptr<Source>& member, std::shared_ptr<Source> source);

  struct MacReportsCache {
    core::Date at;
    std::vector<core::MacReport> reports;
  };

  std::shared_ptr<LiveMetrics> metrics_;
  std::unique_ptr<AppNavigation> navigation_;

  OnDemandSources sources_;
  std::shared_ptr<core::MacReportSource> macReportSource_;
  std::optional<MacReportsCache> macReportsCache_;

  std::shared_ptr<storage::StorageScanning> storageScanner_;
  std::shared_ptr<storage::ProjectSpaceScanning> projectSpaceScanner_;
  std::shared_ptr<core::InstalledSoftwareSource> softwareSource_;
  std::shared_ptr<projects::HomebrewServiceSource> homebrewSource_;
  std::shared_ptr<projects::DevDeviceSource> devDeviceSource_;
  std::shared_ptr<projects::DevToolSource> devToolSource_;
  std::shared_ptr<core::LocalDatabaseSource> localDatabaseSource_;
  std::shared_ptr<core::ProjectGlanceSource> projectGlanceSource_;
  std::shared_ptr<core::RemoteSessionSource> remoteSessionSource_;
  std::shared_ptr<projects::OpenPortSource> openPortSource_;
  std::shared_ptr<projects::CodeSignatureSource> signatureSource_;
  std::shared_ptr<core::SecuritySource> securitySource_;
  std::shared_ptr<core::DeskSource> deskSource_;

  std::vector<core::Alert> recentAlerts_;
  std::optional<std::string> toast_;
  QTimer toastTimer_;
  std::int64_t historyGeneration_ = 0;
  std::shared_ptr<core::NotificationPermissionSource> notificationPermissionSource_;
  core::NotificationPermission notificationPermission_ = core::NotificationPermission::allowed;
  std::optional<AppControls> controls_;
  core::Date launchedAt_;
  core::Preferences& defaults_;

  std::shared_ptr<docker::SimulatedContainerSource> simulatedContainers_;
  std::shared_ptr<core::ProcessTerminator> projectTerminator_;
  std::shared_ptr<docker::ContainerTerminator> containerTerminator_;
  ConfirmedAction confirmedAction_;
  std::shared_ptr<core::HistoryStore> history_;
  std::shared_ptr<core::AlertStateStore> alertLog_;
  core::AlertSettings alertSettings_;
  std::function<void(const core::AlertSettings&)> onAlertSettingsChange_;

  std::uint64_t alertLoad_ = 0;  // the newest reload; older answers are dropped
  Runner runner_;
  Runner firstRunner_;
  bool signalsAnyProcess_;
  // Built last, over everything above; the page services refer to it.
  std::unique_ptr<PageModels> models_;
  std::unique_ptr<PageServices> pageServices_;
};

}  // namespace ombrelith::ui
