#pragma once

// The Network tab's cards, built for the metric page from the app's models:
// above the app list the connection and the network interfaces (after the
// hotspot card), below it the data budget, Wi-Fi and networks, crowded
// channels and open ports, in this order. Their blocking reads run on the
// app's runner.

#include <QWidget>
#include <functional>
#include <memory>

#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Foundation/Required.h"
#include "UI/Shared/Pages/ChangeFeed.h"

namespace ombrelith::core {
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class DataBudgetModel;
class LiveMetrics;
class NetworkDetailsModel;
class NetworkHistoryModel;
class NetworkInterfacesModel;
class OpenPortsModel;
class ProjectsModel;
class WiFiChannelsModel;

// What the tab's cards use of the app. The open-ports model is rebuilt over
// each new open-port source: `openPorts` is where the app keeps the current
// one, and `whenModelsReplaced` tells of a new one.
struct NetworkTabServices {
  const ConfirmedAction::Runner& runner;
  NetworkDetailsModel& details;
  NetworkInterfacesModel& interfaces;
  DataBudgetModel& dataBudget;
  NetworkHistoryModel& networkHistory;
  WiFiChannelsModel& wifiChannels;
  const std::shared_ptr<OpenPortsModel>& openPorts;
  ChangeFeed whenModelsReplaced;
  // The open-ports card names the processes and projects behind a port.
  LiveMetrics& metrics;
  ProjectsModel& projects;
  // The recorded history as it stands when a card reloads.
  Required<std::function<std::shared_ptr<core::HistoryStore>()>> history;
  // The data budget alert's warning threshold, in percent of the budget.
  Required<std::function<double()>> dataBudgetWarningPercent;
};

// Shows `card` only while one of the machine's interfaces is Wi-Fi: the
// cards about Wi-Fi (its history, the channel scan) have nothing to show or
// do without one.
void showWithWiFiOnly(QWidget& card, NetworkInterfacesModel& interfaces);

// The connection card and the interfaces card, one above the other.
QWidget* makeNetworkFirstCards(const NetworkTabServices& services);
// The four cards below the app list. The open-ports card follows the app's
// open-ports model: a new model gets a new card at once.
QWidget* makeNetworkSecondCards(const NetworkTabServices& services);

}  // namespace ombrelith::ui
