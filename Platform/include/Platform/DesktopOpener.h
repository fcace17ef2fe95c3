#pragma once

// Hands a file or folder to the desktop's opener (xdg-open), which starts the
// user's chosen program for it, and tells whether anything opened. Unlike
// runChild, nothing the opener starts is ever stopped: the window it opens
// is the user's from then on.

#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"

namespace ombrelith::platform {

enum class DesktopOpenOutcome {
  opened,       // the opener succeeded, or still runs the opened program
  refused,      // it ended without opening anything (no program for the type)
  unavailable,  // it could not be started
};

// The desktop's opener on the search path (`searchPath`, directories joined
// by ':'), or none.
std::optional<std::string> findDesktopOpener(const std::string& searchPath);

// Runs `opener` with `target` in a session of its own, standard input,
// output and error on /dev/null (its complaints are not ours to print), and
// no other descriptor of ours. `told` gets the outcome once: when the opener
// ends (status 0: opened, any other ending: refused), or once `settleWithin`
// has passed with it still running, as openers that keep the program in the
// foreground do (opened). The call then waits on for the opener's end and
// reaps it, never signalling it, so it blocks its thread for as long as the
// opener runs: call it on a thread of its own.
void openWithDesktop(const std::string& opener, const std::string& target, core::Duration settleWithin,
                     const std::function<void(DesktopOpenOutcome)>& told);

}  // namespace ombrelith::platform
