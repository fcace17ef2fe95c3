#pragma once

// The models of the pages the services hub owns, in the form each has until
// its page is built: created complete over its source, with nothing read yet.
// Each page's own work fills its model in; what is here is what the hub and
// the app model rely on already (the source a model reads, the switch to a
// new source, the start-up values that carry information).

#include <QObject>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Analyses/DeskDetails.h"
#include "Core/Analyses/DeskUsage.h"
#include "Core/Developer/InstalledSoftwareSource.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/SystemSample.h"
#include "Core/Rules/HotspotSession.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Shell/KeepAwakeModel.h"
#include "UI/Shell/RecordingModel.h"

namespace ombrelith::core {
class Preferences;
class AgentSource;
class NetworkDetailsSource;
class NetworkInterfacesSource;
class WiFiScanSource;
class ProfilesSource;
class UnlockHistorySource;
class NotificationLogSource;
class NotificationHistoryStore;
class PhotosLibrarySource;
class MountedDriveSource;
class LocalDatabaseSource;
class ProjectGlanceSource;
class RemoteSessionSource;
class SecuritySource;
class ProjectSource;
class DeskSource;
}  // namespace ombrelith::core

namespace ombrelith::projects {
class OpenPortSource;
class CodeSignatureSource;
class HomebrewServiceSource;
class DevDeviceSource;
class DevToolSource;
}  // namespace ombrelith::projects

namespace ombrelith::docker {
class ContainerSource;
class ContainerRestarter;
class DockerDiskSource;
}  // namespace ombrelith::docker

namespace ombrelith::startup {
class StartupSource;
class StartupItemToggling;
}  // namespace ombrelith::startup

namespace ombrelith::storage {
class StorageScanning;
class StorageTrashing;
struct StorageScan;
class ProjectSpaceScanning;
}  // namespace ombrelith::storage

namespace ombrelith::ui {

// A model over one source and nothing read from it yet. The models that keep
// their own source are switched through useSource(); the hub rebuilds the
// others as new objects instead.
template <class Source>
class SourcedPageModel : public QObject {
 public:
  explicit SourcedPageModel(std::shared_ptr<Source> source, QObject* parent = nullptr)
      : QObject(parent), source_(std::move(source)) {}
  const std::shared_ptr<Source>& source() const { return source_; }
  void useSource(std::shared_ptr<Source> source) { source_ = std::move(source); }

 private:
  std::shared_ptr<Source> source_;
};

#define OMBRELITH_SOURCED_PAGE_MODEL(Name, Source)     \
  class Name final : public SourcedPageModel<Source> { \
   public:                                             \
    using SourcedPageModel::SourcedPageModel;          \
  }

OMBRELITH_SOURCED_PAGE_MODEL(AgentsModel, core::AgentSource);
OMBRELITH_SOURCED_PAGE_MODEL(NetworkDetailsModel, core::NetworkDetailsSource);
OMBRELITH_SOURCED_PAGE_MODEL(NetworkInterfacesModel, core::NetworkInterfacesSource);
OMBRELITH_SOURCED_PAGE_MODEL(WiFiChannelsModel, core::WiFiScanSource);
OMBRELITH_SOURCED_PAGE_MODEL(ProfilesModel, core::ProfilesSource);
OMBRELITH_SOURCED_PAGE_MODEL(UnlocksModel, core::UnlockHistorySource);
OMBRELITH_SOURCED_PAGE_MODEL(PhotosLibraryModel, core::PhotosLibrarySource);
OMBRELITH_SOURCED_PAGE_MODEL(MountedDrivesModel, core::MountedDriveSource);
OMBRELITH_SOURCED_PAGE_MODEL(HomebrewServicesModel, projects::HomebrewServiceSource);
OMBRELITH_SOURCED_PAGE_MODEL(DevDevicesModel, projects::DevDeviceSource);
OMBRELITH_SOURCED_PAGE_MODEL(DevToolsModel, projects::DevToolSource);
OMBRELITH_SOURCED_PAGE_MODEL(LocalDatabasesModel, core::LocalDatabaseSource);
OMBRELITH_SOURCED_PAGE_MODEL(ProjectGlanceModel, core::ProjectGlanceSource);
OMBRELITH_SOURCED_PAGE_MODEL(RemoteSessionsModel, core::RemoteSessionSource);
OMBRELITH_SOURCED_PAGE_MODEL(OpenPortsModel, projects::OpenPortSource);
OMBRELITH_SOURCED_PAGE_MODEL(SignaturesModel, projects::CodeSignatureSource);
OMBRELITH_SOURCED_PAGE_MODEL(SecurityModel, core::SecuritySource);

// What the Devices page shows: the latest reading of the desk and the desk's
// use over the last 30 days. Storing a value equal to the one held changes
// nothing; only a different one is announced.
class DevicesModel final : public SourcedPageModel<core::DeskSource> {
  Q_OBJECT

 public:
  using SourcedPageModel::SourcedPageModel;

  const std::optional<core::DeskDetails>& details() const { return details_; }
  const std::optional<core::DeskUsage>& month() const { return month_; }
  void setDetails(std::optional<core::DeskDetails> details);
  void setMonth(std::optional<core::DeskUsage> month);

 signals:
  void changed();

 private:
  std::optional<core::DeskDetails> details_;
  std::optional<core::DeskUsage> month_;
};

#undef OMBRELITH_SOURCED_PAGE_MODEL

// Which apps sent notifications: the system log keeps them only about a
// day, so from time to time a catch-up copies the new ones (app and time,
// never content) into the notification history. The snapshot loop asks
// observe() once per snapshot (the first catch-up 300 seconds after the
// first snapshot, then one 3 hours after each attempt began); the card asks
// catchUpIfDue() when it is shown. Everything here is touched on the
// interface thread; the log and the store are read through the runner and
// the results come back to the interface thread.
class NotificationsModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr double firstCatchUpAfterSeconds = 300;
  static constexpr double catchUpEverySeconds = 10'800;
  static constexpr double cardCatchUpAfterSeconds = 300;
  // Each window reaches back over the end of the last one by this much.
  static constexpr double overlapSeconds = 120;
  static constexpr double readBackSeconds = 172'800;

  using Store = std::shared_ptr<core::NotificationHistoryStore>;
  // Runs one blocking read-and-save off the interface thread.
  using Runner = std::function<void(std::function<void()>)>;
  // Called on the interface thread when a catch-up asked for has ended (at
  // once when none ran).
  using Done = std::function<void()>;

  explicit NotificationsModel(std::shared_ptr<core::NotificationLogSource> source, QObject* parent = nullptr);

  // Where the blocking calls run; the global thread pool unless replaced.
  void setRunner(Runner runner) { runner_ = std::move(runner); }

  const std::shared_ptr<core::NotificationLogSource>& source() const { return source_; }
  // A new log to read: the notice goes and the next catch-up measures from
  // the first snapshot again, reading from the newest stored notification.
  void useSource(std::shared_ptr<core::NotificationLogSource> source);

  // The last read found the log unreadable.
  bool unreadable() const { return unreadable_; }
  const std::optional<core::Date>& started() const { return started_; }
  const std::optional<core::Date>& lastAttempt() const { return lastAttempt_; }
  const std::optional<core::Date>& readThrough() const { return readThrough_; }
  bool isReading() const { return reading_; }

  // A snapshot at `now`: starts a catch-up when one is due. Without a store
  // it does nothing at all.
  void observe(core::Date now, Store store);
  // Catches up unless the last attempt began less than 300 seconds ago.
  void catchUpIfDue(core::Date now, Store store, Done done = {});
  // Reads the log from shortly before where the last saved window ended (at
  // most two days back) to `now` and saves what it found. While one runs,
  // another returns at once.
  void catchUp(core::Date now, Store store, Done done = {});

 signals:
  void unreadableChanged();

 private:
  void setUnreadable(bool unreadable);

  bool unreadable_ = false;
  std::shared_ptr<core::NotificationLogSource> source_;
  std::optional<core::Date> started_;
  std::optional<core::Date> lastAttempt_;
  std::optional<core::Date> readThrough_;
  bool reading_ = false;
  Runner runner_;
};

// Models that start without a source. `loadedGeneration` is the hub's history
// generation a model last loaded at; -1 until it loads, so the first look
// always loads (the hub's generation starts at 0).
class UnusedAppsModel final : public QObject {
 public:
  bool isPresented = false;
};

// The data moved while on a metered (expensive) network path, such as a
// phone's hotspot: the current session, kept after leaving the path and
// resumed on a return within 15 minutes. The path watcher calls update(), the
// snapshot loop observe(), the system checks takeRecent().
class HotspotModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr double resumeSeconds = 900;

  bool isExpensive() const { return isExpensive_; }
  bool isConstrained() const { return isConstrained_; }
  const std::optional<core::HotspotSession>& session() const { return session_; }
  const std::optional<core::Date>& leftAt() const { return leftAt_; }

  void update(bool isExpensive, bool isConstrained, core::Date now);
  // Counts the snapshot into the session while on the metered path.
  void observe(const core::Snapshot& snapshot);
  // The usage since the last call, largest first; nothing while away.
  std::vector<core::HotspotSession::Usage> takeRecent();

 signals:
  void changed();

 private:
  bool isExpensive_ = false;
  bool isConstrained_ = false;
  std::optional<core::HotspotSession> session_;
  std::optional<core::Date> leftAt_;
};

class AppHistoryModel final : public QObject {
 public:
  enum class Span { week, month, quarter };
  bool isPresented = false;
  std::optional<std::string> appID;
  Span span = Span::month;
};

class NextMacModel final : public QObject {
 public:
  bool isPresented = false;
  int days = 30;
};

class CompareMacsModel final : public QObject {};
class CompareModel final : public QObject {};
class BuildsModel final : public QObject {};

class UnusualModel final : public QObject {
 public:
  std::int64_t loadedGeneration = -1;
};

class UpdatesModel final : public QObject {
 public:
  std::int64_t loadedGeneration = -1;
};

class AskModel final : public QObject {
 public:
  enum class State { idle, thinking, answered, failed };
  std::string question;
  std::string answer;
  State state = State::idle;
};

class NetworkHistoryModel final : public QObject {
 public:
  enum class Span { day, week };
  Span span = Span::day;
};

// The why-is-my-computer-slow sheet. A diagnosis runs as a task the model
// keeps; cancelling it ends the diagnosis.
class SlowdownModel final : public QObject {
 public:
  struct Task {
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    void cancel() const { cancelled->store(true); }
  };
  bool isPresented = false;
  std::optional<Task> task;
};

// The models that read their own keys of a user-defaults store when created.
class DataBudgetModel final : public QObject {
 public:
  explicit DataBudgetModel(core::Preferences& defaults) : defaults_(defaults) {}
  core::Preferences& defaults() const { return defaults_; }

 private:
  core::Preferences& defaults_;
};

class OutdatedSoftwareModel final : public QObject {
 public:
  explicit OutdatedSoftwareModel(core::Preferences& defaults) : defaults_(defaults) {}
  core::Preferences& defaults() const { return defaults_; }

  std::shared_ptr<core::InstalledSoftwareSource> source;
  std::vector<core::InstalledSoftware> items;
  std::optional<core::Date> readAt;
  std::optional<core::UpgradeConfirmation> confirming;

 private:
  core::Preferences& defaults_;
};

// The Projects page's list. A switch of source advances the generation, so
// an answer of the old source that arrives later is ignored.
class ProjectsModel final : public QObject {
 public:
  explicit ProjectsModel(std::shared_ptr<core::ProjectSource> source) : source_(std::move(source)) {}
  const std::shared_ptr<core::ProjectSource>& source() const { return source_; }
  std::uint64_t sourceGeneration() const { return sourceGeneration_; }
  bool isScanned() const { return isScanned_; }
  void use(std::shared_ptr<core::ProjectSource> source);

 private:
  std::shared_ptr<core::ProjectSource> source_;
  std::uint64_t sourceGeneration_ = 0;
  bool isScanned_ = false;
};

// The containers page. Its restarts go through a confirm-then-act flow of
// their own over the current restarter.
class ContainersModel final : public QObject {
 public:
  ContainersModel(std::shared_ptr<docker::ContainerSource> source,
                  std::shared_ptr<docker::ContainerRestarter> restarter);
  const std::shared_ptr<docker::ContainerSource>& source() const { return source_; }
  const std::shared_ptr<docker::ContainerRestarter>& restarter() const { return restarter_; }
  ConfirmedAction& restartFlow() { return restartFlow_; }
  // Switches both; a waiting restart request is dropped.
  void use(std::shared_ptr<docker::ContainerSource> source, std::shared_ptr<docker::ContainerRestarter> restarter);

 private:
  std::shared_ptr<docker::ContainerSource> source_;
  std::shared_ptr<docker::ContainerRestarter> restarter_;
  ConfirmedAction restartFlow_;
};

class StartupModel final : public QObject {
 public:
  StartupModel(std::shared_ptr<startup::StartupSource> source, std::shared_ptr<startup::StartupItemToggling> toggle)
      : source_(std::move(source)), toggle_(std::move(toggle)) {}
  const std::shared_ptr<startup::StartupSource>& source() const { return source_; }
  const std::shared_ptr<startup::StartupItemToggling>& toggle() const { return toggle_; }
  void use(std::shared_ptr<startup::StartupSource> source, std::shared_ptr<startup::StartupItemToggling> toggle) {
    source_ = std::move(source);
    toggle_ = std::move(toggle);
  }

 private:
  std::shared_ptr<startup::StartupSource> source_;
  std::shared_ptr<startup::StartupItemToggling> toggle_;
};

// The Storage page. A scan runs off the interface thread and can be
// cancelled; the phase tells whether one runs.
class StorageModel final : public QObject {
  Q_OBJECT

 public:
  enum class Phase { idle, scanning, failed };
  using Runner = ConfirmedAction::Runner;

  struct ScanTask {
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    void cancel() const { cancelled->store(true); }
  };

  explicit StorageModel(std::shared_ptr<storage::StorageScanning> scanner, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  const std::shared_ptr<storage::StorageScanning>& scanner() const { return scanner_; }
  Phase phase() const { return phase_; }
  void setPhase(Phase phase);
  const std::optional<ScanTask>& scanTask() const { return scanTask_; }
  // The last finished scan, until the page keeps its own.
  const std::shared_ptr<const storage::StorageScan>& lastScan() const { return lastScan_; }
  // Cancels the running scan and forgets it (the phase is the caller's).
  void cancelScan();
  // Scans the folder, or with none the current target again (the home
  // folder before any scan).
  void scan(std::optional<std::filesystem::path> target = std::nullopt);

 signals:
  void phaseChanged();

 private:
  std::shared_ptr<storage::StorageScanning> scanner_;
  Phase phase_ = Phase::idle;
  std::optional<ScanTask> scanTask_;
  std::optional<std::filesystem::path> target_;
  std::shared_ptr<const storage::StorageScan> lastScan_;
  Runner runner_;
};

// The Projects page's space tab: build folders and caches per project,
// thrown away through the storage scanner's trasher.
class ProjectSpaceModel final : public QObject {
 public:
  // The container engine's disk-usage source, when the engine offers one.
  using DockerEngine = std::function<std::shared_ptr<docker::DockerDiskSource>()>;

  ProjectSpaceModel(std::shared_ptr<storage::ProjectSpaceScanning> scanner,
                    std::shared_ptr<const storage::StorageTrashing> trasher, DockerEngine dockerEngine)
      : scanner_(std::move(scanner)), trasher_(std::move(trasher)), dockerEngine_(std::move(dockerEngine)) {}
  const std::shared_ptr<storage::ProjectSpaceScanning>& scanner() const { return scanner_; }
  const std::shared_ptr<const storage::StorageTrashing>& trasher() const { return trasher_; }
  std::shared_ptr<docker::DockerDiskSource> dockerEngine() const { return dockerEngine_(); }

 private:
  std::shared_ptr<storage::ProjectSpaceScanning> scanner_;
  std::shared_ptr<const storage::StorageTrashing> trasher_;
  DockerEngine dockerEngine_;
};

}  // namespace ombrelith::ui
