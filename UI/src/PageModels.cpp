/*
 * Formats dates with their zone offset and holds the working parts of three page models: sources
 * that can be swapped, and a folder scan done on a pool thread. scan() hands its worker a token
 * with a shared cancel flag; the worker drains the stream, then queues its result to the
 * application's thread. There the result is kept only if the token is still the current one, so
 * cancelScan() or a newer scan() silently retires the older run.
 */
#include "UI/PageModels.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>

#include "Core/Foundation/Preferences.h"
#include "Docker/ContainerActions.h"
#include "Docker/ContainerSource.h"
#include "Storage/StorageRecords.h"

namespace ombrelith::ui {

namespace {

// The offset as "+hh:mm", or "Z" at UTC.
std::string internetZoneOffset(int seconds) {
  if (seconds == 0) return "Z";
  const int minutes = std::abs(seconds) / 60;
  char text[8];
  // Eight bytes hold the six characters and the terminator, as the remainders keep both fields at
  // two digits. An offset of -12600 gives 210 minutes, printed as "-03:30".
  std::snprintf(text, sizeof text, "%c%02d:%02d", seconds < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
  return text;
}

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
  // Declared before restart_, which is built from *restarter_: members are made in this order and
  // destroyed in reverse, so the restarter is there for restart_'s whole life. A null restarter is
  // not allowed.
  std::shared_ptr<docker::ContainerRestarter> restarter_;
  docker::ContainerRestartTerminator restart_;
};

}  // namespace

std::string InternetDateFormatter::format(core::Date date) const {
  // Without a zone of its own the formatter follows the system's, read anew
  // at each call so a change of zone shows at once.
  const core::LocalCalendar calendar = calendar_ ? *calendar_ : core::LocalCalendar::current();
  const core::DateParts p = calendar.parts(date);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", p.year % 10000, p.month % 100, p.day % 100,
                p.hour % 100, p.minute % 100, p.second % 100);
  return text + internetZoneOffset(calendar.utcOffsetSeconds(date));
}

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
  // Built from the member, so restarter_ has to be assigned first, or the flow would go on with
  // the old one.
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
  // Copies of a ScanTask share one flag, so cancelling through scanTask_ reaches the worker's
  // copy, and the flag's address tells one scan from another.
  scanTask_ = task;
  setPhase(Phase::scanning);
  QPointer<StorageModel> self(this);
  runner_([self, scanner = scanner_, folder, task] {
    auto stream = scanner->scan(folder);
    std::shared_ptr<const storage::StorageScan> finished;
    // The flag is looked at between events, so a cancelled scan ends only once next() has
    // returned.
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
          // A scan that ended without a result keeps the previous lastScan_. It is set before the
          // phase, so a slot on phaseChanged already finds the new one.
          if (finished) self->lastScan_ = finished;
          self->setPhase(failed ? Phase::failed : Phase::idle);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace ombrelith::ui
