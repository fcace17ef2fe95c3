/*
 * Shows the compare sheet over a window when the compare model says it is presented, with at most
 * one visible at a time.
 */
#include "UI/Shell/PageFactoryYourDay.h"

#include "UI/Pages/YourDay/CompareSheet.h"
#include "UI/Shared/History/CompareModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

YourDayServices yourDayServices(AppServices& hub) {
  return {.compare = hub.models().compare(), .pages = hub.pageServices(), .appHistory = hub.models().appHistory()};
}

void presentCompareSheet(AppServices& hub, QWidget& window) {
  if (!hub.models().compare().isPresented()) return;
  // A closed sheet may still be a child while its deletion is pending, so only a visible one
  // counts as open.
  for (auto* open : window.findChildren<CompareSheet*>())
    if (open->isVisible()) return;
  auto* sheet = new CompareSheet(yourDayServices(hub), &window);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
}

}  // namespace ombrelith::ui
