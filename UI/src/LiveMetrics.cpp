#include "UI/LiveMetrics.h"

#include <QThreadPool>

namespace ombrelith::ui {

const std::shared_ptr<const MenuBarReading>& MenuBarReading::empty() {
  static const auto reading = std::make_shared<const MenuBarReading>();
  return reading;
}

LiveMetrics::LiveMetrics(std::shared_ptr<core::SnapshotSource> source, bool isSimulated, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      isSimulated_(isSimulated),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }) {}

LiveMetrics::~LiveMetrics() {
  // Once cancel() returns no call-back runs or follows, so none can post to
  // this object while it goes; reads already posted die with it.
  stream_.cancel();
}

void LiveMetrics::start() {
  if (!source_) return;
  stream_.cancel();
  // The call-back runs on the sampler's thread: it only posts the read.
  stream_ = source_->snapshots([this] {
    QMetaObject::invokeMethod(
        this, [this] { readArrived(); }, Qt::QueuedConnection);
  });
}

void LiveMetrics::readArrived() {
  core::SharedSnapshot newest;
  while (auto next = stream_.tryNext()) newest = std::move(*next);
  if (!newest) return;  // an earlier read took it already
  snapshot_ = std::move(newest);
  emit snapshotChanged();
}

void LiveMetrics::setVisible(bool visible, Surface surface) {
  const auto before = cadence();
  if (visible)
    visible_.insert(surface);
  else
    visible_.erase(surface);
  if (cadence() == before || !source_) return;
  cadenceCall_->wanted.store(cadence());
  // Calls may start out of order on the pool: each applies the cadence
  // wanted when it runs, one at a time, so the last one leaves the newest.
  runner_([source = source_, call = cadenceCall_] {
    std::lock_guard lock(call->mutex);
    source->setCadence(call->wanted.load());
  });
}

}  // namespace ombrelith::ui
