#pragma once

// A helper switch for tests of the app model's order: its process source is
// never asked, its registration never reached, and following the
// registration only tells `asked`.

#include <functional>
#include <memory>

#include "App/HelperSwitch.h"
#include "Sampling/ProcessSampler.h"

namespace ombrelith::app::testing_support {

inline std::unique_ptr<HelperSwitch> standInHelperSwitch(std::function<void()> asked = [] {}) {
  return std::make_unique<HelperSwitch>(
      std::make_shared<sampling::HelperProcessSource>(std::make_unique<sampling::ProcessSampler>()),
      std::make_shared<recorders::HelperRegistration>([] { return platform::Bus::at("unix:path=/nonexistent/bus"); }),
      [asked = std::move(asked)](std::function<void()>) { asked(); });
}

}  // namespace ombrelith::app::testing_support
