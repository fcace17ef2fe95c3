#pragma once

// The Projects page's databases tab: database servers running on this
// computer, the size and last write of their data folders (each folder
// walked at most once in ten minutes, one walk at a time, after the history
// queries) and when the history last saw each process name busy. The hub
// builds a new model when its source is replaced.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Developer/LocalDatabase.h"
#include "Core/Developer/LocalDatabaseRules.h"
#include "Core/Developer/LocalDatabaseSource.h"
#include "UI/Foundation/SourcedPageModel.h"
#include "UI/Pages/Projects/BusyTimes.h"

namespace ombrelith::core {
class DailyHistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class LocalDatabasesModel final : public SourcedPageModel<core::LocalDatabaseSource> {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  static constexpr double walkSeconds = 600;

  using SourcedPageModel::SourcedPageModel;

  const std::vector<core::LocalDatabase>& databases() const { return databases_; }
  bool isLoaded() const { return loaded_; }
  const std::map<std::string, core::Date>& lastBusy() const { return busy_.lastBusy; }
  const std::optional<core::Date>& historySince() const { return busy_.historySince; }
  bool isUnreadable(const std::string& folder) const { return unreadable_.contains(folder); }
  // How many data-folder walks were started, all told.
  int walks() const { return walks_; }

  // Lists the servers, reads the busy times due (with a history that answers
  // by time span), then walks the folders due, each step off the interface
  // thread. Once `cancelled` answers true the refresh stops before its next
  // walk; a walk it interrupted is done again next time. `done` runs at the end.
  void refresh(std::shared_ptr<core::DailyHistoryStore> history, core::Date now, const Runner& runner,
               std::function<bool()> cancelled = {}, std::function<void()> done = {});

  // The sized data folder's use; none without a folder or before its walk.
  std::optional<core::DatabaseDiskUse> diskUse(const core::LocalDatabase& database) const;
  core::LocalDatabaseRules::Activity activity(const core::LocalDatabase& database, core::Date now) const;

 signals:
  void changed();

 private:
  struct Refresh;
  void walkNext(std::shared_ptr<Refresh> run);

  std::vector<core::LocalDatabase> databases_;
  std::map<std::string, core::DatabaseDiskUse> disk_;
  std::set<std::string> unreadable_;
  std::map<std::string, core::Date> walkedAt_;
  BusyTimes busy_;
  bool loaded_ = false;
  int walks_ = 0;
};

}  // namespace ombrelith::ui
