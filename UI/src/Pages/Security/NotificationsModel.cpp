#include "UI/Pages/Security/NotificationsModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#include "Core/Foundation/Preferences.h"
#include "Core/Privacy/NotificationEvents.h"
#include "Docker/ContainerActions.h"
#include "Docker/ContainerSource.h"
#include "Storage/StorageRecords.h"

namespace ombrelith::ui {

namespace {

// A restart terminator that owns its restarter, so a restart under way
// keeps it alive after the page switched to a new one.
class OwningRestartTerminator final : public docker::ContainerTerminator {
 public:
  explicit OwningRestartTerminator(std::shared_ptr<docker::ContainerRestarter> restarter)
      : restarter_(std::move(restarter)), restart_(*restarter_) {}
  std::expected<core::TerminationResult, docker::DockerError> terminate(
      const core::ConfirmedTermination& request) override {
    return restart_.terminate(request);
  }

 private:
  std::shared_ptr<docker::ContainerRestarter> restarter_;
  docker::ContainerRestartTerminator restart_;
};

// Seconds from `since` to `now`; negative when `since` lies ahead.
double notificationSecondsSince(core::Date since, core::Date now) {
  return core::referenceSeconds(now) - core::referenceSeconds(since);
}

core::Date notificationSecondsBefore(core::Date date, double seconds) {
  return date - core::ReferenceClock::duration(seconds);
}

}  // namespace

void ProjectsModel::use(std::shared_ptr<core::ProjectSource> source) {
  ++sourceGeneration_;
  source_ = std::move(source);
  isScanned_ = false;
}

ContainersModel::ContainersModel(std::shared_ptr<docker::ContainerSource> source,
                                 std::shared_ptr<docker::ContainerRestarter> restarter)
    : source_(std::move(source)),
      restarter_(std::move(restarter)),
      restartFlow_(std::make_shared<OwningRestartTerminator>(restarter_)) {}

void ContainersModel::use(std::shared_ptr<docker::ContainerSource> source,
                          std::shared_ptr<docker::ContainerRestarter> restarter) {
  source_ = std::move(source);
  restarter_ = std::move(restarter);
  restartFlow_.replaceTerminator(std::make_shared<OwningRestartTerminator>(restarter_));
}

StorageModel::StorageModel(std::shared_ptr<storage::StorageScanning> scanner, QObject* parent)
    : QObject(parent),
      scanner_(std::move(scanner)),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }) {}

void StorageModel::setPhase(Phase phase) {
  if (phase == phase_) return;
  phase_ = phase;
  emit phaseChanged();
}

void StorageModel::cancelScan() {
  if (scanTask_) scanTask_->cancel();
  scanTask_.reset();
}

void StorageModel::scan(std::optional<std::filesystem::path> target) {
  if (!scanner_) return;
  if (target) target_ = std::move(target);
  const std::filesystem::path folder = target_.value_or(scanner_->home());
  cancelScan();
  ScanTask task;
  scanTask_ = task;
  setPhase(Phase::scanning);
  QPointer<StorageModel> self(this);
  runner_([self, scanner = scanner_, folder, task] {
    auto stream = scanner->scan(folder);
    std::shared_ptr<const storage::StorageScan> finished;
    while (!task.cancelled->load()) {
      auto event = stream->next();
      if (!event) break;
      if (auto* done = std::get_if<storage::StorageScan>(&*event))
        finished = std::make_shared<const storage::StorageScan>(std::move(*done));
    }
    if (task.cancelled->load()) {
      stream->cancel();
      return;
    }
    const bool failed = stream->error().has_value();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, task, finished, failed] {
          // A scan that was cancelled or replaced meanwhile leaves no trace.
          if (!self || !self->scanTask_ || self->scanTask_->cancelled != task.cancelled) return;
          self->scanTask_.reset();
          if (finished) self->lastScan_ = finished;
          self->setPhase(failed ? Phase::failed : Phase::idle);
        },
        Qt::QueuedConnection);
  });
}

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
