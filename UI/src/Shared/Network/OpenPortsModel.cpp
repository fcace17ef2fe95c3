/*
 * Polls the open ports between startRefresh and stopRefresh, keeping the last reading after a
 * stop. The first pass of a showing asks the source for the firewall's state as well; later passes
 * carry that state over. Each pass books the next after its answer arrives, and a changed loop_
 * number ends the chain.
 */
#include "UI/Shared/Network/OpenPortsModel.h"

#include <QPointer>
#include <utility>

#include "Foundation/CardParts.h"

namespace ombrelith::ui {

OpenPortsModel::OpenPortsModel(std::shared_ptr<projects::OpenPortSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)), timing_(NetworkTiming::live()) {}

void OpenPortsModel::setReading(std::optional<projects::OpenPortsReading> reading) {
  if (reading == reading_) return;
  reading_ = std::move(reading);
  emit readingChanged();
}

void OpenPortsModel::startRefresh() {
  refreshing_ = true;
  // Starting again while running retires the current chain and makes a new first pass.
  pass(++loop_, true);
}

void OpenPortsModel::stopRefresh() {
  refreshing_ = false;
  ++loop_;
}

void OpenPortsModel::pass(std::uint64_t loop, bool first) {
  if (!refreshing_ || loop != loop_) return;
  loadOffInterfaceThread(
      timing_.runner, this,
      [source = source_, first] { return source ? source->read(first) : projects::OpenPortsReading{}; },
      [this, loop, first](projects::OpenPortsReading answer) {
        if (!refreshing_ || loop != loop_) return;
        // Later passes read only the ports; the firewall's state stays what
        // the first pass of this showing found.
        if (!first) {
          // If the first pass found the firewall on, each later answer is given that value before
          // it is compared and stored. With no earlier reading both states stay unknown.
          answer.firewallOn = reading_ ? reading_->firewallOn : std::nullopt;
          answer.stealthOn = reading_ ? reading_->stealthOn : std::nullopt;
        }
        setReading(std::move(answer));
        if (!timing_.timer) return;
        QPointer<OpenPortsModel> self(this);
        timing_.timer(refreshInterval, [self, loop] {
          if (self) self->pass(loop, false);
        });
      });
}

}  // namespace ombrelith::ui
