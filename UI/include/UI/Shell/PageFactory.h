#pragma once

// The one place that knows which view a sidebar item shows: the main window
// asks it for the selected page. Each page is given its own models and the
// page services, never the whole hub. An item whose page is not built yet
// gets none, and the main window shows its placeholder.

#include <QObject>
#include <QWidget>
#include <functional>
#include <utility>

#include "UI/Foundation/SidebarItem.h"
#include "UI/Shell/MainWindow.h"

namespace ombrelith::ui {

class AppServices;
struct AlertsPageServices;
struct CheckupPageServices;

QWidget* makePage(SidebarItem item, AppServices& services, MainWindowState& state);

// Each page's services as the running app fills them from the hub (the
// gallery and the tests build pages through them too).
AlertsPageServices alertsPageServices(AppServices& hub);
CheckupPageServices checkupPageServices(AppServices& hub);

// A page's watch hook over one of the hub's change signals: it runs the
// page's callback for as long as the page's context object lives.
template <class Hub, class Signal>
auto watching(Hub& hub, Signal signal) {
  return [&hub, signal](QObject& context, std::function<void()> changed) {
    QObject::connect(&hub, signal, &context, std::move(changed));
  };
}

}  // namespace ombrelith::ui
