/*
 * Stacks the network cards into two parentless holder widgets that the caller places. Both stacks
 * take the same steps: the models get a timing built from the services, then cards are made over
 * those models and added to a column. Two cards of the second stack take their visibility from the
 * interface list, and its last entry is a slot that swaps its card when the services announce
 * replaced models.
 */
#include "UI/Pages/Network/NetworkTabCards.h"

#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "Core/Foundation/Date.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Network/ConnectionCard.h"
#include "UI/Pages/Network/DataBudgetCard.h"
#include "UI/Pages/Network/NetworkHistoryCard.h"
#include "UI/Pages/Network/NetworkInterfacesCard.h"
#include "UI/Pages/Network/OpenPortsCard.h"
#include "UI/Pages/Network/WiFiChannelsCard.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Network/DataBudgetModel.h"
#include "UI/Shared/Network/NetworkDetailsModel.h"
#include "UI/Shared/Network/NetworkHistoryModel.h"
#include "UI/Shared/Network/NetworkInterfacesModel.h"
#include "UI/Shared/Network/OpenPortsModel.h"
#include "UI/Shared/Network/WiFiChannelsModel.h"
#include "UI/Shared/Projects/ProjectsModel.h"

namespace ombrelith::ui {

namespace {

// Live timing with just the runner exchanged for the one the services carry.
NetworkTiming networkTabTiming(const NetworkTabServices& services) {
  auto timing = NetworkTiming::live();
  timing.runner = services.runner;
  return timing;
}

QVBoxLayout* networkTabColumn(QWidget& holder) {
  auto* column = new QVBoxLayout(&holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  return column;
}

// Holds the open-ports card of the app's current model.
class OpenPortsSlot : public QWidget {
 public:
  explicit OpenPortsSlot(const NetworkTabServices& services) : services_(services) {
    column_ = networkTabColumn(*this);
    services_.whenModelsReplaced(*this, [this] { follow(); });
    follow();
  }

 private:
  // Runs from the constructor and again at each announcement. A null model, or the one already
  // shown, leaves the present card alone, so an announcement about other models doesn't rebuild
  // it.
  void follow() {
    const auto& model = services_.openPorts;
    if (!model || model.get() == shown_) return;
    shown_ = model.get();
    model_ = model;  // kept while its card shows
    model->setTiming(networkTabTiming(services_));
    // Qt takes a deleted widget out of its layout, so the column is left with just the new card.
    // On the first run the pointer is null and the delete does nothing.
    delete card_;
    card_ = new OpenPortsCard(*model, {services_.metrics, services_.projects});
    column_->addWidget(card_);
  }

  NetworkTabServices services_;
  QVBoxLayout* column_;
  std::shared_ptr<OpenPortsModel> model_;
  const OpenPortsModel* shown_ = nullptr;
  QPointer<OpenPortsCard> card_;
};

}  // namespace

// An empty interface list counts as no Wi-Fi, so the card stays hidden until a list with a Wi-Fi
// entry arrives.
void showWithWiFiOnly(QWidget& card, NetworkInterfacesModel& interfaces) {
  const auto follow = [&card, &interfaces] {
    card.setVisible(std::ranges::any_of(interfaces.interfaces(), [](const core::NetworkInterfaceInfo& info) {
      return info.kind == core::NetworkInterfaceInfo::Kind::wifi;
    }));
  };
  // With the card as the connection's context, Qt drops the connection when the card goes, and the
  // captured references go unused from then on. The signal tells of later changes only, hence the
  // direct call below.
  QObject::connect(&interfaces, &NetworkInterfacesModel::interfacesChanged, &card, follow);
  follow();
}

QWidget* makeNetworkFirstCards(const NetworkTabServices& services) {
  auto* holder = new QWidget;
  auto* column = networkTabColumn(*holder);
  services.details.setTiming(networkTabTiming(services));
  services.interfaces.setTiming(networkTabTiming(services));
  column->addWidget(new ConnectionCard(services.details));
  column->addWidget(new NetworkInterfacesCard(services.interfaces));
  return holder;
}

QWidget* makeNetworkSecondCards(const NetworkTabServices& services) {
  auto* holder = new QWidget;
  auto* column = networkTabColumn(*holder);
  const auto timing = networkTabTiming(services);
  services.dataBudget.setTiming(timing);
  services.networkHistory.setTiming(timing);
  services.wifiChannels.setTiming(timing);
  // Copies the function without calling it; fetching the store is left to the cards.
  const std::function<std::shared_ptr<core::HistoryStore>()> history = services.history.get();
  const auto now = [] { return core::ReferenceClock::now(); };
  column->addWidget(
      new DataBudgetCard(services.dataBudget, {history, services.dataBudgetWarningPercent.get(), now, timing}));
  auto* wifiHistory = new NetworkHistoryCard(services.networkHistory, {history, now, timing});
  auto* wifiChannels = new WiFiChannelsCard(services.wifiChannels, {now, timing});
  // The casts give both list entries one type; with two different pointer types the braced list
  // would not compile.
  for (QWidget* card : {static_cast<QWidget*>(wifiHistory), static_cast<QWidget*>(wifiChannels)}) {
    showWithWiFiOnly(*card, services.interfaces);
    column->addWidget(card);
  }
  column->addWidget(new OpenPortsSlot(services));
  return holder;
}

}  // namespace ombrelith::ui
