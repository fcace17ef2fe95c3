#pragma once

// The metric pages' services as the running app provides them from its hub:
// the app list's quit flow, mutes and file manager, the Network tab's models,
// the CPU tab's signatures, and the hub's settings and history. Previews and
// tests build the pages through these too.

#include <QWidget>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class AppServices;
class LiveMetrics;
class MainWindowState;
struct AppListServices;
struct MetricPageServices;
struct NetworkTabServices;

AppListServices appListServices(AppServices& hub);
NetworkTabServices networkTabServices(AppServices& hub);
MetricPageServices metricPageServices(AppServices& hub, MainWindowState& window);
// The same over other live figures than the hub's (a preview of a state
// the hub's figures are not in).
MetricPageServices metricPageServices(AppServices& hub, MainWindowState& window, LiveMetrics& metrics);
QWidget* makeMetricPage(MetricTab tab, AppServices& hub, MainWindowState& window);

}  // namespace ombrelith::ui
