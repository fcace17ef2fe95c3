#pragma once

// The Storage page. A scan runs off the interface thread and can be
// cancelled; the phase tells whether one runs.

#include <QObject>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "UI/Foundation/ConfirmedAction.h"

namespace ombrelith::storage {
class StorageScanning;
struct StorageScan;
}  // namespace ombrelith::storage

namespace ombrelith::ui {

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

}  // namespace ombrelith::ui
