/*
 * Picks the desktop's own settings program for notifications or for updates and starts it. Each
 * lookup walks an ordered list of desktop entry ids, and the first one found in the data folders
 * decides which program and arguments come back. The overloads without parameters take the folders
 * from the environment and pass them on to the ones that accept folders. No match gives an empty
 * optional, so callers must check it before handing a panel to openPanel.
 */
#include "UI/Shared/Alerts/DesktopPanels.h"

#include <QProcess>
#include <QStringList>

#include "Platform/DesktopEntries.h"

namespace ombrelith::ui {

namespace {

struct Candidate {
  const char* desktopID;
  DesktopPanel panel;
};

std::optional<DesktopPanel> firstInstalled(std::span<const std::filesystem::path> folders,
                                           const std::vector<Candidate>& candidates) {
  // List order is the preference: with both a GNOME and a KDE entry present, the GNOME one is
  // returned.
  for (const auto& candidate : candidates)
    if (platform::findDesktopFile(candidate.desktopID, folders)) return candidate.panel;
  return std::nullopt;
}

}  // namespace

std::optional<DesktopPanel> notificationsPanel(std::span<const std::filesystem::path> dataFolders) {
  return firstInstalled(dataFolders, {
                                         {"org.gnome.Settings", {"gnome-control-center", {"notifications"}}},
                                         {"gnome-control-center", {"gnome-control-center", {"notifications"}}},
                                         {"kcm_notifications", {"systemsettings", {"kcm_notifications"}}},
                                         {"systemsettings", {"systemsettings", {"kcm_notifications"}}},
                                     });
}

std::optional<DesktopPanel> updatesPanel(std::span<const std::filesystem::path> dataFolders) {
  return firstInstalled(dataFolders, {
                                         {"org.gnome.Software", {"gnome-software", {"--mode=updates"}}},
                                         {"org.kde.discover", {"plasma-discover", {"--mode", "update"}}},
                                     });
}

std::optional<DesktopPanel> notificationsPanel() {
  const auto folders = platform::dataFoldersFromEnvironment();
  return notificationsPanel(folders);
}

std::optional<DesktopPanel> updatesPanel() {
  const auto folders = platform::dataFoldersFromEnvironment();
  return updatesPanel(folders);
}

bool openPanel(const DesktopPanel& panel) {
  QStringList arguments;
  for (const auto& argument : panel.arguments) arguments << QString::fromStdString(argument);
  // Detached, so the panel keeps running after this program quits; the result tells only whether
  // it started.
  return QProcess::startDetached(QString::fromStdString(panel.program), arguments);
}

}  // namespace ombrelith::ui
