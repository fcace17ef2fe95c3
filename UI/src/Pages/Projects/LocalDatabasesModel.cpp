/*
 * Finds the database servers running on this computer, then, when a history is given, how busy
 * their processes have been, and then the size of their data folders. refresh() starts the chain:
 * the runner does each step's work, the result is queued to the application's thread, and that
 * landing starts the next step. One Refresh record travels along the chain, holding the model
 * weakly. The model's own members change only on the landing side, and changed() tells views to
 * read them again.
 */
#include "UI/Pages/Projects/LocalDatabasesModel.h"

#include <QCoreApplication>
#include <QPointer>

#include "Core/Records/HistoryStores.h"

namespace ombrelith::ui {

namespace {

// The task moves land out when it runs, so it can run only once. With no runner, work() runs at
// once on the caller's thread, but land() still waits for the event loop.
template <class Work, class Land>
void databasesOffThread(const LocalDatabasesModel::Runner& runner, Work work, Land land) {
  auto task = [work = std::move(work), land = std::move(land)]() mutable {
    auto result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [land = std::move(land), result = std::move(result)]() mutable { land(std::move(result)); },
        Qt::QueuedConnection);
  };
  if (runner)
    runner(std::move(task));
  else
    task();
}

}  // namespace

// One refresh as it goes from step to step.
struct LocalDatabasesModel::Refresh {
  QPointer<LocalDatabasesModel> model;
  std::shared_ptr<core::LocalDatabaseSource> source;
  std::shared_ptr<core::DailyHistoryStore> history;
  core::Date now;
  Runner runner;
  std::function<bool()> cancelled;
  std::function<void()> done;
  std::vector<core::LocalDatabase> found;
  std::size_t next = 0;  // the next server whose folder may be walked

  bool isCancelled() const { return cancelled && cancelled(); }
  // Skips done once the model is gone, since whoever waits for it may be gone too.
  void finish() const {
    if (done && model) done();
  }
};

void LocalDatabasesModel::refresh(std::shared_ptr<core::DailyHistoryStore> history, core::Date now,
                                  const Runner& runner, std::function<bool()> cancelled, std::function<void()> done) {
  auto source = this->source();
  if (!source) return;
  auto run = std::make_shared<Refresh>(
      Refresh{this, source, std::move(history), now, runner, std::move(cancelled), std::move(done), {}, 0});
  databasesOffThread(
      runner, [source] { return source->databases(); },
      [run](std::vector<core::LocalDatabase> found) {
        auto* self = run->model.data();
        if (!self) return;
        // The first load counts as a change even when no server is found, so a view can leave its
        // waiting state.
        const bool differs = found != self->databases_ || !self->loaded_;
        self->databases_ = found;
        self->loaded_ = true;
        if (differs) emit self->changed();
        run->found = std::move(found);
        if (!run->history) {
          self->walkNext(run);
          return;
        }
        std::vector<BusyTimes::Entry> names;
        std::set<std::string> seen;
        // Servers that share a process name share one history entry, so each name is asked for
        // once.
        for (const auto& database : run->found)
          if (seen.insert(database.processName).second)
            names.push_back({database.processName, database.processName, database.processName});
        // The work gets a copy of busy_ and hands the updated copy back, so the worker never
        // touches the model's own.
        databasesOffThread(
            run->runner,
            [history = run->history, busy = self->busy_, names = std::move(names), now = run->now]() mutable {
              busy.update(names, *history, now);
              return busy;
            },
            [run](BusyTimes busy) {
              auto* model = run->model.data();
              if (!model) return;
              const bool busyDiffers =
                  busy.lastBusy != model->busy_.lastBusy || busy.historySince != model->busy_.historySince;
              model->busy_ = std::move(busy);
              if (busyDiffers) emit model->changed();
              model->walkNext(run);
            });
      });
}

// Starts at most one folder walk and returns; the landing calls this again, so folders are walked
// one after another. Once cancelled, the loop passes over the servers that are left and reaches
// finish().
void LocalDatabasesModel::walkNext(std::shared_ptr<Refresh> run) {
  while (run->next < run->found.size()) {
    const auto& database = run->found[run->next++];
    if (!database.dataDirectory || run->isCancelled()) continue;
    const std::string folder = *database.dataDirectory;
    const auto walked = walkedAt_.find(folder);
    // A walk time later than now, as after the clock is set back, doesn't count as recent, so the
    // folder is walked again.
    if (walked != walkedAt_.end() && run->now >= walked->second && (run->now - walked->second).count() < walkSeconds)
      continue;  // walked in the last ten minutes
    // Noted before the walk starts, so a second server on the same folder is passed over instead
    // of walking it twice.
    walkedAt_[folder] = run->now;
    ++walks_;
    databasesOffThread(
        run->runner, [source = run->source, database] { return source->diskUse(database); },
        [run, folder](std::optional<core::DatabaseDiskUse> use) {
          auto* self = run->model.data();
          if (!self) return;
          if (run->isCancelled()) {
            self->walkedAt_.erase(folder);  // walked again next time
            run->finish();
            return;
          }
          // A folder sits in disk_ or in unreadable_, not both: a failed walk also drops the size
          // an earlier one found.
          if (use) {
            self->disk_[folder] = *use;
            self->unreadable_.erase(folder);
          } else {
            self->disk_.erase(folder);
            self->unreadable_.insert(folder);
          }
          emit self->changed();
          self->walkNext(run);
        });
    return;
  }
  run->finish();
}

std::optional<core::DatabaseDiskUse> LocalDatabasesModel::diskUse(const core::LocalDatabase& database) const {
  if (!database.dataDirectory) return std::nullopt;
  const auto found = disk_.find(*database.dataDirectory);
  if (found == disk_.end()) return std::nullopt;
  return found->second;
}

// Without a sized folder or a busy hour for the process, the rules get an empty value and a flag,
// not a zero that could pass for a date.
core::LocalDatabaseRules::Activity LocalDatabasesModel::activity(const core::LocalDatabase& database,
                                                                 core::Date now) const {
  const auto use = diskUse(database);
  const auto busy = busy_.lastBusy.find(database.processName);
  return core::LocalDatabaseRules::activity(
      database.connections, database.isReadable, use ? use->lastWrite : std::nullopt, use.has_value(),
      busy == busy_.lastBusy.end() ? std::nullopt : std::optional<core::Date>(busy->second), busy_.historySince, now);
}

}  // namespace ombrelith::ui
