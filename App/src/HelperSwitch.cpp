#include "App/HelperSwitch.h"

namespace ombrelith::app {

HelperSwitch::HelperSwitch(std::shared_ptr<sampling::HelperProcessSource> source,
                           std::shared_ptr<recorders::HelperRegistration> registration, Background background)
    : source_(std::move(source)), registration_(std::move(registration)), background_(std::move(background)) {}

void HelperSwitch::followRegistration() {
  // The task holds what it uses, so it may finish after the switch is gone.
  background_([source = source_, registration = registration_] {
    source->setEnabled(registration->status() == ui::HelperStatus::on);
  });
}

ui::HelperStatus HelperSwitch::set(bool on) {
  const auto status = registration_->setEnabled(on);
  source_->setEnabled(status == ui::HelperStatus::on);
  return status;
}

}  // namespace ombrelith::app
