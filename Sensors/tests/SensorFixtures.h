#pragma once

// The recorded machines under tests/fixtures/sensors ("laptop", "desktop"...)
// as the roots a sampler reads.

#include <filesystem>

#include "Platform/SystemRoots.h"

namespace ombrelith::sensors {

inline platform::SystemRoots fixture(const char* name) {
  return platform::SystemRoots::under(std::filesystem::path(OMBRELITH_FIXTURES_DIR) / "sensors" / name);
}

}  // namespace ombrelith::sensors
