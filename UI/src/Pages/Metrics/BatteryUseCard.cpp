/*
 * Lists the apps that used the battery or the computer's energy, under a header about the time
 * covered, the battery's health and the charger, and offers a combo box to choose that time.
 * BatteryUseRules reads the history store into one BatteryUseLoad and turns it into texts and rows
 * without touching widgets. BatteryUseList fetches such a load through loadOffInterfaceThread,
 * keeps the newest and redraws from it; live changes redraw only the header. Showing the list
 * starts a read and the repeating timer, hiding it stops the timer. The picker doesn't call the
 * list: it keeps its own span and range and emits spanChanged.
 */
#include "UI/Pages/Metrics/BatteryUseCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "Core/Devices/BatteryForecast.h"
#include "Core/Devices/ChargerCheck.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Snapshot.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/BatteryHealthCard.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/HistoryStripModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace BatteryUseRules {

// Asks the one store for three interfaces. A cast that fails, as it does for a null store, leaves
// its part of the result empty while the others are still read. The start is settled first because
// the battery use, the energy shares and the power figures must all cover the same time.
BatteryUseLoad load(const std::shared_ptr<core::HistoryStore>& store, BatteryUseSpan span, core::HistoryRange range,
                    core::Date now) {
  BatteryUseLoad result;
  auto* use = dynamic_cast<core::BatteryUseStore*>(store.get());
  auto* daily = dynamic_cast<core::DailyHistoryStore*>(store.get());
  auto* days = dynamic_cast<core::BatteryHistoryStore*>(store.get());
  core::Date start;
  if (span == BatteryUseSpan::sinceUnplugged) {
    if (use)
      if (auto since = use->onBatterySince(now)) result.unpluggedAt = *since;
    // Without an unplugging (none yet, or none recorded) the last minute.
    start = result.unpluggedAt ? *result.unpluggedAt : now - std::chrono::seconds(60);
  } else {
    start = now - std::chrono::duration_cast<core::Duration>(core::duration(range));
  }
  if (use)
    if (auto answer = use->batteryUse(start, now, rowLimit)) result.use = std::move(*answer);
  // The energy shares are read only when the battery record doesn't count, which is exactly when
  // rows and summary turn to them.
  if (!counts(result.use, span) && daily) {
    auto averages = daily->topApps(core::Metric::energyImpact, start, now, averagesLimit);
    auto shares = percentShares(averages ? *averages : std::vector<core::AppTotal>{});
    // The cut comes after the shares are worked out, so the apps that remain keep their true
    // share. With 40, 30, 20 and 10 percent cut to two rows, they stay 40 and 30 and don't grow to
    // 57 and 43.
    if (shares.size() > static_cast<std::size_t>(rowLimit)) shares.resize(rowLimit);
    result.energy = std::move(shares);
  }
  // Read whichever source supplies the rows, since powerText looks up each listed app here.
  if (daily)
    if (auto power = daily->topApps(core::Metric::energy, start, now, averagesLimit))
      for (const auto& app : *power) result.watts.emplace(app.app.id, app.value);  // the first value wins
  // The health data doesn't depend on the span or the range.
  if (days)
    if (auto answer = days->batteryDays(365)) result.health = std::move(*answer);
  return result;
}

// Seconds on battery needed before the record is used: one minute since unplugging, half an hour
// for a range. Twenty minutes, or 1,200 seconds, are therefore enough for the first and too little
// for the second.
double threshold(BatteryUseSpan span) { return span == BatteryUseSpan::sinceUnplugged ? 60 : 1'800; }

// The single test for which source is used. load, rows and summary all ask it with the same span,
// so what is fetched, listed and described stays in step.
bool counts(const std::optional<core::BatteryUse>& use, BatteryUseSpan span) {
  return use && use->onBatterySeconds >= threshold(span) && !use->apps.empty();
}

// Returns shares as fractions, whichever source they come from. Battery use passes through
// unchanged, while the energy percentages are divided by 100: 40 becomes 0.4, which the list
// multiplies back to 40% for its text.
std::vector<core::AppTotal> rows(const BatteryUseLoad& load, BatteryUseSpan span) {
  std::vector<core::AppTotal> result;
  if (counts(load.use, span)) {
    result = load.use->apps;
  } else {
    result = load.energy;
    for (auto& row : result) row.value /= 100;
  }
  if (result.size() > static_cast<std::size_t>(rowLimit)) result.resize(rowLimit);
  return result;
}

// Empty when neither source has anything to tell. If the span is since unplugged but no time of
// unplugging is known, the text falls back to the hours spent on battery.
std::string summary(const BatteryUseLoad& load, BatteryUseSpan span, bool hasBattery, core::Date now,
                    const core::LocalCalendar& calendar) {
  if (counts(load.use, span)) {
    const auto charge = core::Formatters::percent(load.use->drainedPercent, 0);
    if (span == BatteryUseSpan::sinceUnplugged && load.unpluggedAt) {
      // Compares calendar days, not elapsed time: unplugged at 23:50 and read at 00:10, the time
      // already gets its weekday.
      const bool today = calendar.startOfDay(*load.unpluggedAt) == calendar.startOfDay(now);
      const auto time = today ? HistoryDates::shortTime(*load.unpluggedAt, calendar)
                              : HistoryDates::skeleton(*load.unpluggedAt, calendar, u"EEEjmm");
      return uiText("Unplugged at %@ · used %@", time, charge);
    }
    return uiText("On battery %@ · used %@", core::Formatters::hoursAndMinutes(load.use->onBatterySeconds, 2), charge);
  }
  if (load.energy.empty()) return {};
  return hasBattery ? uiText("Plugged in: how the energy divided up between apps")
                    : uiText("How the energy divided up between apps");
}

// Gives a line only on mains power with a known adapter rating, and only if the check reaches a
// verdict. Otherwise the header hides the label.
std::optional<ChargerLine> chargerLine(const core::Snapshot* snapshot) {
  if (!snapshot || !snapshot->system.battery) return std::nullopt;
  const auto& battery = *snapshot->system.battery;
  if (battery.source != core::BatteryStats::PowerSource::ac) return std::nullopt;
  // Written as not greater than zero so that a rating that is not a number is turned away together
  // with zero and negative ones.
  if (!battery.adapterWatts || !(*battery.adapterWatts > 0)) return std::nullopt;
  // A battery that sits below 95 percent without charging is passed on as held at that level, for
  // instance at 80. At 97 it isn't, and neither is one that is charging.
  const std::optional<double> heldAt =
      !battery.isCharging && battery.percent < 95 ? std::optional<double>(battery.percent) : std::nullopt;
  const auto verdict = core::ChargerCheck::verdict(battery.adapterWatts, battery.systemLoadWatts, heldAt);
  if (!verdict) return std::nullopt;
  return ChargerLine{core::ChargerCheck::text(*verdict), std::holds_alternative<core::ChargerCheck::Short>(*verdict)};
}

// Searches from the end of the list for the last day that has each figure, so capacity and cycles
// may come from different days. If the last day lacks a capacity and the one before has 91, the
// line says 91.
std::string healthLine(const std::vector<core::BatteryDay>& days) {
  std::optional<double> capacity;
  std::optional<std::int64_t> cycles;
  for (auto day = days.rbegin(); day != days.rend() && !capacity; ++day) capacity = day->maxCapacityPercent;
  for (auto day = days.rbegin(); day != days.rend() && !cycles; ++day) cycles = day->cycleCount;
  // The forecast from the cycle count is only a second choice, for when the first one gives no
  // answer.
  auto months = core::BatteryHealthForecast::monthsUntil(80, days);
  if (!months) months = core::BatteryHealthForecast::monthsUntilByCycles(80, days);
  std::string text;
  if (capacity) text = uiText("Health %@", core::Formatters::percent(*capacity, 0)) + " · ";
  if (cycles) text += uiText("Cycles: %lld", *cycles) + " · ";
  // The forecast text always closes the line, so an empty list of days still yields a text,
  // without the health and cycle parts.
  return text + BatteryHealthCard::forecastText(months, capacity);
}

// An app without a power figure gets an empty text, not a zero. The value goes to
// Formatters::power unscaled, so the map must already hold the unit that function takes.
std::string powerText(const BatteryUseLoad& load, const std::string& appID) {
  const auto found = load.watts.find(appID);
  return found == load.watts.end() ? std::string() : core::Formatters::power(found->second);
}

}  // namespace BatteryUseRules

namespace {


// Each row is a layout of its own, so only the fixed width keeps the figures of different rows in
// one column.
QLabel* batteryFigureLabel(const std::string& text, int width, Qt::Alignment alignment) {
  auto* label = cardLabel(text, cardDigitsFont(Tokens::Typography::body()), true);
  label->setFixedWidth(width);
  label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

}  // namespace

BatteryUseList::BatteryUseList(PageServices& services, LiveMetrics& metrics, BatteryUseSpan span,
                               core::HistoryRange range, QWidget* parent)
    : QWidget(parent), services_(services), metrics_(metrics), span_(span), range_(range) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  auto* header = new QVBoxLayout;
  header->setSpacing(4);
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  summary_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), true);
  line->addWidget(summary_);
  // Cut at its head where it does not fit, so the forecast stays.
  health_ = new CardElidedLabel("", cardDigitsFont(Tokens::Typography::subheadline()), true, Qt::ElideLeft);
  health_->setAlignment(Qt::AlignRight);
  line->addWidget(health_, 1);
  header->addLayout(line);
  charger_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), true);
  header->addWidget(charger_);
  column->addLayout(header);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(6);
  column->addLayout(rows_);
  column->addStretch(1);

  timer_ = new QTimer(this);
  timer_->setInterval(BatteryUseRules::reloadSeconds * 1000);
  // Started by the first showing, which also reads the list.
  connect(timer_, &QTimer::timeout, this, &BatteryUseList::reload);
  connect(&services_, &PageServices::historyGenerationChanged, this, &BatteryUseList::reload);
  connect(&metrics_, &LiveMetrics::snapshotChanged, this, &BatteryUseList::refreshHeader);
  connect(&metrics_, &LiveMetrics::hardwareChanged, this, &BatteryUseList::refreshHeader);
  // These two calls only draw the state without data; the first read waits for showEvent.
  refreshHeader();
  refreshRows();
}

// Reads again at each showing, as the timer stood still while the list was hidden. Qt already
// counts the widget as visible here, so reload starts the timer too.
void BatteryUseList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reload();
}

void BatteryUseList::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_->stop();  // nobody sees the list: nothing to keep fresh
}

void BatteryUseList::setSpan(BatteryUseSpan span) {
  if (span == span_) return;
  span_ = span;
  reload();
}

void BatteryUseList::setRange(core::HistoryRange range) {
  if (range == range_) return;
  range_ = range;
  reload();
}

// Runs for the timer, a showing, a new history generation and a change of span or range. Starting
// a QTimer that is running restarts it, so an extra pass moves the next one back and doesn't add
// another.
void BatteryUseList::reload() {
  const auto pass = ++pass_;
  // The next pass 300 seconds after this one, but only while it is seen.
  if (isVisible()) timer_->start();
  // The lambda holds copies of the store, span and range and reads the clock itself, so the time
  // covered ends when the read runs, not when it was requested.
  loadOffInterfaceThread(
      services_.runner(), this,
      [store = services_.history(), span = span_, range = range_] {
        return BatteryUseRules::load(store, span, range, core::ReferenceClock::now());
      },
      [this, pass](BatteryUseLoad result) {
        // A load that a newer one replaced assigns nothing.
        if (pass != pass_) return;
        loaded_ = std::move(result);
        refreshHeader();
        refreshRows();
      });
}

bool BatteryUseList::refreshesPeriodically() const { return timer_->isActive(); }

QString BatteryUseList::summaryText() const { return summary_->text(); }
// isHidden tells whether the label itself was hidden, so the text is reported even while the whole
// list is off the screen.
QString BatteryUseList::chargerText() const { return charger_->isHidden() ? QString() : charger_->text(); }
QString BatteryUseList::healthText() const { return health_->isHidden() ? QString() : health_->text(); }

// Combines the last load with the live state, so it can run at any time, even before the first
// load. The summary is empty then, and the health line is made from no days.
void BatteryUseList::refreshHeader() {
  const auto scheme = desktopColorScheme();
  const bool hasBattery = metrics_.hardware().hasBattery;
  summary_->setText(loaded_ ? QString::fromStdString(BatteryUseRules::summary(*loaded_, span_, hasBattery,
                                                                               core::ReferenceClock::now(),
                                                                               core::LocalCalendar::current()))
                            : QString());
  health_->setVisible(hasBattery);
  if (hasBattery) {
    const auto text = QString::fromStdString(BatteryUseRules::healthLine(loaded_ ? loaded_->health
                                                                                 : std::vector<core::BatteryDay>{}));
    health_->setText(text);
    // The label may be cut at its start, so the tooltip carries the full line.
    health_->setToolTip(text);
  }
  const auto charger = BatteryUseRules::chargerLine(metrics_.snapshot().get());
  charger_->setVisible(charger.has_value());
  if (charger) {
    charger_->setText(QString::fromStdString(charger->text));
    // The colour is set in both cases, so the label returns to the ordinary one when a charger
    // that was too weak no longer is.
    QPalette palette = charger_->palette();
    palette.setColor(QPalette::WindowText,
                     charger->isShort ? Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast())
                                      : Tokens::Colors::secondaryLabel(scheme));
    charger_->setPalette(palette);
    charger_->setToolTip(charger_->text());
  }
}

void BatteryUseList::refreshRows() {
  discardLayoutItems(*rows_);
  const auto rows = loaded_ ? BatteryUseRules::rows(*loaded_, span_) : std::vector<core::AppTotal>{};
  // Counts only app rows: the message for an empty list leaves it at 0.
  rowCount_ = static_cast<int>(rows.size());
  if (rows.empty()) {
    rows_->addWidget(cardLabel(uiText("Nothing recorded yet in this span."), Tokens::Typography::body(), true));
    return;
  }
  const auto help = QString::fromStdString(
      uiText("The app's average power over this time, in watts (W). The percentage is its share of what was used."));
  for (const auto& row : rows) {
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(new AppIconView(row.app, 20));
    // The name's column keeps its 200 points whatever the name.
    auto* nameBox = new QWidget;
    nameBox->setFixedWidth(200);
    auto* nameLine = new QHBoxLayout(nameBox);
    nameLine->setContentsMargins(0, 0, 0, 0);
    nameLine->addWidget(new CardElidedLabel(row.app.name, Tokens::Typography::body(), false, Qt::ElideRight));
    line->addWidget(nameBox);
    line->addWidget(new ShareBar(row.value, MetricTab::battery), 1);
    auto* power = batteryFigureLabel(BatteryUseRules::powerText(*loaded_, row.app.id), 64, Qt::AlignRight);
    power->setToolTip(help);
    line->addWidget(power);
    line->addWidget(batteryFigureLabel(core::Formatters::percent(row.value * 100, 0), 52, Qt::AlignRight));
    rows_->addLayout(line);
  }
}

void BatteryUseList::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

// ---- The picker -------------------------------------------------------------------

BatteryUsePicker::BatteryUsePicker(LiveMetrics& metrics, core::HistoryRange range, QWidget* parent)
    : QComboBox(parent), metrics_(metrics), range_(range) {
  setAccessibleName(QString::fromStdString(uiText("Show")));
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Qt emits activated only for a choice by the user, not for setCurrentIndex. The item data is -1
  // for Now, which becomes no span at all, and otherwise the number of the span.
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (rebuilding_) return;
    const auto value = itemData(index).toInt();
    setSpan(value < 0 ? std::nullopt : std::optional<BatteryUseSpan>(static_cast<BatteryUseSpan>(value)));
  });
  connect(&metrics_, &LiveMetrics::snapshotChanged, this, [this] {
    // On the charger, Since unplugged has nothing to show: back to the range.
    if (span_ == BatteryUseSpan::sinceUnplugged && !offersSinceUnplugged(metrics_.snapshot().get()))
      setSpan(BatteryUseSpan::range);
    else
      rebuild();
  });
  rebuild();
}

// Without a snapshot the power source is unknown, and the entry is not offered.
bool BatteryUsePicker::offersSinceUnplugged(const core::Snapshot* snapshot) {
  return snapshot && snapshot->system.battery &&
         snapshot->system.battery->source == core::BatteryStats::PowerSource::battery;
}

// Since unplugged becomes the range when it can't be offered. The entries are rebuilt even if the
// span ends up the same, which puts the shown choice right again, but the signal is sent only for
// a real change and after the rebuild, so listeners find the picker up to date.
void BatteryUsePicker::setSpan(std::optional<BatteryUseSpan> span) {
  if (span == BatteryUseSpan::sinceUnplugged && !offersSinceUnplugged(metrics_.snapshot().get()))
    span = BatteryUseSpan::range;
  const bool changed = span != span_;
  span_ = span;
  rebuild();
  if (changed) emit spanChanged();
}

// Changes the label of the range entry without emitting spanChanged, because the span stays the
// same.
void BatteryUsePicker::setRange(core::HistoryRange range) {
  range_ = range;
  rebuild();
}

// Runs on nearly every snapshot, so when the number of entries and the range's label already fit,
// only the selection is set and the entries are left alone.
void BatteryUsePicker::rebuild() {
  const bool unplugged = offersSinceUnplugged(metrics_.snapshot().get());
  if (count() == (unplugged ? 3 : 2) && itemText(1) == QString::fromStdString(core::label(range_))) {
    setCurrentIndex(!span_ ? 0 : *span_ == BatteryUseSpan::range ? 1 : 2);
    return;
  }
  // Keeps the activated handler from acting while the entries are being replaced.
  rebuilding_ = true;
  clear();
  addItem(QString::fromStdString(uiText("Now")), -1);
  addItem(QString::fromStdString(core::label(range_)), static_cast<int>(BatteryUseSpan::range));
  if (unplugged)
    addItem(QString::fromStdString(uiText("Since unplugged")), static_cast<int>(BatteryUseSpan::sinceUnplugged));
  // Index 2 exists only when the third entry was added. setSpan and the snapshot handler turn
  // since unplugged into the range before they come here without it.
  setCurrentIndex(!span_ ? 0 : *span_ == BatteryUseSpan::range ? 1 : 2);
  rebuilding_ = false;
}

}  // namespace ombrelith::ui
