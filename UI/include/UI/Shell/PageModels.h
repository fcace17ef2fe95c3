#pragma once

// The models that outlive a page: the pages, the shell and the app model
// share one of each for as long as the hub lives. They are built over the
// hub's services and sources; when the hub is handed a new source, it
// announces sourcesChanged and has the matching model here built anew, which
// is announced as the hub's pageModelsChanged. This is part of the page
// factory: it names the pages' models, so the hub itself never does.

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Core/Foundation/Date.h"

namespace ombrelith::core {
class DeskSource;
class InstalledSoftwareSource;
class LocalDatabaseSource;
class Preferences;
class ProjectGlanceSource;
class ProjectSource;
class RemoteSessionSource;
class SecuritySource;
}  // namespace ombrelith::core

namespace ombrelith::projects {
class CodeSignatureSource;
class DevDeviceSource;
class DevToolSource;
class HomebrewServiceSource;
class OpenPortSource;
}  // namespace ombrelith::projects

namespace ombrelith::docker {
class ContainerRestarter;
class ContainerSource;
class SimulatedContainerSource;
}  // namespace ombrelith::docker

namespace ombrelith::storage {
class ProjectSpaceScanning;
class StorageScanning;
}  // namespace ombrelith::storage

namespace ombrelith::ui {

// Every model is held through a pointer, so a source that includes this
// header parses only the models it uses itself.
class AgentsModel;
class AppHistoryModel;
class AppServices;
class AskModel;
class BuildsModel;
class CompareMacsModel;
class CompareModel;
class ContainersModel;
class DataBudgetModel;
class DevDevicesModel;
class DevToolsModel;
class DevicesModel;
class HistoryHealthModel;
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

class PageModels : public QObject {
  Q_OBJECT

 public:
  // The hub's runner (ConfirmedAction::Runner): where blocking calls run.
  using Runner = std::function<void(std::function<void()>)>;

  // Builds every model over simulated stand-ins, as the hub starts: `hub`
  // gives the runner, the preferences, the toast and the sources, and
  // outlives these models. `now` is the instant the hub's own simulated
  // sources were made from, so each model's stand-in holds the same values.
  PageModels(AppServices& hub, std::shared_ptr<LiveMetrics> metrics, std::shared_ptr<core::ProjectSource> projectSource,
             std::shared_ptr<docker::SimulatedContainerSource> containers, core::Date now);
  ~PageModels() override;

  // ---- Models built once ------------------------------------------------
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
  ProjectsModel& projects() { return *projects_; }
  ContainersModel& containers() { return *containers_; }
  StartupModel& startup() { return *startup_; }
  OutdatedSoftwareModel& software() { return *software_; }
  NetworkHistoryModel& networkHistory() { return *networkHistory_; }
  DataBudgetModel& dataBudget() { return *dataBudget_; }

  // ---- Models over the hub's switchable sources ----------------------------
  // Setting a source on the hub always rebuilds its model here as a new
  // object (the old one is released, its running work not stopped), even for
  // the same source. A rebuilt model can also be set directly: another object
  // is stored and announced, the same one is ignored. Rebuilt models are
  // shared so a view can hold on to the one it shows until it hears of the
  // new one.
#define OMBRELITH_SWITCHABLE_MODEL(model, Model)                   \
  const std::shared_ptr<Model>& model() const { return model##_; } \
  void setModel(std::shared_ptr<Model> value) { replaceModel(model##_, std::move(value)); }
  OMBRELITH_SWITCHABLE_MODEL(homebrewServices, HomebrewServicesModel)
  OMBRELITH_SWITCHABLE_MODEL(devDevices, DevDevicesModel)
  OMBRELITH_SWITCHABLE_MODEL(devTools, DevToolsModel)
  OMBRELITH_SWITCHABLE_MODEL(localDatabases, LocalDatabasesModel)
  OMBRELITH_SWITCHABLE_MODEL(projectGlance, ProjectGlanceModel)
  OMBRELITH_SWITCHABLE_MODEL(remoteSessions, RemoteSessionsModel)
  OMBRELITH_SWITCHABLE_MODEL(openPorts, OpenPortsModel)
  OMBRELITH_SWITCHABLE_MODEL(signatures, SignaturesModel)
  OMBRELITH_SWITCHABLE_MODEL(security, SecurityModel)
  OMBRELITH_SWITCHABLE_MODEL(devices, DevicesModel)
  OMBRELITH_SWITCHABLE_MODEL(projectSpace, ProjectSpaceModel)
  OMBRELITH_SWITCHABLE_MODEL(storage, StorageModel)
#undef OMBRELITH_SWITCHABLE_MODEL

  // The Rescan Storage command: only on the Storage page and while no scan
  // runs; it scans the storage model's current target again.
  bool canRescanStorage() const;
  void rescanStorage();

 private:
  friend class AppServices;
  // The diagnosis and the unused apps read the hub's page services, which
  // refer to the models above: the hub builds these two once it has made them.
  void buildOverPageServices();
  // The hub calls these once it has stored and announced a new runner or
  // source: each gives the models it concerns the new one, in the order the
  // hub always did.
  void setRunner(const Runner& runner);
  void useProjects(std::shared_ptr<core::ProjectSource> source);
  void useContainers(std::shared_ptr<docker::ContainerSource> source,
                     std::shared_ptr<docker::ContainerRestarter> restarter);
  // Cancels the running scan and builds a new storage model and project-space
  // model with the new scanner's trasher.
  void sourceSwitched(const std::shared_ptr<storage::StorageScanning>& scanner);
  void sourceSwitched(const std::shared_ptr<storage::ProjectSpaceScanning>& scanner);
  // No rebuild: the outdated-software model forgets what it read.
  void sourceSwitched(const std::shared_ptr<core::InstalledSoftwareSource>& source);
  // The rest build their model anew over the source.
  void sourceSwitched(const std::shared_ptr<projects::HomebrewServiceSource>& source);
  void sourceSwitched(const std::shared_ptr<projects::DevDeviceSource>& source);
  void sourceSwitched(const std::shared_ptr<projects::DevToolSource>& source);
  void sourceSwitched(const std::shared_ptr<core::LocalDatabaseSource>& source);
  void sourceSwitched(const std::shared_ptr<core::ProjectGlanceSource>& source);
  void sourceSwitched(const std::shared_ptr<core::RemoteSessionSource>& source);
  void sourceSwitched(const std::shared_ptr<projects::OpenPortSource>& source);
  void sourceSwitched(const std::shared_ptr<projects::CodeSignatureSource>& source);
  void sourceSwitched(const std::shared_ptr<core::SecuritySource>& source);
  void sourceSwitched(const std::shared_ptr<core::DeskSource>& source);
  // The notes of a new version, read when the hub restores its state.
  void restoreWhatsNew(const std::string& currentVersion, core::Preferences& store,
                       const std::filesystem::path& releases);

  void buildProjectSpace();
  template <class Model, class Source>
  void rebuild(std::shared_ptr<Model>& model, const std::shared_ptr<Source>& source);
  template <class Model>
  void replaceModel(std::shared_ptr<Model>& member, std::shared_ptr<Model> model) {
    if (!model || model == member) return;
    member = std::move(model);
    announce();
  }
  // Emits the hub's pageModelsChanged.
  void announce();

  AppServices& hub_;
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
  std::unique_ptr<StartupModel> startup_;
  std::unique_ptr<OutdatedSoftwareModel> software_;
  std::unique_ptr<NetworkHistoryModel> networkHistory_;
  std::unique_ptr<DataBudgetModel> dataBudget_;
  std::unique_ptr<ProjectsModel> projects_;
  std::unique_ptr<ContainersModel> containers_;
  std::shared_ptr<HomebrewServicesModel> homebrewServices_;
  std::shared_ptr<DevDevicesModel> devDevices_;
  std::shared_ptr<DevToolsModel> devTools_;
  std::shared_ptr<LocalDatabasesModel> localDatabases_;
  std::shared_ptr<ProjectGlanceModel> projectGlance_;
  std::shared_ptr<RemoteSessionsModel> remoteSessions_;
  std::shared_ptr<OpenPortsModel> openPorts_;
  std::shared_ptr<SignaturesModel> signatures_;
  std::shared_ptr<SecurityModel> security_;
  std::shared_ptr<DevicesModel> devices_;
  std::shared_ptr<ProjectSpaceModel> projectSpace_;
  std::shared_ptr<StorageModel> storage_;
};

}  // namespace ombrelith::ui
