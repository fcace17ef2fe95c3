/*
 * Builds the History page: a scrolling column of sections, each a box with an optional header and
 * a card, under a banner that stays put. The section list is worked out afresh from what the
 * history store can answer and what the hardware has, then matched with the sections already on
 * the page, so those that stay keep their widgets and are handed the current store. Range changes
 * are passed on to the cards that follow a range. Requests to go to a section or a day come
 * through the navigation object; they are answered after a wait, and a newer request of the same
 * kind cancels the one still waiting.
 */
#include "UI/Pages/History/HistoryView.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <chrono>

#include "Core/Analyses/AppLaunchTimes.h"
#include "Core/Analyses/BusiestHours.h"
#include "Core/Developer/BuildHistoryStore.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Privacy/NotificationEvents.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/HistoryStores.h"
#include "Foundation/CardPainting.h"
#include "Foundation/Texts.h"
#include "Pages/History/HistoryCardFactory.h"
#include "Platform/ContinuousTimer.h"
#include "Shared/History/DiskForecastNote.h"
#include "UI/Foundation/CardHeader.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Foundation/SpringMotion.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/History/HistoryHealthBanner.h"
#include "UI/Shared/Day/DayTimelineView.h"
#include "UI/Shared/Day/YearCalendarCard.h"
#include "UI/Shared/History/HistoryStrip.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Security/NotificationsCard.h"

namespace ombrelith::ui {

namespace {

// Tells whether the store also implements the given protocol, found by a cast at run time. A null
// store offers nothing, so before a history exists the sections that depend on one are left out.
template <class Protocol>
bool historyOffers(const core::HistoryStore* store) {
  return store && dynamic_cast<const Protocol*>(store) != nullptr;
}

std::string historyMemorySymbol(const std::string& id) {
  if (id == "pressure") return "gauge.with.dots.needle.67percent";
  if (id == "swap") return "arrow.left.arrow.right";
  return "internaldrive";
}

}  // namespace

// Works out a header's colour from the section's tint kind, looked up anew on each call so that
// restyle() gets the present palette. The strip and metricTab kinds need the section's plan or
// tab; without it they fall back to the accent colour.
QColor HistoryView::headerTint(const HistorySectionInfo& info, ColorScheme scheme) {
  switch (info.tint) {
    case HeaderTint::accent:
      return Tokens::Colors::accent(scheme);
    case HeaderTint::paletteBlue:
      return Tokens::Colors::metric(MetricTab::cpu, scheme);
    case HeaderTint::paletteTeal:
      return Tokens::Colors::metric(MetricTab::network, scheme);
    case HeaderTint::paletteGreen:
      return Tokens::Colors::metric(MetricTab::battery, scheme);
    case HeaderTint::orange:
      return Tokens::Colors::system(SystemColor::orange, scheme);
    case HeaderTint::indigo:
      return Tokens::Colors::system(SystemColor::indigo, scheme);
    case HeaderTint::red:
      return Tokens::Colors::system(SystemColor::red, scheme);
    case HeaderTint::strip:
      return info.strip ? info.strip->tint.in(scheme) : Tokens::Colors::accent(scheme);
    case HeaderTint::metricTab:
      // The plan keeps the tint of its first request; the header follows
      // the palette the user has chosen since.
      return info.tab ? Tokens::Colors::metric(*info.tab, scheme) : Tokens::Colors::accent(scheme);
  }
  return Tokens::Colors::accent(scheme);
}

// Keeps the hardware plans this machine can fill. An unknown flag counts as present: with hasFans
// false and hasTemperatureSensors still unset, the "fans" plan goes and the others stay. Any plan
// with another id than "fans" depends on the temperature flag.
std::vector<HistoryStripModel::Plan> HistoryView::hardwareStrips(std::optional<bool> hasFans,
                                                                 std::optional<bool> hasTemperatureSensors) {
  std::vector<HistoryStripModel::Plan> kept;
  for (const auto& plan : HistoryStripModel::Plan::hardware()) {
    const auto flag = plan.id == "fans" ? hasFans : hasTemperatureSensors;
    if (flag.value_or(true)) kept.push_back(plan);
  }
  return kept;
}

// Lists the sections in the order they appear on the page. It depends on nothing but its
// arguments, so rebuild() can call it whenever the store or the hardware traits change and compare
// the result with what is shown. A section that reads a particular protocol is listed when the
// store offers it, which lets the cards be built without a missing store in hand.
std::vector<HistorySectionInfo> HistoryView::sections(const core::HistoryStore* store, const HardwareTraits& hardware) {
  using C = HistoryCard;
  using T = HeaderTint;
  const bool daily = historyOffers<core::DailyHistoryStore>(store);
  std::vector<HistorySectionInfo> list;
  list.push_back({C::yourWeek, uiText("Your week"), "calendar.badge.clock", T::accent});
  list.push_back({C::lookingBack, uiText("Looking back"), "calendar.badge.checkmark", T::accent});
  list.push_back({C::nextMacBanner, "", "", T::accent});
  list.push_back({C::compareMacs, "", "", T::accent});
  // The year's own section has no scroll id: the day timeline inside it is
  // what a day request scrolls to.
  if (daily) list.push_back({C::yearCalendar, uiText("The year"), "calendar", T::accent});
  if (historyOffers<core::HourRhythmStore>(store))
    list.push_back({C::busiestHours, uiText("Busiest hours"), "square.grid.3x3.square", T::paletteBlue});
  list.push_back({C::afterUpdates, uiText("After updates"), "arrow.triangle.2.circlepath", T::accent, "updates"});
  if (historyOffers<core::BuildHistoryStore>(store))
    list.push_back({C::buildTimes, uiText("Build times"), "hammer", T::accent, "builds"});
  // The tab is stored next to the plan because headerTint() asks the palette by tab. Title, symbol
  // and plan depend on whether there is a battery, so a change of that trait can replace a strip.
  for (const auto tab : allMetricTabs) {
    const auto& plan = HistoryStripModel::Plan::forTab(tab, hardware.hasBattery);
    list.push_back({C::strip, MetricTabs::title(tab, hardware.hasBattery),
                    std::string(MetricTabs::symbol(tab, hardware.hasBattery)), T::metricTab, std::nullopt, plan, tab});
  }
  for (const auto& plan : HistoryStripModel::Plan::memoryAndDisk()) {
    HistorySectionInfo info{C::strip, plan.title, historyMemorySymbol(plan.id), T::strip, std::nullopt, plan};
    // The forecast note reads daily history, so the flag is set for the "free" plan alone, and not
    // without that protocol.
    info.diskForecast = plan.id == "free" && daily;
    list.push_back(std::move(info));
  }
  if (daily) list.push_back({C::dataUsed, uiText("Data used"), "arrow.up.arrow.down", T::paletteTeal});
  for (const auto& plan : hardwareStrips(hardware.hasFans, hardware.hasTemperatureSensors))
    list.push_back({C::strip, plan.title, plan.id == "fans" ? "fan" : "thermometer.medium", T::strip, plan.id, plan});
  // Comparing the optional with false lets an unset value pass: unset or true shows the card,
  // false hides it. This matches how hardwareStrips() treats the temperature strips.
  if (hardware.hasTemperatureSensors != false && daily)
    list.push_back({C::heatByApp, uiText("Heat by app"), "flame", T::orange});
  if (historyOffers<core::FocusStore>(store)) {
    list.push_back({C::timeInFront, uiText("Time in front"), "macwindow", T::accent});
    list.push_back({C::focusStreaks, uiText("Focus streaks"), "scope", T::accent});
  }
  if (historyOffers<core::NotificationHistoryStore>(store))
    list.push_back({C::notifications, uiText("Notifications"), "bell", T::accent});
  list.push_back({C::crashes, uiText("Crashes and hangs"), "exclamationmark.triangle", T::orange, "crashes"});
  list.push_back({C::flagged, uiText("Flagged by the system"), "flag", T::orange, "flagged"});
  if (historyOffers<core::AppLaunchStore>(store))
    list.push_back({C::launchTimes, uiText("App launch times"), "timer", T::accent, "launches"});
  if (historyOffers<core::PowerEventStore>(store)) {
    HistorySectionInfo info{C::sleep, uiText("Sleep"), "moon.zzz", T::indigo, "sleep"};
    // Battery levels come from the daily history, so a machine without a battery, or a store
    // without that protocol, gets the sleep card without them.
    info.sleepLevels = hardware.hasBattery && daily;
    list.push_back(std::move(info));
  }
  if (historyOffers<core::DeviceBatteryStore>(store))
    list.push_back({C::accessories, uiText("Accessories"), "airpodspro", T::paletteGreen, "accessories"});
  // The two battery cards are tested apart because they read different protocols; one can be
  // listed without the other.
  if (hardware.hasBattery && historyOffers<core::BatteryHistoryStore>(store))
    list.push_back({C::batteryHealth, uiText("Battery health"), "battery.100percent", T::paletteGreen});
  if (hardware.hasBattery && daily)
    list.push_back({C::chargingHabits, uiText("Charging habits"), "battery.100percent.bolt", T::paletteGreen});
  return list;
}

HistoryView::HistoryView(HistoryServices services, core::HistoryRange range, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), range_(range) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  // The waits count on the clock that goes on while the machine sleeps.
  delay_ = [](int milliseconds, std::function<void()> work) {
    // The timer's callback doesn't run the work itself but queues it on the application object, so
    // it runs on that object's thread, where widgets may be touched. The work is not tied to this
    // view's life, which is why the callers below hold a guarded pointer to it.
    platform::ContinuousTimer::shared().after(std::chrono::milliseconds(milliseconds), [work = std::move(work)] {
      QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::QueuedConnection);
    });
  };
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Outside the scrolling column, so it is seen wherever the page is scrolled.
  banner_ = new HistoryHealthBanner(services_.pages.historyHealth(), this);
  auto* bannerRow = new QVBoxLayout;
  const int margin = static_cast<int>(Tokens::Spacing::xl);
  bannerRow->setContentsMargins(margin, margin, margin, 0);
  bannerRow->addWidget(banner_);
  outer->addLayout(bannerRow);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // With the bar always there, the column keeps its width when its content grows past the window
  // or shrinks again, and the cards are not laid out anew for that.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  outer->addWidget(scroll_);
  column_ = new QWidget;
  column_->setAutoFillBackground(false);
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(24, 24, 24, 24);
  scroll_->setWidget(column_);
  scroll_->viewport()->setAutoFillBackground(false);
  connect(&services_.metrics, &LiveMetrics::hardwareChanged, this, &HistoryView::rebuild);
  // Connected before any card is built, so a replaced store reaches the
  // cards kept on the page before their own reload on the same signal.
  connect(&services_.pages, &PageServices::historyGenerationChanged, this, &HistoryView::rebuild);
  connect(&Tokens::customization(), &Customization::changed, this, &HistoryView::restyle);
  connect(&services_.pages.navigation(), &AppNavigation::historySectionChanged, this, &HistoryView::answerSection);
  connect(&services_.pages.navigation(), &AppNavigation::historyDayChanged, this, &HistoryView::answerDay);
  // Needs the column layout made above. The two calls after it pick up a request set before this
  // page existed, since the signals tell of later changes only; the sections must be built by then
  // for there to be something to scroll to.
  rebuild();
  answerSection();
  answerDay();
}

StripContext HistoryView::stripContext() const {
  return {services_.pages, services_.metrics, services_.preferences, services_.appHistory};
}

// Passes a new range to the cards on the page that follow one: strips through their model,
// range-bound cards and the notifications card directly. Other cards are left alone. The range is
// stored first, and cards built later start from it in buildCard().
void HistoryView::setRange(core::HistoryRange range) {
  if (range == range_) return;
  range_ = range;
  for (const auto& section : built_) {
    if (auto* strip = dynamic_cast<HistoryStrip*>(section.card)) strip->model().setRange(range);
    if (auto* bound = dynamic_cast<RangeBoundCard*>(section.card)) bound->setRange(range);
    if (auto* notifications = dynamic_cast<NotificationsCard*>(section.card)) notifications->setRange(range);
  }
}

std::vector<HistorySectionInfo> HistoryView::shownSections() const {
  std::vector<HistorySectionInfo> list;
  for (const auto& section : built_) list.push_back(section.info);
  return list;
}

std::vector<HistoryStrip*> HistoryView::strips() const {
  std::vector<HistoryStrip*> list;
  for (const auto& section : built_)
    if (auto* strip = dynamic_cast<HistoryStrip*>(section.card)) list.push_back(strip);
  return list;
}

// Gives nullptr for an index past the end, and also for a section without a title, which is built
// without a header.
CardHeader* HistoryView::header(std::size_t index) const {
  return index < built_.size() ? built_[index].header : nullptr;
}

QWidget* HistoryView::section(const std::string& scrollID) const {
  const auto found = scrollTargets_.find(scrollID);
  return found == scrollTargets_.end() ? nullptr : found->second.data();
}

int HistoryView::scrollPosition() const { return scroll_->verticalScrollBar()->value(); }

// Brings the page in line with the current store and hardware. Each wanted section takes over the
// first unclaimed old one that matches it, or is built new; old ones left unclaimed are deleted.
// The column is laid out again only when a section came, went or moved.
void HistoryView::rebuild() {
  const auto& store = services_.pages.history();
  auto sections = HistoryView::sections(store.get(), services_.metrics.hardware());
  // Tint, tab and scroll id are not compared, as they don't make a different card; the kept
  // section takes them over with the new info. The sleepLevels and diskForecast flags do count,
  // because they decide what is built: a free-space section that gains the forecast has to be
  // built again to get its note.
  const auto same = [](const HistorySectionInfo& a, const HistorySectionInfo& b) {
    return a.card == b.card && a.title == b.title && a.symbol == b.symbol && a.strip == b.strip &&
           a.sleepLevels == b.sleepLevels && a.diskForecast == b.diskForecast;
  };
  // A section that stays keeps its widgets, and with them what the user set
  // or typed there (a chosen period, pinned bars, a note being written); a
  // new store is handed to the cards that read one. Only sections that come
  // or go are built or removed.
  auto old = std::move(built_);
  // A moved-from vector is valid but its content is unspecified, so it is emptied before it is
  // filled again.
  built_.clear();
  // Marks the old sections already claimed, so two equal entries in the new list can't end up
  // sharing one set of widgets.
  std::vector<bool> kept(old.size(), false);
  bool changed = false;
  for (auto& info : sections) {
    std::size_t i = 0;
    while (i < old.size() && (kept[i] || !same(old[i].info, info))) ++i;
    if (i < old.size()) {
      kept[i] = true;
      // The size of built_ is the place this section is about to take. With A, B, C before and A,
      // C now, C is found at 2 but goes to 1, so the order changed. Dropping only the last section
      // moves nothing; the removal loop below notices that case.
      changed = changed || i != built_.size();
      old[i].info = std::move(info);
      followStore(old[i]);  // the same store again changes nothing
      built_.push_back(old[i]);
    } else {
      changed = true;
      // Built from the current store, so it needs no followStore().
      built_.push_back(buildSection(info));
    }
  }
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (kept[i]) continue;
    changed = true;
    // The box owns the section's header, card and note, so deleting it removes them all.
    columnLayout_->removeWidget(old[i].box);
    delete old[i].box;
  }
  // The usual case when only the history generation went up: the stores are handed over by now,
  // the boxes stand where they were, and the scroll targets still hold.
  if (!changed) return;
  while (auto* item = columnLayout_->takeAt(0)) delete item;  // the widgets stay in the column
  columnLayout_->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  // Filled again from scratch, since old entries may name boxes deleted above.
  scrollTargets_.clear();
  for (const auto& section : built_) {
    columnLayout_->addWidget(section.box);
    if (section.info.scrollID) scrollTargets_[*section.info.scrollID] = section.box;
    if (auto* year = dynamic_cast<YearCalendarCard*>(section.card); year && year->timeline())
      scrollTargets_["yourDay"] = year->timeline();
  }
  // The loop above took out the old stretch along with the boxes. Without a new one, a column
  // shorter than the window would spread its sections over the spare height.
  columnLayout_->addStretch();
}

void HistoryView::restyle() {
  // The cards restyle themselves; the page keeps every one of them and only
  // respaces the column and recolours the headers.
  columnLayout_->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  const auto scheme = desktopColorScheme();
  for (const auto& section : built_)
    if (section.header) section.header->setTint(headerTint(section.info, scheme));
  column_->update();
}

// Hands a kept section the store now in use. The casts hold for the sections that need them,
// because sections() lists the year and sets the forecast flag only for a store with daily
// history. The year card is served here and returns early; the rest go through
// followHistoryStore().
void HistoryView::followStore(const Built& section) {
  const auto& store = services_.pages.history();
  if (section.forecast)
    if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(store)) section.forecast->setStore(daily);
  if (auto* year = dynamic_cast<YearCalendarCard*>(section.card)) {
    if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(store)) year->setStore(daily);
    return;
  }
  followHistoryStore(section.card, section.info.card, store, section.info.sleepLevels);
}

// Builds one section's widgets inside a box of its own, so that the section can be moved or
// deleted as one piece. The box is a child of the column but not yet in its layout; rebuild()
// places it.
HistoryView::Built HistoryView::buildSection(const HistorySectionInfo& info) {
  Built built{info};
  auto* box = new QWidget(column_);
  built.box = box;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const auto scheme = desktopColorScheme();
  if (!info.title.empty()) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    built.header =
        new CardHeader(QString::fromStdString(info.title), info.symbol, std::nullopt, headerTint(info, scheme));
    row->addWidget(built.header, 1);
    if (info.diskForecast)
      if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(services_.pages.history())) {
        built.forecast = new DiskForecastNote(daily, services_.pages);
        row->addWidget(built.forecast);
      }
    // The row has no widget above it until now. Adding it to the box's layout is what gives the
    // header and the note their parent, and with it their owner.
    column->addLayout(row);
  }
  built.card = buildCard(info);
  column->addWidget(built.card);
  return built;
}

// Makes the card for a section and never returns nullptr, which buildSection() relies on: what
// neither the cases here nor makeHistoryCard() can build becomes an empty plate. A strip section
// must carry its plan, as those from sections() do, because the plan is read unchecked.
QWidget* HistoryView::buildCard(const HistorySectionInfo& info) {
  if (info.card == HistoryCard::strip) {
    auto* strip = new HistoryStrip(*info.strip, range_, stripContext());
    strip->setFixedHeight(static_cast<int>(stripHeight));
    return strip;
  }
  if (info.card == HistoryCard::yearCalendar)
    if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(services_.pages.history()))
      return new YearCalendarCard(daily, &services_.pages, &services_.appHistory, core::LocalCalendar::current());
  const auto& s = services_;
  HistoryCardInputs inputs{s.pages, s.appHistory, s.preferences, s.macReports.get(), range_, info.sleepLevels};
  if (auto* card = makeHistoryCard(info.card, inputs)) {
    // At least a strip's height; taller where its figures need it.
    if (info.card == HistoryCard::batteryHealth) card->setMinimumHeight(static_cast<int>(stripHeight));
    return card;
  }
  return new PendingCard;
}

// Answers a request to show a section: waits, scrolls there, then clears the request so it isn't
// answered twice. The run number goes up even when there is no request, so withdrawing one also
// cancels a scroll still waiting. If two come within the wait, the first finds its run 1 against a
// current 2 and does nothing.
void HistoryView::answerSection() {
  const auto run = ++sectionRun_;
  const auto section = services_.pages.navigation().historySection();
  if (!section) return;
  QPointer<HistoryView> guard(this);
  delay_(scrollDelayMilliseconds, [guard, run, section] {
    // The guard is tested first, because the run number is read through it and the view may be
    // gone after the wait.
    if (!guard || run != guard->sectionRun_) return;
    guard->scrollTo(std::string(core::toString(*section)));
    if (guard->services_.pages.navigation().historySection())
      guard->services_.pages.navigation().setHistorySection(std::nullopt);
  });
}

// Works like answerSection() but in two waits with a run number of its own: after the first it
// scrolls to the day timeline, after the second it clears the day. The request thus still stands
// while the scroll gets under way, and a newer day arriving at either stage stops the older run
// from scrolling or from clearing it.
void HistoryView::answerDay() {
  const auto run = ++dayRun_;
  if (!services_.pages.navigation().historyDay()) return;
  QPointer<HistoryView> guard(this);
  delay_(scrollDelayMilliseconds, [guard, run] {
    if (!guard || run != guard->dayRun_) return;
    guard->scrollTo("yourDay");
    guard->delay_(scrollDelayMilliseconds, [guard, run] {
      if (!guard || run != guard->dayRun_) return;
      guard->services_.pages.navigation().setHistoryDay(std::nullopt);
    });
  });
}

// Scrolls the column until the target's top is at the top of the view. Layouts may still be
// pending after a rebuild, so the ones that decide the target's place are brought up to date
// before it is measured.
void HistoryView::scrollTo(const std::string& scrollID) {
  auto* target = section(scrollID);
  if (!target) return;  // a hidden section: nowhere to go, the request still clears
  // A target inside a card (the day timeline) that is not shown yet: the
  // nearest part of the card that is.
  while (target->parentWidget() != column_ && !target->isVisibleTo(column_)) target = target->parentWidget();
  // Lay out from the column down to the target, so its place is the one the
  // user is about to see.
  std::vector<QWidget*> chain;
  // Collects the widgets from the target up to its section's box. They are laid out in reverse,
  // outermost first, because each layout sets the size that the next one inside has to work with.
  for (auto* widget = target; widget && widget != column_; widget = widget->parentWidget()) chain.push_back(widget);
  column_->layout()->activate();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (auto* layout = (*it)->layout()) layout->activate();
  // The column is the scroll area's own widget, so a height measured in it is also a scroll bar
  // value: a timeline 300 down in a box that starts at 1200 gives 1500.
  SpringMotion::scroll(*scroll_->verticalScrollBar(), target->mapTo(column_, QPoint(0, 0)).y(),
                       QEasingCurve::InOutCubic, Tokens::Motion::standardMilliseconds);
}

}  // namespace ombrelith::ui
