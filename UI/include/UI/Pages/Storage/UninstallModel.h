#pragma once

// Removing an app with what it left in the user's folders: the user picks an
// app, its plan (the app and every leftover found for it) is built off the
// interface thread, the user ticks what goes, confirms once, and the ticked
// items go to the Trash one at a time. Nothing is deleted outright. The ticks
// are read again before each item, so an untick (or Cancel) during the run
// spares what was not reached yet.

#include <QObject>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Storage/AppLeftovers.h"
#include "Storage/StorageTrasher.h"

namespace ombrelith::ui {

// The desktop's own move to the Trash, the second road for an app bundle the
// trasher failed to move. Linux desktops have no such road for a bundle: it
// answers false, so the bundle is named as not moved.
bool recycleWithFinder(const std::string& path);

// The text of an uninstall row's kind ("The app", "Caches"...).
std::string uninstallKindTitle(storage::UninstallItem::Kind kind);

class UninstallModel final : public QObject {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  using Trasher = std::shared_ptr<const storage::StorageTrashing>;
  using Planner = std::function<std::expected<storage::UninstallPlan, storage::UninstallError>(
      const std::string& app, const std::string& home)>;

  // Plans look in `home` (the user's home folder when empty).
  explicit UninstallModel(std::string home = {}, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setPlanner(Planner planner) { planner_ = std::move(planner); }
  void setRecycler(std::function<bool(const std::string&)> recycle) { recycle_ = std::move(recycle); }
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }
  // Called once after every move run, whatever its outcome.
  void setOnMoved(std::function<void()> onMoved) { onMoved_ = std::move(onMoved); }
  const std::function<void()>& onMoved() const { return onMoved_; }
  const std::string& home() const { return home_; }

  const std::optional<storage::UninstallPlan>& plan() const { return plan_; }
  const std::set<std::string>& selected() const { return selected_; }
  bool isPreparing() const { return isPreparing_; }
  bool isRunning() const { return isRunning_; }
  bool confirming() const { return confirming_; }
  const std::optional<std::string>& problem() const { return problem_; }

  void setConfirming(bool confirming);
  void setProblem(std::optional<std::string> problem);
  void setTicked(const std::string& path, bool ticked);
  bool isTicked(const std::string& path) const { return selected_.contains(path); }
  // Cancel, or the sheet closed: no plan, nothing ticked.
  void dismiss();

  std::uint64_t selectedBytes() const;
  std::string confirmationTitle() const;

  // Builds the plan of the app at `app`, or says why there is none.
  void prepare(const std::string& app);
  // Moves the ticked items; ignored without a plan or while a run is under way.
  void moveToTrash(Trasher trasher, std::function<void(std::string)> toast);

  // The toast after a run. The app is named only when its bundle moved and
  // every item ticked at the start was handled.
  static std::string resultText(const std::string& appName, bool everythingMoved, std::int64_t moved,
                                const std::vector<std::string>& failed);

 signals:
  void changed();
  void planChanged();
  void problemChanged();

 private:
  struct Run;
  void step(const std::shared_ptr<Run>& run);
  void finish(const std::shared_ptr<Run>& run);
  void setPreparing(bool preparing);
  void setRunning(bool running);

  std::string home_;
  Runner runner_;
  Planner planner_;
  std::function<bool(const std::string&)> recycle_;
  std::function<core::Date()> now_;
  std::function<void()> onMoved_;
  std::optional<storage::UninstallPlan> plan_;
  std::set<std::string> selected_;
  bool isPreparing_ = false;
  bool isRunning_ = false;
  bool confirming_ = false;
  std::optional<std::string> problem_;
};

}  // namespace ombrelith::ui
