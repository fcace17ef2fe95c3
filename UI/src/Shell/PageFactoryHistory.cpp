/*
 * Builds the history page and keeps its time range in step with the window's.
 */
#include "UI/Shell/PageFactoryHistory.h"

#include "UI/Pages/History/HistoryView.h"
#include "UI/Shared/Navigation/MainWindowState.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

HistoryServices historyServices(AppServices& hub) {
  return {.pages = hub.pageServices(),
          .metrics = hub.metrics(),
          .appHistory = hub.models().appHistory(),
          .preferences = hub.preferences(),
          .macReports = [&hub](double days, core::Date now, std::function<void(std::vector<core::MacReport>)> answer) {
            hub.macReports(days, now, std::move(answer));
          }};
}

QWidget* makeHistoryPage(AppServices& hub, MainWindowState& state) {
  auto* page = new HistoryView(historyServices(hub), state.range());
  // The page starts with the current range, as the signal reports later changes only. Passing the
  // page as context drops the connection when the page is destroyed, so the lambda can't reach a
  // dead page.
  QObject::connect(&state, &MainWindowState::rangeChanged, page, [page, &state] { page->setRange(state.range()); });
  return page;
}

}  // namespace ombrelith::ui
