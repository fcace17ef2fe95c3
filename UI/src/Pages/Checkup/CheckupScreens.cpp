// The Checkup page's screens for the gallery: the slowdown sheet.

#include "UI/Pages/Checkup/SlowdownSheet.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/ScreenGallery.h"

namespace ombrelith::ui {

void addCheckupScreens(ScreenList& list) {
  list.push_back({"checkup", "slowdown-sheet", {1}, [](ScreenStage& stage) {
                    SlowdownSheet sheet(stage.services().slowdown());
                    sheet.adjustSize();
                    return stage.grab(sheet);
                  }});
}

}  // namespace ombrelith::ui
