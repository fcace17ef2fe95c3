#pragma once

// The History page as the running app builds it: what the page uses, taken
// from the hub, and the page following the main window's range.

#include <QWidget>

namespace ombrelith::ui {

class AppServices;
class MainWindowState;
struct HistoryServices;

HistoryServices historyServices(AppServices& hub);
QWidget* makeHistoryPage(AppServices& hub, MainWindowState& state);

}  // namespace ombrelith::ui
