#pragma once

// The folder of the module's test fixtures (its tests/fixtures).

#include <filesystem>

namespace ombrelith::testing {

inline const std::filesystem::path fixtures = OMBRELITH_FIXTURES_DIR;

}  // namespace ombrelith::testing
