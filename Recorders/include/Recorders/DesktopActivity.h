#pragma once

// What the desktop tells about the apps in use: which app is in front, how
// long the user has not touched the input, and which apps put up their first
// window. On an X11 desktop this is the window manager's active window and
// client list (with each window's process) and the screen saver's idle
// time; a Wayland desktop gives ordinary programs none of it, so there the
// desktop reads as unavailable and every answer is empty.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"

namespace ombrelith::recorders {

// This app's own desktop id: its windows are Ombrelith's time in front even
// when it runs from a build that no desktop entry started.
inline constexpr std::string_view ownDesktopID = "app.ombrelith.Ombrelith";

// A running app as the desktop names it. The desktop entry id stands in for
// a bundle identifier; a process started from no desktop entry has none.
struct RunningApp {
  std::int32_t pid = 0;
  std::optional<std::string> bundleID;    // the desktop entry id
  std::optional<std::string> name;        // the entry's Name
  std::optional<std::string> bundlePath;  // the entry's file
  std::optional<core::Date> launchDate;   // when its process started

  // The identity a tracked app is recorded under: only apps with a bundle id
  // are tracked; named after the app (the id without a name), iconKey the
  // entry's path ("other" when unknown).
  std::optional<core::AppIdentity> identity() const;

  friend bool operator==(const RunningApp&, const RunningApp&) = default;
};
OMBRELITH_RECORD(RunningApp, pid, bundleID, name, bundlePath, launchDate);

class DesktopActivity {
 public:
  virtual ~DesktopActivity() = default;

  // False where the desktop tells nothing (Wayland, no display).
  virtual bool isAvailable() const = 0;
  // The app of the active window; nothing without one or without a desktop.
  virtual std::optional<RunningApp> frontmost() = 0;
  // Seconds since the last input event of any kind; nothing when unknown.
  virtual std::optional<double> idleSeconds() = 0;

  // What changed since the previous poll: whether the active window moved
  // to another process, and the apps whose first window appeared.
  struct Changes {
    bool activated = false;
    std::optional<RunningApp> frontmost;  // the new one, when activated
    std::vector<RunningApp> launched;
  };
  virtual Changes poll() = 0;

  // The X11 desktop named by DISPLAY (not under Wayland), else unavailable.
  // Logs once which it is.
  static std::unique_ptr<DesktopActivity> open();
  static std::unique_ptr<DesktopActivity> unavailable();
};

// The app a process belongs to, from its control group's desktop entry id,
// the entry's file in the XDG data folders and the process's start time.
RunningApp runningAppOfProcess(std::int32_t pid);

// A window's WM_CLASS: its instance and class names.
struct WindowClass {
  std::string instance;
  std::string name;
};

// The app of a window, owned by `pid` when the window names its process.
// Many desktops (most X11 sessions without GNOME) start apps in no app unit
// of their own, so after the control group this asks the note GLib's
// launcher leaves in the process's environment, then the desktop entry that
// matches the window's class, as taskbars do. Without any of them the app
// has no desktop id, and is not tracked, but for this app's own windows.
RunningApp runningAppOfWindow(std::optional<std::int32_t> pid, const WindowClass& windowClass);

}  // namespace ombrelith::recorders
