#pragma once

// A launch-argument switch read from the preferences: a stored boolean, a
// number (non-zero is on) or a text ("yes", "true", "1" in any case).

#include <string_view>

namespace ombrelith::core {

class Preferences;

bool launchFlag(const Preferences& preferences, std::string_view key);

}  // namespace ombrelith::core
