#pragma once

// The switch of the app's one process source: while the privileged helper is
// registered (its socket unit enabled) the source asks the helper for every
// process, and falls back to reading by itself whenever the helper does not
// answer in time; while it is not, the source reads by itself. The app
// follows the registration once at start and after every change the user
// makes in the settings.

#include <functional>
#include <memory>

#include "Core/Records/AppControls.h"
#include "Recorders/Registration.h"
#include "Sampling/HelperProcessSource.h"

namespace ombrelith::app {

class HelperSwitch {
 public:
  // Runs a task off the caller's thread: systemd may take its time to answer.
  using Background = std::function<void(std::function<void()>)>;

  HelperSwitch(std::shared_ptr<sampling::HelperProcessSource> source,
               std::shared_ptr<recorders::HelperRegistration> registration, Background background);

  // Reads the registration in the background and switches the source on
  // exactly when the helper is on and this user may use it, off otherwise.
  void followRegistration();
  // Both block (set until the user has answered polkit): call them off the
  // interface thread.
  core::HelperState status() { return registration_->status(); }
  // Registers (true) or unregisters the helper, switches the source by the
  // state that results and answers that state.
  core::HelperState set(bool on);

  // Whether the source should ask the helper in this state.
  static bool usable(const core::HelperState& state) {
    return state.status == core::HelperStatus::on && state.problem != core::HelperProblem::notInGroup;
  }

  const std::shared_ptr<sampling::HelperProcessSource>& source() const { return source_; }

 private:
  std::shared_ptr<sampling::HelperProcessSource> source_;
  std::shared_ptr<recorders::HelperRegistration> registration_;
  Background background_;
};

}  // namespace ombrelith::app
