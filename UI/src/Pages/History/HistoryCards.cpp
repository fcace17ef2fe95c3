/*
 * Builds the cards of the History page and holds the loading, wording and drawing of several of
 * them. An insight card draws what it has, then reload runs a static read away from the widgets,
 * and the callback stores the answer and calls refresh, which empties the layout and fills it
 * again. A new history generation leads to a reload, while a changed appearance leads to a refresh
 * of the data already held. Where a load can be overtaken by a newer one, a pass number taken at
 * its start is compared before its answer is kept.
 */
#include "Pages/History/HistoryCards.h"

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
#include "Pages/History/HistoryDates.h"
#include "Pages/YourDay/HistoryRangeCards.h"
#include "Platform/DesktopEntries.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/ChartKit.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/FlowLayout.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/History/BuildTimesCard.h"
#include "UI/Pages/History/BuildsModel.h"
#include "UI/Pages/History/CompareMacsModel.h"
#include "UI/Pages/History/DeviceBatteryCard.h"
#include "UI/Pages/History/HistoryView.h"
#include "UI/Pages/History/NotificationsCard.h"
#include "UI/Pages/History/SleepCard.h"
#include "UI/Pages/History/TestTimesCard.h"
#include "UI/Pages/Metrics/AppHistoryModel.h"
#include "UI/Pages/NextMac/NextMacBanner.h"
#include "UI/Pages/NextMac/NextMacModel.h"
#include "UI/Pages/Recaps/AfterUpdatesCard.h"
#include "UI/Pages/Recaps/CompareMacsCard.h"
#include "UI/Pages/Recaps/LaunchTimesCard.h"
#include "UI/Pages/Recaps/LookingBackCard.h"
#include "UI/Pages/Security/NotificationsModel.h"
#include "UI/Pages/YourDay/YourWeekCard.h"
#include "UI/Shell/LiveMetrics.h"
#include "UI/Shell/PageServices.h"
#include "UI/Shell/PreferenceKeys.h"

namespace ombrelith::ui {

PendingCard::PendingCard() { setFixedHeight(56); }

// Draws the bare plate and nothing on it; the scheme is read at paint time, so a repaint is enough
// to follow a change of it.
void PendingCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

namespace {

// The accessories card, following the page's range.
class AccessoriesSection : public RangeBoundCard {
 public:
  // The store is moved through to the inner card, and this wrapper keeps no copy. The inner card
  // is a child of this widget, so card_ stays valid for as long as the section lives.
  AccessoriesSection(std::shared_ptr<core::DeviceBatteryStore> store, const HistoryCardInputs& inputs) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    card_ = new DeviceBatteryCard(std::move(store), inputs.range, inputs.services);
    column->addWidget(card_);
  }
  // Passes the range on, so that code which knows nothing but RangeBoundCard can drive the battery
  // card.
  void setRange(core::HistoryRange range) override { card_->setRange(range); }
  void setStore(std::shared_ptr<core::DeviceBatteryStore> store) { card_->setStore(std::move(store)); }

 private:
  DeviceBatteryCard* card_;
};

}  // namespace

// Picks the constructor by kind and checks the store before building, so a card is not created
// over a store it can't read. The result has no parent set here and belongs to the caller; null
// tells the caller that there is no insight card for this kind with this store.
QWidget* makeHistoryCard(HistoryCard card, const HistoryCardInputs& inputs) {
  // Bound once for all branches. The pointer casts below share ownership with it, so a card built
  // here holds its store by itself.
  const auto& store = inputs.services.history();
  switch (card) {
    case HistoryCard::busiestHours:
      if (auto rhythm = std::dynamic_pointer_cast<core::HourRhythmStore>(store))
        return new BusiestHoursCard(rhythm, inputs.services);
      break;
    case HistoryCard::focusStreaks:
      if (auto focus = std::dynamic_pointer_cast<core::FocusStore>(store))
        return new FocusStreaksCard(focus, inputs.services);
      break;
    case HistoryCard::dataUsed:
      if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(store))
        return new DataUsedCard(daily, inputs.range, inputs.services, inputs.appHistory);
      break;
    case HistoryCard::heatByApp:
      if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(store))
        return new HeatByAppCard(daily, inputs.services, inputs.preferences);
      break;
    case HistoryCard::chargingHabits:
      if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(store))
        return new ChargingHabitsCard(daily, inputs.services, inputs.preferences);
      break;
    case HistoryCard::yourWeek:
      return new YourWeekCard(inputs.services);
    case HistoryCard::nextMacBanner:
      return new NextMacBanner(inputs.services.nextMac(), inputs.services.metrics());
    case HistoryCard::flagged:
      return new FlaggedCard(inputs.macReports, inputs.services);
    case HistoryCard::timeInFront:
      if (auto focus = std::dynamic_pointer_cast<core::FocusStore>(store))
        return new TimeInFrontCard(focus, inputs.range, inputs.services);
      break;
    case HistoryCard::crashes:
      return new CrashesCard(inputs.services.sources().crashReports, inputs.range, inputs.services);
    case HistoryCard::batteryHealth:
      if (auto battery = std::dynamic_pointer_cast<core::BatteryHistoryStore>(store))
        return new BatteryHealthCard(battery, inputs.services);
      break;
    case HistoryCard::sleep:
      if (auto events = std::dynamic_pointer_cast<core::PowerEventStore>(store))
        return new SleepCard(events, inputs.services.sources().sleepBlockers,
                             inputs.sleepLevels ? std::dynamic_pointer_cast<core::DailyHistoryStore>(store) : nullptr,
                             inputs.services);
      break;
    case HistoryCard::accessories:
      if (auto devices = std::dynamic_pointer_cast<core::DeviceBatteryStore>(store))
        return new AccessoriesSection(devices, inputs);
      break;
    case HistoryCard::notifications:
      if (auto notifications = std::dynamic_pointer_cast<core::NotificationHistoryStore>(store))
        return new NotificationsCard(inputs.services.notifications(), notifications, inputs.range, inputs.services);
      break;
    case HistoryCard::buildTimes: {
      // The build times, then the test runs over the same shared model.
      auto* section = new QWidget;
      // The section owns both cards through its layout, and the gap between them is the page's
      // usual card gap, read once when the section is built.
      auto* column = new QVBoxLayout(section);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
      column->addWidget(new BuildTimesCard(inputs.services, nullptr));
      column->addWidget(new TestTimesCard(inputs.services, nullptr, inputs.services.builds(), 8));
      return section;
    }
    case HistoryCard::lookingBack:
      // The present moment is fixed when the card is built and passed in as a value.
      return new LookingBackCard(inputs.services, core::ReferenceClock::now());
    case HistoryCard::compareMacs:
      return new CompareMacsCard(inputs.services, inputs.services.compareMacs());
    case HistoryCard::afterUpdates:
      return new AfterUpdatesCard(inputs.services, inputs.appHistory);
    case HistoryCard::launchTimes:
      return new LaunchTimesCard(inputs.services);
    default:
      break;
  }
  return nullptr;
}

// Reaches into a card that stays in place, so it doesn't have to be rebuilt when the store is
// replaced. Kinds whose factory branch passes no narrowed store have no case here. A new card with
// a store of its own needs one, or it would stay on the old store.
void followHistoryStore(QWidget* card, HistoryCard kind, const std::shared_ptr<core::HistoryStore>& store,
                        bool sleepLevels) {
  // Both casts must succeed before the setter runs. The card type is written out at the call
  // because no argument carries it; the protocol comes from the tag, an empty object that exists
  // for its type alone.
  const auto hand = [&]<class Card, class Protocol>(std::type_identity<Protocol>) {
    if (auto* held = dynamic_cast<Card*>(card))
      if (auto narrow = std::dynamic_pointer_cast<Protocol>(store)) held->setStore(std::move(narrow));
  };
  switch (kind) {
    case HistoryCard::busiestHours:
      hand.operator()<BusiestHoursCard>(std::type_identity<core::HourRhythmStore>{});
      break;
    case HistoryCard::focusStreaks:
      hand.operator()<FocusStreaksCard>(std::type_identity<core::FocusStore>{});
      break;
    case HistoryCard::timeInFront:
      hand.operator()<TimeInFrontCard>(std::type_identity<core::FocusStore>{});
      break;
    case HistoryCard::dataUsed:
      hand.operator()<DataUsedCard>(std::type_identity<core::DailyHistoryStore>{});
      break;
    case HistoryCard::heatByApp:
      hand.operator()<HeatByAppCard>(std::type_identity<core::DailyHistoryStore>{});
      break;
    case HistoryCard::chargingHabits:
      hand.operator()<ChargingHabitsCard>(std::type_identity<core::DailyHistoryStore>{});
      break;
    case HistoryCard::batteryHealth:
      hand.operator()<BatteryHealthCard>(std::type_identity<core::BatteryHistoryStore>{});
      break;
    case HistoryCard::accessories:
      // Names the section widget, not the battery card in it, because the section is what the
      // factory handed out.
      hand.operator()<AccessoriesSection>(std::type_identity<core::DeviceBatteryStore>{});
      break;
    case HistoryCard::notifications:
      hand.operator()<NotificationsCard>(std::type_identity<core::NotificationHistoryStore>{});
      break;
    case HistoryCard::sleep:
      // Handled apart from the helper because two stores go in together. The levels depend on the
      // same flag and cast as at construction, so the card keeps the same mix of data after the
      // swap.
      if (auto* sleep = dynamic_cast<SleepCard*>(card))
        if (auto events = std::dynamic_pointer_cast<core::PowerEventStore>(store))
          sleep->setStores(events, sleepLevels ? std::dynamic_pointer_cast<core::DailyHistoryStore>(store) : nullptr);
      break;
    default:
      break;  // read through the services, or no store at all
  }
}

// ---- Disk forecast note -----------------------------------------------------------

DiskForecastNote::DiskForecastNote(std::shared_ptr<core::DailyHistoryStore> store, PageServices& services)
    : store_(std::move(store)), services_(services) {
  // Set on the widget itself, so that sizeHint measures with the same font the painter starts out
  // with.
  setFont(Tokens::Typography::subheadline());
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] { load(); });
  load();
}

// Empty text stands for no forecast, and paintEvent draws nothing for it. Any value under one day,
// zero and below included, gets the fixed wording.
std::string DiskForecastNote::forecastText(std::optional<double> days) {
  if (!days) return {};
  if (*days < 1) return uiText("Full within a day at this rate");
  // The helper takes seconds: a forecast of 21 days is passed as 1'814'400.
  return uiText("Full in about %@ at this rate", HistoryDates::weeksOrDays(*days * 86'400));
}

void DiskForecastNote::load() {
  // Counted up before the work starts, so that an answer still on its way from an earlier load no
  // longer matches.
  const auto pass = ++pass_;
  loadOffInterfaceThread(
      services_.runner(), this,
      [store = store_] {
        // Works on its own copy of the store pointer, not on the widget, so the note may go away
        // during the read. A read that gives no values is treated as an empty list.
        auto values = store->dailyValues(core::Metric::diskFree, 30);
        return forecastText(core::DiskForecast::daysUntilFull(values ? *values : std::vector<core::DayValue>{}));
      },
      [this, pass](std::string text) {
        // An answer of a load that a newer one replaced would bring back what
        // an erase removed: only the newest is kept.
        if (pass != pass_) return;
        text_ = std::move(text);
        setAccessibleName(QString::fromStdString(text_));  // drawn text, read as written
        // The width in sizeHint depends on the text, so the layout has to ask again; a repaint
        // alone would squeeze the new text into the old size.
        updateGeometry();
        update();
      });
}

// The width of the text plus 2 pixels, and one line high. With no text the note shrinks to those 2
// pixels but keeps its line height.
QSize DiskForecastNote::sizeHint() const {
  return {fontMetrics().horizontalAdvance(QString::fromStdString(text_)) + 2, fontMetrics().height()};
}

void DiskForecastNote::paintEvent(QPaintEvent*) {
  if (text_.empty()) return;
  QPainter painter(this);
  painter.setPen(Tokens::Colors::secondaryLabel(desktopColorScheme()));
  painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(text_));
}

}  // namespace ombrelith::ui

// ---- Shared pieces ---------------------------------------------------------------

namespace ombrelith::ui {

namespace HistoryTexts {

// Gives at least one minute: 20 seconds is shown as 60. Infinity has to be caught first, since it
// would win the comparison with 60.
std::string durationText(double seconds) {
  return core::Formatters::hoursAndMinutes(std::max(60.0, std::isfinite(seconds) ? seconds : 60.0), 2);
}

// Wraps any hour into 0 to 23 before formatting. In C++ the remainder of -1 is -1, so 24 is added
// and the remainder taken again, giving 23; 25 gives 1. The date is built and printed in UTC,
// where no clock change can shift the hour.
std::string hourLabel(std::int64_t hour) {
  const core::LocalCalendar utc("UTC");
  const auto wrapped = static_cast<int>(((hour % 24) + 24) % 24);
  return HistoryDates::skeleton(utc.date(2001, 1, 1, wrapped), utc, u"j");
}

}  // namespace HistoryTexts

// Sets up the plate's margins and the two signals that keep a card current. It doesn't call
// refresh or reload itself, because a base constructor can't reach a derived class's versions; the
// derived constructors make those calls once their members exist.
InsightCard::InsightCard(PageServices& services, QWidget* parent) : QWidget(parent), services_(services) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  content_ = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  content_->setContentsMargins(pad, pad, pad, pad);
  content_->setSpacing(12);
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] { reload(); });
  // A new appearance redraws what the card holds, in place.
  connect(&Tokens::customization(), &Customization::changed, this, [this] {
    // The padding was copied into the layout earlier, so it has to be read and set again before
    // the content is rebuilt.
    const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
    content_->setContentsMargins(pad, pad, pad, pad);
    refresh();
  });
}

void InsightCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

// Removes everything from the card, nested layouts first. Widgets are deleted at once, so a raw
// pointer kept to one of them is stale after this call, and the call must not come from an event
// handler of a widget inside the card.
void InsightCard::clearContent() {
  // Held in a std::function because a plain lambda has no name by which to call itself.
  std::function<void(QLayout*)> empty = [&](QLayout* layout) {
    // Taking an item passes it to this code, and deleting the item doesn't delete its widget,
    // hence both deletes. For a nested layout or a spacer the widget is null and that delete does
    // nothing.
    while (auto* item = layout->takeAt(0)) {
      if (item->layout()) empty(item->layout());
      delete item->widget();
      delete item;
    }
  };
  empty(content_);
}

namespace {

QWidget* cardBusy(int height) {
  auto* bar = new QProgressBar;
  // Equal limits put a Qt progress bar in its busy mode, with no percentage implied.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setMaximumWidth(160);
  auto* box = new QWidget;
  // Holds the space open, so the card doesn't collapse to the height of a thin bar while it waits.
  box->setMinimumHeight(height);
  auto* row = new QHBoxLayout(box);
  row->addWidget(bar, 0, Qt::AlignCenter);
  return box;
}

QLabel* cardWrapped(const std::string& text) {
  auto* label = cardLabel(text, Tokens::Typography::subheadline(), true);
  label->setWordWrap(true);
  return label;
}

// The name gets all the stretch and shortens itself with an ellipsis, so a long app name gives way
// before the icon does.
QWidget* cardAppName(const core::AppIdentity& app, double spacing) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(static_cast<int>(spacing));
  row->addWidget(new AppIconView(app, Tokens::IconSize::small));
  row->addWidget(new CardElidedLabel(app.name, Tokens::Typography::body(), false, Qt::ElideRight), 1);
  return box;
}

}  // namespace

// ---- Focus streaks ---------------------------------------------------------------

FocusStreaksCard::FocusStreaksCard(std::shared_ptr<core::FocusStore> store, PageServices& services)
    : InsightCard(services), store_(std::move(store)) {
  // The report is still unset at this point, so the first refresh puts up the busy bar; the load
  // that follows replaces it.
  refresh();
  reload();
}

// Reads today and the six days before it, from local midnight: on a Wednesday the window starts as
// Thursday of the week before begins. A failed read is reported as no stretches. Being static, it
// has no access to the widget and can run away from it.
core::FocusStreaks::Report FocusStreaksCard::read(core::FocusStore& store, core::Date now,
                                                  const core::LocalCalendar& calendar) {
  const core::Date from = calendar.addingDays(calendar.startOfDay(now), -6);
  auto spans = store.spans(from, now);
  return core::FocusStreaks::report(spans ? *spans : std::vector<core::FocusStretch>{}, calendar);
}

// Short streaks are written in seconds, because durationText would raise them all to one minute:
// 45 seconds would read the same as 60.
std::string FocusStreaksCard::streakLength(double seconds) {
  if (seconds < 60) return HistoryDates::narrowSeconds(seconds);
  return HistoryTexts::durationText(seconds);
}

// Describes a day beside its leading streak. The first entry gives the time interval; the rest
// follow as names with lengths. With three entries the text is the interval, a dot, then the other
// two joined as a list. A day without streaks returns early, since front() needs an element.
std::string FocusStreaksCard::dayDetail(const core::FocusStreaks::Day& day, const core::LocalCalendar& calendar) {
  if (day.longest.empty()) return {};
  std::string text = HistoryDates::interval(day.longest.front().start, day.longest.front().end, calendar, u"jm");
  std::vector<std::string> others;
  for (std::size_t i = 1; i < day.longest.size(); ++i)
    others.push_back(day.longest[i].app.name + " " + streakLength(day.longest[i].seconds));
  if (!others.empty()) text += " · " + HistoryDates::andList(others, true);
  return text;
}

// The clock and the calendar are read inside the task, so the window ends at the time of the read.
// The captured store pointer keeps that store alive until the read is done, even if setStore has
// changed the member meanwhile.
void FocusStreaksCard::reload() {
  load([store = store_] { return read(*store, core::ReferenceClock::now(), core::LocalCalendar::current()); },
       [this](core::FocusStreaks::Report report) {
         report_ = std::move(report);
         refresh();
       });
}

void FocusStreaksCard::refresh() {
  clearContent();
  // An unset report means that no answer has come yet, which is different from an answer without
  // days below. Later reloads leave the old report in place, so the busy bar isn't shown again
  // over existing content.
  if (!report_) {
    content_->addWidget(cardBusy(80));
    return;
  }
  if (report_->days.empty()) {
    content_->addWidget(
        cardWrapped(uiText("Ombrelith notes which app is in front while you use your computer. Nothing yet.")));
    return;
  }
  content_->addWidget(cardWrapped(
      uiText("Last 7 days. Up to 30 seconds in another app doesn't end a streak; longer does, or stepping away.")));
  const auto calendar = core::LocalCalendar::current();
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(8);
  // Counted separately from the days, because days without a streak are skipped and would
  // otherwise leave holes in the grid.
  int row = 0;
  for (const auto& day : report_->days) {
    if (day.longest.empty()) continue;
    const auto& streak = day.longest.front();
    grid->addWidget(
        cardLabel(HistoryDates::skeleton(day.day, calendar, u"EEEd"), Tokens::Typography::subheadline(), true), row, 0);
    grid->addWidget(cardAppName(streak.app, 8), row, 1);
    auto* length = cardLabel(streakLength(streak.seconds), cardDigitsFont(Tokens::Typography::body()), false);
    length->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(length, row, 2);
    grid->addWidget(new CardElidedLabel(dayDetail(day, calendar), cardDigitsFont(Tokens::Typography::subheadline()),
                                        true, Qt::ElideRight),
                    row, 3);
    ++row;
  }
  // The detail column absorbs the spare width; its label shortens with an ellipsis when the page
  // is narrow, while the streak lengths stay whole.
  grid->setColumnStretch(3, 1);
  content_->addLayout(grid);
  // Without breakers the card ends at the grid, with no divider or heading left over an empty
  // space.
  if (report_->breakers.empty()) return;
  content_->addWidget(cardDivider(Qt::Horizontal, desktopColorScheme()));
  content_->addWidget(cardWrapped(uiText("What broke up streaks of 5 minutes or more, and how many times")));
  auto* flowBox = new QWidget;
  // A flow layout moves apps on to further lines as the width shrinks, so a long list doesn't
  // force the card wider.
  auto* flow = new FlowLayout(12, 8, flowBox);
  for (const auto& breaker : report_->breakers) {
    auto* item = new QWidget;
    auto* line = new QHBoxLayout(item);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(new AppIconView(breaker.app, Tokens::IconSize::small));
    line->addWidget(cardLabel(breaker.app.name, Tokens::Typography::body(), false));
    line->addWidget(cardLabel(core::Formatters::number(static_cast<double>(breaker.count), 0),
                              cardDigitsFont(Tokens::Typography::body()), true));
    flow->addWidget(item);
  }
  content_->addWidget(flowBox);
}

// ---- Busiest hours ---------------------------------------------------------------

// To assistive technology the grid is a chart of cells, each named by its
// weekday and hour with its percent as the value.
class BusiestHoursGrid : public QWidget, public AccessibleDrawing {
 public:
  explicit BusiestHoursGrid(BusiestHoursCard& card) : card_(card) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // change the summary.
    setMouseTracking(true);
    // The scale is applied once here. That is enough because a change of customization makes the
    // card refresh, which creates a new grid.
    setFixedHeight(static_cast<int>(Tokens::Layout::habitChartHeight * Tokens::customization().scale()));
    connect(&AccessibilitySettings::shared(), &AccessibilitySettings::changed, this, [this] { update(); });
    setAccessibleName(QString::fromStdString(uiText("Busiest hours")));
  }

  // Leaves 36 pixels at the left for weekday names and 16 below for the hours, and doesn't go
  // below zero. A widget 516 wide has a plot of 480, or 20 for an hour. Painting, hit testing and
  // the accessible parts all use this rectangle, so they agree.
  QRectF plot() const { return QRectF(36, 0, std::max(0, width() - 36), std::max(0.0, height() - 16.0)); }
  // A cell's square, with a thin gap to its neighbours.
  static QRectF square(const QRectF& area, int hour, int row) {
    // Insets the square by 5% of a column at the sides and 6% of a row above and below. With
    // columns 20 wide, hour 3 starts 61 pixels into the plot and is 18 wide.
    const double cw = area.width() / 24, rh = area.height() / 7;
    return QRectF(area.left() + (hour + 0.05) * cw, area.top() + (row + 0.06) * rh, cw * 0.9, rh * 0.88);
  }
  // The row is the weekday's position in the calendar's list, not the weekday number, so the grid
  // follows the order of that list. A weekday the list doesn't hold falls to row 0.
  static int rowOf(const core::BusiestHours::Cell& cell, const std::vector<std::int64_t>& weekdays) {
    const auto found = std::find(weekdays.begin(), weekdays.end(), cell.weekday);
    return found == weekdays.end() ? 0 : static_cast<int>(found - weekdays.begin());
  }

  QAccessible::Role accessibleRole() const override { return QAccessible::Chart; }
  // Lists the cells the report holds and places them with the same square and rowOf as the
  // painting, so what assistive technology points at matches the drawing. Before the first answer
  // the list is empty.
  std::vector<AccessiblePart> accessibleParts() const override {
    std::vector<AccessiblePart> parts;
    const auto& hours = card_.hours();
    if (!hours) return parts;
    const auto weekdays = core::BusiestHours::weekdays(core::LocalCalendar::current());
    const QRectF area = plot();
    for (const auto& cell : hours->cells)
      parts.push_back({QAccessible::Cell,
                       QString::fromStdString(HistoryDates::weekdayName(static_cast<int>(cell.weekday), true) + " " +
                                              HistoryTexts::hourLabel(cell.hour)),
                       QString::fromStdString(core::Formatters::percent(cell.average, 0)),
                       square(area, static_cast<int>(cell.hour), rowOf(cell, weekdays)).toRect()});
    return parts;
  }

  // Turns a position into a column and a row and then looks for the matching cell. In a plot 480
  // wide, a point 250 in lies at 12.5 columns and counts as hour 12. The thin gaps between squares
  // belong to the cell beside them. No cell is found outside the plot or on a blank square.
  std::optional<core::BusiestHours::Cell> cellAt(QPointF position) const {
    const auto& hours = card_.hours();
    const QRectF area = plot();
    // An empty plot contains no point, so the divisions below don't meet a zero width or height.
    if (!hours || !area.contains(position)) return std::nullopt;
    const int column = static_cast<int>((position.x() - area.left()) / area.width() * 24);
    const int row = static_cast<int>((position.y() - area.top()) / area.height() * 7);
    const auto weekdays = core::BusiestHours::weekdays(core::LocalCalendar::current());
    // The bottom edge still counts as inside the plot and gives row 7, one past the last weekday.
    if (row < 0 || row >= static_cast<int>(weekdays.size())) return std::nullopt;
    for (const auto& cell : hours->cells)
      if (cell.weekday == weekdays[row] && cell.hour == column) return cell;
    return std::nullopt;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& hours = card_.hours();
    if (!hours) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto scheme = desktopColorScheme();
    const QRectF area = plot();
    painter.fillRect(area, Tokens::Colors::quaternaryFill(scheme));
    const auto weekdays = core::BusiestHours::weekdays(core::LocalCalendar::current());
    // Starts at 1, so that averages below one percent stay pale and aren't stretched to the full
    // tint.
    double peak = 1;
    for (const auto& cell : hours->cells) peak = std::max(peak, cell.average);
    const QColor tint = Tokens::Colors::metric(MetricTab::cpu, scheme);
    const double cw = area.width() / 24, rh = area.height() / 7;
    for (const auto& cell : hours->cells) {
      const int row = rowOf(cell, weekdays);
      QColor fill = tint;
      fill.setAlphaF(
          BusiestHoursCard::opacity(cell.average, peak, AccessibilitySettings::shared().increasedContrast()));
      QPainterPath path;
      path.addRoundedRect(square(area, static_cast<int>(cell.hour), row), 2, 2);
      painter.fillPath(path, fill);
    }
    const QFont font = Tokens::Typography::smallWhenScaled().value_or(Tokens::Typography::caption2());
    painter.setFont(font);
    painter.setPen(Tokens::Colors::secondaryLabel(scheme));
    // Uses 32 of the 36 pixels reserved at the left, which keeps a gap of 4 before the squares.
    for (int row = 0; row < static_cast<int>(weekdays.size()); ++row)
      painter.drawText(QRectF(0, area.top() + row * rh, 32, rh), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(HistoryDates::weekdayName(static_cast<int>(weekdays[row]), false)));
    // Labels the start of each quarter of the day. Text drawn at a point sits on its baseline, so
    // the ascent is added to bring the whole label under the plot.
    for (const int hour : {0, 6, 12, 18})
      painter.drawText(QPointF(area.left() + hour * cw, area.bottom() + QFontMetricsF(font).ascent() + 2),
                       QString::fromStdString(HistoryTexts::hourLabel(hour)));
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The squares move with the size, so the rectangles given out earlier no longer fit.
    accessiblePartsChanged();
  }
  // Hands the cell to the card, which owns the hover state and the text; over a blank square this
  // clears it.
  void mouseMoveEvent(QMouseEvent* event) override { card_.setHovered(cellAt(event->position())); }
  void leaveEvent(QEvent*) override { card_.setHovered(std::nullopt); }

 private:
  // The grid keeps no data and asks the card at each paint. The reference stays good because the
  // grid is a child of that card.
  BusiestHoursCard& card_;
};

BusiestHoursCard::BusiestHoursCard(std::shared_ptr<core::HourRhythmStore> store, PageServices& services)
    : InsightCard(services), store_(std::move(store)) {
  refresh();
  reload();
}

// Looks back a fixed span from now, and treats a failed read as no samples. The calendar is passed
// in, so the result depends on the arguments alone.
core::BusiestHours BusiestHoursCard::read(core::HourRhythmStore& store, core::Date now,
                                          const core::LocalCalendar& calendar) {
  auto samples = store.hourSamples(now - std::chrono::duration<double>(lookBack), now);
  return core::BusiestHours::read(samples ? *samples : std::vector<core::HourSample>{}, calendar);
}

// Maps an average to a tint between a visible floor and full strength. For an average of 20
// against a peak of 40 the share is 0.5, which gives 0.14 + 0.5 × 0.86 = 0.57, or 0.65 with
// increased contrast. The peak counts as at least 1, so the division has no zero below it.
double BusiestHoursCard::opacity(double average, double peak, bool increasedContrast) {
  const double base = increasedContrast ? 0.3 : 0.14;
  double share = average / std::max(peak, 1.0);
  // Clamping would let NaN through and on into the colour, so it is turned into the floor value
  // first.
  if (std::isnan(share)) share = 0;
  return base + std::clamp(share, 0.0, 1.0) * (1 - base);
}

// Makes the text for both states of the card: the hovered cell if there is one, else the hardest
// and the idlest hour. The recorded minutes are turned into seconds for durationText, so 90
// minutes go in as 5'400.
std::vector<std::string> BusiestHoursCard::summary(const core::BusiestHours& hours,
                                                   const std::optional<core::BusiestHours::Cell>& hovered) {
  const auto name = [](const core::BusiestHours::Cell& cell) {
    return HistoryDates::weekdayName(static_cast<int>(cell.weekday), true);
  };
  const auto percent = [](const core::BusiestHours::Cell& cell) { return core::Formatters::percent(cell.average, 0); };
  if (hovered)
    return {uiText("%@ around %@: %@ on average, from %@ recorded.", name(*hovered),
                   HistoryTexts::hourLabel(hovered->hour), percent(*hovered),
                   HistoryTexts::durationText(hovered->minutes * 60))};
  // Without a hardest hour the lines about extremes are replaced by one explanation. The idlest
  // hour is optional by itself, so the result has one line or two.
  if (!hours.hardest) return {uiText("A week of history is needed to say when your computer works hardest.")};
  std::vector<std::string> lines{uiText("Works hardest: %@ around %@, %@ of the processor on average.",
                                        name(*hours.hardest), HistoryTexts::hourLabel(hours.hardest->hour),
                                        percent(*hours.hardest))};
  if (hours.idlest)
    lines.push_back(uiText("Sits most idle: %@ around %@, %@.", name(*hours.idlest),
                           HistoryTexts::hourLabel(hours.idlest->hour), percent(*hours.idlest)));
  return lines;
}

// Changes the label's text and nothing else. The call arrives from the grid's own mouse handler,
// and a refresh here would delete that grid while it is still handling the event.
void BusiestHoursCard::setHovered(std::optional<core::BusiestHours::Cell> cell) {
  // The pointer moves many times within one square; equal cells end here, before any text is made.
  if (cell == hovered_) return;
  hovered_ = std::move(cell);
  // The label is missing while the card shows the busy bar or the nothing-yet text; the cell is
  // still remembered.
  if (summary_ && hours_) {
    const auto lines = summary(*hours_, hovered_);
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
    summary_->setText(QString::fromStdString(text));
  }
}

void BusiestHoursCard::reload() {
  load([store = store_] { return read(*store, core::ReferenceClock::now(), core::LocalCalendar::current()); },
       [this](core::BusiestHours hours) {
         hours_ = std::move(hours);
         refresh();
       });
}

void BusiestHoursCard::refresh() {
  clearContent();
  // The call above deleted the label, and setHovered tests this pointer before writing to it.
  summary_ = nullptr;
  if (!hours_) {
    content_->addWidget(cardBusy(140));
    return;
  }
  if (hours_->cells.empty()) {
    content_->addWidget(cardWrapped(uiText("Ombrelith fills this in as it records each hour. Nothing yet.")));
    return;
  }
  summary_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), false);
  summary_->setWordWrap(true);  // a narrow page wraps the lines rather than widening the card
  // Keeps room under a short text, so that the grid below moves less when hovering swaps two lines
  // for one.
  summary_->setMinimumHeight(static_cast<int>(28 * Tokens::customization().scale()));
  summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  content_->addWidget(summary_);
  std::string text;
  // The hovered cell survives a rebuild, so a reload under the pointer doesn't drop back to the
  // general text.
  for (const auto& line : summary(*hours_, hovered_)) text += (text.empty() ? "" : "\n") + line;
  summary_->setText(QString::fromStdString(text));
  content_->addWidget(new BusiestHoursGrid(*this));
  content_->addWidget(cardWrapped(uiText(
      "Processor use, last 12 weeks. A blank square has no samples: your computer was off or asleep, and that doesn't "
      "count as idle.")));
}

// ---- Data used -----------------------------------------------------------------

DataUsedCard::DataUsedCard(std::shared_ptr<core::DailyHistoryStore> store, core::HistoryRange range,
                           PageServices& services, AppHistoryModel& appHistory)
    : store_(std::move(store)), range_(range), services_(services), appHistory_(appHistory) {
  // Does its own palette, margins and signal wiring, because this card isn't built on the
  // InsightCard constructor. A change to how those cards react has to be repeated here.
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
  // The first draw shows an empty result with the chosen range in its headline, and the load then
  // fills it in.
  refresh();
  reload();
}

// Asks for the apps and the total separately. The app list is cut at appLimit while the total has
// no such limit, so the headline can be more than the sum of the rows. Both count received and
// sent data together. If one read fails, its part keeps the default and the other is still shown.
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
  // Choosing the current range again would start a load for the same figures.
  if (range == range_) return;
  range_ = range;
  refresh();  // the headline's label follows at once; the figures at the next load
  reload();
}

void DataUsedCard::reload() {
  // The range is copied into the task next to this number. If the range changes twice in quick
  // succession, giving passes 4 and 5, the answer to 4 no longer matches and is dropped, even when
  // it arrives last.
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

namespace {


}  // namespace

void DataUsedCard::refresh() {
  // Empties nested layouts before deleting them, as the grid is added as a layout inside content_.
  // Items and widgets are deleted separately, since an item doesn't own its widget.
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
  // The first app sets the full length of the bars, so the list has to arrive with the largest
  // first. An app with a quarter of that amount gets a bar of 0.25; a first value of zero gives
  // empty bars and avoids the division.
  const double largest = loaded_.apps.front().value;
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  // Names and amounts get set widths and the bar column the stretch, so bars begin at the same
  // place whatever the length of a name.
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

// ---- Battery health ----------------------------------------------------------------

namespace ombrelith::ui {

namespace {

// Keeps the days that have a capacity reading, in their order, so callers may read
// maxCapacityPercent without testing it. The result points into the vector passed in and is good
// only while that vector lives and isn't changed.
std::vector<const core::BatteryDay*> healthCharted(const std::vector<core::BatteryDay>& days) {
  std::vector<const core::BatteryDay*> charted;
  for (const auto& day : days)
    if (day.maxCapacityPercent) charted.push_back(&day);
  return charted;
}

// Draws the capacity readings as a line over time. It holds a reference to the card's vector and
// reads it at paint time, so it must be given a vector that outlives its painting, not a
// temporary.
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
    // Leaves 40 pixels at the right for the percent labels and one line of text below for the
    // dates, with sizes held at zero or more in a tiny widget.
    const QRectF plot(0, 4, std::max(0.0, width() - 40.0), std::max(0.0, height() - 8 - metrics.height()));
    const auto charted = healthCharted(days_);
    // Starts with the limits crossed over, so the first reading between 0 and 100 sets them both.
    double lowest = 100, highest = 0;
    for (const auto* day : charted) {
      lowest = std::min(lowest, *day->maxCapacityPercent);
      highest = std::max(highest, *day->maxCapacityPercent);
    }
    if (charted.empty()) lowest = 80, highest = 100;
    // The scale leaves zero out, so small losses stay visible.
    const auto ticks = ChartKit::niceTicks(lowest - 1, highest + 1, 3);
    const ChartKit::ValueScale values{ticks.front(), ticks.back(), plot};
    const core::Date first = days_.empty() ? core::ReferenceClock::now() : days_.front().day;
    const core::Date last = days_.empty() ? first : days_.back().day;
    // With a single day both ends would be equal, so a day is added to give the scale a width.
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
      // Dividing by 3.5 and not by 3 keeps the last date off the right edge, where its text would
      // run out of the plot. In a plot 350 wide the four labels start at 0, 100, 200 and 300.
      const core::Date at = time.dateAt(plot.left() + plot.width() * i / 3.5);
      painter.drawText(QPointF(time.x(at), plot.bottom() + metrics.ascent() + 2),
                       QString::fromStdString(HistoryDates::skeleton(at, calendar, u"MMMd")));
    }
    std::vector<QPointF> points;
    // Positions come from the dates, so days without a reading show as distance between points and
    // not as a drop to zero.
    for (const auto* day : charted) points.emplace_back(time.x(day->day), values.y(*day->maxCapacityPercent));
    painter.setPen(QPen(Tokens::Colors::metric(MetricTab::battery, scheme), 2));
    painter.setBrush(Qt::NoBrush);
    // One point makes no line, so it is drawn as a small circle.
    if (points.size() == 1)
      painter.drawEllipse(points.front(), 2, 2);
    else
      painter.drawPath(ChartKit::monotonePath(points));
  }

 private:
  const std::vector<core::BatteryDay>& days_;
};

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

// Compares the newest reading with the oldest one and its date: a battery that went from 100 to 91
// gives 91 first, then 100 with the day it was read. Days without a reading are passed over at
// both ends.
std::string BatteryHealthCard::caption(const std::vector<core::BatteryDay>& days, const core::LocalCalendar& calendar) {
  const auto charted = healthCharted(days);
  if (charted.empty()) return uiText("Max capacity over time");
  return uiText("Max capacity %@ · %@ on %@", core::Formatters::percent(*charted.back()->maxCapacityPercent, 0),
                core::Formatters::percent(*charted.front()->maxCapacityPercent, 0),
                HistoryDates::abbreviatedDate(charted.front()->day, calendar));
}

// Looks at the last day alone. If that day has no count the dash is shown, not an older number.
std::string BatteryHealthCard::cycleCount(const std::vector<core::BatteryDay>& days) {
  if (days.empty() || !days.back().cycleCount) return std::string(core::Formatters::dash);
  return std::to_string(*days.back().cycleCount);
}

// Averages the last 30 recorded entries, or all of them if there are fewer. With 365 entries the
// loop starts at 335; with 10 it starts at 0. An average of 95.5 minutes is passed on as 5'730
// seconds, and an empty list gives zero without a division.
std::string BatteryHealthCard::dailyOnBattery(const std::vector<core::BatteryDay>& days) {
  const std::size_t count = std::min<std::size_t>(30, days.size());
  double sum = 0;
  for (std::size_t i = days.size() - count; i < days.size(); ++i) sum += days[i].minutesOnBattery;
  const double average = count == 0 ? 0 : sum / static_cast<double>(count);
  return core::Formatters::duration(std::chrono::seconds(static_cast<std::int64_t>(average * 60)));
}

// Chooses between four texts. Without an estimate, a capacity of 99.5 or more counts as no wear,
// and anything else, an unknown capacity included, asks for more readings. With an estimate, a
// positive number of months is a forecast, and zero or less means that 80% has been reached.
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
        // Asks for up to a year of days; a failed read becomes an empty list, which refresh shows
        // as no history.
        auto days = store->batteryDays(365);
        return days ? std::move(*days) : std::vector<core::BatteryDay>{};
      },
      [this](std::vector<core::BatteryDay> days) {
        days_ = std::move(days);
        refresh();
      });
}

// Builds the month table from the days the card already holds, without another read, so it agrees
// with the chart behind it.
void BatteryHealthCard::showMonths() {
  const auto calendar = core::LocalCalendar::current();
  auto months = core::BatteryHealthForecast::months(days_, calendar);
  std::reverse(months.begin(), months.end());
  auto until = core::BatteryHealthForecast::monthsUntil(80, days_);
  // The estimate from cycles is a fallback for when the capacity readings give none.
  if (!until) until = core::BatteryHealthForecast::monthsUntilByCycles(80, days_);
  const auto charted = healthCharted(days_);
  const auto forecast = forecastText(until, charted.empty() ? std::nullopt : charted.back()->maxCapacityPercent);
  // A Qt popup closes when the user clicks outside it, and the attribute then deletes it. No
  // pointer is kept, and another click builds a fresh one from the current days.
  auto* popover = new QWidget(this, Qt::Popup);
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
  // Row 0 holds the headings.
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
  // The size has to be settled before the move, because the position is worked out from the
  // height. A popover 260 high is placed 264 above the button's top edge, which leaves a gap of 4.
  popover->adjustSize();
  // Found by its object name, since refresh replaces the button and the card keeps no pointer to
  // it. The name must match the one refresh sets.
  if (auto* button = findChild<QPushButton*>("byMonth"))
    popover->move(button->mapToGlobal(QPoint(0, -popover->height() - 4)));
  popover->show();
}

void BatteryHealthCard::refresh() {
  clearContent();
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  auto* left = new QVBoxLayout;
  left->setSpacing(8);
  left->addWidget(cardWrapped(caption(days_, core::LocalCalendar::current())));
  // With no days the chart's place is taken by a notice centred between two stretches; the column
  // of figures beside it is still built, with its dash and zero.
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
    // The chart is given the member vector, not a copy, and takes the height the caption leaves.
    left->addWidget(new BatteryHealthChart(days_), 1);
  }
  row->addLayout(left, 1);
  auto* right = new NarrowingColumn(240, 150);
  auto* figures = new QVBoxLayout(right);
  figures->setContentsMargins(0, 0, 0, 0);
  figures->setSpacing(12);
  figures->addWidget(healthFigure(uiText("Cycle count"), cycleCount(days_)));
  figures->addWidget(healthFigure(uiText("On battery, daily average"), dailyOnBattery(days_)));
  // Left out when there is no estimate, and rounded to whole cycles: 11.6 shows as 12.
  if (const auto perMonth = core::BatteryHealthForecast::cyclesPerMonth(days_))
    figures->addWidget(healthFigure(uiText("Cycles a month"), core::Formatters::number(std::round(*perMonth), 0)));
  figures->addStretch();
  // The button appears when the table would have at least one row.
  if (!core::BatteryHealthForecast::months(days_, core::LocalCalendar::current()).empty()) {
    auto* button = new QPushButton(QString::fromStdString(uiText("By Month")));
    button->setObjectName("byMonth");
    connect(button, &QPushButton::clicked, this, &BatteryHealthCard::showMonths);
    figures->addWidget(button, 0, Qt::AlignLeft);
  }
  row->addWidget(right);
  content_->addLayout(row);
}

}  // namespace ombrelith::ui

// ---- Heat and charging ---------------------------------------------------------------

namespace ombrelith::ui {

namespace {

constexpr double heatLookBack = 2'419'200;  // 28 days

// Turns a failed read into an empty series, so callers have one case of no data to deal with.
std::vector<core::SeriesPoint> heatSeries(core::DailyHistoryStore& store, core::Metric metric,
                                          const std::optional<std::string>& app, core::Date from, core::Date to) {
  auto points = store.series(metric, app, from, to);
  return points ? std::move(*points) : std::vector<core::SeriesPoint>{};
}

QLabel* heatTertiary(const std::string& text) {
  auto* label = cardWrapped(text);
  QPalette palette = label->palette();
  QColor color = Tokens::Colors::secondaryLabel(desktopColorScheme());
  // Scales the alpha the colour already has, so the label ends up fainter than the secondary text
  // in either scheme.
  color.setAlphaF(color.alphaF() * 0.7);
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace

// Starts the window four weeks back, or later if less history is kept: 7 days of retention give
// 604'800 seconds, and 90 days are cut to 28. A retention of zero or less counts as one day, so
// the window isn't empty or turned round.
core::Date fourWeeksBack(core::Date now, std::int64_t retentionDays) {
  const double kept = static_cast<double>(std::max<std::int64_t>(retentionDays, 1)) * 86'400;
  return now - std::chrono::duration<double>(std::min(heatLookBack, kept));
}

HeatByAppCard::HeatByAppCard(std::shared_ptr<core::DailyHistoryStore> store, PageServices& services,
                             core::Preferences& preferences)
    : InsightCard(services), store_(std::move(store)), preferences_(preferences) {
  refresh();
  reload();
}

// Checks the temperature series first and returns nothing if it is too short, before the further
// reads, as each candidate app costs a series of its own. The empty result means too little
// history, which is not the same as a ranking without apps.
HeatByAppCard::Result HeatByAppCard::read(core::DailyHistoryStore& store, core::Date now, std::int64_t retentionDays) {
  const core::Date since = fourWeeksBack(now, retentionDays);
  const auto temperature = heatSeries(store, core::Metric::cpuTemperature, std::nullopt, since, now);
  if (temperature.size() < static_cast<std::size_t>(core::HeatByApp::minimumBuckets)) return std::nullopt;
  auto ranked = store.topApps(core::Metric::cpu, since, now, candidates);
  std::unordered_map<core::AppIdentity, std::vector<core::SeriesPoint>> apps;
  // The conditional yields a vector by value, and the loop keeps that temporary alive until it
  // ends. A failed ranking simply gives no candidates.
  for (const auto& candidate : ranked ? *ranked : std::vector<core::AppTotal>{})
    apps[candidate.app] = heatSeries(store, core::Metric::cpu, candidate.app.id, since, now);
  return core::HeatByApp::rank(temperature, apps);
}

// Two levels of optional are told apart: the outer one is unset before the first answer, the inner
// one when history is too short. Once there is an answer there is at least one line, and for a
// ranking the temperature line comes last. refresh relies on that order when it takes the front
// and the back.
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

// Shares are fractions and are shown as percent: 0.42 and 0.1 are passed to the formatter as 42
// and 10.
std::string HeatByAppCard::rowText(const core::AppHeat& heat) {
  return uiText("%@ when warm · %@ usually", core::Formatters::percent(heat.warmShare * 100, 0),
                core::Formatters::percent(heat.usualShare * 100, 0));
}

void HeatByAppCard::reload() {
  // Preferences are read here, before the task starts, and the number is copied in, so the task
  // doesn't touch the preferences object.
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
  // Both cases have a single line and no rows, so the front is the whole message. The test for the
  // inner optional has to come first, as staysCool needs a ranking.
  if (!*result_ || (*result_)->staysCool()) {
    content_->addWidget(cardWrapped(lines.front()));
    return;
  }
  for (const auto& heat : (*result_)->apps) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new AppIconView(heat.app, Tokens::IconSize::small));
    auto* name = new CardElidedLabel(heat.app.name, Tokens::Typography::body(), false, Qt::ElideRight);
    name->setFixedWidth(140);
    row->addWidget(name);
    auto* bar = new QProgressBar;
    bar->setRange(0, 1000);
    // The bar counts in thousandths, so a share of 0.25 becomes 250. The share is held between 0
    // and 1 before the cast, as Qt ignores a value outside the bar's range.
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
  // Without apps the list has two lines: the front says that none stands out, and the back gives
  // the temperature. With apps both are the same line, so it is shown once, at the end.
  if ((*result_)->apps.empty()) content_->addWidget(cardWrapped(lines.front()));
  content_->addWidget(heatTertiary(lines.back()));
}

ChargingHabitsCard::ChargingHabitsCard(std::shared_ptr<core::DailyHistoryStore> store, PageServices& services,
                                       core::Preferences& preferences)
    : InsightCard(services), store_(std::move(store)), preferences_(preferences) {
  refresh();
  reload();
}

// Takes the smallest gap among the first 20 points as the length of one bucket. Missing buckets
// make gaps longer and not shorter, so gaps of 900, 3'600 and 900 seconds give 900. Fewer than two
// points have no gap and give the default.
double ChargingHabitsCard::bucketGaps(const std::vector<core::SeriesPoint>& level) {
  const std::size_t count = std::min<std::size_t>(20, level.size());
  std::optional<double> smallest;
  for (std::size_t i = 1; i < count; ++i) {
    const double gap = core::referenceSeconds(level[i].at) - core::referenceSeconds(level[i - 1].at);
    if (!smallest || gap < *smallest) smallest = gap;
  }
  // A gap of 0 or less would make every bucket count for nothing.
  if (!smallest || !(*smallest > 0)) return defaultBucket;
  return *smallest;
}

// Reads the three series over one window, so they can be set against each other in time. The
// bucket length is taken from the level series and used for the whole reading.
ChargingHabitsCard::Habits ChargingHabitsCard::read(core::DailyHistoryStore& store, core::Date now,
                                                    std::int64_t retentionDays) {
  const core::Date since = fourWeeksBack(now, retentionDays);
  const auto level = heatSeries(store, core::Metric::batteryLevel, std::nullopt, since, now);
  const auto onBattery = heatSeries(store, core::Metric::onBattery, std::nullopt, since, now);
  const auto temperature = heatSeries(store, core::Metric::cpuTemperature, std::nullopt, since, now);
  return core::ChargingHabits::read(level, onBattery, temperature, bucketGaps(level));
}

// Tests the kinds of advice in turn, and whatever is left gets the nothing-to-change text. A new
// kind therefore needs a branch here and in adviceSymbol, or it would be reported as fine.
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

// Follows the same kinds as adviceText, with the check mark for what is left, so symbol and
// sentence belong together.
std::string ChargingHabitsCard::adviceSymbol(const core::ChargingHabits::Advice& advice) {
  using H = core::ChargingHabits;
  if (std::holds_alternative<H::SitsAtFull>(advice)) return "battery.100percent.bolt";
  if (std::holds_alternative<H::ChargesWarm>(advice)) return "thermometer.high";
  if (std::holds_alternative<H::RunsLow>(advice)) return "battery.25percent";
  return "checkmark.circle";
}

void ChargingHabitsCard::reload() {
  // The retention is passed to the task by value, in the same way as for the heat card, so both
  // cards look at the same length of history.
  const auto retention = PreferenceRead::historyRetentionDays(preferences_);
  load([store = store_, retention] { return read(*store, core::ReferenceClock::now(), retention); },
       [this](Habits habits) {
         habits_ = std::move(habits);
         refresh();
       });
}

void ChargingHabitsCard::refresh() {
  clearContent();
  // The outer optional is unset until the first answer, and the inner one is empty when there is
  // too little to judge, so the two tests must stay in this order.
  if (!habits_) {
    content_->addWidget(cardBusy(80));
    return;
  }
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
    // Made in device pixels and then marked with the ratio, so the painter still works in a 16 by
    // 16 square. At a ratio of 2 the pixmap has 32 by 32 pixels and the symbol stays sharp.
    QPixmap pixmap(QSize(16, 16) * devicePixelRatioF());
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixmap is handed to the label; a pixmap should
      // not be copied while it is being painted on.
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
  // When the single item says that all is well there is nothing to adjust, so the settings button
  // is left out.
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

// ---- Flagged by the system ---------------------------------------------------------

namespace ombrelith::ui {

// A given sample turns loading off: reload returns at once, and the reader isn't called.
FlaggedCard::FlaggedCard(MacReportsReader reports, PageServices& services,
                         std::optional<std::vector<core::MacReport>> sample)
    : InsightCard(services), reports_reader_(std::move(reports)), sample_(std::move(sample)) {
  refresh();
  reload();
}

// Folds the reports together before filtering, so the filter judges a folded report and not its
// separate occurrences. The other order could drop repeats one by one that matter together.
std::vector<core::MacReport> FlaggedCard::kept(const std::vector<core::MacReport>& reports) {
  auto folded = core::MacReport::collapsed(reports);
  // Routine: disk writes under 8 GB at under 1 MB a second (or over no
  // time), and CPU reports seen twice or less.
  std::erase_if(folded, [](const core::MacReport& report) { return !report.isNotable(); });
  return folded;
}

// Names up to three apps that used the most processor around the last sample before a restart. If
// that sample was at 14:12 for a restart at 14:30, the window runs from 14:02 to 14:13; anchored
// at 14:30 it could fall wholly in the silence before the restart. Without samples the restart
// time itself is the anchor.
std::vector<std::string> FlaggedCard::busiestBefore(core::DailyHistoryStore& store, core::Date at) {
  auto series = store.series(core::Metric::cpu, std::nullopt, at - std::chrono::duration<double>(panicLookBack), at);
  const core::Date anchor = series && !series->empty() ? series->back().at : at;
  auto apps =
      store.topApps(core::Metric::cpu, anchor - std::chrono::seconds(600), anchor + std::chrono::seconds(60), 3);
  std::vector<std::string> names;
  for (const auto& app : apps ? *apps : std::vector<core::AppTotal>{}) names.push_back(app.app.name);
  return names;
}

// Maps identifiers to the names in their desktop entries. An identifier already named is not
// looked up again. One without a file or without a name is left out of the map, and refresh then
// describes the report without an owner. It reads files, which is why reload runs it as a task.
std::map<std::string, std::string> FlaggedCard::ownerNames(const std::vector<core::MacReport>& reports) {
  std::map<std::string, std::string> names;
  const auto folders = platform::dataFoldersFromEnvironment();
  for (const auto& report : reports) {
    if (!report.ownerBundleID || names.contains(*report.ownerBundleID)) continue;
    const auto file = platform::findDesktopFile(*report.ownerBundleID, folders);
    if (!file) continue;
    if (const auto entry = platform::readDesktopEntry(*file); entry && entry->name)
      names[*report.ownerBundleID] = *entry->name;
  }
  return names;
}

// Accepts a regular file with no execute bit for anyone. The status is that of the path itself, so
// a link is refused even if it leads to a regular file, and a missing file is refused too. Mode
// 644 passes and 744 doesn't.
bool FlaggedCard::canOpen(const std::filesystem::path& file) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(file, error);
  if (error || status.type() != std::filesystem::file_type::regular) return false;
  using P = std::filesystem::perms;
  return (status.permissions() & (P::owner_exec | P::group_exec | P::others_exec)) == P::none;
}

// Works in three stages: fetch the reports, look up the owners' names, then find what was busy
// before the restarts. The list is shown after the second stage, so it doesn't wait for the slower
// queries of the third.
void FlaggedCard::reload() {
  if (sample_) return;
  const auto pass = ++pass_;
  reports_reader_(days, core::ReferenceClock::now(),
                  [this, pass, guard = QPointer<FlaggedCard>(this)](std::vector<core::MacReport> reports) {
                    // The guard is tested first, because pass_ belongs to the card and can't be
                    // read once the card is gone.
                    if (!guard || pass != pass_) return;
                    auto keptReports = kept(reports);
                    loadOffInterfaceThread(
                        services_.runner(), this, [keptReports] { return ownerNames(keptReports); },
                        [this, pass, keptReports](std::map<std::string, std::string> owners) {
                          if (pass != pass_) return;
                          // Names and reports are replaced together, before the redraw, so a row
                          // isn't drawn with the owners of an older load.
                          owners_ = std::move(owners);
                          reports_ = keptReports;
                          refresh();
                          std::vector<core::MacReport> panics;
                          // Restarts are picked from the filtered list, so no query is spent on a
                          // report that isn't kept.
                          for (const auto& report : reports_)
                            if (report.isRestart()) panics.push_back(report);
                          lookUpPanics(pass, std::move(panics));
                        });
                  });
}

// Handles the first restart and calls itself with the rest when the answer is in, so the queries
// run one after another. It ends with the list, with a store that has no daily history, or when a
// newer reload has changed the pass.
void FlaggedCard::lookUpPanics(std::uint64_t pass, std::vector<core::MacReport> panics) {
  // Fetched from the services at each step, so a store replaced between two restarts is picked up.
  auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(services_.history());
  if (!daily || panics.empty()) return;
  // A copy, because the next line removes the element it came from.
  const auto report = panics.front();
  panics.erase(panics.begin());
  loadOffInterfaceThread(
      services_.runner(), this, [daily, at = report.at] { return busiestBefore(*daily, at); },
      [this, pass, id = report.id, rest = std::move(panics)](std::vector<std::string> names) mutable {
        if (pass != pass_) return;
        // Stored by report id, so that refresh can find the names whatever the order of the rows.
        before_[id] = std::move(names);  // panic by panic, as each answer comes
        refresh();
        lookUpPanics(pass, std::move(rest));
      });
}

void FlaggedCard::refresh() {
  clearContent();
  content_->addWidget(cardWrapped(uiText(
      "What %@ caught past its own limits in the last 30 days. Routine reports are left out.", core::systemName())));
  const auto& list = shown();
  if (list.empty()) {
    auto* none = cardLabel(uiText("Nothing flagged. %@ hasn't caught anything out of line.", core::systemName()),
                           Tokens::Typography::body(), true);
    none->setContentsMargins(0, 8, 0, 8);
    content_->addWidget(none);
    return;
  }
  const auto scheme = desktopColorScheme();
  const auto now = core::ReferenceClock::now();
  // Shows the first rows up to the limit; the list is not sorted here, so its order decides which
  // reports appear.
  for (std::size_t i = 0; i < std::min(list.size(), shownRows); ++i) {
    const auto& report = list[i];
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    std::string symbol = "internaldrive";
    bool orange = false;
    // Compiled once for each kind a report can have, with the matching branch kept. A kind without
    // a branch keeps the drive symbol in the secondary colour; panics and memory kills are set in
    // orange.
    std::visit(
        [&](const auto& kind) {
          using K = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<K, core::MacReport::CPU>) symbol = "cpu";
          if constexpr (std::is_same_v<K, core::MacReport::Wakeups>) symbol = "alarm";
          if constexpr (std::is_same_v<K, core::MacReport::Panic>) symbol = "exclamationmark.octagon", orange = true;
          if constexpr (std::is_same_v<K, core::MacReport::MemoryKill>) symbol = "memorychip", orange = true;
          if constexpr (std::is_same_v<K, core::MacReport::ShutdownStall>) symbol = "power";
        },
        report.kind);
    auto* icon = new QLabel;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    {
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      Symbols::paint(
          painter, symbol, QRectF(0, 0, 16, 16),
          orange ? Tokens::Colors::system(SystemColor::orange, scheme) : Tokens::Colors::secondaryLabel(scheme));
    }
    icon->setPixmap(pixmap);
    markDecorative(icon);  // the report's line beside it says it
    icon->setFixedWidth(16);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    // Stays unset when the report has no owner or its name wasn't found, and the description is
    // then made without one.
    std::optional<std::string> owner;
    if (report.ownerBundleID)
      if (auto found = owners_.find(*report.ownerBundleID); found != owners_.end()) owner = found->second;
    auto* line = cardLabel(core::MacReportText::describe(report, owner), Tokens::Typography::body(), false);
    // Whole, on as many lines as a narrow page needs.
    line->setWordWrap(true);
    if (const auto* panic = std::get_if<core::MacReport::Panic>(&report.kind))
      line->setToolTip(plainToolTip(panic->summary));
    text->addWidget(line);
    // Appears when the answer for this report has come in, since each answer redraws the card. An
    // empty answer adds no line.
    if (auto found = before_.find(report.id); found != before_.end() && !found->second.empty())
      text->addWidget(cardLabel(uiText("Busiest just before: %@", core::Formatters::andList(found->second)),
                                Tokens::Typography::subheadline(), true));
    row->addLayout(text, 1);
    row->addSpacing(12);
    row->addWidget(cardLabel(HistoryDates::relative(report.at, now), Tokens::Typography::subheadline(), true), 0,
                   Qt::AlignTop);
    auto* open = new QPushButton(QString::fromStdString(uiText("Open Report")));
    open->setFlat(true);
    // The path is copied into the handler, because the report it comes from may be replaced by a
    // later load. The file is checked at the click and not when the row is built, as it can change
    // or disappear in between; a refused file leaves the click without effect.
    connect(open, &QPushButton::clicked, this, [path = report.path] {
      if (canOpen(path)) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    });
    row->addWidget(open, 0, Qt::AlignTop);
    content_->addLayout(row);
  }
}

}  // namespace ombrelith::ui
