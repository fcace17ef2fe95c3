/*
 * Polls a source for the list of network interfaces between start and stop. Each pass reads off
 * the interface thread and books the next only once its answer is in, so reads of one loop never
 * overlap. start and stop both raise loop_, which makes earlier passes and timers fall away.
 */
#include "UI/Shared/Network/NetworkInterfacesModel.h"

#include <QPointer>
#include <utility>

#include "Foundation/CardParts.h"

namespace ombrelith::ui {

NetworkInterfacesModel::NetworkInterfacesModel(std::shared_ptr<core::NetworkInterfacesSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)), timing_(NetworkTiming::live()) {}

void NetworkInterfacesModel::useSource(std::shared_ptr<core::NetworkInterfacesSource> source) {
  source_ = std::move(source);
  setInterfaces({});
  // Restarting gives the loop a new number, so an answer still due from the old source is dropped.
  if (running_) start();
}

void NetworkInterfacesModel::start() {
  running_ = true;
  pass(++loop_);
}

void NetworkInterfacesModel::stop() {
  running_ = false;
  ++loop_;
}

void NetworkInterfacesModel::setInterfaces(std::vector<core::NetworkInterfaceInfo> interfaces) {
  if (interfaces == interfaces_) return;
  interfaces_ = std::move(interfaces);
  emit interfacesChanged();
}

void NetworkInterfacesModel::pass(std::uint64_t loop) {
  if (!running_ || loop != loop_) return;
  loadOffInterfaceThread(
      timing_.runner, this,
      [source = source_] { return source ? source->interfaces() : std::vector<core::NetworkInterfaceInfo>{}; },
      [this, loop](std::vector<core::NetworkInterfaceInfo> interfaces) {
        // A stopped or restarted loop drops what its read found.
        if (!running_ || loop != loop_) return;
        setInterfaces(std::move(interfaces));
        // Without a timer the loop ends after a single read.
        if (!timing_.timer) return;
        QPointer<NetworkInterfacesModel> self(this);
        timing_.timer(pollInterval, [self, loop] {
          if (self) self->pass(loop);
        });
      });
}

}  // namespace ombrelith::ui
