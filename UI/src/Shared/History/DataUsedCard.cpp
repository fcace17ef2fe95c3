/*
 * Draws a card with the network traffic of a time range: a headline with the total, then one row
 * per app with icon, name, bar and bytes. reload() runs read() through the services' runner and
 * keeps the answer in loaded_; refresh() rebuilds the whole card from loaded_ and range_. A change
 * of range or of the history generation starts a new load, while a change of appearance only
 * redraws what is already held.
 */
#include "Shared/History/DataUsedCard.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>
#include <unordered_map>

#include "Core/Devices/BatteryForecast.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Slowdown/MacReportText.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Platform/DesktopEntries.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/ChartKit.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/FlowLayout.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

DataUsedCard::DataUsedCard(std::shared_ptr<core::DailyHistoryStore> store, core::HistoryRange range,
                           PageServices& services, AppHistoryModel& appHistory)
    : store_(std::move(store)), range_(range), services_(services), appHistory_(appHistory) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  content_ = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  content_->setContentsMargins(pad, pad, pad, pad);
  content_->setSpacing(8);
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] { reload(); });
  connect(&Tokens::customization(), &Customization::changed, this, [this] {
    const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
    content_->setContentsMargins(pad, pad, pad, pad);
    refresh();
  });
  // The first refresh() draws from an empty Loaded, so the card has content while the first load
  // is still under way.
  refresh();
  reload();
}

// Touches no member, so it can run away from the interface thread. The two queries stand alone: if
// one fails, its part stays empty or 0 and the other is still used. The total is asked for
// separately because the app list stops at appLimit and its sum could fall short.
DataUsedCard::Loaded DataUsedCard::read(core::DailyHistoryStore& store, core::HistoryRange range, core::Date now) {
  const core::Date from = now - core::duration(range);
  const std::vector<core::Metric> metrics{core::Metric::netIn, core::Metric::netOut};
  Loaded loaded;
  auto apps = store.appTotals(metrics, from, now, appLimit);
  if (apps) loaded.apps = std::move(*apps);
  auto total = store.total(metrics, from, now);
  if (total) loaded.total = *total;
  return loaded;
}

std::string DataUsedCard::headline() const {
  return uiText("%@ sent and received · %@", core::Formatters::bytes(loaded_.total), core::label(range_));
}

void DataUsedCard::setRange(core::HistoryRange range) {
  if (range == range_) return;
  range_ = range;
  refresh();  // the headline's label follows at once; the figures at the next load
  reload();
}

void DataUsedCard::reload() {
  // Numbers each load so that only the newest may fill the card. If load 3 is still running when a
  // range change starts load 4, the answer to 3 finds pass_ at 4 and is dropped. The worker
  // dereferences the store, so it must not be null here.
  const auto pass = ++pass_;
  loadOffInterfaceThread(
      services_.runner(), this,
      [store = store_, range = range_] { return read(*store, range, core::ReferenceClock::now()); },
      [this, pass](Loaded loaded) {
        if (pass != pass_) return;  // an answer for an older range or generation
        loaded_ = std::move(loaded);
        refresh();
      });
}

namespace {}  // namespace

void DataUsedCard::refresh() {
  // A std::function because the lambda calls itself for nested layouts, such as the grid of app
  // rows. Deleting a layout doesn't delete the widgets it arranges, so they have to go one by one
  // before their layout does.
  std::function<void(QLayout*)> empty = [&](QLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
      if (item->layout()) empty(item->layout());
      delete item->widget();
      delete item;
    }
  };
  empty(content_);
  auto* headlineLabel = cardLabel(headline(), cardDigitsFont(Tokens::Typography::subheadline()), true);
  headlineLabel->setWordWrap(true);
  content_->addWidget(headlineLabel);
  if (loaded_.apps.empty()) {
    content_->addWidget(cardLabel(uiText("No network use recorded yet."), Tokens::Typography::body(), true));
    return;
  }
  // Takes the first app as the largest, so the bars rely on the store returning the apps in
  // falling order. With 800 and 200 bytes the bars fill 1 and 0.25 of their width.
  const double largest = loaded_.apps.front().value;
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  // One grid for all rows keeps the columns aligned. Names are held to 180 pixels and elided, and
  // the bar column takes the width that is left.
  grid->setColumnMinimumWidth(1, 180);
  grid->setColumnStretch(2, 1);
  grid->setColumnMinimumWidth(3, 80);
  int line = 0;
  for (const auto& app : loaded_.apps) {
    grid->addWidget(new AppIconView(app.app, Tokens::IconSize::small), line, 0);
    auto* name = new CardElidedLabel(app.app.name, Tokens::Typography::body(), false, Qt::ElideRight);
    name->setFixedWidth(180);
    grid->addWidget(name, line, 1);
    grid->addWidget(new ShareBar(largest > 0 ? app.value / largest : 0, MetricTab::network), line, 2, Qt::AlignVCenter);
    auto* bytes = cardLabel(core::Formatters::bytes(app.value), cardDigitsFont(Tokens::Typography::body()), true);
    bytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(bytes, line, 3);
    ++line;
  }
  content_->addLayout(grid);
}

void DataUsedCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
