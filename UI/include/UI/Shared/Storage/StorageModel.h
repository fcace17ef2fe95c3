#pragma once

// The Storage page. A scan runs off the interface thread and can be
// cancelled; the phase tells whether one runs, and while it runs the latest
// progress report. The startup volume, the file access state and the backup
// state are read from the scanner on request, off the interface thread too.
//
// A finished scan stays until the next one finishes: the map of its focused
// folder, the developer data the tools can rebuild, and the folders that grew
// since the last scan of the same root. Every view of the page reads its
// state here (tab, hovered slice, selected row, preview, toast) and sends
// its actions here; moves to the Trash pass through the trash step, and a
// moved item leaves the tree and its figures without a rescan.

#include <QObject>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Devices/TimeMachineStatus.h"
#include "Storage/FolderGrowth.h"
#include "Storage/StorageRecords.h"
#include "Storage/SunburstLayout.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Shared/Storage/StorageTrashConfirmation.h"

class QTimer;

namespace ombrelith::ui {

class StorageModel final : public QObject {
  Q_OBJECT

 public:
  enum class Phase { idle, scanning, failed };
  using Runner = ConfirmedAction::Runner;

  // What the current or last scan covers.
  struct Target {
    enum class Kind { home, startupDisk, folder };
    Kind kind = Kind::home;
    std::filesystem::path folder;  // for `folder` only

    static Target home() { return {Kind::home, {}}; }
    static Target startupDisk() { return {Kind::startupDisk, {}}; }
    static Target of(std::filesystem::path folder) { return {Kind::folder, std::move(folder)}; }
    friend bool operator==(const Target&, const Target&) = default;
  };

  struct ScanTask {
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    void cancel() const { cancelled->store(true); }
  };

  enum class Tab { map, categories, developer, largest };
  static constexpr std::array<Tab, 4> allTabs{Tab::map, Tab::categories, Tab::developer, Tab::largest};
  static std::string title(Tab tab);
  static std::string_view rawValue(Tab tab);
  static std::optional<Tab> tab(std::string_view rawValue);

  struct Growth {
    core::Date since;
    std::vector<storage::FolderGrowth> folders;
    friend bool operator==(const Growth&, const Growth&) = default;
  };

  // Shows an item in the file manager.
  using Revealer = std::function<void(const std::string& path)>;

  static constexpr int rings = 4;
  static constexpr double minimumAngle = 0.012;
  static constexpr int toastMilliseconds = 5'000;

  explicit StorageModel(std::shared_ptr<storage::StorageScanning> scanner, QObject* parent = nullptr);
  ~StorageModel() override;

  void setRunner(Runner runner);
  void setRevealer(Revealer revealer) { revealer_ = std::move(revealer); }
  const std::shared_ptr<storage::StorageScanning>& scanner() const { return scanner_; }
  const StorageTrashConfirmation::Trasher& trasher() const { return trasher_; }
  StorageTrashConfirmation& trashStep() { return *trashStep_; }

  Phase phase() const { return phase_; }
  // Setting the phase drops the progress and the failure text of the phase
  // before; the same phase again notifies nobody.
  void setPhase(Phase phase);
  // The scanner's latest report while scanning; none before its first.
  const std::optional<storage::StorageScanProgress>& progress() const { return progress_; }
  // Why the last scan failed, while the phase is `failed`.
  const std::string& failure() const { return failure_; }

  const std::optional<ScanTask>& scanTask() const { return scanTask_; }
  // The last finished scan, until the page keeps its own.
  const std::shared_ptr<const storage::StorageScan>& lastScan() const { return lastScan_; }
  const Target& target() const { return target_; }
  // The volume of the held scan's root, else the startup volume; none until read.
  const std::optional<storage::VolumeSummary>& volume() const { return volume_; }
  storage::FullDiskAccessStatus access() const { return access_; }
  const std::optional<core::TimeMachineStatus>& timeMachine() const { return timeMachine_; }

  // Cancels the running scan and forgets it (the phase is the caller's).
  void cancelScan();
  // What the card's Stop does: the scan ends at once, the last result stays.
  void stop();
  // Scans the target, or with none the current target again (the home
  // folder before any scan). The file access state is read again first.
  void scan(std::optional<Target> target = std::nullopt);
  // Reads the volume, the file access state and the backup state. The volume
  // is the one that holds the held scan's root, as when that scan finished
  // (a drive other than the startup disk stays in the header after a move),
  // else the startup volume.
  void readVolume();
  std::filesystem::path volumePath() const;
  // The folder a target stands for.
  std::filesystem::path folder(const Target& target) const;

  // The map: the focused folder (the root when none is focused), its slices
  // and the folders from the root down to it.
  const std::optional<std::string>& focusPath() const { return focusPath_; }
  storage::NodeRef focusedNode() const;
  std::vector<storage::NodeRef> breadcrumb() const;
  const std::vector<storage::SunburstSegment>& segments() const { return segments_; }
  // Zooms into a folder with children (or back out to one); anything else
  // changes nothing.
  void focus(const storage::NodeRef& node);
  // Each first-ring folder or file slice's branch, by node id.
  std::map<std::string, int> branches() const;

  const std::vector<storage::DeveloperItem>& developerItems() const { return developerItems_; }
  bool isLoadingLens() const { return isLoadingLens_; }
  const std::optional<Growth>& growth() const { return growth_; }

  Tab currentTab() const { return tab_; }
  void setTab(Tab tab);
  const std::optional<storage::SunburstSegment>& hovered() const { return hovered_; }
  void setHovered(std::optional<storage::SunburstSegment> segment);
  const std::optional<std::string>& selectedID() const { return selectedID_; }
  void setSelectedID(std::optional<std::string> id);
  // The item shown in the preview; none hides it.
  const std::optional<std::string>& quickLookPath() const { return quickLookPath_; }
  void setQuickLookPath(std::optional<std::string> path);
  const std::optional<std::string>& toast() const { return toast_; }
  // The timer that clears the toast (tests fire it).
  QTimer& toastTimer() const { return *toastTimer_; }

  storage::NodeRef selectedNode(const std::vector<storage::NodeRef>& rows) const;
  // Shows the selected row (else the fallback) in the preview, or hides it.
  void toggleQuickLook(const std::vector<storage::NodeRef>& rows, const storage::NodeRef& fallback);
  // Asks to move the selected row to the Trash.
  void trashSelection(const std::vector<storage::NodeRef>& rows);
  // Asks to move one item to the Trash; ignored while a move runs.
  void askToTrash(const std::string& path, const std::string& name, std::uint64_t size,
                  const std::optional<std::string>& note = std::nullopt);
  // A message at the page's bottom for 5 seconds; a newer one replaces it.
  void showToast(std::string text);
  // Shows the item in the file manager, or its folder when it is gone.
  void revealInFiles(const std::string& path) const;
  static std::string revealTarget(const std::string& path);

  // Why a scan failed, as the page says it.
  static std::string failureText(const storage::StorageScanError& error);
  // Why a move failed, as the toast says it.
  static std::string trashFailureReason(const storage::StorageTrashError& error);

 signals:
  void phaseChanged();
  // The progress, the target, the last scan, the volume, the access or the
  // backup state changed.
  void changed();
  // The scan, the focus or the slices changed.
  void mapChanged();
  void hoveredChanged();
  void tabChanged();
  void selectionChanged();
  void quickLookChanged();
  void toastChanged();
  void lensChanged();
  void growthChanged();

 private:
  void setAccess(storage::FullDiskAccessStatus access);
  void finish(std::shared_ptr<const storage::StorageScan> scan, std::optional<storage::VolumeSummary> volume,
              std::vector<storage::SunburstSegment> segments);
  void recordGrowth(const std::shared_ptr<const storage::StorageScan>& scan);
  void loadDeveloperLens();
  void finishTrash(const std::string& path, const std::string& name, const StorageTrashConfirmation::Result& result);
  void relayout();

  std::shared_ptr<storage::StorageScanning> scanner_;
  Phase phase_ = Phase::idle;
  std::optional<storage::StorageScanProgress> progress_;
  std::string failure_;
  std::optional<ScanTask> scanTask_;
  Target target_;
  std::shared_ptr<const storage::StorageScan> lastScan_;
  std::optional<storage::VolumeSummary> volume_;
  storage::FullDiskAccessStatus access_ = storage::FullDiskAccessStatus::unknown;
  std::optional<core::TimeMachineStatus> timeMachine_;
  std::uint64_t volumeReads_ = 0;
  Runner runner_;
  StorageTrashConfirmation::Trasher trasher_;
  std::unique_ptr<StorageTrashConfirmation> trashStep_;
  Revealer revealer_;
  std::optional<std::string> focusPath_;
  std::vector<storage::SunburstSegment> segments_;
  std::vector<storage::DeveloperItem> developerItems_;
  bool isLoadingLens_ = false;
  std::uint64_t lensPass_ = 0;
  // Paths moved to the Trash while the lens computed: its answer is pruned.
  std::vector<std::string> movedDuringLens_;
  std::optional<Growth> growth_;
  Tab tab_ = Tab::map;
  std::optional<storage::SunburstSegment> hovered_;
  std::optional<std::string> selectedID_;
  std::optional<std::string> quickLookPath_;
  std::optional<std::string> toast_;
  QTimer* toastTimer_;
};

}  // namespace ombrelith::ui
