#pragma once

// What the display server shows that tells whether the person at the
// machine is presenting: the window the desktop has active and the outputs
// with the part of the screen each shows.
//
// Read on an X11 desktop: the root window's `_NET_ACTIVE_WINDOW`, that
// window's `_NET_WM_STATE` and `WM_CLASS` (the EWMH and ICCCM conventions
// every X11 window manager follows), and the RandR extension's outputs and
// their CRTCs. A Wayland session offers neither to an ordinary client, so
// there the state is unavailable.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrelith::platform {

// The two names of a window's `WM_CLASS`: the instance and the class. The
// class is the name a desktop entry's `StartupWMClass` gives, so it names the
// app behind the window.
struct WindowClass {
  std::string instance;
  std::string name;

  friend bool operator==(const WindowClass&, const WindowClass&) = default;
};

// The property's bytes: two texts, each ended by a zero byte. A missing
// second text (or its end) is tolerated; bytes past the second are ignored.
WindowClass parseWindowClass(std::string_view property);

struct ActiveWindow {
  WindowClass windowClass;
  bool fullscreen = false;  // `_NET_WM_STATE_FULLSCREEN` is in its `_NET_WM_STATE`

  friend bool operator==(const ActiveWindow&, const ActiveWindow&) = default;
};

// An active output: the rectangle of the screen its CRTC shows.
struct OutputArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool primary = false;

  friend bool operator==(const OutputArea&, const OutputArea&) = default;
};

// Whether the main output shows the same part of the screen as another
// output: their rectangles are equal, or one lies wholly inside the other (a
// clone at a smaller mode). The main output is the primary one, else the
// first at the screen's origin, else the first. Outputs without an area
// count for nothing.
bool mainOutputMirrored(std::span<const OutputArea> outputs);

struct DisplayState {
  std::optional<ActiveWindow> activeWindow;  // none when no window is active
  std::vector<OutputArea> outputs;           // empty without RandR

  friend bool operator==(const DisplayState&, const DisplayState&) = default;
};

// The state of the named X display; an empty name is the session's own
// display (`DISPLAY`), which is unavailable in a Wayland session. Nothing
// when no X server answers or the program was built without xcb.
std::optional<DisplayState> readDisplayState(std::string_view display = {});

}  // namespace ombrelith::platform
