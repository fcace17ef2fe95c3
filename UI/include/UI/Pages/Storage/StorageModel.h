#pragma once

// The Storage page. A scan runs off the interface thread and can be
// cancelled; the phase tells whether one runs, and while it runs the latest
// progress report. The startup volume, the file access state and the backup
// state are read from the scanner on request, off the interface thread too.

#include <QObject>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Core/Devices/TimeMachineStatus.h"
#include "Storage/StorageRecords.h"
#include "UI/Foundation/ConfirmedAction.h"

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

  explicit StorageModel(std::shared_ptr<storage::StorageScanning> scanner, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  const std::shared_ptr<storage::StorageScanning>& scanner() const { return scanner_; }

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
  // The startup volume; none until read.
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
  // Reads the startup volume, the file access state and the backup state.
  void readVolume();
  // The folder a target stands for.
  std::filesystem::path folder(const Target& target) const;

 signals:
  void phaseChanged();
  // The progress, the target, the last scan, the volume, the access or the
  // backup state changed.
  void changed();

 private:
  void setAccess(storage::FullDiskAccessStatus access);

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
};

}  // namespace ombrelith::ui
