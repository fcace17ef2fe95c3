#pragma once

// One clean-up of the Storage page (installers in Downloads, big forgotten
// files, duplicates...): its source finds the rows off the interface thread,
// the user ticks what should go, and the ticked items go to the Trash one by
// one, each only inside the clean-up's own folders and with a confirmation
// stamped as it moves. Failures are counted and never stop the run; the list
// is then loaded again and the outcome comes back as one toast text.

#include <QColor>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Storage/CleanupScope.h"
#include "Storage/FolderFinders.h"
#include "Storage/StorageTrasher.h"

namespace ombrelith::ui {

struct FileCleanupRow {
  std::string path;
  std::string detail;  // may hold several lines
  std::uint64_t size = 0;
  bool startsTicked = false;
  std::optional<std::string> title;    // instead of the file name
  std::optional<std::string> keeps;    // the file this row copies; compared again before the move
  std::optional<std::string> keptApp;  // the app copy that stays
  friend bool operator==(const FileCleanupRow&, const FileCleanupRow&) = default;
};

struct FileCleanupSource {
  std::string title;
  std::string intro;
  std::string symbol;
  QColor tint;
  std::string emptyTitle;
  std::string noAccessTitle;
  std::string noAccessDetail;
  // The only places this clean-up may move things from.
  std::function<storage::CleanupScope()> scope;
  // The finder: blocking, never run on the interface thread.
  std::function<std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError>()> rows;
  // A re-check just before a row moves; none means no re-check.
  std::function<bool(const FileCleanupRow&)> stillValid;
  bool usesFinderForApps = false;
};

// Apps the history recorded, read by the old-apps finder from its own
// thread while the page replaces the list.
struct RecordedApp {
  std::string name;
  std::string bundleID;
  bool isApp = false;
  friend bool operator==(const RecordedApp&, const RecordedApp&) = default;
};

class RecordedAppsBox {
 public:
  std::vector<RecordedApp> apps() const;
  void setApps(std::vector<RecordedApp> apps);

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedApp> apps_;
};

// Moves one item to the Trash only when the scope holds it; a path outside
// is refused (and logged) without reaching the trasher. Blocking.
bool trashIfInScope(const std::string& path, const storage::CleanupScope& scope,
                    const storage::StorageTrashing& trasher, core::Date now);

class FileCleanupModel final : public QObject {
  Q_OBJECT

 public:
  enum class State { idle, loading, loaded, noAccess };
  using Runner = std::function<void(std::function<void()>)>;
  using Trasher = std::shared_ptr<const storage::StorageTrashing>;

  explicit FileCleanupModel(FileCleanupSource source, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }
  // The desktop's own move to the Trash for an app copy the trasher refused;
  // there is none here, so it answers false unless replaced.
  void setRecycler(std::function<bool(const std::string&)> recycle) { recycle_ = std::move(recycle); }
  void setScopeOverride(std::optional<storage::CleanupScope> scope) { scopeOverride_ = std::move(scope); }
  // Called after every move run, once the list is loaded again.
  void setOnMoved(std::function<void()> onMoved) { onMoved_ = std::move(onMoved); }
  const std::function<void()>& onMoved() const { return onMoved_; }

  const FileCleanupSource& source() const { return source_; }
  bool isPresented() const { return isPresented_; }
  void setPresented(bool presented);
  bool confirming() const { return confirming_; }
  void setConfirming(bool confirming);
  State state() const { return state_; }
  const std::vector<FileCleanupRow>& rows() const { return rows_; }
  const std::set<std::string>& selected() const { return selected_; }
  bool isMoving() const { return isMoving_; }

  void open();
  // Loads the rows; the last load to finish wins.
  void load();
  std::uint64_t selectedBytes() const;
  bool isTicked(const std::string& path) const { return selected_.contains(path); }
  void setTicked(const std::string& path, bool ticked);
  // Moves the ticked rows; a second run while one is under way is ignored.
  void moveSelected(Trasher trasher, std::function<void(std::string)> toast);

  static std::string outcomeText(std::uint64_t total, std::int64_t failures);

 signals:
  void changed();
  void presentedChanged();

 private:
  void setState(State state);
  void setMoving(bool moving);

  FileCleanupSource source_;
  std::optional<storage::CleanupScope> scopeOverride_;
  Runner runner_;
  std::function<core::Date()> now_;
  std::function<bool(const std::string&)> recycle_;
  std::function<void()> onMoved_;
  bool isPresented_ = false;
  bool confirming_ = false;
  State state_ = State::idle;
  std::vector<FileCleanupRow> rows_;
  std::set<std::string> selected_;
  bool isMoving_ = false;
  // A load that finishes after the move run's own reload hands over to it.
  std::function<void()> afterLoad_;
  std::uint64_t loads_ = 0;
};

}  // namespace ombrelith::ui
