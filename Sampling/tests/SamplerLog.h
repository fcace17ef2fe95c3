#pragma once

// Collects the lines the samplers' shared log writes while a test runs.

#include "Testing/LogCapture.h"

namespace ombrelith::sampling::testing {

struct SamplerLog : ombrelith::testing::LogCapture {
  SamplerLog() : LogCapture("sampling", "sampling") {}
};

}  // namespace ombrelith::sampling::testing
