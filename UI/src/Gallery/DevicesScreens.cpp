// The Devices page's screen for the gallery: the demonstration's desk.

#include "Core/Privacy/SensorChanges.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Devices/DevicesPage.h"
#include "UI/Pages/Devices/SensorHistoryCard.h"
#include "UI/Shared/Devices/DevicesModel.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryDevices.h"

namespace ombrelith::ui {

void addDevicesScreens(ScreenList& list) {
  list.push_back({"devices", "desk", {1}, [](ScreenStage& stage) {
                    DevicesPage page(devicesPageServices(stage.services()));
                    page.resize(1000, 1100);
                    return stage.grab(page);
                  }});
  // At the least width the window allows: the cards stack, nothing is cut.
  list.push_back({"devices", "desk-narrow", {1}, [](ScreenStage& stage) {
                    DevicesPage page(devicesPageServices(stage.services()));
                    page.resize(560, 1400);
                    return stage.grab(page);
                  }});
  // The camera and microphone card over the demonstration's week of use.
  list.push_back({"devices", "sensor-history", {1}, [](ScreenStage& stage) {
                    SensorHistoryCard card(stage.services().pageServices());
                    card.resize(760, 600);
                    card.load();
                    settleScreenEvents();
                    card.resize(760, card.sizeHint().height());
                    return stage.grab(card);
                  }});
}

}  // namespace ombrelith::ui
