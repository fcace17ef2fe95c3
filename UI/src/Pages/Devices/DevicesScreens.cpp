// The Devices page's screen for the gallery: the demonstration's desk.

#include "UI/Pages/Devices/DevicesPage.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageServices.h"
#include "UI/Shell/ScreenGallery.h"

namespace ombrelith::ui {

void addDevicesScreens(ScreenList& list) {
  list.push_back({"devices", "desk", {1}, [](ScreenStage& stage) {
                    DevicesPage page(stage.services().devices(), stage.services().pageServices());
                    page.resize(1000, 1100);
                    return stage.grab(page);
                  }});
}

}  // namespace ombrelith::ui
