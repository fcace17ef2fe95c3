/*
 * Works out today's unusual app usage by comparing it with what past days have taught. A refresh
 * reads the history store on the services' runner and posts the result back, so the model's
 * members change in the queued call. The past is kept between loads, and callers who ask during a
 * load wait for it.
 */
#include "UI/Shared/Checkup/UnusualModel.h"

#include <QMetaObject>
#include <QPointer>

#include "Core/Records/HistoryStores.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

UnusualModel::UnusualModel() : calendar_(core::LocalCalendar::current()) {}

void UnusualModel::refresh(const PageServices& services, core::Date now, std::function<void()> done) {
  if (loading_) {
    if (done) waiting_.push_back(std::move(done));
    return;
  }
  const auto generation = services.historyGeneration();
  // Skips the load when the last one is recent and of the same generation. Loaded at 1000 seconds
  // and asked at 1010, it reads again if reloadAfter is 10 or less, or if the generation has
  // changed.
  if (loadedAt_ && core::referenceSeconds(now) - core::referenceSeconds(*loadedAt_) < reloadAfter &&
      loadedGeneration == generation) {
    if (done) done();
    return;
  }
  auto history = services.history();
  auto* daily = dynamic_cast<core::DailyHistoryStore*>(history.get());
  if (!daily) {
    // Nothing changes; the next refresh tries again.
    if (done) done();
    return;
  }
  // Set before any read, so a refresh during the load waits for it.
  loadedAt_ = now;
  loadedGeneration = generation;
  loading_ = true;
  if (done) waiting_.push_back(std::move(done));

  const auto day = calendar_.startOfDay(now);
  // The past is read again for a new day or generation. Otherwise the job gets a copy of past_ and
  // reads just today.
  const bool readPast = !pastFor_ || pastFor_->day != day || pastFor_->generation != generation;
  auto past = readPast ? std::optional<core::Baselines::Past>() : std::optional<core::Baselines::Past>(past_);
  QPointer<UnusualModel> self(this);
  services.runner()(
      [self, history, daily, past = std::move(past), day, now, generation, calendar = calendar_]() mutable {
        if (!past) past = core::Baselines::readPast(*daily, day, calendar);
        auto found = core::Baselines::readToday(*daily, *past, day, now, findingsLimit);
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, past = std::move(*past), found = std::move(found), day, generation]() mutable {
              if (!self) return;
              self->past_ = std::move(past);
              self->pastFor_ = PastFor{day, generation};
              // Cleared before the signal, so a listener that refreshes does not queue behind a
              // load that is over.
              self->loading_ = false;
              if (found != self->found_) {
                self->found_ = std::move(found);
                emit self->foundChanged();
              }
              // The callbacks are moved out first, so one that starts another refresh adds to a
              // fresh list and not to the one being run.
              auto waiters = std::move(self->waiting_);
              self->waiting_.clear();
              self->finish(waiters);
            },
            Qt::QueuedConnection);
      });
}

void UnusualModel::finish(std::vector<std::function<void()>>& waiters) {
  for (auto& waiter : waiters) waiter();
}

std::optional<double> UnusualModel::usual(const std::string& appID, core::Metric metric) const {
  // Answers from the past of the last finished load and reads nothing from the store.
  return core::Baselines::learnedUsual(past_, metric, appID);
}

}  // namespace ombrelith::ui
