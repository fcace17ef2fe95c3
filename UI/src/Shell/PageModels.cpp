/*
 * Makes and owns the models behind the pages, and swaps them when the hub changes a data source.
 * The constructor starts them on simulated sources, and buildOverPageServices adds the two that
 * need the hub's page services. After that the sourceSwitched overloads either put a new model in
 * place or change the source inside the existing one. A new model is followed by announce, which
 * has the hub emit pageModelsChanged, so that pages holding the old one can fetch its successor.
 */
#include "UI/Shell/PageModels.h"

#include <QPointer>

#include "Docker/SimulatedContainerSource.h"
#include "Projects/CodeSignatures.h"
#include "Projects/DevDevices.h"
#include "Projects/DevTools.h"
#include "Projects/HomebrewServices.h"
#include "Projects/OpenPorts.h"
#include "Simulated/SimulatedActivity.h"
#include "Simulated/SimulatedCatalog.h"
#include "Simulated/SimulatedDeskAndDrives.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedNames.h"
#include "Simulated/SimulatedProcessSource.h"
#include "Simulated/SimulatedSecurity.h"
#include "Simulated/SimulatedSoftwareAndNetwork.h"
#include "Simulated/SimulatedStorageScanner.h"
#include "Startup/SimulatedStartupSource.h"
#include "Storage/SimulatedStorage.h"
#include "UI/Pages/Agents/AgentsModel.h"
#include "UI/Pages/Projects/ContainersModel.h"
#include "UI/Pages/Projects/DevDevicesModel.h"
#include "UI/Pages/Projects/DevToolsModel.h"
#include "UI/Pages/Projects/HomebrewServicesModel.h"
#include "UI/Pages/Projects/LocalDatabasesModel.h"
#include "UI/Pages/Projects/ProjectGlanceModel.h"
#include "UI/Pages/Projects/ProjectSpaceModel.h"
#include "UI/Pages/Projects/RemoteSessionsModel.h"
#include "UI/Pages/Security/ProfilesModel.h"
#include "UI/Pages/Storage/PhotosLibraryModel.h"
#include "UI/Shared/Checkup/SlowdownModel.h"
#include "UI/Shared/Checkup/UnusedAppsModel.h"
#include "UI/Shared/Checkup/UnusualModel.h"
#include "UI/Shared/Devices/DevicesModel.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/BuildsModel.h"
#include "UI/Shared/History/CompareMacsModel.h"
#include "UI/Shared/History/CompareModel.h"
#include "UI/Shared/History/HistoryHealthModel.h"
#include "UI/Shared/History/UpdatesModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/HotspotModel.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Network/DataBudgetModel.h"
#include "UI/Shared/Network/NetworkDetailsModel.h"
#include "UI/Shared/Network/NetworkHistoryModel.h"
#include "UI/Shared/Network/NetworkInterfacesModel.h"
#include "UI/Shared/Network/OpenPortsModel.h"
#include "UI/Shared/Network/WiFiChannelsModel.h"
#include "UI/Shared/NextMac/NextMacModel.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shared/Security/NotificationsModel.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"
#include "UI/Shared/Security/SecurityModel.h"
#include "UI/Shared/Security/UnlocksModel.h"
#include "UI/Shared/Signatures/SignaturesModel.h"
#include "UI/Shared/Startup/StartupModel.h"
#include "UI/Shared/Storage/MountedDrivesModel.h"
#include "UI/Shared/Storage/StorageModel.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/AskModel.h"
#include "UI/Shell/KeepAwakeModel.h"
#include "UI/Shell/PageFactoryCheckup.h"
#include "UI/Shell/RecordingModel.h"

namespace ombrelith::ui {

// The hub is still used throughout: its preferences, runner, navigation, software source and both
// scanners have to be readable before this runs. The containers object is passed twice because it
// acts as both source and restarter.
PageModels::PageModels(AppServices& hub, std::shared_ptr<LiveMetrics> metrics,
                       std::shared_ptr<core::ProjectSource> projectSource,
                       std::shared_ptr<docker::SimulatedContainerSource> containers, core::Date now)
    : hub_(hub),
      hotspot_(std::make_unique<HotspotModel>()),
      keepAwake_(std::make_unique<KeepAwakeModel>(hub.preferences())),
      agents_(std::make_unique<AgentsModel>(std::make_shared<simulated::SimulatedAgentSource>())),
      appHistory_(std::make_unique<AppHistoryModel>()),
      nextMac_(std::make_unique<NextMacModel>()),
      compareMacs_(std::make_unique<CompareMacsModel>()),
      historyHealth_(std::make_unique<HistoryHealthModel>()),
      unusual_(std::make_unique<UnusualModel>()),
      updates_(std::make_unique<UpdatesModel>()),
      builds_(std::make_unique<BuildsModel>()),
      compare_(std::make_unique<CompareModel>()),
      whatsNew_(std::make_unique<WhatsNewModel>()),
      ask_(std::make_unique<AskModel>()),
      recording_(std::make_unique<RecordingModel>()),
      networkDetails_(std::make_unique<NetworkDetailsModel>(std::make_shared<simulated::SimulatedNetworkDetails>())),
      networkInterfaces_(
          std::make_unique<NetworkInterfacesModel>(std::make_shared<simulated::SimulatedNetworkInterfaces>())),
      wifiChannels_(std::make_unique<WiFiChannelsModel>(std::make_shared<simulated::SimulatedWiFiScan>())),
      profiles_(std::make_unique<ProfilesModel>(std::make_shared<simulated::SimulatedProfiles>())),
      unlocks_(std::make_unique<UnlocksModel>(std::make_shared<simulated::SimulatedUnlocks>())),
      notifications_(std::make_unique<NotificationsModel>(std::make_shared<simulated::SimulatedNotificationLog>())),
      photosLibrary_(std::make_unique<PhotosLibraryModel>(std::make_shared<simulated::SimulatedPhotosLibrary>())),
      mountedDrives_(std::make_unique<MountedDrivesModel>(std::make_shared<simulated::SimulatedMountedDrives>())),
      startup_(std::make_unique<StartupModel>(nullptr, nullptr, hub.preferences())),
      software_(std::make_unique<OutdatedSoftwareModel>(hub.preferences())),
      networkHistory_(std::make_unique<NetworkHistoryModel>()),
      dataBudget_(std::make_unique<DataBudgetModel>(hub.preferences())),
      projects_(std::make_unique<ProjectsModel>(std::move(projectSource))),
      containers_(std::make_unique<ContainersModel>(containers, containers)) {
  // The startup model was made with null sources; one simulated object now fills both roles.
  auto startupItems = std::make_shared<startup::SimulatedStartupSource>();
  startup_->use(startupItems, startupItems);
  startup_->setRunner(hub.runner());
  // A startup alert (its notification's Show, or a row of Alerts › Recent)
  // opens Startup on the item it names; the request is put away once
  // taken, so the same alert opened again selects its item again.
  connect(&hub.navigation(), &AppNavigation::highlightedAppIDChanged, startup_.get(), [&hub, this] {
    auto& navigation = hub.navigation();
    const auto& id = navigation.highlightedAppID();
    // The order of the tests matters: the id is dereferenced only once it is known to be set, and
    // reveal is tried only while Startup is selected. If reveal fails, the request stays as it is.
    if (navigation.selection() != SidebarItem::startup || !id || !startup_->reveal(*id)) return;
    // The id above may refer to the value cleared here, so it isn't used afterwards. If clearing
    // raises the signal again, the empty id ends that second run.
    navigation.setHighlightedAppID(std::nullopt);
  });
  ask_->setRunner(hub.runner());

  // At first each switchable source and its model hold separate stand-ins
  // of the same values; a switch later builds the model over the new source.
  software_->source = hub.softwareSource();
  // The simulated sources that take a time all get the same now, so their dates agree with each
  // other.
  homebrewServices_ = std::make_shared<HomebrewServicesModel>(
      std::make_shared<projects::SimulatedHomebrewServices>(now, std::string(simulated::SimulatedNames::home)));
  devDevices_ = std::make_shared<DevDevicesModel>(std::make_shared<projects::SimulatedDevDevices>(now));
  devTools_ = std::make_shared<DevToolsModel>(std::make_shared<projects::SimulatedDevTools>(now));
  localDatabases_ = std::make_shared<LocalDatabasesModel>(std::make_shared<simulated::SimulatedLocalDatabases>(now));
  projectGlance_ = std::make_shared<ProjectGlanceModel>(std::make_shared<simulated::SimulatedProjectGlance>(now));
  remoteSessions_ = std::make_shared<RemoteSessionsModel>(std::make_shared<simulated::SimulatedRemoteSessions>(now));
  openPorts_ = std::make_shared<OpenPortsModel>(std::make_shared<projects::SimulatedOpenPorts>());
  signatures_ = std::make_shared<SignaturesModel>(std::make_shared<projects::SimulatedCodeSignatures>());
  security_ = std::make_shared<SecurityModel>(std::make_shared<simulated::SimulatedSecurity>());
  devices_ = std::make_shared<DevicesModel>(std::make_shared<simulated::SimulatedDesk>());
  // Starts with full disk access granted, so the simulated scan isn't held back by a missing
  // permission.
  storage_ = std::make_shared<StorageModel>(
      simulated::makeSimulatedStorageScanner(storage::FullDiskAccessStatus::granted, AppServices::simulatedScanStep));

  // Stay Awake watches the battery and thermal pressure of the latest
  // snapshot; it holds the live model weakly, so it never keeps it alive.
  keepAwake_->reading = [weakMetrics = std::weak_ptr<LiveMetrics>(metrics)] {
    KeepAwakeModel::Reading reading;
    const auto live = weakMetrics.lock();
    // With no live model or no snapshot yet, the default reading is returned. The locked pointer
    // keeps the model alive until both values have been copied.
    if (!live || !live->snapshot()) return reading;
    reading.battery = live->snapshot()->system.battery;
    reading.thermal = live->snapshot()->system.thermal;
    return reading;
  };
  // The callbacks below can run after the hub is gone; the QPointer is null by then and the
  // message is dropped.
  QPointer<AppServices> self(&hub);
  keepAwake_->onEnded = [self](const std::string& why) {
    if (self) self->showToast(why);
  };
  // This copies the callback, so it has to come after onEnded is set; an earlier copy would be
  // empty.
  keepAwake_->onRefused = keepAwake_->onEnded;
  recording_->onFinished = [self](const std::string& outcome) {
    if (self) self->showToast(outcome);
  };
  // Comes last because it announces: listeners should find the models above in place. Only the
  // slowdown and unused apps models are still to come.
  buildProjectSpace();
}

PageModels::~PageModels() {
  // A scan still running has nobody left to tell.
  if (storage_) storage_->cancelScan();
}

// A step of its own, because both structs call hub.pageServices(). Neither model exists until this
// has run, so a caller that needs them, such as slowdownSheetServices, has to wait for it.
void PageModels::buildOverPageServices() {
  slowdown_ = std::make_unique<SlowdownModel>(slowdownServices(hub_));
  unusedApps_ = std::make_unique<UnusedAppsModel>(unusedAppsServices(hub_));
}

// Emitted on the hub, since pages connect to the hub and not to this object.
void PageModels::announce() { emit hub_.pageModelsChanged(); }

// Hands the runner to the models that exist now. The constructor gave one only to the startup, ask
// and project space models. A storage or project space model built later takes hub_.runner()
// instead, so the hub should hold the same runner.
void PageModels::setRunner(const Runner& runner) {
  startup_->setRunner(runner);
  projects_->setRunner(runner);
  storage_->setRunner(runner);
  mountedDrives_->setRunner(runner);
  photosLibrary_->setRunner(runner);
  ask_->setRunner(runner);
  projectSpace_->setRunner(runner);
  agents_->setRunner(runner);
  containers_->setRunner(runner);
  // The restart flow takes its runner separately from the model that owns it.
  containers_->restartFlow().setRunner(runner);
}

// The model object stays the same, so references held by pages remain valid and nothing is
// announced.
void PageModels::useProjects(std::shared_ptr<core::ProjectSource> source) { projects_->use(std::move(source)); }

void PageModels::useContainers(std::shared_ptr<docker::ContainerSource> source,
                               std::shared_ptr<docker::ContainerRestarter> restarter) {
  // Source and restarter change together, so a restart goes to the same place the list came from.
  // The project space model needs no rebuild: it asks for the containers' source at each call.
  containers_->use(std::move(source), std::move(restarter));
}

// Builds the project space model over the hub's current scanners. It runs at construction and
// again after either scanner changes, because the model takes its scanner and trasher when it is
// made.
void PageModels::buildProjectSpace() {
  // The trasher lives inside its scanner: the shared pointer keeps the
  // scanner alive for as long as the model holds the trasher.
  const auto& storageScanner = hub_.storageScanner();
  // Stays null when the hub has no storage scanner; the model is then made without a trasher.
  std::shared_ptr<const storage::StorageTrashing> trasher;
  if (storageScanner)
    trasher = std::shared_ptr<const storage::StorageTrashing>(storageScanner, &storageScanner->trasher());
  // The model is shared and can outlive this object, so its callback checks a QPointer before
  // using containers_.
  QPointer<PageModels> self(this);
  projectSpace_ = std::make_shared<ProjectSpaceModel>(
      hub_.projectSpaceScanner(), std::move(trasher), [self]() -> std::shared_ptr<docker::DockerDiskSource> {
        if (!self) return nullptr;
        // Gives null when the current container source can't report disk use, that is, when it
        // isn't also a DockerDiskSource.
        return std::dynamic_pointer_cast<docker::DockerDiskSource>(self->containers_->source());
      });
  // Set before announcing, so that a page fetching the model in response gets one that can already
  // run work.
  projectSpace_->setRunner(hub_.runner());
  announce();
}

// Replaces the storage model after a switch of scanner. buildProjectSpace reads the hub's scanner
// and not this argument, so the hub has to hold the new one before calling. Listeners hear two
// announcements, one for the storage model and one for the project space model.
void PageModels::sourceSwitched(const std::shared_ptr<storage::StorageScanning>& scanner) {
  // A page may still share the old model, so its scan is stopped and its phase reset before it is
  // let go; otherwise that page could go on showing a scan nobody will finish.
  storage_->cancelScan();
  storage_->setPhase(StorageModel::Phase::idle);
  storage_ = std::make_shared<StorageModel>(scanner);
  storage_->setRunner(hub_.runner());
  announce();
  buildProjectSpace();
}

// The argument only selects the overload. The new scanner is read from the hub, which has to hold
// it already.
void PageModels::sourceSwitched(const std::shared_ptr<storage::ProjectSpaceScanning>&) { buildProjectSpace(); }

// This model is kept, so what it read from the old source has to be cleared by hand: the items,
// the time they were read and any pending confirmation. Otherwise old rows would appear to belong
// to the new source. Nothing is announced, since the object is the same.
void PageModels::sourceSwitched(const std::shared_ptr<core::InstalledSoftwareSource>& source) {
  software_->source = source;
  software_->items.clear();
  software_->readAt.reset();
  software_->confirming.reset();
}

// Puts a new model over the source and only then announces, so that a slot run by the signal
// already gets the new one. For a new desk source, devices_ is replaced first and
// pageModelsChanged follows. The old model lives on while someone still shares it. No runner is
// set here; a model that needs one has to be given it, as the storage overload does.
template <class Model, class Source>
void PageModels::rebuild(std::shared_ptr<Model>& model, const std::shared_ptr<Source>& source) {
  model = std::make_shared<Model>(source);
  announce();
}

// The overload is chosen by the source's interface type. A pointer to a class that implements two
// of these interfaces would be ambiguous, so the caller should pass a pointer to the interface it
// means.
void PageModels::sourceSwitched(const std::shared_ptr<projects::HomebrewServiceSource>& source) {
  rebuild(homebrewServices_, source);
}
void PageModels::sourceSwitched(const std::shared_ptr<projects::DevDeviceSource>& source) {
  rebuild(devDevices_, source);
}
void PageModels::sourceSwitched(const std::shared_ptr<projects::DevToolSource>& source) { rebuild(devTools_, source); }
void PageModels::sourceSwitched(const std::shared_ptr<core::LocalDatabaseSource>& source) {
  rebuild(localDatabases_, source);
}
void PageModels::sourceSwitched(const std::shared_ptr<core::ProjectGlanceSource>& source) {
  rebuild(projectGlance_, source);
}
void PageModels::sourceSwitched(const std::shared_ptr<core::RemoteSessionSource>& source) {
  rebuild(remoteSessions_, source);
}
void PageModels::sourceSwitched(const std::shared_ptr<projects::OpenPortSource>& source) {
  rebuild(openPorts_, source);
}
void PageModels::sourceSwitched(const std::shared_ptr<projects::CodeSignatureSource>& source) {
  rebuild(signatures_, source);
}
// Security pages don't share this pointer's slot, so they need the announcement to move to the new
// model.
void PageModels::sourceSwitched(const std::shared_ptr<core::SecuritySource>& source) { rebuild(security_, source); }
void PageModels::sourceSwitched(const std::shared_ptr<core::DeskSource>& source) { rebuild(devices_, source); }

// True only while the storage page is selected and no scan is running; each other phase, idle
// included, allows a new scan.
bool PageModels::canRescanStorage() const {
  return hub_.navigation().selection() == SidebarItem::storage && storage_->phase() != StorageModel::Phase::scanning;
}

// Tests the condition again itself, so a call made on another page or during a scan does nothing.
void PageModels::rescanStorage() {
  if (canRescanStorage()) storage_->scan();
}

// Destroys the model made by the constructor and puts one over the stored preferences and releases
// in its place. Nothing is announced, and overviewServices passes this model on, so this has to
// run before the overview page is built.
void PageModels::restoreWhatsNew(const std::string& currentVersion, core::Preferences& store,
                                 const std::filesystem::path& releases) {
  whatsNew_ = std::make_unique<WhatsNewModel>(currentVersion, store, releases);
}

}  // namespace ombrelith::ui
