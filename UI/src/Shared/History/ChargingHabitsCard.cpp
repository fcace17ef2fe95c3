/*
 * Turns about four weeks of battery history into written advice, one row with an icon and a text
 * for each item. reload() reads the retention preference and has read() gather three series and
 * analyse them; the result lands in habits_, and refresh() draws it. habits_ is an optional within
 * an optional, because still loading and too little history are shown differently. adviceText()
 * and adviceSymbol() each pick by the kind of advice and have to be extended together.
 */
#include "Shared/History/ChargingHabitsCard.h"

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

// Puts up the busy placeholder first, as habits_ is still empty, and then starts the load.
ChargingHabitsCard::ChargingHabitsCard(std::shared_ptr<core::DailyHistoryStore> store, PageServices& services,
                                       core::Preferences& preferences)
    : InsightCard(services), store_(std::move(store)), preferences_(preferences) {
  refresh();
  reload();
}

// Estimates how long one bucket lasts from the spacing of neighbouring points. Points at 0, 900
// and 2700 seconds have gaps of 900 and 1800 and give 900, so a hole in the recording doesn't
// stretch the result as an average would.
double ChargingHabitsCard::bucketGaps(const std::vector<core::SeriesPoint>& level) {
  const std::size_t count = std::min<std::size_t>(20, level.size());
  std::optional<double> smallest;
  // Starts at 1 because each step looks back one point; with none or one, the loop doesn't run and
  // smallest stays empty.
  for (std::size_t i = 1; i < count; ++i) {
    const double gap = core::referenceSeconds(level[i].at) - core::referenceSeconds(level[i - 1].at);
    if (!smallest || gap < *smallest) smallest = gap;
  }
  // A gap of 0 or less would make every bucket count for nothing.
  if (!smallest || !(*smallest > 0)) return defaultBucket;
  return *smallest;
}

ChargingHabitsCard::Habits ChargingHabitsCard::read(core::DailyHistoryStore& store, core::Date now,
                                                    std::int64_t retentionDays) {
  // All three series share this start and the same end, so they cover one window, and the start
  // takes the retention setting into account.
  const core::Date since = fourWeeksBack(now, retentionDays);
  const auto level = heatSeries(store, core::Metric::batteryLevel, std::nullopt, since, now);
  const auto onBattery = heatSeries(store, core::Metric::onBattery, std::nullopt, since, now);
  const auto temperature = heatSeries(store, core::Metric::cpuTemperature, std::nullopt, since, now);
  // The bucket length comes from the level series alone and is applied to the analysis as a whole.
  return core::ChargingHabits::read(level, onBattery, temperature, bucketGaps(level));
}

// Tries the kinds in turn; whatever matches none of the three gets the closing text that nothing
// needs to change. Units are converted on the way: 2.5 hours become 9,000 seconds, and a share of
// 0.4 becomes 40 percent.
std::string ChargingHabitsCard::adviceText(const core::ChargingHabits::Advice& advice) {
  using H = core::ChargingHabits;
  if (const auto* full = std::get_if<H::SitsAtFull>(&advice))
    return uiText(
        "It sat plugged in at full charge about %@ a day. A charge limit, where your computer offers one, holds it "
        "short of full until you need it, which is easier on the battery.",
        core::Formatters::hoursAndMinutes(full->hours * 3'600, 1));
  if (const auto* warm = std::get_if<H::ChargesWarm>(&advice))
    return uiText(
        "%@ of its charging happened while your computer ran warm. Heat while charging wears a battery fastest; "
        "charging during lighter work helps.",
        core::Formatters::percent(warm->share * 100, 0));
  if (const auto* low = std::get_if<H::RunsLow>(&advice))
    return uiText("It ran down under 10% %lld times in 4 weeks. Plugging in a little sooner is easier on the battery.",
                  low->times);
  return uiText("Nothing to change: it doesn't sit at full for long, charge while hot, or run low often.");
}

// Checks the same kinds as adviceText(), with the checkmark for what is left, so a new kind
// without a branch here would look like good news.
std::string ChargingHabitsCard::adviceSymbol(const core::ChargingHabits::Advice& advice) {
  using H = core::ChargingHabits;
  if (std::holds_alternative<H::SitsAtFull>(advice)) return "battery.100percent.bolt";
  if (std::holds_alternative<H::ChargesWarm>(advice)) return "thermometer.high";
  if (std::holds_alternative<H::RunsLow>(advice)) return "battery.25percent";
  return "checkmark.circle";
}

void ChargingHabitsCard::reload() {
  // Read before the load starts, so the work carries a plain number and doesn't touch the card's
  // reference to the preferences.
  const auto retention = PreferenceRead::historyRetentionDays(preferences_);
  load([store = store_, retention] { return read(*store, core::ReferenceClock::now(), retention); },
       [this](Habits habits) {
         habits_ = std::move(habits);
         refresh();
       });
}

void ChargingHabitsCard::refresh() {
  clearContent();
  // The outer optional: empty until the first load has delivered.
  if (!habits_) {
    content_->addWidget(cardBusy(80));
    return;
  }
  // The inner optional: a load has finished, but the history was too short to judge.
  if (!*habits_) {
    content_->addWidget(cardWrapped(uiText("A few days of history are needed to say how the battery is charged.")));
    return;
  }
  const auto scheme = desktopColorScheme();
  const auto advice = (*habits_)->advice();
  for (const auto& item : advice) {
    const bool fine = std::holds_alternative<core::ChargingHabits::Fine>(item);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* icon = new QLabel;
    const QColor tint = Tokens::Colors::system(fine ? SystemColor::green : SystemColor::orange, scheme);
    // The pixmap is sized in device pixels and then told its ratio, so drawing still uses 16 by 16
    // units. At a ratio of 2 it holds 32 by 32 pixels and the icon stays sharp.
    QPixmap pixmap(QSize(16, 16) * devicePixelRatioF());
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    // A new QPixmap starts with undefined content, which would show around the symbol.
    pixmap.fill(Qt::transparent);
    {
      // The block ends the painter before the label takes the pixmap; copying one that is still
      // being painted on is to be avoided in Qt.
      QPainter painter(&pixmap);
      Symbols::paint(painter, adviceSymbol(item), QRectF(0, 0, 16, 16), tint);
    }
    icon->setPixmap(pixmap);
    markDecorative(icon);  // the advice beside it says it
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = cardLabel(adviceText(item), Tokens::Typography::body(), false);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    content_->addLayout(row);
  }
  auto* footer = new QHBoxLayout;
  footer->addWidget(heatTertiary(uiText("Advice only: Ombrelith never changes how your computer charges.")), 1);
  // The size is tested first, so front() isn't called on an empty list.
  const bool onlyFine = advice.size() == 1 && std::holds_alternative<core::ChargingHabits::Fine>(advice.front());
  if (!onlyFine) {
    auto* settings = new QPushButton(QString::fromStdString(uiText("Power Settings…")));
    // The desktop's power settings where they are installed; else nothing
    // happens. An argument vector, never a shell.
    connect(settings, &QPushButton::clicked, this, [] { QProcess::startDetached("gnome-control-center", {"power"}); });
    footer->addWidget(settings);
  }
  content_->addLayout(footer);
}

}  // namespace ombrelith::ui
