#pragma once

// The mouse wheel over a scrolled pane scrolls the pane. Combo boxes, spin
// boxes and sliders inside one take the wheel only while they have the
// focus (a click or Tab gives it; the wheel itself no longer does); over one
// without it the wheel scrolls the pane around it, so reading down a page of
// settings never changes one in passing.

namespace ombrelith::ui {

// Installs the guard on the application, once; every window that holds
// scrolled panes calls it before building them.
void installWheelGuard();

}  // namespace ombrelith::ui
