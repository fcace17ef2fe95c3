#pragma once

// The Overview page as the running app builds it: the hub's live figures,
// navigation, page services and models, the checkup line's services and the
// Today tile.

#include <QWidget>

namespace ombrelith::ui {

class AppServices;
struct OverviewServices;

OverviewServices overviewServices(AppServices& hub);
QWidget* makeOverviewPage(AppServices& hub);

}  // namespace ombrelith::ui
