#pragma once

// The desktop in a Wayland session, where the compositor tells it: wlroots
// compositors (sway and its kin) list every toplevel window with its app id
// and whether it is the active one.

#include <memory>
#include <string>

#include "Recorders/DesktopActivity.h"

namespace ombrelith::recorders {

// The compositor at `display` (a WAYLAND_DISPLAY value; empty for the
// environment's), when it offers the foreign-toplevel list; else nothing,
// with the reason in `why`.
std::unique_ptr<DesktopActivity> openWaylandDesktop(const std::string& display, std::string& why);

}  // namespace ombrelith::recorders
