#include "UI/Pages/Projects/ProjectGlanceModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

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
  if (!scannedAt_ && !isScanning_) scan();
}

void ProjectGlanceModel::cancelScan() {
  if (isScanning_) cancelled_ = true;
}

void ProjectGlanceModel::scan() {
  auto source = this->source();
  if (isScanning_ || !source) return;
  isScanning_ = true;
  cancelled_ = false;
  const std::uint64_t number = ++scanNumber_;
  emit changed();
  QPointer<ProjectGlanceModel> self(this);
  auto work = [self, source, number] {
    auto progress = [self, number](const std::vector<core::ProjectGlance>& list) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, number, list] {
            // A report after the scan ended, or of a cancelled one, is dropped.
            if (self && self->isScanning_ && !self->cancelled_ && number == self->scanNumber_) self->setProjects(list);
          },
          Qt::QueuedConnection);
    };
    auto final = source->glances(progress);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, number, final = std::move(final)]() mutable {
          if (!self || number != self->scanNumber_) return;
          self->setProjects(std::move(final));
          if (!self->cancelled_) self->scannedAt_ = self->now_ ? self->now_() : core::ReferenceClock::now();
          self->isScanning_ = false;
          self->cancelled_ = false;
          emit self->changed();
        },
        Qt::QueuedConnection);
  };
  if (runner_)
    runner_(std::move(work));
  else
    QThreadPool::globalInstance()->start(std::move(work));
}

}  // namespace ombrelith::ui
