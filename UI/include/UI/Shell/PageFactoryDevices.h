#pragma once

// The Devices and Sound pages as the running app builds them: the hub's
// desk model and live figures, and the page services.

#include <QWidget>

namespace ombrelith::ui {

class AppServices;
struct DevicesPageServices;
struct VolumePageServices;

DevicesPageServices devicesPageServices(AppServices& hub);
QWidget* makeDevicesPage(AppServices& hub);
VolumePageServices volumePageServices(AppServices& hub);
QWidget* makeVolumePage(AppServices& hub);

}  // namespace ombrelith::ui
