/*
 * Puts together what a metric tab uses: the app list, the signatures part and the network cards,
 * all joined in metricPageServices. The app list struct is built along with the page's, while the
 * network struct is built anew whenever a card callback runs. Parts that depend on replaceable
 * state get a feed from hubFeed, which connects them to one of the hub's change signals.
 */
#include "UI/Shell/PageFactoryMetrics.h"

#include <utility>

#include "Core/Rules/AlertRule.h"
#include "UI/Pages/Metrics/MetricTabPage.h"
#include "UI/Pages/Network/NetworkTabCards.h"
#include "UI/Shared/Apps/AppListView.h"
#include "UI/Shared/Checkup/QuitRequests.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryCheckup.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

// Follows one of the hub's change signals.
template <class Signal>
ChangeFeed hubFeed(AppServices& hub, Signal signal) {
  // The receiver is the connection's context object, so a feed ends by itself when its receiver is
  // destroyed. The signal is captured by value, the hub by reference.
  return [&hub, signal](QObject& receiver, std::function<void()> slot) {
    QObject::connect(&hub, signal, &receiver, std::move(slot));
  };
}

}  // namespace

// std::as_const makes the sources call go through a const hub. Each quit or show callback builds
// its quit services when it runs, not when the list is made. Reverse lookups count as off while
// the preference is unset, since value_or turns a missing value into false.
AppListServices appListServices(AppServices& hub) {
  return {
      .navigation = hub.navigation(),
      .runner = hub.runner(),
      .sources = std::as_const(hub).sources(),
      .whenSourcesChange = hubFeed(hub, &AppServices::sourcesChanged),
      .appHistory = hub.models().appHistory(),
      .quitApp =
          [&hub](const core::AppAggregate& app, std::vector<std::int32_t> pids, core::TerminationMode mode) {
            requestQuit(quitRequestServices(hub), app, std::move(pids), mode, ConfirmedAction::Presenter::window);
          },
      .quitProcess =
          [&hub](const core::ProcessSample& process, core::TerminationMode mode, std::optional<core::Date> seenAt) {
            // The empty braces fill the parameter before seenAt with an empty value, so that
            // seenAt can be passed by position.
            requestQuit(quitRequestServices(hub), process, mode, ConfirmedAction::Presenter::window, {}, seenAt);
          },
      .showInFiles = [&hub](const core::AppIdentity& app) { showInFinder(quitRequestServices(hub), app); },
      .alertsMuted = [&hub](const std::string& appID) { return hub.alertSettings().mutedAppIDs.contains(appID); },
      .setAlertsMuted = [&hub](bool muted, const std::string& appID) { hub.setAlertsMuted(muted, appID); },
      .allowsReverseLookups = [&hub] { return hub.preferences().boolean("allowReverseDNSLookups").value_or(false); },
  };
}

// The open ports model can be replaced by a source switch, which whenModelsReplaced reports; the
// other network models are made once. The warning percent is read from the data budget rule at
// each call, so a changed threshold applies without new cards.
NetworkTabServices networkTabServices(AppServices& hub) {
  return {
      .runner = hub.runner(),
      .details = hub.models().networkDetails(),
      .interfaces = hub.models().networkInterfaces(),
      .dataBudget = hub.models().dataBudget(),
      .networkHistory = hub.models().networkHistory(),
      .wifiChannels = hub.models().wifiChannels(),
      .openPorts = hub.models().openPorts(),
      .whenModelsReplaced = hubFeed(hub, &AppServices::pageModelsChanged),
      .metrics = hub.metrics(),
      .projects = hub.models().projects(),
      .history = [&hub] { return hub.history(); },
      .dataBudgetWarningPercent =
          [&hub] { return hub.alertSettings().settings(core::AlertRule::dataBudget).threshold; },
  };
}

// The usual case: the page reads the hub's own live metrics.
MetricPageServices metricPageServices(AppServices& hub, MainWindowState& window) {
  return metricPageServices(hub, window, hub.metrics());
}

// Only the page's own metrics field follows the metrics argument; the signatures and the network
// cards read hub.metrics(). The window is handed on too, so it has to live as long as the page.
MetricPageServices metricPageServices(AppServices& hub, MainWindowState& window, LiveMetrics& metrics) {
  return {
      .metrics = metrics,
      .hotspot = hub.models().hotspot(),
      .appHistory = hub.models().appHistory(),
      .window = window,
      .page = hub.pageServices(),
      .mountedDrives = hub.models().mountedDrives(),
      .preferences = hub.preferences(),
      .alertSettings = [&hub]() -> const core::AlertSettings& { return hub.alertSettings(); },
      .whenAlertSettingsChange = hubFeed(hub, &AppServices::alertSettingsChanged),
      .appList = appListServices(hub),
      .signatures = {.model = hub.models().signatures(),
                     .whenModelsReplaced = hubFeed(hub, &AppServices::pageModelsChanged),
                     .metrics = hub.metrics(),
                     .runner = hub.runner()},
      .networkCardsAbove = [&hub] { return makeNetworkFirstCards(networkTabServices(hub)); },
      .networkCardsBelow = [&hub] { return makeNetworkSecondCards(networkTabServices(hub)); },
  };
}

// No parent is passed, so ownership falls to whoever places the page.
QWidget* makeMetricPage(MetricTab tab, AppServices& hub, MainWindowState& window) {
  return new MetricTabPage(tab, metricPageServices(hub, window));
}

}  // namespace ombrelith::ui
