/*
 * Keeps the latest list of simulators and emulators and emits changed when what a view shows from
 * it differs. load reads the source on a pool thread and posts the result to the interface thread,
 * where apply compares it with the previous reading to find devices left running. A second reading
 * that measures sizes follows at most once per model, and applySizes merges it into the list.
 */
#include "UI/Pages/Projects/DevDevicesModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace ombrelith::ui {

namespace {

void devicesPoolRunner(std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }

template <class Apply>
void devicesOnInterfaceThread(Apply apply) {
  // The application object lives in the interface thread, so a queued call on it runs there,
  // whichever pool thread posts it.
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(apply), Qt::QueuedConnection);
}

}  // namespace

DevDevicesModel::DevDevicesModel(std::shared_ptr<projects::DevDeviceSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)), runner_(devicesPoolRunner) {}

void DevDevicesModel::setDevices(std::vector<projects::DevDevice> devices) {
  if (devices == devices_) return;
  devices_ = std::move(devices);
  emit changed();
}

void DevDevicesModel::apply(std::vector<projects::DevDevice> list, bool simulatorAppOpen, core::Date now) {
  // A reading without sizes would wipe the measured ones from the list, so they are filled in from
  // sizes_.
  for (auto& device : list)
    if (!device.sizeBytes)
      if (auto size = sizes_.find(device.id); size != sizes_.end()) device.sizeBytes = size->second;
  // Zero at the first reading, when there is no earlier CPU time either.
  const double elapsed = previous_ ? (now - previous_->at).count() : 0;
  std::set<std::string> left;
  for (const auto& device : list) {
    std::optional<double> previousCPU;
    if (previous_)
      if (auto found = previous_->cpu.find(device.id); found != previous_->cpu.end()) previousCPU = found->second;
    if (device.isLeftRunning(previousCPU, simulatorAppOpen, now, elapsed)) left.insert(device.id);
  }
  // Replaced only after the loop above has compared against the old values.
  Previous next{now, {}};
  for (const auto& device : list) next.cpu.emplace(device.id, device.cpuSeconds);  // the first of an id stays
  previous_ = std::move(next);
  bool notify = false;
  // Each part is compared on its own, but the signal goes out once, after all are stored, so
  // listeners see the whole reading.
  if (left != leftRunning_) {
    leftRunning_ = std::move(left);
    notify = true;
  }
  if (list != devices_) {
    devices_ = std::move(list);
    notify = true;
  }
  if (simulatorAppOpen != simulatorAppOpen_) {
    simulatorAppOpen_ = simulatorAppOpen;
    notify = true;
  }
  // The first reading is announced even when it is empty, so that a view can stop waiting.
  if (!loaded_) {
    loaded_ = true;
    notify = true;
  }
  if (notify) emit changed();
}

// The new sizes replace the old map entirely: a device that was not measured this time loses its
// size.
void DevDevicesModel::applySizes(const std::vector<projects::DevDevice>& measured) {
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& device : measured)
    if (device.sizeBytes) sizes.emplace(device.id, *device.sizeBytes);  // the first of an id stays
  sizes_ = std::move(sizes);
  auto devices = devices_;
  for (auto& device : devices) {
    auto size = sizes_.find(device.id);
    device.sizeBytes = size == sizes_.end() ? std::nullopt : std::optional<std::uint64_t>(size->second);
  }
  setDevices(std::move(devices));
}

// An empty stillWanted counts as wanted. If the model is destroyed meanwhile, done is not called.
void DevDevicesModel::load(core::Date now, std::function<bool()> stillWanted, std::function<void()> done) {
  auto source = source_;
  QPointer<DevDevicesModel> self(this);
  auto runner = runner_;
  runner_([self, source, now, runner, stillWanted = std::move(stillWanted), done = std::move(done)]() mutable {
    auto reading = source ? source->reading(false) : projects::DevDeviceReading{};
    devicesOnInterfaceThread([self, source, now, runner, reading = std::move(reading), stillWanted = std::move(stillWanted),
                       done = std::move(done)]() mutable {
      if (!self) return;
      const bool any = !reading.devices.empty();
      self->apply(std::move(reading.devices), reading.simulatorAppOpen, now);
      // Sizes are measured once per model, and only once the list shows.
      if (self->sized_ || !any || (stillWanted && !stillWanted()) || !source) {
        if (done) done();
        return;
      }
      // Set before the measuring starts, so a load that finishes meanwhile does not start a second
      // one.
      self->sized_ = true;
      runner([self, source, done = std::move(done)]() mutable {
        auto measured = source->reading(true);
        devicesOnInterfaceThread([self, measured = std::move(measured), done = std::move(done)]() mutable {
          if (!self) return;
          self->applySizes(measured.devices);
          if (done) done();
        });
      });
    });
  });
}

}  // namespace ombrelith::ui
