#pragma once

// The desktop's own settings and updater panels that the Alerts and Checkup
// pages send the user to: the notifications panel of GNOME's or KDE's
// settings, and the software updater. Each is found by its desktop file in
// the XDG data folders; where none is installed the caller offers nothing.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ombrelith::ui {

struct DesktopPanel {
  std::string program;  // started by name from the search path, never through a shell
  std::vector<std::string> arguments;
  friend bool operator==(const DesktopPanel&, const DesktopPanel&) = default;
};

std::optional<DesktopPanel> notificationsPanel(std::span<const std::filesystem::path> dataFolders);
std::optional<DesktopPanel> updatesPanel(std::span<const std::filesystem::path> dataFolders);
// The same over this process's XDG data folders.
std::optional<DesktopPanel> notificationsPanel();
std::optional<DesktopPanel> updatesPanel();

// Starts the panel detached; false when it could not be started.
bool openPanel(const DesktopPanel& panel);

}  // namespace ombrelith::ui
