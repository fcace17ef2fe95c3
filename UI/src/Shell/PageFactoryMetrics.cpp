#include "UI/Shell/PageFactoryMetrics.h"

#include <utility>

#include "Core/Rules/AlertRule.h"
#include "UI/Pages/Apps/AppListView.h"
#include "UI/Pages/Checkup/QuitRequests.h"
#include "UI/Pages/Metrics/MetricTabPage.h"
#include "UI/Pages/Network/NetworkTabCards.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {

namespace {

// Follows one of the hub's change signals.
template <class Signal>
ChangeFeed hubFeed(AppServices& hub, Signal signal) {
  return [&hub, signal](QObject& receiver, std::function<void()> slot) {
    QObject::connect(&hub, signal, &receiver, std::move(slot));
  };
}

}  // namespace

AppListServices appListServices(AppServices& hub) {
  return {
      .navigation = hub.navigation(),
      .runner = hub.runner(),
      .sources = std::as_const(hub).sources(),
      .whenSourcesChange = hubFeed(hub, &AppServices::sourcesChanged),
      .appHistory = hub.appHistory(),
      .quitApp =
          [&hub](const core::AppAggregate& app, std::vector<std::int32_t> pids, core::TerminationMode mode) {
            requestQuit(hub, app, std::move(pids), mode, ConfirmedAction::Presenter::window);
          },
      .quitProcess =
          [&hub](const core::ProcessSample& process, core::TerminationMode mode, std::optional<core::Date> seenAt) {
            requestQuit(hub, process, mode, ConfirmedAction::Presenter::window, {}, seenAt);
          },
      .showInFiles = [&hub](const core::AppIdentity& app) { showInFinder(hub, app); },
      .alertsMuted = [&hub](const std::string& appID) { return hub.alertSettings().mutedAppIDs.contains(appID); },
      .setAlertsMuted = [&hub](bool muted, const std::string& appID) { hub.setAlertsMuted(muted, appID); },
      .allowsReverseLookups = [&hub] { return hub.preferences().boolean("allowReverseDNSLookups").value_or(false); },
  };
}

NetworkTabServices networkTabServices(AppServices& hub) {
  return {
      .runner = hub.runner(),
      .details = hub.networkDetails(),
      .interfaces = hub.networkInterfaces(),
      .dataBudget = hub.dataBudget(),
      .networkHistory = hub.networkHistory(),
      .wifiChannels = hub.wifiChannels(),
      .openPorts = hub.openPorts(),
      .whenModelsReplaced = hubFeed(hub, &AppServices::pageModelsChanged),
      .metrics = hub.metrics(),
      .projects = hub.projects(),
      .history = [&hub] { return hub.history(); },
      .dataBudgetWarningPercent =
          [&hub] { return hub.alertSettings().settings(core::AlertRule::dataBudget).threshold; },
  };
}

MetricPageServices metricPageServices(AppServices& hub, MainWindowState& window) {
  return metricPageServices(hub, window, hub.metrics());
}

MetricPageServices metricPageServices(AppServices& hub, MainWindowState& window, LiveMetrics& metrics) {
  return {
      .metrics = metrics,
      .hotspot = hub.hotspot(),
      .appHistory = hub.appHistory(),
      .window = window,
      .page = hub.pageServices(),
      .mountedDrives = hub.mountedDrives(),
      .preferences = hub.preferences(),
      .alertSettings = [&hub]() -> const core::AlertSettings& { return hub.alertSettings(); },
      .whenAlertSettingsChange = hubFeed(hub, &AppServices::alertSettingsChanged),
      .appList = appListServices(hub),
      .signatures = {.model = hub.signatures(),
                     .whenModelsReplaced = hubFeed(hub, &AppServices::pageModelsChanged),
                     .metrics = hub.metrics(),
                     .runner = hub.runner()},
      .networkCardsAbove = [&hub] { return makeNetworkFirstCards(networkTabServices(hub)); },
      .networkCardsBelow = [&hub] { return makeNetworkSecondCards(networkTabServices(hub)); },
  };
}

QWidget* makeMetricPage(MetricTab tab, AppServices& hub, MainWindowState& window) {
  return new MetricTabPage(tab, metricPageServices(hub, window));
}

}  // namespace ombrelith::ui
