#include "App/HelperSwitch.h"

namespace ombrelith::app {

HelperSwitch::HelperSwitch(std::shared_ptr<sampling::HelperProcessSource> source,
                           std::shared_ptr<recorders::HelperRegistration> registration, Background background)
    : source_(std::move(source)), registration_(std::move(registration)), background_(std::move(background)) {}

void HelperSwitch::followRegistration() {
  // The task holds what it uses, so it may finish after the switch is gone.
  background_([source = source_, registration = registration_] {
    source->setEnabled(usable(registration->status()));
  });
}

core::HelperState HelperSwitch::set(bool on) {
  auto state = registration_->setEnabled(on);
  source_->setEnabled(usable(state));
  return state;
}

}  // namespace ombrelith::app
