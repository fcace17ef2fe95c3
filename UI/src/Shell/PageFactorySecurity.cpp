#include "UI/Shell/PageFactorySecurity.h"

#include "UI/Pages/Security/SecurityView.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {

SecurityServices securityServices(AppServices& hub) {
  return {.security = hub.security(), .unlocks = hub.unlocks(), .profiles = hub.profiles(), .runner = hub.runner()};
}

QWidget* makeSecurityPage(AppServices& hub) {
  auto* page = new SecurityView(securityServices(hub));
  QObject::connect(&hub, &AppServices::pageModelsChanged, page,
                   [page, &hub] { page->followModel(hub.security().get()); });
  return page;
}

}  // namespace ombrelith::ui
