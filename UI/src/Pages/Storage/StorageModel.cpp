/*
 * Runs storage scans and volume reads on a worker and publishes their results as the model's
 * state. Workers touch only what they captured; each result returns through
 * backOnInterfaceThread(), which alone leads to the members. There, a pass number or the scan's
 * cancel flag tells whether the result is still wanted. Phase, progress, failure text and last
 * scan change only on that side, followed by phaseChanged or changed.
 */
#include "UI/Pages/Storage/StorageModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <cstring>
#include <mutex>
#include <utility>
#include <variant>

#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace {

// Hands work back to the interface thread; it runs only while the model lives.
template <class Work>
void backOnInterfaceThread(QPointer<StorageModel> model, Work work) {
  // The call is queued on the application object, and the weak pointer is tested only when it
  // runs, so a model destroyed in between just drops the work.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [model, work = std::move(work)]() mutable {
        if (model) work(*model);
      },
      Qt::QueuedConnection);
}

// The newest progress report of a scan, handed over once per interface
// turn: a scanner that reports faster than the interface draws queues
// nothing up.
struct StorageProgressSlot {
  // Guards both fields below, which the worker writes and the interface thread takes.
  std::mutex mutex;
  std::optional<storage::StorageScanProgress> latest;
  // True while a handover is queued. If reports 1, 2 and 3 arrive before it runs, only the first
  // queues a call, and that call delivers report 3.
  bool posted = false;
};

// Only an unreadable root has a text, the path followed by the system's message for the error
// number; other kinds give an empty string.
std::string storageFailureText(const storage::StorageScanError& error) {
  if (error.kind == storage::StorageScanError::Kind::unreadableRoot)
    return uiText("%@ couldn't be read: %@", error.path, std::string(std::strerror(error.errorNumber)));
  return {};
}

}  // namespace

StorageModel::StorageModel(std::shared_ptr<storage::StorageScanning> scanner, QObject* parent)
    : QObject(parent),
      scanner_(std::move(scanner)),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }) {}

void StorageModel::setPhase(Phase phase) {
  if (phase == phase_) return;
  phase_ = phase;
  // Leaving a phase drops its progress and failure text, so a failure has to be stored after this
  // call. Setting the current phase again returns early and clears nothing.
  const bool hadDetail = progress_ || !failure_.empty();
  progress_.reset();
  failure_.clear();
  emit phaseChanged();
  if (hadDetail) emit changed();
}

void StorageModel::setAccess(storage::FullDiskAccessStatus access) {
  if (access == access_) return;
  access_ = access;
  emit changed();
}

void StorageModel::cancelScan() {
  // The worker holds a copy of the task with the same flag and looks at it between events, so it
  // may run on briefly after this.
  if (scanTask_) scanTask_->cancel();
  scanTask_.reset();
}

void StorageModel::stop() {
  cancelScan();
  setPhase(Phase::idle);
}

std::filesystem::path StorageModel::folder(const Target& target) const {
  switch (target.kind) {
    case Target::Kind::home:
      return scanner_ ? scanner_->home() : std::filesystem::path();
    case Target::Kind::startupDisk:
      return "/";
    case Target::Kind::folder:
      break;
  }
  return target.folder;
}

void StorageModel::readVolume() {
  if (!scanner_) return;
  // If read 5 starts while read 4 is under way, the counter is already 5, and the answer of read 4
  // is dropped whichever comes first.
  const auto pass = ++volumeReads_;
  QPointer<StorageModel> self(this);
  runner_([self, scanner = scanner_, pass] {
    auto volume = scanner->volume("/");
    const auto access = scanner->fullDiskAccess();
    auto backups = scanner->timeMachine();
    backOnInterfaceThread(
        self, [pass, volume = std::move(volume), access, backups = std::move(backups)](StorageModel& model) mutable {
          // A later read replaced this one: its answer is the newer.
          if (pass != model.volumeReads_) return;
          // Compared before the moves below overwrite the old values. setAccess() may emit changed
          // itself, so the volume and backups are stored first.
          const bool differs = volume != model.volume_ || backups != model.timeMachine_;
          model.volume_ = std::move(volume);
          model.timeMachine_ = std::move(backups);
          model.setAccess(access);
          if (differs) emit model.changed();
        });
  });
}

void StorageModel::scan(std::optional<Target> target) {
  if (!scanner_) return;
  if (target && *target != target_) {
    target_ = std::move(*target);
    emit changed();
  }
  const std::filesystem::path folder = this->folder(target_);
  cancelScan();
  ScanTask task;
  // The copies share one cancel flag, and its address serves as the scan's identity: a late result
  // counts only if scanTask_ still holds the same flag.
  scanTask_ = task;
  // A new scan starts without the last one's progress.
  if (phase_ == Phase::scanning && progress_) {
    // setPhase() does nothing when a scan replaces a running one, so the old progress is cleared
    // here.
    progress_.reset();
    emit changed();
  }
  setPhase(Phase::scanning);
  QPointer<StorageModel> self(this);
  auto slot = std::make_shared<StorageProgressSlot>();
  runner_([self, scanner = scanner_, folder, task, slot] {
    // The access state is read again as the scan starts.
    const auto access = scanner->fullDiskAccess();
    backOnInterfaceThread(self, [scanner, access](StorageModel& model) {
      if (model.scanner_ == scanner) model.setAccess(access);
    });
    auto stream = scanner->scan(folder);
    std::shared_ptr<const storage::StorageScan> finished;
    while (!task.cancelled->load()) {
      auto event = stream->next();
      if (!event) break;
      if (auto* done = std::get_if<storage::StorageScan>(&*event)) {
        finished = std::make_shared<const storage::StorageScan>(std::move(*done));
        // Reading goes on after the finished scan until the stream ends, so that an error is asked
        // for only then.
        continue;
      }
      std::lock_guard lock(slot->mutex);
      slot->latest = std::get<storage::StorageScanProgress>(*event);
      if (slot->posted) continue;
      slot->posted = true;
      backOnInterfaceThread(self, [task, slot](StorageModel& model) {
        std::optional<storage::StorageScanProgress> latest;
        {
          std::lock_guard lock(slot->mutex);
          latest = std::move(slot->latest);
          slot->posted = false;
        }
        if (!model.scanTask_ || model.scanTask_->cancelled != task.cancelled || !latest) return;
        if (latest == model.progress_) return;
        model.progress_ = std::move(latest);
        emit model.changed();
      });
    }
    if (task.cancelled->load()) {
      stream->cancel();
      return;
    }
    const auto error = stream->error();
    backOnInterfaceThread(self, [task, finished, error](StorageModel& model) {
      // A scan that was cancelled or replaced meanwhile leaves no trace.
      if (!model.scanTask_ || model.scanTask_->cancelled != task.cancelled) return;
      model.scanTask_.reset();
      if (error && error->kind == storage::StorageScanError::Kind::cancelled) {
        model.setPhase(Phase::idle);
        return;
      }
      // A scan that fails without a result leaves the previous one in place.
      if (finished) model.lastScan_ = finished;
      model.setPhase(error ? Phase::failed : Phase::idle);
      if (error) {
        // Set after setPhase(), which would have cleared it, and announced by a changed signal of
        // its own.
        model.failure_ = storageFailureText(*error);
        emit model.changed();
      } else if (finished) {
        emit model.changed();
      }
    });
  });
}

}  // namespace ombrelith::ui
