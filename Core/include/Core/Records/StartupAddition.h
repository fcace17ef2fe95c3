#pragma once

// Something newly added to what starts with the computer, as the new-startup-
// item alert reads it: the job's label (or several labels joined by ", "), who
// added it (the owning app's name, or the item's own name), and a phrase
// saying what it is ("an agent that runs at login").

#include <string>

#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct StartupAddition {
  std::string label;
  std::string name;
  std::string what;
  friend bool operator==(const StartupAddition&, const StartupAddition&) = default;
};
OMBRELITH_RECORD(StartupAddition, label, name, what);

}  // namespace ombrelith::core
