#pragma once

// The interface's one services hub: it owns the navigation, the
// confirm-then-terminate flow with its terminators, the history store and
// alert log of the running pipeline, the recent alerts, the history
// generation that history cards watch, the toast, the alert settings, the
// notification permission and the app's controls. The app model creates it
// once over simulated stand-ins and hands it live or simulated sources at
// every start of its services.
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

// The hub owns every page model through a pointer, so a source that includes
// the hub parses only the models it uses itself.
class AgentsModel;
class AppHistoryModel;
class AppNavigation;
class AskModel;
class BuildsModel;
class CompareMacsModel;
class HistoryHealthModel;
class CompareModel;
class ContainersModel;
class DataBudgetModel;
class DevDevicesModel;
class DevToolsModel;
class DevicesModel;
class HomebrewServicesModel;
class HotspotModel;
class KeepAwakeModel;
class LiveMetrics;
class LocalDatabasesModel;
class MountedDrivesModel;
class NetworkDetailsModel;
class NetworkHistoryModel;
class NetworkInterfacesModel;
class NextMacModel;
class NotificationsModel;
class OpenPortsModel;
class OutdatedSoftwareModel;
class PageServices;
class PhotosLibraryModel;
class ProfilesModel;
class ProjectGlanceModel;
class ProjectSpaceModel;
class ProjectsModel;
class RecordingModel;
class RemoteSessionsModel;
class SecurityModel;
class SignaturesModel;
class SlowdownModel;
class StartupModel;
class StorageModel;
class UnlocksModel;
class UnusedAppsModel;
class UnusualModel;
class UpdatesModel;
class WhatsNewModel;
class WiFiChannelsModel;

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

  // Builds every page model over simulated sources. `defaults` is the store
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

  // ---- Page models built once ------------------------------------------
  LiveMetrics& metrics() { return *metrics_; }
  AppNavigation& navigation() { return *navigation_; }
  SlowdownModel& slowdown() { return *slowdown_; }
  UnusedAppsModel& unusedApps() { return *unusedApps_; }
  HotspotModel& hotspot() { return *hotspot_; }
  KeepAwakeModel& keepAwake() { return *keepAwake_; }
  AgentsModel& agents() { return *agents_; }
  AppHistoryModel& appHistory() { return *appHistory_; }
  NextMacModel& nextMac() { return *nextMac_; }
  CompareMacsModel& compareMacs() { return *compareMacs_; }
  // The history file's own troubles (damage, a full disk), for the History page's banner.
  HistoryHealthModel& historyHealth() { return *historyHealth_; }
  UnusualModel& unusual() { return *unusual_; }
  UpdatesModel& updates() { return *updates_; }
  BuildsModel& builds() { return *builds_; }
  CompareModel& compare() { return *compare_; }
  WhatsNewModel& whatsNew() { return *whatsNew_; }
  AskModel& ask() { return *ask_; }
  RecordingModel& recording() { return *recording_; }
  // These keep their own source; the app model switches it on them.
  NetworkDetailsModel& networkDetails() { return *networkDetails_; }
  NetworkInterfacesModel& networkInterfaces() { return *networkInterfaces_; }
  WiFiChannelsModel& wifiChannels() { return *wifiChannels_; }
  ProfilesModel& profiles() { return *profiles_; }
  UnlocksModel& unlocks() { return *unlocks_; }
  NotificationsModel& notifications() { return *notifications_; }
  PhotosLibraryModel& photosLibrary() { return *photosLibrary_; }
  MountedDrivesModel& mountedDrives() { return *mountedDrives_; }

  OnDemandSources& sources() { return sources_; }
  const OnDemandSources& sources() const { return sources_; }

  // ---- Models over switchable sources ------------------------------------
  // Setting a source always rebuilds its model as a new object (the old one
  // is released, its running work not stopped), even for the same source.
  ProjectsModel& projects() { return *projects_; }
  ConfirmedAction& confirmedAction() { return confirmedAction_; }
  ContainersModel& containers() { return *containers_; }
  StartupModel& startup() { return *startup_; }
  OutdatedSoftwareModel& software() { return *software_; }
  NetworkHistoryModel& networkHistory() { return *networkHistory_; }
  DataBudgetModel& dataBudget() { return *dataBudget_; }

  const std::shared_ptr<storage::StorageScanning>& storageScanner() const { return storageScanner_; }
  // Cancels the running scan, builds a new storage model and project-space
  // model with the new scanner's trasher, and empties the icon cache.
  void setStorageScanner(std::shared_ptr<storage::StorageScanning> scanner);
  const std::shared_ptr<storage::ProjectSpaceScanning>& projectSpaceScanner() const { return projectSpaceScanner_; }
  void setProjectSpaceScanner(std::shared_ptr<storage::ProjectSpaceScanning> scanner);
  const std::shared_ptr<core::InstalledSoftwareSource>& softwareSource() const { return softwareSource_; }
  // No rebuild: the outdated-software model forgets what it read.
  void setSoftwareSource(std::shared_ptr<core::InstalledSoftwareSource> source);

  // A rebuilt model can also be set directly: another object is stored and
  // announced, the same one is ignored.
#define OMBRELITH_SWITCHABLE_SOURCE(source, Source, setter, model, Model) \
  const std::shared_ptr<Source>& source() const { return source##_; }     \
  void setter(std::shared_ptr<Source> value);                             \
  const std::shared_ptr<Model>& model() const { return model##_; }        \
  void setModel(std::shared_ptr<Model> value) { replaceModel(model##_, std::move(value)); }
  OMBRELITH_SWITCHABLE_SOURCE(homebrewSource, projects::HomebrewServiceSource, setHomebrewSource, homebrewServices,
                              HomebrewServicesModel)
  OMBRELITH_SWITCHABLE_SOURCE(devDeviceSource, projects::DevDeviceSource, setDevDeviceSource, devDevices,
                              DevDevicesModel)
  OMBRELITH_SWITCHABLE_SOURCE(devToolSource, projects::DevToolSource, setDevToolSource, devTools, DevToolsModel)
  OMBRELITH_SWITCHABLE_SOURCE(localDatabaseSource, core::LocalDatabaseSource, setLocalDatabaseSource, localDatabases,
                              LocalDatabasesModel)
  OMBRELITH_SWITCHABLE_SOURCE(projectGlanceSource, core::ProjectGlanceSource, setProjectGlanceSource, projectGlance,
                              ProjectGlanceModel)
  OMBRELITH_SWITCHABLE_SOURCE(remoteSessionSource, core::RemoteSessionSource, setRemoteSessionSource, remoteSessions,
                              RemoteSessionsModel)
  OMBRELITH_SWITCHABLE_SOURCE(openPortSource, projects::OpenPortSource, setOpenPortSource, openPorts, OpenPortsModel)
  OMBRELITH_SWITCHABLE_SOURCE(signatureSource, projects::CodeSignatureSource, setSignatureSource, signatures,
                              SignaturesModel)
  OMBRELITH_SWITCHABLE_SOURCE(securitySource, core::SecuritySource, setSecuritySource, security, SecurityModel)
  OMBRELITH_SWITCHABLE_SOURCE(deskSource, core::DeskSource, setDeskSource, devices, DevicesModel)
#undef OMBRELITH_SWITCHABLE_SOURCE

  // Rebuilt models are shared so a view can hold on to the one it shows
  // until it hears of the new one.
  const std::shared_ptr<ProjectSpaceModel>& projectSpace() const { return projectSpace_; }
  void setModel(std::shared_ptr<ProjectSpaceModel> value) { replaceModel(projectSpace_, std::move(value)); }
  const std::shared_ptr<StorageModel>& storage() const { return storage_; }
  void setModel(std::shared_ptr<StorageModel> value) { replaceModel(storage_, std::move(value)); }

  // The Rescan Storage command: only on the Storage page and while no scan
  // runs; it scans the storage model's current target again.
  bool canRescanStorage() const;
  void rescanStorage();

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

  const AppControls& controls() const { return controls_; }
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
  void buildProjectSpace();
  template <class Model>
  void replaceModel(std::shared_ptr<Model>& member, std::shared_ptr<Model> model) {
    if (!model || model == member) return;
    member = std::move(model);
    emit pageModelsChanged();
  }
  template <class Model, class Source>
  void switchSource(std::shared_ptr<Source>& member, std::shared_ptr<Source> source, std::shared_ptr<Model>& model);

  struct MacReportsCache {
    core::Date at;
    std::vector<core::MacReport> reports;
  };

  std::shared_ptr<LiveMetrics> metrics_;
  std::unique_ptr<AppNavigation> navigation_;
  std::unique_ptr<SlowdownModel> slowdown_;
  std::unique_ptr<UnusedAppsModel> unusedApps_;
  std::unique_ptr<HotspotModel> hotspot_;
  std::unique_ptr<KeepAwakeModel> keepAwake_;
  std::unique_ptr<AgentsModel> agents_;
  std::unique_ptr<AppHistoryModel> appHistory_;
  std::unique_ptr<NextMacModel> nextMac_;
  std::unique_ptr<CompareMacsModel> compareMacs_;
  std::unique_ptr<HistoryHealthModel> historyHealth_;
  std::unique_ptr<UnusualModel> unusual_;
  std::unique_ptr<UpdatesModel> updates_;
  std::unique_ptr<BuildsModel> builds_;
  std::unique_ptr<CompareModel> compare_;
  std::unique_ptr<WhatsNewModel> whatsNew_;
  std::unique_ptr<AskModel> ask_;
  std::unique_ptr<RecordingModel> recording_;
  std::unique_ptr<NetworkDetailsModel> networkDetails_;
  std::unique_ptr<NetworkInterfacesModel> networkInterfaces_;
  std::unique_ptr<WiFiChannelsModel> wifiChannels_;
  std::unique_ptr<ProfilesModel> profiles_;
  std::unique_ptr<UnlocksModel> unlocks_;
  std::unique_ptr<NotificationsModel> notifications_;
  std::unique_ptr<PhotosLibraryModel> photosLibrary_;
  std::unique_ptr<MountedDrivesModel> mountedDrives_;

  OnDemandSources sources_;
  std::shared_ptr<core::MacReportSource> macReportSource_;
  std::optional<MacReportsCache> macReportsCache_;

  std::unique_ptr<StartupModel> startup_;
  std::shared_ptr<storage::StorageScanning> storageScanner_;
  std::shared_ptr<storage::ProjectSpaceScanning> projectSpaceScanner_;
  std::shared_ptr<ProjectSpaceModel> projectSpace_;
  std::unique_ptr<OutdatedSoftwareModel> software_;
  std::shared_ptr<core::InstalledSoftwareSource> softwareSource_;
  std::shared_ptr<projects::HomebrewServiceSource> homebrewSource_;
  std::shared_ptr<HomebrewServicesModel> homebrewServices_;
  std::shared_ptr<projects::DevDeviceSource> devDeviceSource_;
  std::shared_ptr<DevDevicesModel> devDevices_;
  std::shared_ptr<projects::DevToolSource> devToolSource_;
  std::shared_ptr<DevToolsModel> devTools_;
  std::shared_ptr<core::LocalDatabaseSource> localDatabaseSource_;
  std::shared_ptr<LocalDatabasesModel> localDatabases_;
  std::shared_ptr<core::ProjectGlanceSource> projectGlanceSource_;
  std::shared_ptr<ProjectGlanceModel> projectGlance_;
  std::shared_ptr<core::RemoteSessionSource> remoteSessionSource_;
  std::shared_ptr<RemoteSessionsModel> remoteSessions_;
  std::shared_ptr<projects::OpenPortSource> openPortSource_;
  std::shared_ptr<OpenPortsModel> openPorts_;
  std::shared_ptr<projects::CodeSignatureSource> signatureSource_;
  std::shared_ptr<SignaturesModel> signatures_;
  std::shared_ptr<core::SecuritySource> securitySource_;
  std::shared_ptr<SecurityModel> security_;
  std::unique_ptr<NetworkHistoryModel> networkHistory_;
  std::unique_ptr<DataBudgetModel> dataBudget_;
  std::shared_ptr<core::DeskSource> deskSource_;
  std::shared_ptr<DevicesModel> devices_;
  std::shared_ptr<StorageModel> storage_;

  std::vector<core::Alert> recentAlerts_;
  std::optional<std::string> toast_;
  QTimer toastTimer_;
  std::int64_t historyGeneration_ = 0;
  std::shared_ptr<core::NotificationPermissionSource> notificationPermissionSource_;
  core::NotificationPermission notificationPermission_ = core::NotificationPermission::allowed;
  AppControls controls_;
  core::Date launchedAt_;
  core::Preferences& defaults_;

  std::unique_ptr<ProjectsModel> projects_;
  std::shared_ptr<docker::SimulatedContainerSource> simulatedContainers_;
  std::unique_ptr<ContainersModel> containers_;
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
  std::unique_ptr<PageServices> pageServices_;
};

}  // namespace ombrelith::ui
