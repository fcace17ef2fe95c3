// The desktop on X11: the window manager's _NET_ACTIVE_WINDOW and
// _NET_CLIENT_LIST on the root window, each window's _NET_WM_PID, and the
// screen saver extension's idle time. Compiled alone (outside the unity
// batches): Xlib's headers define macros such as None and Status.

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Log.h"
#include "Recorders/DesktopActivity.h"
#include "WaylandDesktop.h"

#if OMBRELITH_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#endif

namespace ombrelith::recorders {
namespace {

// Either sign is enough: a session type of "wayland", or a non-empty WAYLAND_DISPLAY even when the
// session type says something else. An empty WAYLAND_DISPLAY counts as unset.
bool x11DesktopIsWayland() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if (type != nullptr && std::string_view(type) == "wayland") return true;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland != nullptr && *wayland != '\0';
}

#if OMBRELITH_HAVE_X11

// A window can vanish between reading its id and its properties; the default
// handler would end the program on that BadWindow.
int x11DesktopIgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Asks the X server afresh on each call and keeps only what poll() needs to tell changes: the last
// window, the last app and the last set of client processes. It owns the connection it is given
// and closes it at the end.
class X11Desktop final : public DesktopActivity {
 public:
  explicit X11Desktop(Display* display) : display_(display) {
    root_ = DefaultRootWindow(display_);
    // False makes the server create a missing atom, so the ids are valid even before a window
    // manager has set these properties.
    activeAtom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    clientsAtom_ = XInternAtom(display_, "_NET_CLIENT_LIST", False);
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
    int eventBase = 0, errorBase = 0;
    hasIdle_ = XScreenSaverQueryExtension(display_, &eventBase, &errorBase) != 0;
  }
  ~X11Desktop() override { XCloseDisplay(display_); }

  bool isAvailable() const override { return true; }

  std::optional<RunningApp> frontmost() override {
    const auto window = activeWindow();
    if (!window) return std::nullopt;
    return appOfWindow(*window);
  }

  std::optional<double> idleSeconds() override {
    // Empty means the idle time is unknown, which differs from zero, a user active right now.
    if (!hasIdle_) return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) return std::nullopt;
    std::optional<double> idle;
    // The extension counts in milliseconds: 1500 becomes 1.5 seconds.
    if (XScreenSaverQueryInfo(display_, root_, info) != 0) idle = static_cast<double>(info->idle) / 1000.0;
    XFree(info);
    return idle;
  }

  Changes poll() override {
    Changes changes;
    // Another window of the same app in front is no activation; another app,
    // or none, is.
    const auto window = activeWindow();
    // The window id is compared first, so an unchanged window costs no class or process lookup. If
    // no window is active at the first poll, both sides are empty and nothing is reported until
    // one appears.
    if (window != lastWindow_) {
      lastWindow_ = window;
      std::optional<RunningApp> app;
      if (window) app = appOfWindow(*window);
      const auto key = [](const std::optional<RunningApp>& a) {
        // Two apps are the same when process and bundle id both match; a difference in other
        // fields is no activation. No app gives an empty key, which differs from that of any app.
        return a ? std::optional(std::pair(a->pid, a->bundleID)) : std::nullopt;
      };
      if (!seenActive_ || key(app) != key(lastActive_)) {
        changes.activated = true;
        changes.frontmost = app;
      }
      lastActive_ = std::move(app);
      seenActive_ = true;
    }
    // A set, so a process with several windows counts once. Windows without a usable process id
    // are left out and so never report a launch.
    std::set<std::int32_t> pids;
    for (const auto window : windows(root_, clientsAtom_))
      if (const auto owner = cardinal(window, pidAtom_); owner && *owner > 0) pids.insert(*owner);
    // The first poll only records who is there, or every app already open would count as launched.
    // Later, {10, 20} followed by {10, 20, 30} launches 30. A process that loses its last window
    // and later shows another is reported again.
    if (seenClients_)
      for (const auto p : pids)
        if (!clientPIDs_.contains(p)) changes.launched.push_back(runningAppOfProcess(p));
    clientPIDs_ = std::move(pids);
    seenClients_ = true;
    return changes;
  }

 private:
  std::optional<Window> activeWindow() {
    const auto active = windows(root_, activeAtom_);
    // Window managers write 0 (None) here when no window has the focus, so that is no window
    // either.
    if (active.empty() || active.front() == 0) return std::nullopt;
    return active.front();
  }

  // Toolkits of old (Xt, Motif) set no _NET_WM_PID: such a window is still
  // matched to its app by its class.
  RunningApp appOfWindow(Window window) {
    WindowClass windowClass;
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(display_, window, &hint) != 0) {
      if (hint.res_name != nullptr) windowClass.instance = hint.res_name;
      if (hint.res_class != nullptr) windowClass.name = hint.res_class;
    }
    // Xlib allocates both strings for the caller. They are copied into windowClass above, so
    // freeing them here leaves no dangling pointer.
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return runningAppOfWindow(cardinal(window, pidAtom_), windowClass);
  }

  // A property of 32-bit items; Xlib hands them over as longs.
  std::vector<unsigned long> property(Window window, Atom name, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // Reads at most the first 4096 items. The format must be checked before the cast below, since
    // 8- and 16-bit items are packed as chars and shorts. A missing property or one of another
    // type gives an empty result.
    if (XGetWindowProperty(display_, window, name, 0, 4096, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && format == 32 && actualType == type) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      items.assign(values, values + count);
    }
    // The buffer can be allocated even when no items came back, so it is freed whatever the checks
    // above decided.
    if (data != nullptr) XFree(data);
    return items;
  }
  std::vector<Window> windows(Window window, Atom name) {
    std::vector<Window> found;
    for (const auto item : property(window, name, XA_WINDOW)) found.push_back(static_cast<Window>(item));
    return found;
  }
  std::optional<std::int32_t> cardinal(Window window, Atom name) {
    const auto items = property(window, name, XA_CARDINAL);
    // Larger values do not fit the signed result: 4294967295 would turn into -1, so it is dropped
    // instead.
    if (items.empty() || items.front() > 0x7fffffffUL) return std::nullopt;
    return static_cast<std::int32_t>(items.front());
  }

  Display* display_;
  Window root_ = 0;
  Atom activeAtom_ = 0, clientsAtom_ = 0, pidAtom_ = 0;
  bool hasIdle_ = false;
  std::optional<Window> lastWindow_;
  std::optional<RunningApp> lastActive_;
  bool seenActive_ = false;
  std::set<std::int32_t> clientPIDs_;
  bool seenClients_ = false;
};

#endif

}  // namespace

// Chooses the source once, from the environment. A Wayland session never falls through to X11,
// even with DISPLAY set: Xwayland knows only its own clients, not native Wayland windows. Each
// failure is logged with its reason and gives the unavailable source, not null.
std::unique_ptr<DesktopActivity> DesktopActivity::open() {
  const auto log = core::logger("app", "model");
  if (x11DesktopIsWayland()) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string why;
    if (auto desktop = openWaylandDesktop(wayland != nullptr ? wayland : "", why)) {
      log->info("Frontmost app from the Wayland compositor's window list; idle time and launches are unavailable");
      return desktop;
    }
    // GNOME's compositor tells the active window only to its own extensions.
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    // The variable can hold a colon-separated list such as "ubuntu:GNOME", so the name is searched
    // for, not compared.
    if (current != nullptr && std::string_view(current).find("GNOME") != std::string_view::npos)
      why = "GNOME tells apps no active window without an extension";
    log->info("Frontmost app, idle time and launches are unavailable on Wayland: {}", why);
    return unavailable();
  }
#if OMBRELITH_HAVE_X11
  const char* name = std::getenv("DISPLAY");
  if (name != nullptr && *name != '\0') {
    if (Display* display = XOpenDisplay(name)) {
      // The handler belongs to the whole process, not to this connection, so it is replaced only
      // once a display has opened.
      XSetErrorHandler(x11DesktopIgnoreErrors);
      return std::make_unique<X11Desktop>(display);
    }
  }
  log->info("Frontmost app, idle time and launches are unavailable: no X11 display");
#else
  log->info("Frontmost app, idle time and launches are unavailable: built without X11");
#endif
  return unavailable();
}

}  // namespace ombrelith::recorders
