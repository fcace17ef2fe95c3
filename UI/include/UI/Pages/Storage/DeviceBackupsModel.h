#pragma once

// The device backups clean-up: the backups of phones and tablets and their
// downloaded software updates, found in their macOS places (nothing fills
// them on this system), the updates ticked from the start and no backup, and
// the ticked items moved to the Trash one at a time within those folders.

#include <QObject>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "Core/Foundation/Date.h"
#include "Storage/CleanupScope.h"
#include "Storage/FolderFinders.h"
#include "Storage/StorageTrasher.h"

namespace ombrelith::ui {

class DeviceBackupsModel final : public QObject {
  Q_OBJECT

 public:
  enum class State { idle, loading, loaded, noAccess };
  using Runner = std::function<void(std::function<void()>)>;
  using Trasher = std::shared_ptr<const storage::StorageTrashing>;
  using Scanner =
      std::function<std::expected<storage::DeviceBackupsScan, storage::ProtectedFolderError>(const std::string& home)>;

  explicit DeviceBackupsModel(std::string home = {}, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setScanner(Scanner scanner) { scanner_ = std::move(scanner); }
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }
  void setOnMoved(std::function<void()> onMoved) { onMoved_ = std::move(onMoved); }
  const std::function<void()>& onMoved() const { return onMoved_; }

  bool isPresented() const { return isPresented_; }
  void setPresented(bool presented);
  bool confirming() const { return confirming_; }
  void setConfirming(bool confirming);
  const storage::CleanupScope& scope() const { return scope_; }
  State state() const { return state_; }
  const storage::DeviceBackupsScan& scan() const { return scan_; }
  const std::set<std::string>& selected() const { return selected_; }
  bool isTicked(const std::string& path) const { return selected_.contains(path); }
  void setTicked(const std::string& path, bool ticked);
  bool isMoving() const { return isMoving_; }
  std::uint64_t selectedBytes() const;

  void open();
  void load(std::function<void()> then = {});
  void moveSelected(Trasher trasher, std::function<void(std::string)> toast);

  // A backup row's second line: product, system version, date, encryption.
  static std::string secondLine(const storage::DeviceBackup& backup);

 signals:
  void changed();
  void presentedChanged();

 private:
  std::string home_;
  Runner runner_;
  Scanner scanner_;
  std::function<core::Date()> now_;
  std::function<void()> onMoved_;
  bool isPresented_ = false;
  bool confirming_ = false;
  storage::CleanupScope scope_;
  State state_ = State::idle;
  storage::DeviceBackupsScan scan_;
  std::set<std::string> selected_;
  bool isMoving_ = false;
};

}  // namespace ombrelith::ui
