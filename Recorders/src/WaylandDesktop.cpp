// The active window from the compositor's foreign-toplevel list. Each window
// arrives as a handle whose app id and states come in events, made whole by
// its "done" event; the active one carries the "activated" state. Windows
// name no process, so the app is the desktop entry its app id names (as
// Wayland apps set it to their entry's id, and Xwayland windows to their
// class). Launches are not timed here: without a process there is no start
// time to measure them from. No idle time comes either.

#include "WaylandDesktop.h"

#include <poll.h>

#include <cstring>
#include <list>
#include <map>
#include <optional>
#include <string_view>

#include "Core/Foundation/Log.h"

#if OMBRELITH_HAVE_WAYLAND
#include <wayland-client.h>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#endif

namespace ombrelith::recorders {

#if OMBRELITH_HAVE_WAYLAND

namespace {

class WaylandDesktop final : public DesktopActivity {
 public:
  explicit WaylandDesktop(wl_display* display) : display_(display) {}
  ~WaylandDesktop() override {
    for (auto& toplevel : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
    if (manager_ != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }

  // Binds the list when the compositor offers it; false when it does not.
  bool start() {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    // The globals, then the windows open now.
    if (wl_display_roundtrip(display_) < 0 || manager_ == nullptr) return false;
    return wl_display_roundtrip(display_) >= 0;
  }

  bool isAvailable() const override { return connected_; }

  std::optional<RunningApp> frontmost() override {
    pump();
    const auto appID = activeAppID();
    if (!appID) return std::nullopt;
    return appOf(*appID);
  }

  std::optional<double> idleSeconds() override { return std::nullopt; }

  Changes poll() override {
    pump();
    Changes changes;
    // Another window of the same app in front is no activation; another app,
    // or none, is.
    const auto appID = activeAppID();
    if (!seenActive_ || appID != lastActive_) {
      changes.activated = true;
      if (appID) changes.frontmost = appOf(*appID);
    }
    lastActive_ = appID;
    seenActive_ = true;
    return changes;
  }

 private:
  struct Toplevel {
    WaylandDesktop* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    std::string appID, pendingAppID;
    bool activated = false, pendingActivated = false;
  };

  // Reads what the compositor sent without waiting for more.
  void pump() {
    if (!connected_) return;
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
    pollfd readable{wl_display_get_fd(display_), POLLIN, 0};
    if (::poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN) != 0)
      wl_display_read_events(display_);
    else
      wl_display_cancel_read(display_);
    wl_display_dispatch_pending(display_);
    if (wl_display_get_error(display_) != 0 || finished_) {
      connected_ = false;
      core::logger("app", "model")->info("The compositor's window list ended: the frontmost app is unavailable");
    }
  }

  std::optional<std::string> activeAppID() const {
    for (const auto& toplevel : toplevels_)
      if (toplevel.activated) return toplevel.appID;
    return std::nullopt;
  }

  // The desktop folders are read once per app id.
  RunningApp appOf(const std::string& appID) {
    auto found = apps_.find(appID);
    if (found == apps_.end()) found = apps_.emplace(appID, runningAppOfWindow(std::nullopt, {appID, appID})).first;
    return found->second;
  }

  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* self = static_cast<WaylandDesktop*>(data);
    if (self->manager_ != nullptr || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
      return;
    self->manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 2U)));
    zwlr_foreign_toplevel_manager_v1_add_listener(self->manager_, &managerListener, self);
  }
  static void globalRemove(void*, wl_registry*, std::uint32_t) {}

  static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<WaylandDesktop*>(data);
    auto& added = self->toplevels_.emplace_back();
    added.owner = self;
    added.handle = handle;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, &added);
  }
  static void finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
    static_cast<WaylandDesktop*>(data)->finished_ = true;
  }

  static void title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
  static void appID(void* data, zwlr_foreign_toplevel_handle_v1*, const char* id) {
    static_cast<Toplevel*>(data)->pendingAppID = id != nullptr ? id : "";
  }
  static void outputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void outputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->pendingActivated = false;
    const auto* items = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
      if (items[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) toplevel->pendingActivated = true;
  }
  static void done(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->appID = toplevel->pendingAppID;
    toplevel->activated = toplevel->pendingActivated;
  }
  static void closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<Toplevel*>(data)->owner;
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    self->toplevels_.remove_if([handle](const Toplevel& t) { return t.handle == handle; });
  }

  static constexpr wl_registry_listener registryListener{global, globalRemove};
  static constexpr zwlr_foreign_toplevel_manager_v1_listener managerListener{toplevel, finished};
  static constexpr zwlr_foreign_toplevel_handle_v1_listener handleListener{title, appID, outputEnter, outputLeave,
                                                                           state, done,  closed};

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
  // A list: each handle's listener holds its element's address.
  std::list<Toplevel> toplevels_;
  std::map<std::string, RunningApp> apps_;
  std::optional<std::string> lastActive_;
  bool seenActive_ = false;
  bool connected_ = true;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<DesktopActivity> openWaylandDesktop(const std::string& display, std::string& why) {
  wl_display* connection = wl_display_connect(display.empty() ? nullptr : display.c_str());
  if (connection == nullptr) {
    why = "cannot connect to the Wayland compositor";
    return nullptr;
  }
  auto desktop = std::make_unique<WaylandDesktop>(connection);
  if (!desktop->start()) {
    why = "this compositor tells apps no active window";
    return nullptr;
  }
  return desktop;
}

#else

std::unique_ptr<DesktopActivity> openWaylandDesktop(const std::string&, std::string& why) {
  why = "built without Wayland";
  return nullptr;
}

#endif

}  // namespace ombrelith::recorders
