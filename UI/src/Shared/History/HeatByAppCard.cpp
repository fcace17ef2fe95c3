/*
 * Works out which apps keep the computer warm and shows each with a bar, or a single sentence
 * where there is nothing to rank. reload hands read to the base's load, which runs it off the
 * interface thread; the answer lands in result_ and refresh rebuilds the content from it. result_
 * has two levels: the outer optional is empty until the first answer arrives, the inner one when
 * there are too few temperature points. refresh and texts branch on the same states, so they must
 * change together.
 */
#include "Shared/History/HeatByAppCard.h"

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
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

constexpr double heatLookBack = 2'419'200;  // 28 days

}  // namespace

// The earlier limit wins: 7 days kept is 604'800 seconds, less than the 2'419'200 of the
// look-back, so the start is a week ago. A retention of zero or less counts as one day, so the
// window is never empty.
core::Date fourWeeksBack(core::Date now, std::int64_t retentionDays) {
  const double kept = static_cast<double>(std::max<std::int64_t>(retentionDays, 1)) * 86'400;
  return now - std::chrono::duration<double>(std::min(heatLookBack, kept));
}

// refresh comes first so that the busy row stands in the card until the load answers. Both calls
// belong here and not in the base constructor, where these overrides do not exist yet.
HeatByAppCard::HeatByAppCard(std::shared_ptr<core::DailyHistoryStore> store, PageServices& services,
                             core::Preferences& preferences)
    : InsightCard(services), store_(std::move(store)), preferences_(preferences) {
  refresh();
  reload();
}

// Static and given all it needs, because it runs off the interface thread and must not touch the
// card's members. The temperature series is read first: when it is too short the app queries are
// skipped.
HeatByAppCard::Result HeatByAppCard::read(core::DailyHistoryStore& store, core::Date now, std::int64_t retentionDays) {
  const core::Date since = fourWeeksBack(now, retentionDays);
  const auto temperature = heatSeries(store, core::Metric::cpuTemperature, std::nullopt, since, now);
  if (temperature.size() < static_cast<std::size_t>(core::HeatByApp::minimumBuckets)) return std::nullopt;
  auto ranked = store.topApps(core::Metric::cpu, since, now, candidates);
  std::unordered_map<core::AppIdentity, std::vector<core::SeriesPoint>> apps;
  // A ranking the store could not give counts as no candidates, and rank then gets an empty map.
  for (const auto& candidate : ranked ? *ranked : std::vector<core::AppTotal>{})
    apps[candidate.app] = heatSeries(store, core::Metric::cpu, candidate.app.id, since, now);
  return core::HeatByApp::rank(temperature, apps);
}

// Nothing before the first answer, one sentence for too little history or a cool computer, else
// the warm threshold as the last line, preceded by the "no app" sentence when no app ranks.
// refresh relies on this order when it takes front and back.
std::vector<std::string> HeatByAppCard::texts(const std::optional<Result>& result,
                                              const core::Preferences& preferences) {
  if (!result) return {};
  if (!*result) return {uiText("A few days of history are needed to tell which apps keep your computer warm.")};
  const auto degrees = [&](double celsius) {
    return core::Formatters::temperature(celsius, {}, core::currentTemperatureUnit(preferences));
  };
  const auto& ranked = **result;
  if (ranked.staysCool())
    return {uiText("Your computer stays cool: even its warmest quarter-hour of the last 4 weeks averaged %@.",
                   degrees(ranked.warmest))};
  std::vector<std::string> lines;
  if (ranked.apps.empty()) lines.push_back(uiText("No app stands out in your computer's warmest hours."));
  lines.push_back(uiText("Your computer's warmest tenth of the last 4 weeks: %@ and up.", degrees(ranked.warmFrom)));
  return lines;
}

std::string HeatByAppCard::rowText(const core::AppHeat& heat) {
  return uiText("%@ when warm · %@ usually", core::Formatters::percent(heat.warmShare * 100, 0),
                core::Formatters::percent(heat.usualShare * 100, 0));
}

void HeatByAppCard::reload() {
  // The preference is read here, on the interface thread, and passed by value. The work also holds
  // its own share of the store, so setStore can replace store_ while a read is running.
  const auto retention = PreferenceRead::historyRetentionDays(preferences_);
  load([store = store_, retention] { return read(*store, core::ReferenceClock::now(), retention); },
       [this](Result result) {
         result_ = std::move(result);
         refresh();
       });
}

void HeatByAppCard::refresh() {
  clearContent();
  if (!result_) {
    content_->addWidget(cardBusy(80));
    return;
  }
  const auto lines = texts(result_, preferences_);
  // result_ is filled from here on, so texts gave at least one line and front is valid.
  if (!*result_ || (*result_)->staysCool()) {
    content_->addWidget(cardWrapped(lines.front()));
    return;
  }
  for (const auto& heat : (*result_)->apps) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new AppIconView(heat.app, Tokens::IconSize::small));
    auto* name = new CardElidedLabel(heat.app.name, Tokens::Typography::body(), false, Qt::ElideRight);
    // A fixed width makes the bars of all rows start at the same place.
    name->setFixedWidth(140);
    row->addWidget(name);
    auto* bar = new QProgressBar;
    bar->setRange(0, 1000);
    // The bar counts in thousandths: a share of 0.256 becomes 256. The clamp keeps the value in
    // the bar's range, as QProgressBar ignores values outside it.
    bar->setValue(static_cast<int>(std::clamp(heat.warmShare, 0.0, 1.0) * 1000));
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    bar->setMaximumHeight(6);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, Tokens::Colors::system(SystemColor::orange, desktopColorScheme()));
    bar->setPalette(palette);
    row->addWidget(bar, 1);
    row->addWidget(cardLabel(rowText(heat), cardDigitsFont(Tokens::Typography::subheadline()), true));
    content_->addLayout(row);
  }
  // With no apps lines holds two sentences, so front and back differ; with apps it holds only the
  // threshold, shown once below the rows.
  if ((*result_)->apps.empty()) content_->addWidget(cardWrapped(lines.front()));
  content_->addWidget(heatTertiary(lines.back()));
}

}  // namespace ombrelith::ui
