#pragma once

// The one place that knows which view a sidebar item shows: the main window
// asks it for the selected page. Each page is given its own models and the
// page services, never the whole hub. An item whose page is not built yet
// gets none, and the main window shows its placeholder.

#include <QWidget>

#include "UI/Foundation/SidebarItem.h"
#include "UI/Shell/MainWindow.h"

namespace ombrelith::ui {

class AppServices;

QWidget* makePage(SidebarItem item, AppServices& services, MainWindowState& state);

}  // namespace ombrelith::ui
