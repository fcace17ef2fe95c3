#pragma once

// The Storage page as the running app builds it: what the page uses, taken
// from the hub, and the page following the hub's storage model.

#include <QWidget>

namespace ombrelith::ui {

class AppServices;
struct StorageServices;

StorageServices storageServices(AppServices& hub);
QWidget* makeStoragePage(AppServices& hub);

}  // namespace ombrelith::ui
