#include "UI/Pages/Storage/StorageModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <utility>
#include <variant>

#include "Storage/StorageRecords.h"

namespace ombrelith::ui {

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

}  // namespace ombrelith::ui
