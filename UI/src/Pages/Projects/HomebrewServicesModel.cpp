/*
 * Reads the Homebrew services and their last busy times in a piece of work that a runner may take
 * to another thread, then stores the result on the application's thread. The work uses copies of
 * the members, and those are replaced together in one queued call, which emits changed if
 * something differs.
 */
#include "UI/Pages/Projects/HomebrewServicesModel.h"

#include <QCoreApplication>
#include <QPointer>

#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"

namespace ombrelith::ui {

void HomebrewServicesModel::refresh(std::shared_ptr<core::DailyHistoryStore> history, core::Date now,
                                    const Runner& runner, std::function<void()> done) {
  auto source = this->source();
  // Without a source nothing is read and done is not called.
  if (!source) return;
  QPointer<HomebrewServicesModel> self(this);
  auto work = [self, source, daily = std::move(history), busy = busy_, now, done = std::move(done)]() mutable {
    auto fresh = source->services();
    int queries = 0;
    if (daily) {
      std::vector<BusyTimes::Entry> entries;
      for (const auto& service : fresh)
        entries.push_back({service.formula + "/" + service.executableName, service.formula, service.executableName});
      queries = busy.update(entries, *daily, now);
    }
    // Posted to the application object, since the model may be gone by now; self is checked on
    // arrival.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, fresh = std::move(fresh), busy = std::move(busy), queries, done = std::move(done)]() mutable {
          if (!self) return;
          // The first result counts as a change even if it is empty, so that a waiting view learns
          // of the load.
          const bool differs = fresh != self->services_ || busy.lastBusy != self->busy_.lastBusy ||
                               busy.historySince != self->busy_.historySince || !self->loaded_;
          self->busy_ = std::move(busy);
          self->historyQueries_ += queries;
          self->services_ = std::move(fresh);
          self->loaded_ = true;
          if (differs) emit self->changed();
          if (done) done();
        },
        Qt::QueuedConnection);
  };
  // Without a runner the reading blocks the caller, but the result still arrives later through the
  // event queue.
  if (runner)
    runner(std::move(work));
  else
    work();
}

// A stopped or unreadable service is not called quiet, whatever its history says.
bool HomebrewServicesModel::isNotBusyInTwoWeeks(const projects::HomebrewService& service, core::Date now) const {
  return service.isRunning() && service.isReadable && busy_.quietForTwoWeeks(service.formula, now);
}

}  // namespace ombrelith::ui
