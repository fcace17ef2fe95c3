/*
 * Builds the devices page and the volume page, each from a small struct filled from the hub. The
 * volume page needs no model from PageModels, only the page services and the live metrics.
 */
#include "UI/Shell/PageFactoryDevices.h"

#include "UI/Pages/Devices/DevicesPage.h"
#include "UI/Pages/Volume/VolumeView.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

DevicesPageServices devicesPageServices(AppServices& hub) {
  return {.model = hub.models().devices(), .page = hub.pageServices()};
}

QWidget* makeDevicesPage(AppServices& hub) { return new DevicesPage(devicesPageServices(hub)); }

VolumePageServices volumePageServices(AppServices& hub) {
  return {.page = hub.pageServices(), .metrics = hub.metrics()};
}

QWidget* makeVolumePage(AppServices& hub) { return new VolumeView(volumePageServices(hub)); }

}  // namespace ombrelith::ui
