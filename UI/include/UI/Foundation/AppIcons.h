#pragma once

// The icon that stands for a path: for an app, the Icon of its desktop file
// looked up in the icon theme (or read from the file it names); for any other
// file, the theme's icon of its content type. A path where nothing exists
// gets the generic application icon. Never fails.

#include <QIcon>
#include <string>

namespace ombrelith::ui {

QIcon appIcon(const std::string& path);

// The theme's generic application icon (for paths that lead nowhere).
QIcon genericApplicationIcon();

// The theme's icon for the content type of executables (bare programs).
QIcon genericExecutableIcon();

}  // namespace ombrelith::ui
