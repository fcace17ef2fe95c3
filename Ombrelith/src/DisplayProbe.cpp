/*
 * Decides which Qt platform can draw on a display that answers, or puts into words why none can.
 * chooseDisplay goes through the platforms in the order Qt would, and accepts Wayland or xcb only
 * with both a plugin file in the given folders and a successful connection; displayProblem makes
 * the connection tests alone and words the failure. A headless platform asked for first passes
 * untested. The probe connections are closed again before a result is returned.
 */
#include "Ombrelith/DisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::shell {

namespace {

// Qt platforms that draw without a desktop session.
constexpr std::array<std::string_view, 6> headlessPlatforms{"offscreen", "minimal", "vnc",
                                                            "eglfs",     "linuxfb", "vkkhrdisplay"};

// xcb_connect returns a connection object even when it fails, so the error state decides; the
// object has to be released in either case.
bool x11Reachable(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool reachable = connection && xcb_connection_has_error(connection) == 0;
  if (connection) xcb_disconnect(connection);
  return reachable;
}

// A relative name is looked up in the runtime folder: wayland-0 with /run/user/1000 gives
// /run/user/1000/wayland-0. Only the socket is tried; no Wayland message is sent.
bool waylandReachable(const core::EnvironmentLookup& env, const std::string& display) {
  std::string path = display;
  if (!path.starts_with('/')) {
    const auto runtime = env("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty()) return false;
    path = *runtime + "/" + display;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address must hold the closing zero too: with Linux's 108 bytes a path of 107 characters
  // fits and one of 108 is refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool set(const std::optional<std::string>& value) { return value && !value->empty(); }

// Whether a plugin for the platform is in one of the folders. Qt's Wayland
// platform comes in several plugins (generic, EGL, ...), each named
// libqwayland-<kind>.so; a name this check does not know counts as present.
bool pluginPresent(std::string_view platform, const std::vector<std::filesystem::path>& folders) {
  std::string_view prefix;
  if (platform == "wayland" || platform.starts_with("wayland-"))
    prefix = "libqwayland-";
  else if (platform == "xcb")
    prefix = "libqxcb.";
  else
    return true;
  for (const auto& folder : folders) {
    std::error_code error;
    // A folder that is missing or cannot be read sets the error and is passed over, and the next
    // folder starts with a fresh one.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const auto name = it->path().filename().string();
      if (name.starts_with(prefix) && name.ends_with(".so")) return true;
    }
  }
  return false;
}

// Empty items and options after a colon are dropped: "wayland;;xcb:a=1" gives wayland and xcb. The
// min keeps the last item, which has no semicolon after it, from removing more than is left.
std::vector<std::string> splitPlatforms(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    auto item = list.substr(0, list.find(';'));
    list.remove_prefix(std::min(list.size(), item.size() + 1));
    item = item.substr(0, item.find(':'));
    if (!item.empty()) names.emplace_back(item);
  }
  return names;
}

constexpr std::string_view startElsewhere =
    "; start it in a desktop session, or use --intent <name> to ask without one";

}  // namespace

// An empty choice leaves the platform to Qt; otherwise the choice carries either a problem to
// report or a platform to force, with a note when Xwayland stands in.
DisplayChoice chooseDisplay(const std::vector<std::filesystem::path>& platformFolders,
                            const core::EnvironmentLookup& env) {
  const auto x11 = env("DISPLAY");
  const auto wayland = env("WAYLAND_DISPLAY");
  const auto asked = env("QT_QPA_PLATFORM");
  const auto sessionType = env("XDG_SESSION_TYPE");
  // What Qt tries, in order: the list asked for, else Wayland first in a
  // Wayland session and X11 after it.
  std::vector<std::string> candidates;
  if (set(asked)) {
    candidates = splitPlatforms(*asked);
    // Only the first name counts here: "offscreen;xcb" returns at once, while "xcb;offscreen" goes
    // on to the tests below.
    if (!candidates.empty())
      for (auto headless : headlessPlatforms)
        if (candidates.front() == headless) return {};
  }
  if (candidates.empty()) {
    if (set(wayland) || (sessionType && *sessionType == "wayland")) candidates.emplace_back("wayland");
    candidates.emplace_back("xcb");
  }
  const bool x11Answers = set(x11) && x11Reachable(*x11);
  const bool waylandAnswers = set(wayland) && waylandReachable(env, *wayland);
  const std::string throughXwayland =
      "Qt's Wayland plugin is not installed (package qt6-wayland): running through Xwayland on DISPLAY=" +
      x11.value_or("");
  bool waylandPluginMissing = false;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& name = candidates[i];
    const bool isWayland = name == "wayland" || name.starts_with("wayland-");
    if (!pluginPresent(name, platformFolders)) {
      waylandPluginMissing = waylandPluginMissing || isWayland;
      continue;
    }
    // A platform that is neither Wayland nor xcb has no test here, so it is taken as it stands.
    if (isWayland ? !waylandAnswers : name == "xcb" && !x11Answers) continue;
    // Named outright, so that Qt neither warns about nor aborts on the ones
    // passed over.
    DisplayChoice choice;
    // Qt tries the first candidate by itself. In a Wayland session without the plugin but with X11
    // answering, wayland is passed over and i is 1 at xcb, so xcb is named and the note is added.
    if (i != 0) choice.platform = name;
    if (name == "xcb" && waylandPluginMissing) choice.note = throughXwayland;
    return choice;
  }
  // Asked for Wayland alone, or a Wayland session: X11 still serves when it
  // answers and its plugin is there.
  if (waylandPluginMissing && x11Answers && pluginPresent("xcb", platformFolders))
    return {std::nullopt, "xcb", throughXwayland};
  // displayProblem would find nothing wrong here, as the Wayland socket answers, so this case
  // needs its own message before it.
  if (waylandPluginMissing && waylandAnswers && !x11Answers)
    return {
        "Ombrelith: Qt's Wayland plugin is not installed (install the package qt6-wayland), and no X server "
        "answers for Xwayland (DISPLAY" +
        (set(x11) ? "=" + *x11 + ")" : " is unset)") + std::string(startElsewhere)};
  if (auto problem = displayProblem(env)) return {std::move(problem)};
  // A display answers, but not one of the platforms tried.
  std::string names;
  bool missing = false;
  for (const auto& name : candidates) {
    names += (names.empty() ? "" : ", ") + name;
    missing = missing || !pluginPresent(name, platformFolders);
  }
  if (missing)
    return {"Ombrelith: no Qt platform plugin for the display is installed (tried " + names + ")" +
            std::string(startElsewhere)};
  return {"Ombrelith: no display answers for QT_QPA_PLATFORM=" + asked.value_or(names) + std::string(startElsewhere)};
}

// The folder from the environment variable is searched as it is; the others are plugin roots whose
// platforms subfolder counts.
std::vector<std::filesystem::path> qtPlatformFolders() {
  std::vector<std::filesystem::path> folders;
  if (const auto direct = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !direct.isEmpty())
    folders.emplace_back(direct.toStdString());
  for (const auto& path : QCoreApplication::libraryPaths())
    folders.emplace_back(std::filesystem::path(path.toStdString()) / "platforms");
  const auto installed =
      std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms";
  if (std::find(folders.begin(), folders.end(), installed) == folders.end()) folders.push_back(installed);
  return folders;
}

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
  // One display that answers is enough.
  if (wayland && !wayland->empty() && waylandReachable(env, *wayland)) return std::nullopt;
  if (x11 && !x11->empty() && x11Reachable(*x11)) return std::nullopt;
  if ((!x11 || x11->empty()) && (!wayland || wayland->empty()))
    return "Ombrelith: no display is reachable (DISPLAY and WAYLAND_DISPLAY are unset); start it in a desktop "
           "session, or use --intent <name> to ask without one";
  // At least one variable is set by now, so *x11 is read only when it holds a value.
  return "Ombrelith: no display is reachable (cannot connect to " +
         (wayland && !wayland->empty() ? "WAYLAND_DISPLAY=" + *wayland : "DISPLAY=" + *x11) +
         "); start it in a desktop session, or use --intent <name> to ask without one";
}

}  // namespace ombrelith::shell
