#pragma once

// The Startup page as the running app builds it: the hub's startup model,
// the boot time from the system, launch at login from the app's controls,
// the hub's history store and preferences.

#include <QWidget>

namespace ombrelith::ui {

class AppServices;
struct StartupPageServices;

StartupPageServices startupPageServices(AppServices& hub);
QWidget* makeStartupPage(AppServices& hub);

}  // namespace ombrelith::ui
