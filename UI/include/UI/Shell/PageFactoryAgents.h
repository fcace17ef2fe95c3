#pragma once

// The Agents page as the running app builds it: what the page uses, taken
// from the hub.

#include <QWidget>

namespace ombrelith::ui {

class AppServices;
struct AgentsServices;

AgentsServices agentsServices(AppServices& hub);
QWidget* makeAgentsPage(AppServices& hub);

}  // namespace ombrelith::ui
