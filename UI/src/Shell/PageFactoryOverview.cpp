/*
 * Gathers what the overview page draws on, including the whole checkup struct, so that the
 * overview can work with the same services as the checkup page.
 */
#include "UI/Shell/PageFactoryOverview.h"

#include "UI/Pages/Overview/OverviewView.h"
#include "UI/Shared/Day/TodayCard.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

// todayCard makes a new card at each call and gives it no parent, so the caller has to take
// ownership.
OverviewServices overviewServices(AppServices& hub) {
  return {.preferences = hub.preferences(),
          .metrics = hub.metrics(),
          .navigation = hub.navigation(),
          .pages = hub.pageServices(),
          .appHistory = hub.models().appHistory(),
          .whatsNew = hub.models().whatsNew(),
          .unusual = hub.models().unusual(),
          .checkup = checkupPageServices(hub),
          .todayCard = [&hub]() -> QWidget* { return new TodayCard(hub.pageServices(), false); }};
}

QWidget* makeOverviewPage(AppServices& hub) { return new OverviewView(overviewServices(hub)); }

}  // namespace ombrelith::ui
