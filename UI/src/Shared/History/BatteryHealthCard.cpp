/*
 * Draws a card on battery wear from daily records: a capacity chart with a caption, a column of
 * figures and a popover by month. The constructor calls refresh() at once to show the card without
 * data, then reload() reads the store, replaces days_ and calls refresh() again, which rebuilds
 * the whole content. Chart, figures and popover all work from that same days_ list, which is taken
 * to run from oldest to newest: the first entry is the start, the last the current state.
 */
#include "Shared/History/BatteryHealthCard.h"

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

// Picks the days that carry a capacity reading, in their given order. The pointers lead into
// `days`, so the result must not be kept beyond a change to that vector.
std::vector<const core::BatteryDay*> healthCharted(const std::vector<core::BatteryDay>& days) {
  std::vector<const core::BatteryDay*> charted;
  for (const auto& day : days)
    if (day.maxCapacityPercent) charted.push_back(&day);
  return charted;
}

// Keeps a reference to the vector instead of a copy, so the vector must outlive the widget. The
// card passes its own days_ member and calls refresh() right after replacing the contents, which
// puts a new chart in place.
class BatteryHealthChart : public QWidget {
 public:
  explicit BatteryHealthChart(const std::vector<core::BatteryDay>& days) : days_(days) {
    setMinimumHeight(90);
    setAccessibleName(QString::fromStdString(uiText("Battery health")));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto scheme = desktopColorScheme();
    const QFont font = Tokens::Typography::smallWhenScaled().value_or(Tokens::Typography::caption2());
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // The 40 pixels on the right hold the tick labels: at a width of 300 the plot ends at 260, and
    // the labels take 264 to 300. The height leaves room for the dates below. The lower bound of 0
    // prevents a negative size while the widget is very small.
    const QRectF plot(0, 4, std::max(0.0, width() - 40.0), std::max(0.0, height() - 8 - metrics.height()));
    const auto charted = healthCharted(days_);
    // Starting from opposite ends lets the readings pull the two together: 97 and 91 give 91 to
    // 97. Readings that are all above 100 leave the lowest at 100.
    double lowest = 100, highest = 0;
    for (const auto* day : charted) {
      lowest = std::min(lowest, *day->maxCapacityPercent);
      highest = std::max(highest, *day->maxCapacityPercent);
    }
    // Without readings the start values would be upside down, 100 as lowest and 0 as highest.
    if (charted.empty()) lowest = 80, highest = 100;
    // The scale leaves zero out, so small losses stay visible.
    const auto ticks = ChartKit::niceTicks(lowest - 1, highest + 1, 3);
    const ChartKit::ValueScale values{ticks.front(), ticks.back(), plot};
    // The time axis covers all recorded days, including those without a capacity reading, so the
    // line may begin or end inside the plot.
    const core::Date first = days_.empty() ? core::ReferenceClock::now() : days_.front().day;
    const core::Date last = days_.empty() ? first : days_.back().day;
    // A single day would give a span of zero length; the axis then runs for 24 hours.
    const ChartKit::TimeScale time{first, last > first ? last : first + std::chrono::hours(24), plot};
    painter.setPen(QPen(Tokens::Colors::separator(scheme), 0.5));
    for (const double tick : ticks)
      painter.drawLine(QPointF(plot.left(), values.y(tick)), QPointF(plot.right(), values.y(tick)));
    painter.setPen(Tokens::Colors::secondaryLabel(scheme));
    for (const double tick : ticks)
      painter.drawText(QRectF(plot.right() + 4, values.y(tick) - metrics.height() / 2, 36, metrics.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(core::Formatters::percent(tick, 0)));
    const auto calendar = core::LocalCalendar::current();
    for (int i = 0; i < 4 && !days_.empty(); ++i) {
      // Dividing by 3.5 rather than 3 keeps the last date off the right edge: in a plot 260 wide
      // the labels start at about 0, 74, 149 and 223, which leaves room for the text.
      const core::Date at = time.dateAt(plot.left() + plot.width() * i / 3.5);
      painter.drawText(QPointF(time.x(at), plot.bottom() + metrics.ascent() + 2),
                       QString::fromStdString(HistoryDates::skeleton(at, calendar, u"MMMd")));
    }
    std::vector<QPointF> points;
    for (const auto* day : charted) points.emplace_back(time.x(day->day), values.y(*day->maxCapacityPercent));
    painter.setPen(QPen(Tokens::Colors::metric(MetricTab::battery, scheme), 2));
    painter.setBrush(Qt::NoBrush);
    // One reading makes no line, so it is drawn as a dot.
    if (points.size() == 1)
      painter.drawEllipse(points.front(), 2, 2);
    else
      painter.drawPath(ChartKit::monotonePath(points));
  }

 private:
  const std::vector<core::BatteryDay>& days_;
};

// The box is created without a parent; adding it to the figures layout gives it one, which then
// owns it.
QWidget* healthFigure(const std::string& label, const std::string& value) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(cardLabel(label, Tokens::Typography::subheadline(), true));
  column->addWidget(cardLabel(value, cardDigitsFont(Tokens::Typography::body()), false));
  return box;
}

}  // namespace

BatteryHealthCard::BatteryHealthCard(std::shared_ptr<core::BatteryHistoryStore> store, PageServices& services)
    : InsightCard(services), store_(std::move(store)) {
  refresh();
  reload();
}

// Names the latest reading first and the earliest second: 97 at the start and 91 now reads as 91,
// then 97 with its date. With a single reading both figures are the same.
std::string BatteryHealthCard::caption(const std::vector<core::BatteryDay>& days, const core::LocalCalendar& calendar) {
  const auto charted = healthCharted(days);
  if (charted.empty()) return uiText("Max capacity over time");
  return uiText("Max capacity %@ · %@ on %@", core::Formatters::percent(*charted.back()->maxCapacityPercent, 0),
                core::Formatters::percent(*charted.front()->maxCapacityPercent, 0),
                HistoryDates::abbreviatedDate(charted.front()->day, calendar));
}

// Looks at the last day alone; if that has no count, a dash is shown even when earlier days had
// one.
std::string BatteryHealthCard::cycleCount(const std::vector<core::BatteryDay>& days) {
  if (days.empty() || !days.back().cycleCount) return std::string(core::Formatters::dash);
  return std::to_string(*days.back().cycleCount);
}

// Averages the last 30 records, or all of them if there are fewer; gaps between the days are not
// counted. With 45 records the loop runs from index 15 to 44. The count can't exceed the size, so
// the subtraction doesn't wrap, and an empty list gives 0 instead of a division by zero.
std::string BatteryHealthCard::dailyOnBattery(const std::vector<core::BatteryDay>& days) {
  const std::size_t count = std::min<std::size_t>(30, days.size());
  double sum = 0;
  for (std::size_t i = days.size() - count; i < days.size(); ++i) sum += days[i].minutesOnBattery;
  const double average = count == 0 ? 0 : sum / static_cast<double>(count);
  return core::Formatters::duration(std::chrono::seconds(static_cast<std::int64_t>(average * 60)));
}

// Without a forecast, a capacity of 99.5 or more is reported as no wear, while 99.4 or an unknown
// capacity gets the note about waiting. A forecast of zero or less means the limit has been
// reached. The 80% is fixed in the texts, so it has to match the limit showMonths() passes to the
// forecast.
std::string BatteryHealthCard::forecastText(std::optional<double> monthsUntil, std::optional<double> capacityPercent) {
  if (!monthsUntil) {
    if (capacityPercent && *capacityPercent >= 99.5) return uiText("No wear yet: still at full capacity.");
    return uiText("A forecast appears after a few weeks of readings.");
  }
  if (*monthsUntil > 0) return uiText("About %@ to 80% at this rate", HistoryDates::monthsOrYears(*monthsUntil));
  return uiText("At 80% or below: the battery may need service.");
}

void BatteryHealthCard::reload() {
  load(
      [store = store_] {
        // The read holds its own share of the store and no pointer to the card. A failed read
        // becomes an empty list, which replaces the days shown before.
        auto days = store->batteryDays(365);
        return days ? std::move(*days) : std::vector<core::BatteryDay>{};
      },
      [this](std::vector<core::BatteryDay> days) {
        days_ = std::move(days);
        refresh();
      });
}

void BatteryHealthCard::showMonths() {
  const auto calendar = core::LocalCalendar::current();
  auto months = core::BatteryHealthForecast::months(days_, calendar);
  std::reverse(months.begin(), months.end());
  // The capacity readings decide first; the cycle counts are asked only when those give no
  // forecast.
  auto until = core::BatteryHealthForecast::monthsUntil(80, days_);
  if (!until) until = core::BatteryHealthForecast::monthsUntilByCycles(80, days_);
  const auto charted = healthCharted(days_);
  const auto forecast = forecastText(until, charted.empty() ? std::nullopt : charted.back()->maxCapacityPercent);
  auto* popover = new QWidget(this, Qt::Popup);
  // Every click builds a new popover, and closing deletes it; without this, closed ones would pile
  // up as children of the card.
  popover->setAttribute(Qt::WA_DeleteOnClose);
  popover->setPalette(Tokens::Colors::palette(desktopColorScheme()));
  popover->setAutoFillBackground(true);
  popover->setObjectName("batteryMonths");
  auto* column = new QVBoxLayout(popover);
  column->setContentsMargins(16, 16, 16, 16);
  column->addWidget(cardLabel(uiText("Battery health by month"), Tokens::Typography::headline(), false));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->addWidget(cardLabel(uiText("Month"), Tokens::Typography::subheadline(), true), 0, 0);
  grid->addWidget(cardLabel(uiText("Max capacity"), Tokens::Typography::subheadline(), true), 0, 1);
  grid->addWidget(cardLabel(uiText("Cycles"), Tokens::Typography::subheadline(), true), 0, 2);
  // Row 0 holds the column headings.
  int row = 1;
  for (const auto& month : months) {
    grid->addWidget(
        cardLabel(HistoryDates::skeleton(month.month, calendar, u"yMMMM"), Tokens::Typography::body(), false), row, 0);
    grid->addWidget(cardLabel(month.capacityPercent ? core::Formatters::percent(*month.capacityPercent, 0)
                                                    : std::string(core::Formatters::dash),
                              cardDigitsFont(Tokens::Typography::body()), false),
                    row, 1);
    grid->addWidget(cardLabel(month.cycles ? std::to_string(*month.cycles) : std::string(core::Formatters::dash),
                              cardDigitsFont(Tokens::Typography::body()), false),
                    row, 2);
    ++row;
  }
  column->addLayout(grid);
  column->addWidget(cardWrapped(forecast));
  popover->setMinimumWidth(300);
  // The size must be settled before the move below, which uses the height.
  popover->adjustSize();
  // Puts the popover above the button with a gap of 4 pixels: a height of 200 gives an offset of
  // -204 from the button's top left corner. The button is found by the object name that refresh()
  // gives it.
  if (auto* button = findChild<QPushButton*>("byMonth"))
    popover->move(button->mapToGlobal(QPoint(0, -popover->height() - 4)));
  popover->show();
}

// Clears the old content first, since the card is built from scratch on each call and would
// otherwise gain a second row after the reload.
void BatteryHealthCard::refresh() {
  clearContent();
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  auto* left = new QVBoxLayout;
  left->setSpacing(8);
  left->addWidget(cardWrapped(caption(days_, core::LocalCalendar::current())));
  if (days_.empty()) {
    auto* empty = new QWidget;
    auto* column = new QVBoxLayout(empty);
    column->addStretch();
    column->addWidget(
        new CenteredIconLabel("battery.0percent", QString::fromStdString(uiText("No battery history yet"))), 0,
        Qt::AlignHCenter);
    auto* note = cardWrapped(uiText("Ombrelith records battery health once a day."));
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    column->addStretch();
    left->addWidget(empty, 1);
  } else {
    left->addWidget(new BatteryHealthChart(days_), 1);
  }
  row->addLayout(left, 1);
  auto* right = new NarrowingColumn(240, 150);
  auto* figures = new QVBoxLayout(right);
  figures->setContentsMargins(0, 0, 0, 0);
  figures->setSpacing(12);
  figures->addWidget(healthFigure(uiText("Cycle count"), cycleCount(days_)));
  figures->addWidget(healthFigure(uiText("On battery, daily average"), dailyOnBattery(days_)));
  // Left out when no rate can be worked out; otherwise rounded to whole cycles, so 7.6 is shown as
  // 8.
  if (const auto perMonth = core::BatteryHealthForecast::cyclesPerMonth(days_))
    figures->addWidget(healthFigure(uiText("Cycles a month"), core::Formatters::number(std::round(*perMonth), 0)));
  figures->addStretch();
  // The button appears only when there are months to list, so the popover doesn't open on a table
  // of bare headings.
  if (!core::BatteryHealthForecast::months(days_, core::LocalCalendar::current()).empty()) {
    auto* button = new QPushButton(QString::fromStdString(uiText("By Month")));
    // showMonths() looks the button up by this name to place the popover, so both have to change
    // together.
    button->setObjectName("byMonth");
    connect(button, &QPushButton::clicked, this, &BatteryHealthCard::showMonths);
    figures->addWidget(button, 0, Qt::AlignLeft);
  }
  row->addWidget(right);
  content_->addLayout(row);
}

}  // namespace ombrelith::ui
