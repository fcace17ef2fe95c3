#include "UI/Pages/Network/NetworkTabCards.h"

#include <QPointer>
#include <QVBoxLayout>
#include <set>

#include "Core/Rules/AlertRule.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Network/ConnectionCard.h"
#include "UI/Pages/Network/DataBudgetCard.h"
#include "UI/Pages/Network/DataBudgetModel.h"
#include "UI/Pages/Network/NetworkDetailsModel.h"
#include "UI/Pages/Network/NetworkHistoryCard.h"
#include "UI/Pages/Network/NetworkHistoryModel.h"
#include "UI/Pages/Network/NetworkInterfacesCard.h"
#include "UI/Pages/Network/NetworkInterfacesModel.h"
#include "UI/Pages/Network/OpenPortsCard.h"
#include "UI/Pages/Network/OpenPortsModel.h"
#include "UI/Pages/Network/WiFiChannelsCard.h"
#include "UI/Pages/Network/WiFiChannelsModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {

namespace {

NetworkTiming networkTabTiming(AppServices& hub) {
  auto timing = NetworkTiming::live();
  timing.runner = hub.runner();
  return timing;
}

QVBoxLayout* networkTabColumn(QWidget& holder) {
  auto* column = new QVBoxLayout(&holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  return column;
}

// Holds the open-ports card of the hub's current model.
class OpenPortsSlot : public QWidget {
 public:
  explicit OpenPortsSlot(AppServices& hub) : hub_(hub) {
    column_ = networkTabColumn(*this);
    connect(&hub_, &AppServices::pageModelsChanged, this, &OpenPortsSlot::follow);
    follow();
  }

 private:
  void follow() {
    const auto& model = hub_.openPorts();
    if (!model || model.get() == shown_) return;
    shown_ = model.get();
    model_ = model;  // kept while its card shows
    model->setTiming(networkTabTiming(hub_));
    delete card_;
    card_ = new OpenPortsCard(*model, {hub_.metrics(), hub_.projects()});
    column_->addWidget(card_);
  }

  AppServices& hub_;
  QVBoxLayout* column_;
  std::shared_ptr<OpenPortsModel> model_;
  const OpenPortsModel* shown_ = nullptr;
  QPointer<OpenPortsCard> card_;
};

}  // namespace

QWidget* makeNetworkFirstCards(AppServices& hub) {
  auto* holder = new QWidget;
  auto* column = networkTabColumn(*holder);
  hub.networkDetails().setTiming(networkTabTiming(hub));
  hub.networkInterfaces().setTiming(networkTabTiming(hub));
  column->addWidget(new ConnectionCard(hub.networkDetails()));
  column->addWidget(new NetworkInterfacesCard(hub.networkInterfaces()));
  return holder;
}

QWidget* makeNetworkSecondCards(AppServices& hub) {
  auto* holder = new QWidget;
  auto* column = networkTabColumn(*holder);
  const auto timing = networkTabTiming(hub);
  hub.dataBudget().setTiming(timing);
  hub.networkHistory().setTiming(timing);
  hub.wifiChannels().setTiming(timing);
  const auto history = [&hub] { return hub.history(); };
  const auto now = [] { return core::ReferenceClock::now(); };
  column->addWidget(new DataBudgetCard(
      hub.dataBudget(),
      {history, [&hub] { return hub.alertSettings().settings(core::AlertRule::dataBudget).threshold; }, now, timing}));
  column->addWidget(new NetworkHistoryCard(hub.networkHistory(), {history, now, timing}));
  column->addWidget(new WiFiChannelsCard(hub.wifiChannels(), {now, timing}));
  column->addWidget(new OpenPortsSlot(hub));
  return holder;
}

}  // namespace ombrelith::ui
