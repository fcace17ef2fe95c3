/*
 * Builds the security page and points it at the current security model whenever the hub announces
 * replaced models.
 */
#include "UI/Shell/PageFactorySecurity.h"

#include "UI/Pages/Security/SecurityView.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

SecurityServices securityServices(AppServices& hub) {
  return {.security = hub.models().security(),
          .unlocks = hub.models().unlocks(),
          .profiles = hub.models().profiles(),
          .runner = hub.runner()};
}

QWidget* makeSecurityPage(AppServices& hub) {
  auto* page = new SecurityView(securityServices(hub));
  // The signal names no model, so this also runs when another one was replaced; the page is then
  // given the same security model again.
  QObject::connect(&hub, &AppServices::pageModelsChanged, page,
                   [page, &hub] { page->followModel(hub.models().security().get()); });
  return page;
}

}  // namespace ombrelith::ui
