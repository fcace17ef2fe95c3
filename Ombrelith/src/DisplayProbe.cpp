#include "Ombrelith/DisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cstring>
#include <string_view>

#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::shell {

namespace {

// Qt platforms that draw without a desktop session.
constexpr std::array<std::string_view, 6> headlessPlatforms{"offscreen", "minimal", "vnc",
                                                            "eglfs",     "linuxfb", "vkkhrdisplay"};

bool x11Reachable(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool reachable = connection && xcb_connection_has_error(connection) == 0;
  if (connection) xcb_disconnect(connection);
  return reachable;
}

bool waylandReachable(const core::EnvironmentLookup& env, const std::string& display) {
  std::string path = display;
  if (!path.starts_with('/')) {
    const auto runtime = env("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty()) return false;
    path = *runtime + "/" + display;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

std::optional<std::string> displayProblem(const core::EnvironmentLookup& env) {
  const auto x11 = env("DISPLAY");
  const auto wayland = env("WAYLAND_DISPLAY");
  if (auto platform = env("QT_QPA_PLATFORM"); platform && !platform->empty()) {
    // The first choice of a list such as "wayland;xcb", without its options.
    std::string_view name(*platform);
    name = name.substr(0, name.find(';'));
    name = name.substr(0, name.find(':'));
    for (auto headless : headlessPlatforms)
      if (name == headless) return std::nullopt;
  }
  if (wayland && !wayland->empty() && waylandReachable(env, *wayland)) return std::nullopt;
  if (x11 && !x11->empty() && x11Reachable(*x11)) return std::nullopt;
  if ((!x11 || x11->empty()) && (!wayland || wayland->empty()))
    return "Ombrelith: no display is reachable (DISPLAY and WAYLAND_DISPLAY are unset); start it in a desktop "
           "session, or use --intent <name> to ask without one";
  return "Ombrelith: no display is reachable (cannot connect to " +
         (wayland && !wayland->empty() ? "WAYLAND_DISPLAY=" + *wayland : "DISPLAY=" + *x11) +
         "); start it in a desktop session, or use --intent <name> to ask without one";
}

}  // namespace ombrelith::shell
