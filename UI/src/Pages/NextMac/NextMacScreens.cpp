// The next-computer report's screens for the gallery: its sheet.

#include "UI/Pages/NextMac/NextMacSheet.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/ScreenGallery.h"

namespace ombrelith::ui {

void addNextMacScreens(ScreenList& list) {
  list.push_back({"next-computer", "sheet", {1}, [](ScreenStage& stage) {
                    NextMacSheet sheet(stage.services().nextMac());
                    sheet.adjustSize();
                    return stage.grab(sheet);
                  }});
}

}  // namespace ombrelith::ui
