#pragma once

// Whether the app can reach a display before Qt tries: Qt ends the process
// with a long message of its own (and exit 134) when it cannot connect, or
// when the platform plugin it picked is not installed, and the app should say
// so in one line instead.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Paths.h"

namespace ombrelith::shell {

struct DisplayChoice {
  // The one-line reason the app cannot show anything; nothing when it can.
  std::optional<std::string> problem;
  // A platform Qt is to use in place of its own pick: "xcb" when the session
  // is Wayland (or Wayland was asked for) but Qt's Wayland plugin is missing
  // and the X server (Xwayland) answers.
  std::optional<std::string> platform;
  // What to log once about that choice.
  std::optional<std::string> note;
};

// `platformFolders` are the folders Qt looks for platform plugins in (the
// "platforms" folders themselves). Nothing is asked of a platform that draws
// without a desktop session ("offscreen").
DisplayChoice chooseDisplay(const std::vector<std::filesystem::path>& platformFolders,
                            const core::EnvironmentLookup& env = core::processEnvironment());

// The folders this program's Qt loads platform plugins from:
// QT_QPA_PLATFORM_PLUGIN_PATH, then "platforms" in each library path
// (QT_PLUGIN_PATH, the installed plugins folder, the program's own folder).
// Needs a QCoreApplication, for the program's own qt.conf to count.
std::vector<std::filesystem::path> qtPlatformFolders();

// Nothing when a display (or a platform that needs none, such as
// "offscreen") is reachable; else the one-line reason. Plugins are not
// looked at.
std::optional<std::string> displayProblem(const core::EnvironmentLookup& env = core::processEnvironment());

}  // namespace ombrelith::shell
