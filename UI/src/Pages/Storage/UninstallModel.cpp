/*
 * Plans the removal of an app with its leftover files and moves the ticked ones to the Trash.
 * prepare() has a plan made on a worker and sets the first ticks; the user then changes them
 * through setTicked(), and moveToTrash() starts a run. A run goes through step() one item at a
 * time: the move happens on a worker, its outcome returns to the interface thread, and that starts
 * the next step until finish() reports. Model state is touched only on the interface thread;
 * workers get copies.
 */
#include "UI/Pages/Storage/UninstallModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <filesystem>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace {

// A slash at the end leaves no file name, so it is dropped first: "/a/b/" gives "b".
std::string uninstallLastComponent(const std::string& path) {
  std::filesystem::path p(path);
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

// Back on the interface thread, unless the model went meanwhile.
template <class Apply>
void uninstallBack(QPointer<UninstallModel> model, Apply apply) {
  // Posted to the application, not to the model, which may be gone by now. The pointer is tested
  // when the call runs on the interface thread, so a model deleted on that thread can't vanish
  // between test and use.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [model, apply = std::move(apply)]() mutable {
        if (model) apply(*model);
      },
      Qt::QueuedConnection);
}

}  // namespace

// Reports that nothing was moved. As the default for recycle_, it leaves an app whose move failed
// among the failures.
bool recycleWithFinder(const std::string&) { return false; }

// There is no default case, so a compiler that checks switches can point out a new kind without a
// title here.
std::string uninstallKindTitle(storage::UninstallItem::Kind kind) {
  using K = storage::UninstallItem::Kind;
  switch (kind) {
    case K::app:
      return uiText("The app");
    case K::applicationSupport:
      return uiText("App data");
    case K::caches:
      return uiText("Caches");
    case K::preferences:
      return uiText("Settings file");
    case K::containers:
      return uiText("App container");
    case K::groupContainers:
      return uiText("Shared container");
    case K::savedState:
      return uiText("Saved window state");
    case K::webData:
      return uiText("Web data and cookies");
    case K::logs:
      return uiText("Logs");
    case K::launchAgents:
      return uiText("Starts at login");
    case K::scripts:
      return uiText("Scripts");
  }
  return {};
}

// The state of one run, shared by its queued steps. The plan is a copy, so the run keeps its items
// and the app's name after dismiss() has cleared the model's. `index` is the item in hand and
// advances only once that item is settled.
struct UninstallModel::Run {
  storage::UninstallPlan plan;
  std::set<std::string> tickedAtStart;
  storage::CleanupScope scope;
  Trasher trasher;
  std::function<void(std::string)> toast;
  std::size_t index = 0;
  std::int64_t moved = 0;
  std::vector<std::string> failed;
  bool appMoved = false;
  bool spared = false;
};

// An empty home means the current user's. Threads, planning, recycling and the clock are all held
// as functions, so the logic below doesn't depend on how they are done.
UninstallModel::UninstallModel(std::string home, QObject* parent)
    : QObject(parent),
      home_(home.empty() ? QDir::homePath().toStdString() : std::move(home)),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }),
      planner_([](const std::string& app, const std::string& home) {
        return storage::AppLeftovers::plan(app, home);
      }),
      recycle_(recycleWithFinder),
      now_([] { return core::ReferenceClock::now(); }),
      onMoved_([] {}) {}

void UninstallModel::setConfirming(bool confirming) {
  // An unchanged value sends no signal, here and in the setters below. A view that writes back
  // what it was just shown therefore can't start an endless round of redraws.
  if (confirming == confirming_) return;
  confirming_ = confirming;
  emit changed();
}

void UninstallModel::setProblem(std::optional<std::string> problem) {
  if (problem == problem_) return;
  problem_ = std::move(problem);
  emit problemChanged();
  emit changed();
}

void UninstallModel::setPreparing(bool preparing) {
  if (preparing == isPreparing_) return;
  isPreparing_ = preparing;
  emit changed();
}

void UninstallModel::setRunning(bool running) {
  if (running == isRunning_) return;
  isRunning_ = running;
  emit changed();
}

void UninstallModel::setTicked(const std::string& path, bool ticked) {
  if (!plan_) return;
  // Only the plan's own items can be ticked.
  const bool known = std::ranges::any_of(plan_->items, [&](const auto& item) { return item.path == path; });
  if (ticked && !known) return;
  // Both set operations tell whether anything changed, so ticking twice or unticking an unknown
  // path stays silent.
  const bool differs = ticked ? selected_.insert(path).second : selected_.erase(path) > 0;
  if (differs) emit changed();
}

void UninstallModel::dismiss() {
  // Noted before the clearing; the signals wait until plan and ticks are both gone, so no listener
  // sees one without the other.
  const bool differs = plan_.has_value() || !selected_.empty();
  plan_.reset();
  selected_.clear();
  if (!differs) return;
  emit planChanged();
  emit changed();
}

std::uint64_t UninstallModel::selectedBytes() const {
  if (!plan_) return 0;
  std::uint64_t total = 0;
  for (const auto& item : plan_->items)
    if (selected_.contains(item.path)) total += item.size;
  return total;
}

std::string UninstallModel::confirmationTitle() const {
  if (!plan_) return {};
  const auto size = core::Formatters::bytes(selectedBytes());
  // Only a ticked app is announced as moving. With it unticked and three files ticked, the
  // question speaks of 3 leftover files.
  if (selected_.contains(plan_->appPath))
    return uiText("Move %@ and its files (%@) to the Trash?", plan_->appName, size);
  return uiText("Move %@'s leftover files (%lld, %@) to the Trash?", plan_->appName,
                static_cast<std::int64_t>(selected_.size()), size);
}

void UninstallModel::prepare(const std::string& app) {
  setPreparing(true);
  setProblem(std::nullopt);
  QPointer<UninstallModel> self(this);
  // The planner and the home folder are copied into the task, which leaves the worker no reason to
  // reach into the model.
  runner_([self, planner = planner_, app, home = home_] {
    auto planned = planner(app, home);
    uninstallBack(self, [planned = std::move(planned)](UninstallModel& model) mutable {
      if (!planned) {
        // A failed preparation leaves the plan under review as it was.
        model.setProblem(planned.error() == storage::UninstallError::systemApp
                             ? uiText("Apps that come with %@ can't be removed.", core::systemName())
                             : uiText("That isn't an app."));
      } else {
        model.plan_ = std::move(*planned);
        // Ticks from an earlier plan must not carry over to paths the new one may share.
        model.selected_.clear();
        // Items found only by the app's name, or merely sharing the start
        // of its identifier, wait for the user's tick.
        for (const auto& item : model.plan_->items)
          if (!item.matchedByName && item.tickedByDefault) model.selected_.insert(item.path);
        emit model.planChanged();
        emit model.changed();
      }
      // Comes last, so whoever waits for the preparation to end finds the plan or the problem in
      // place.
      model.setPreparing(false);
    });
  });
}

void UninstallModel::moveToTrash(Trasher trasher, std::function<void(std::string)> toast) {
  // A missing plan, a run under way or an empty trasher makes this a silent no-op; the toast isn't
  // called.
  if (!plan_ || isRunning_ || !trasher) return;
  // Set before the first step, because step() can reach finish() at once when nothing is ticked,
  // and finish() clears the flag.
  setRunning(true);
  auto run = std::make_shared<Run>(Run{*plan_, selected_, storage::AppLeftovers::uninstallScope(home_),
                                       std::move(trasher), std::move(toast)});
  step(run);
}

// Sends at most one item to a worker and returns; the answer advances the index and calls step()
// again. With A unticked and B and C ticked, the first call skips A and sends B, the second sends
// C, the third finishes. Moves thus never overlap within a run.
void UninstallModel::step(const std::shared_ptr<Run>& run) {
  while (run->index < run->plan.items.size()) {
    const auto& item = run->plan.items[run->index];
    // The ticks are read afresh: an untick during the run spares the item.
    if (!selected_.contains(item.path)) {
      // Only an item unticked since the start counts as spared; one that was never ticked is just
      // passed over.
      if (run->tickedAtStart.contains(item.path)) run->spared = true;
      ++run->index;
      continue;
    }
    const bool isApp = item.kind == storage::UninstallItem::Kind::app;
    // The app must be the very path the plan names, anything else must lie within the clean-up
    // scope. An item that fails this is listed as failed without being tried.
    const bool admitted = isApp ? item.path == run->plan.appPath : run->scope.contains(item.path);
    if (!admitted) {
      run->failed.push_back(uninstallLastComponent(item.path));
      ++run->index;
      continue;
    }
    QPointer<UninstallModel> self(this);
    // Path, kind and time are taken here on the interface thread; the shared run stays alive
    // through the closure.
    runner_([self, run, path = item.path, isApp, now = now_()] {
      const auto result = run->trasher->trash({path, now});
      // Only a move that failed goes the desktop's road; a refusal of a
      // protected place stays a refusal.
      const bool failed = !result && result.error().kind == storage::StorageTrashError::Kind::failed;
      const bool moved = result.has_value();
      uninstallBack(self, [run, path, isApp, moved, failed](UninstallModel& model) {
        bool done = moved;
        // The second try runs on the interface thread, for the app alone, and its success counts
        // as an ordinary move.
        if (!done && isApp && failed) done = model.recycle_(path);
        if (done) {
          ++run->moved;
          if (isApp) run->appMoved = true;
        } else {
          run->failed.push_back(uninstallLastComponent(path));
        }
        ++run->index;
        model.step(run);
      });
    });
    return;
  }
  finish(run);
}

// Runs once per run, also when nothing could be moved. The running flag falls last, so both
// callbacks still see the run as under way.
void UninstallModel::finish(const std::shared_ptr<Run>& run) {
  dismiss();
  onMoved_();
  // Files left unticked from the start don't spoil this: with the app and three of four files
  // ticked and moved, it is true. One untick during the run or one failure makes it false.
  const bool everything = run->appMoved && !run->spared && run->failed.empty();
  if (run->toast) run->toast(resultText(run->plan.appName, everything, run->moved, run->failed));
  setRunning(false);
}

std::string UninstallModel::resultText(const std::string& appName, bool everythingMoved, std::int64_t moved,
                                       const std::vector<std::string>& failed) {
  // Failures come first, so their names are told even if the app itself was moved.
  if (!failed.empty())
    return uiText("Moved to the Trash: %lld. Couldn't move: %@.", moved, core::Formatters::andList(failed));
  if (everythingMoved) return uiText("Moved %@ and its files to the Trash. You can put them back from there.", appName);
  return uiText("Moved to the Trash: %lld.", moved);
}

}  // namespace ombrelith::ui
