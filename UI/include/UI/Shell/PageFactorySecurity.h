#pragma once

// The Security page as the running app builds it: what the page uses, taken
// from the hub, and the page following the hub's security model.

#include <QWidget>

namespace ombrelith::ui {

class AppServices;
struct SecurityServices;

SecurityServices securityServices(AppServices& hub);
QWidget* makeSecurityPage(AppServices& hub);

}  // namespace ombrelith::ui
