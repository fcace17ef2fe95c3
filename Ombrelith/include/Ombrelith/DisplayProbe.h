#pragma once

// Whether the app can reach a display before Qt tries: Qt ends the process
// with a long message of its own when it cannot connect, and the app should
// say so in one line instead.

#include <optional>
#include <string>

#include "Core/Foundation/Paths.h"

namespace ombrelith::shell {

// Nothing when a display (or a platform that needs none, such as
// "offscreen") is reachable; else the one-line reason.
std::optional<std::string> displayProblem(const core::EnvironmentLookup& env = core::processEnvironment());

}  // namespace ombrelith::shell
