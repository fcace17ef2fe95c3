#pragma once

// The running system's name as texts show it ("Debian GNU/Linux"): the name
// of the system's own row among the apps, and the name texts give the system
// when they say what it did. The model library reads nothing of the system,
// so whoever does (the live snapshot sources) sets it once at start; until
// then, and in tests that set nothing, it is "Linux". Never translated.

#include <string>

namespace ombrelith::core {

std::string systemName();

// Replaces the name for the rest of the run; an empty name restores "Linux".
void setSystemName(std::string name);

}  // namespace ombrelith::core
