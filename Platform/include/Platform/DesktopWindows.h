#pragma once

// Top-level windows of an X11 desktop session, as the window manager sees
// them (the EWMH conventions every X11 desktop follows).
//
// The caller passes the connection its toolkit draws the window with, so
// what is set here is ordered with the window's own requests: set before
// the window is mapped, it is what the window manager reads when it takes
// the window on. A Wayland window has no such id: there the caller has no
// connection to pass and nothing happens.

#include <cstdint>

struct xcb_connection_t;

namespace ombrelith::platform {

// Makes the window show on every virtual desktop: `_NET_WM_DESKTOP` is
// 0xFFFFFFFF and `_NET_WM_STATE` holds `_NET_WM_STATE_STICKY` (the other
// states stay). A window already mapped also has the window manager asked
// for both, as it owns those properties then. False when nothing could be
// set: no connection, a broken one, or no such window.
bool showOnEveryDesktop(xcb_connection_t* connection, std::uint32_t window);

}  // namespace ombrelith::platform
