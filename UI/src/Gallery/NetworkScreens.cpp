// The Network tab's cards for the gallery, each alone at a common width: the
// interfaces with the primary one open, the data budget without an
// allowance, with one and with its editor, Wi-Fi and networks over a day and
// a week, crowded channels after a scan, and open ports with the firewall.

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>

#include "Core/Foundation/Preferences.h"
#include "Projects/OpenPorts.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSoftwareAndNetwork.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Network/ConnectionCard.h"
#include "UI/Pages/Network/DataBudgetCard.h"
#include "UI/Pages/Network/NetworkHistoryCard.h"
#include "UI/Pages/Network/NetworkInterfacesCard.h"
#include "UI/Pages/Network/OpenPortsCard.h"
#include "UI/Pages/Network/WiFiChannelsCard.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/MainWindowState.h"
#include "UI/Shared/Network/DataBudgetModel.h"
#include "UI/Shared/Network/NetworkHistoryModel.h"
#include "UI/Shared/Network/NetworkInterfacesModel.h"
#include "UI/Shared/Network/OpenPortsModel.h"
#include "UI/Shared/Network/WiFiChannelsModel.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryMetrics.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

constexpr int networkScreenWidth = 760;

// Runs every read at once and never comes back for another pass.
NetworkTiming networkScreenTiming() {
  return {[](std::function<void()> work) { work(); }, nullptr};
}

QImage networkCardImage(ScreenStage& stage, QWidget& card) {
  card.resize(networkScreenWidth, 200);
  card.show();
  settleScreenEvents();
  // As tall as the tab's column makes it: a card whose height follows its
  // width gets that height, not its size hint (a wrapped label's hint is the
  // lines it takes at a guessed narrow width, which would leave rows blank).
  const int height = card.layout() && card.layout()->hasHeightForWidth()
                         ? card.layout()->totalHeightForWidth(networkScreenWidth)
                         : card.sizeHint().height();
  card.resize(networkScreenWidth, height);
  return stage.grab(card);
}

// A firewall that is on, as firewalld or ufw would tell it.
class NetworkScreenPorts final : public projects::OpenPortSource {
 public:
  projects::OpenPortsReading read(bool includingFirewall) override {
    auto reading = projects::SimulatedOpenPorts().read(includingFirewall);
    reading.firewallOn = true;
    reading.stealthOn.reset();
    return reading;
  }
};

QImage networkBudgetImage(ScreenStage& stage, std::optional<core::DataBudget> budget, bool editing) {
  DataBudgetModel model(stage.preferences());
  model.setTiming(networkScreenTiming());
  model.setBudget(budget);
  auto& hub = stage.services();
  DataBudgetCard card(model, {[&hub] { return hub.history(); }, [] { return 80.0; },
                              [] { return core::ReferenceClock::now(); }, networkScreenTiming()});
  QImage image;
  if (editing) {
    DataBudgetEditor editor(budget, [](auto) {});
    editor.adjustSize();
    image = stage.grab(editor);
  } else {
    image = networkCardImage(stage, card);
  }
  (void)stage.preferences().remove(PreferenceKey::dataBudget);
  return image;
}

QImage networkHistoryImage(ScreenStage& stage, NetworkHistoryModel::Span span) {
  NetworkHistoryModel model;
  model.setTiming(networkScreenTiming());
  model.setSpan(span);
  auto store = std::make_shared<simulated::SimulatedHistoryStore>();
  NetworkHistoryCard card(
      model, {[store] { return store; }, [] { return core::ReferenceClock::now(); }, networkScreenTiming()});
  return networkCardImage(stage, card);
}

}  // namespace

void addNetworkScreens(ScreenList& list) {
  // The tab scrolled to its end: the cards below the app list.
  list.push_back({"network", "tab-every-card", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    MainWindowState window;
                    std::unique_ptr<QWidget> page(makeMetricPage(MetricTab::network, services, window));
                    page->resize(1000, 1400);
                    page->show();
                    settleScreenEvents();
                    // The cards below the app list, scrolled to as a person would.
                    if (auto* scroll = page->findChild<QScrollArea*>())
                      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                    return stage.grab(*page);
                  }});
  list.push_back({"network", "interfaces-primary-open", {1}, [](ScreenStage& stage) {
                    NetworkInterfacesModel model(std::make_shared<simulated::SimulatedNetworkInterfaces>());
                    model.setTiming(networkScreenTiming());
                    NetworkInterfacesCard card(model);
                    return networkCardImage(stage, card);
                  }});
  list.push_back({"network", "budget-none", {1}, [](ScreenStage& stage) {
                    return networkBudgetImage(stage, std::nullopt, false);
                  }});
  list.push_back({"network", "budget-set", {1}, [](ScreenStage& stage) {
                    return networkBudgetImage(stage, core::DataBudget(50e9, 1), false);
                  }});
  list.push_back({"network", "budget-editor", {1, 2}, [](ScreenStage& stage) {
                    return networkBudgetImage(stage, core::DataBudget(12.5e9, 15), true);
                  }});
  list.push_back({"network", "wifi-day", {1}, [](ScreenStage& stage) {
                    return networkHistoryImage(stage, NetworkHistoryModel::Span::day);
                  }});
  list.push_back({"network", "wifi-week", {1}, [](ScreenStage& stage) {
                    return networkHistoryImage(stage, NetworkHistoryModel::Span::week);
                  }});
  list.push_back({"network", "channels-scanned", {1}, [](ScreenStage& stage) {
                    WiFiChannelsModel model(std::make_shared<simulated::SimulatedWiFiScan>());
                    model.setTiming(networkScreenTiming());
                    WiFiChannelsCard card(model, {[] { return core::ReferenceClock::now(); }, networkScreenTiming()});
                    model.scan(core::ReferenceClock::now());
                    return networkCardImage(stage, card);
                  }});
  list.push_back({"network", "open-ports-firewall", {1}, [](ScreenStage& stage) {
                    OpenPortsModel model(std::make_shared<NetworkScreenPorts>());
                    model.setTiming(networkScreenTiming());
                    // The projects as the Projects page found them: one listener is a dev server.
                    stage.services().models().projects().refresh();
                    settleScreenEvents();
                    OpenPortsCard card(model, {stage.services().metrics(), stage.services().models().projects()});
                    return networkCardImage(stage, card);
                  }});
}

}  // namespace ombrelith::ui
