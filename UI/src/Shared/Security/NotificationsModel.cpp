#include "UI/Shared/Security/NotificationsModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#include "Core/Privacy/NotificationEvents.h"

namespace ombrelith::ui {

namespace {

// Seconds from `since` to `now`; negative when `since` lies ahead.
double notificationSecondsSince(core::Date since, core::Date now) {
  return core::referenceSeconds(now) - core::referenceSeconds(since);
}

core::Date notificationSecondsBefore(core::Date date, double seconds) {
  return date - core::ReferenceClock::duration(seconds);
}

}  // namespace

NotificationsModel::NotificationsModel(std::shared_ptr<core::NotificationLogSource> source, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }) {}

void NotificationsModel::setUnreadable(bool unreadable) {
  if (unreadable == unreadable_) return;
  unreadable_ = unreadable;
  emit unreadableChanged();
}

void NotificationsModel::useSource(std::shared_ptr<core::NotificationLogSource> source) {
  source_ = std::move(source);
  setUnreadable(false);
  lastAttempt_.reset();
  readThrough_.reset();
}

void NotificationsModel::observe(core::Date now, Store store) {
  if (!store || !std::isfinite(core::referenceSeconds(now))) return;
  if (!started_) started_ = now;
  const core::Date reference = lastAttempt_.value_or(*started_);
  const double interval = lastAttempt_ ? catchUpEverySeconds : firstCatchUpAfterSeconds;
  const double waited = notificationSecondsSince(reference, now);
  // A reference ahead of the snapshot (the clock was set back) counts as
  // due: waiting for the clock to catch up would stop the copies meanwhile.
  if (waited >= 0 && waited < interval) return;
  // A task of its own, so the snapshot never waits; it is dropped with the
  // model. Tasks that find a catch-up running return at once.
  QMetaObject::invokeMethod(
      this, [this, now, store = std::move(store)] { catchUp(now, store); }, Qt::QueuedConnection);
}

void NotificationsModel::catchUpIfDue(core::Date now, Store store, Done done) {
  if (lastAttempt_) {
    const double waited = notificationSecondsSince(*lastAttempt_, now);
    if (waited >= 0 && waited < cardCatchUpAfterSeconds) {
      if (done) done();
      return;
    }
  }
  catchUp(now, std::move(store), std::move(done));
}

void NotificationsModel::catchUp(core::Date now, Store store, Done done) {
  if (reading_ || !store || !source_ || !std::isfinite(core::referenceSeconds(now))) {
    if (done) done();
    return;
  }
  reading_ = true;
  lastAttempt_ = now;
  QPointer<NotificationsModel> self(this);
  runner_([self, source = source_, store = std::move(store), readThrough = readThrough_, now,
           done = std::move(done)]() mutable {
    std::optional<core::Date> base = readThrough;
    if (!base) {
      // The newest stored notification; an empty or failing store gives none.
      if (auto span = store->recordedSpan(); span && *span) base = (*span)->last;
    }
    core::Date from = notificationSecondsBefore(now, readBackSeconds);
    if (base) from = std::max(from, notificationSecondsBefore(*base, overlapSeconds));
    // A saved window ending ahead of now (the clock was set back) starts no
    // later than now.
    from = std::min(from, now);
    const core::NotificationLogReading reading = source->read(from, now);
    const auto* events = reading.events();
    // The overlap brings back stored events; the store drops the repeats.
    const bool saved = events && store->saveEvents(*events).has_value();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, now, readable = events != nullptr, saved, done = std::move(done)] {
          if (!self) return;
          self->setUnreadable(!readable);
          // A failed save keeps the old end, so the next window covers the
          // same stretch again.
          if (saved) self->readThrough_ = now;
          self->reading_ = false;
          if (done) done();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace ombrelith::ui
