#pragma once

// The Projects page as the running app builds it: what the page uses, taken
// from the hub, and the page building its tabs anew over replaced models.

#include <QWidget>

namespace ombrelith::ui {

class AppServices;
struct ProjectsServices;

ProjectsServices projectsServices(AppServices& hub);
QWidget* makeProjectsPage(AppServices& hub);

}  // namespace ombrelith::ui
