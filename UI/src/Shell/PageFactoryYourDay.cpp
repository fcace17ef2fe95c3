#include "UI/Shell/PageFactoryYourDay.h"

#include "UI/Pages/YourDay/CompareSheet.h"
#include "UI/Shared/History/CompareModel.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {

YourDayServices yourDayServices(AppServices& hub) {
  return {.compare = hub.compare(), .pages = hub.pageServices(), .appHistory = hub.appHistory()};
}

void presentCompareSheet(AppServices& hub, QWidget& window) {
  if (!hub.compare().isPresented()) return;
  for (auto* open : window.findChildren<CompareSheet*>())
    if (open->isVisible()) return;
  auto* sheet = new CompareSheet(yourDayServices(hub), &window);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
}

}  // namespace ombrelith::ui
