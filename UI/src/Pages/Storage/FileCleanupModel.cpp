/*
 * Runs one clean-up list from search to Trash. Loading hands the source's search to the runner, by
 * default the global thread pool, and its result is queued back to the application's thread, where
 * rows, ticks and state are replaced. Moving takes the same path: a snapshot of the ticked rows
 * goes to the runner, each is checked again and moved, and a new search follows before the outcome
 * is told. The work reads only what it captured, and a QPointer lets results for a destroyed model
 * be dropped.
 */
#include "UI/Pages/Storage/FileCleanupModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Log.h"
#include "Foundation/Texts.h"
#include "Storage/DuplicateFiles.h"

namespace ombrelith::ui {

namespace {

// The last two are kept apart because only a failed move may go on to the desktop's own way of
// recycling.
enum class CleanupMove { moved, outsideScope, refused, failed };

// The one road to the Trash for a clean-up's item, telling a refusal of a
// protected place from a move that failed.
CleanupMove moveInScope(const std::string& path, const storage::CleanupScope& scope,
                        const storage::StorageTrashing& trasher, core::Date now) {
  // The scope is checked before the trasher is called, so a path outside the clean-up's folders
  // never reaches it.
  if (!scope.contains(path)) {
    // The path stays out of the log: it is the user's.
    core::logger("storage", "cleanup")->critical("Refused to move an item to the Trash: outside its cleanup's folders");
    return CleanupMove::outsideScope;
  }
  const auto result = trasher.trash({path, now});
  // Both a plain false and an error of kind failed count as a failed move; an error of another
  // kind is a refusal.
  if (result) return *result ? CleanupMove::moved : CleanupMove::failed;
  return result.error().kind == storage::StorageTrashError::Kind::failed ? CleanupMove::failed : CleanupMove::refused;
}

}  // namespace

// Returns a copy made under the lock, so a search on a pool thread can walk the list while
// setApps() replaces it.
std::vector<RecordedApp> RecordedAppsBox::apps() const {
  std::lock_guard lock(mutex_);
  return apps_;
}

void RecordedAppsBox::setApps(std::vector<RecordedApp> apps) {
  std::lock_guard lock(mutex_);
  apps_ = std::move(apps);
}

bool trashIfInScope(const std::string& path, const storage::CleanupScope& scope,
                    const storage::StorageTrashing& trasher, core::Date now) {
  return moveInScope(path, scope, trasher, now) == CleanupMove::moved;
}

// The default recycle step reports false, so with it a failed move is simply counted as a failure.
FileCleanupModel::FileCleanupModel(FileCleanupSource source, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }),
      now_([] { return core::ReferenceClock::now(); }),
      recycle_([](const std::string&) { return false; }),
      onMoved_([] {}) {}

// The size is named only when nothing failed: the total covers the rows chosen before the move, so
// it would be too high if some stayed.
std::string FileCleanupModel::outcomeText(std::uint64_t total, std::int64_t failures) {
  if (failures == 0)
    return uiText("Moved %@ to the Trash. Empty the Trash to free the space.", core::Formatters::bytes(total));
  return uiText("Moved to the Trash, but some items couldn't be moved: %lld.", failures);
}

void FileCleanupModel::setPresented(bool presented) {
  if (presented == isPresented_) return;
  isPresented_ = presented;
  emit presentedChanged();
}

void FileCleanupModel::setConfirming(bool confirming) {
  if (confirming == confirming_) return;
  confirming_ = confirming;
  emit changed();
}

void FileCleanupModel::setState(State state) {
  if (state == state_) return;
  state_ = state;
  emit changed();
}

void FileCleanupModel::setMoving(bool moving) {
  if (moving == isMoving_) return;
  isMoving_ = moving;
  emit changed();
}

void FileCleanupModel::open() {
  setPresented(true);
  load();
}

void FileCleanupModel::load() {
  // The old rows and ticks stay in place while the search runs and are replaced only when its
  // result arrives.
  setState(State::loading);
  const auto pass = ++loads_;
  QPointer<FileCleanupModel> self(this);
  // The search function is copied into the work, so the runner's thread doesn't read the model's
  // members.
  runner_([self, pass, find = source_.rows] {
    // A source without a search gives an empty list, which ends as loaded and not as noAccess.
    auto found = find ? find() : std::vector<FileCleanupRow>{};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, pass, found = std::move(found)]() mutable {
          if (!self) return;
          auto& model = *self;
          if (found) {
            // Ticks are built anew from the rows' defaults, so a reload discards what the user
            // ticked or unticked.
            std::set<std::string> ticked;
            for (const auto& row : *found)
              if (row.startsTicked) ticked.insert(row.path);
            // Compared before the moves below empty the found list. The signal is needed besides
            // setState()'s own: when two searches overlap, the second result can arrive with the
            // state already loaded, where setState() stays silent.
            const bool differs = *found != model.rows_ || ticked != model.selected_;
            model.rows_ = std::move(*found);
            model.selected_ = std::move(ticked);
            if (differs) emit model.changed();
            model.setState(State::loaded);
          } else {
            const bool differs = !model.rows_.empty() || !model.selected_.empty();
            model.rows_.clear();
            model.selected_.clear();
            if (differs) emit model.changed();
            model.setState(State::noAccess);
          }
          // The move run's reload is the one its outcome waits for.
          if (pass == model.loads_ && model.afterLoad_) std::exchange(model.afterLoad_, {})();
        },
        Qt::QueuedConnection);
  });
}

// Counts rows, not ticks: a ticked path with no row adds nothing.
std::uint64_t FileCleanupModel::selectedBytes() const {
  std::uint64_t total = 0;
  for (const auto& row : rows_)
    if (selected_.contains(row.path)) total += row.size;
  return total;
}

void FileCleanupModel::setTicked(const std::string& path, bool ticked) {
  const bool changedSet = ticked ? selected_.insert(path).second : selected_.erase(path) > 0;
  if (changedSet) emit changed();
}

void FileCleanupModel::moveSelected(Trasher trasher, std::function<void(std::string)> toast) {
  if (isMoving_ || !trasher) return;
  // Set before the work starts, so a second call returns at once until the queued result clears
  // it.
  setMoving(true);
  std::vector<FileCleanupRow> chosen;
  for (const auto& row : rows_)
    if (selected_.contains(row.path)) chosen.push_back(row);
  const auto total = selectedBytes();
  const auto scope = scopeOverride_ ? *scopeOverride_ : source_.scope();
  QPointer<FileCleanupModel> self(this);
  // Rows, scope and checks are fixed here by value; ticks changed during the move don't alter what
  // is moved.
  runner_([self, chosen = std::move(chosen), total, scope, trasher, toast = std::move(toast),
           stillValid = source_.stillValid, usesFinder = source_.usesFinderForApps, recycle = recycle_,
           now = now_] {
    std::int64_t failures = 0;
    for (const auto& row : chosen) {
      // A copy, or the file it copies, that changed since the search stays.
      if (row.keeps && !storage::DuplicateFiles::areDuplicates(row.path, *row.keeps)) {
        ++failures;
        continue;
      }
      // The source's own recheck runs just before each move, since the search may be long past by
      // then.
      if (stillValid && !stillValid(row)) {
        ++failures;
        continue;
      }
      const auto moved = moveInScope(row.path, scope, *trasher, now());
      if (moved == CleanupMove::moved) continue;
      // Only a failed move of an app copy is handed to the desktop; a
      // refusal of a protected place stays a refusal.
      if (moved == CleanupMove::failed && usesFinder && row.keptApp && scope.contains(row.path) && recycle(row.path))
        continue;
      ++failures;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, total, failures, toast] {
          if (!self) return;
          self->setMoving(false);
          // Put in place before load(), so that the newest search runs it once it ends, whether it
          // found rows or had no access. The toast then appears over a fresh list.
          self->afterLoad_ = [self, total, failures, toast] {
            if (!self) return;
            self->onMoved_();
            if (toast) toast(outcomeText(total, failures));
          };
          self->load();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace ombrelith::ui
