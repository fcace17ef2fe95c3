/*
 * Keeps the list of projects and runs one scan for it at a time, off the interface thread.
 * Progress and the final list are queued back to the application's thread, where the model's state
 * changes and changed() goes out. A cancelled scan still counts as running until its final list
 * lands, and that landing starts any scan that was waiting.
 */
#include "UI/Pages/Projects/ProjectGlanceModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <utility>

namespace ombrelith::ui {

void ProjectGlanceModel::setProjects(std::vector<core::ProjectGlance> projects) {
  if (projects == projects_) return;
  projects_ = std::move(projects);
  emit changed();
}

void ProjectGlanceModel::setShowsBuildFolders(bool shows) {
  if (shows == showsBuildFolders_) return;
  showsBuildFolders_ = shows;
  emit changed();
}

void ProjectGlanceModel::scanIfNeeded() {
  // Back while a scan cut short has not returned yet: one walk at a time,
  // so the new scan waits for the old one to end.
  if (isScanning_ && cancelled_) scanAfterCancelled_ = true;
  if (!scannedAt_ && !isScanning_) scan();
}

// Also drops a waiting rescan, so a view shown and hidden again during the wind-down doesn't start
// one.
void ProjectGlanceModel::cancelScan() {
  scanAfterCancelled_ = false;
  if (!isScanning_) return;
  cancelled_ = true;
  stop_.request_stop();
}

void ProjectGlanceModel::scan() {
  auto source = this->source();
  if (isScanning_ || !source) return;
  isScanning_ = true;
  cancelled_ = false;
  scanAfterCancelled_ = false;
  // A stop source stays stopped once asked, so each scan needs a new one.
  stop_ = std::stop_source();
  const std::uint64_t number = ++scanNumber_;
  emit changed();
  QPointer<ProjectGlanceModel> self(this);
  auto work = [self, source, number, stop = stop_.get_token()] {
    auto progress = [self, number](const std::vector<core::ProjectGlance>& list) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, number, list] {
            // A report after the scan ended, or of a cancelled one, is dropped.
            if (self && self->isScanning_ && !self->cancelled_ && number == self->scanNumber_) self->setProjects(list);
          },
          Qt::QueuedConnection);
    };
    auto final = source->glances(progress, stop);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, number, final = std::move(final)]() mutable {
          if (!self || number != self->scanNumber_) return;
          self->setProjects(std::move(final));
          // A cancelled scan leaves no time behind. If none finished before, scanIfNeeded() still
          // sees a scan as due.
          if (!self->cancelled_) self->scannedAt_ = self->now_ ? self->now_() : core::ReferenceClock::now();
          self->isScanning_ = false;
          self->cancelled_ = false;
          emit self->changed();
          // Comes last, when isScanning_ is already false; otherwise scan() would return at once.
          if (std::exchange(self->scanAfterCancelled_, false) && !self->scannedAt_) self->scan();
        },
        Qt::QueuedConnection);
  };
  if (runner_)
    runner_(std::move(work));
  else
    QThreadPool::globalInstance()->start(std::move(work));
}

}  // namespace ombrelith::ui
