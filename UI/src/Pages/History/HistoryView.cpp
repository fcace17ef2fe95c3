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
#include "Pages/History/HistoryCards.h"
#include "Platform/ContinuousTimer.h"
#include "UI/Foundation/CardHeader.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/History/HistoryHealthBanner.h"
#include "UI/Pages/History/HistoryStrip.h"
#include "UI/Pages/YourDay/YearCalendarCard.h"
#include "UI/Shell/AppNavigation.h"
#include "UI/Shell/LiveMetrics.h"
#include "UI/Shell/PageServices.h"

namespace ombrelith::ui {

namespace {

template <class Protocol>
bool historyOffers(const core::HistoryStore* store) {
  return store && dynamic_cast<const Protocol*>(store) != nullptr;
}

QColor historyHeaderTint(HeaderTint tint, ColorScheme scheme, const std::optional<HistoryStripModel::Plan>& strip) {
  switch (tint) {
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
      return strip ? strip->tint.in(scheme) : Tokens::Colors::accent(scheme);
  }
  return Tokens::Colors::accent(scheme);
}

std::string historyMemorySymbol(const std::string& id) {
  if (id == "pressure") return "gauge.with.dots.needle.67percent";
  if (id == "swap") return "arrow.left.arrow.right";
  return "internaldrive";
}

}  // namespace

std::vector<HistoryStripModel::Plan> HistoryView::hardwareStrips(std::optional<bool> hasFans,
                                                                 std::optional<bool> hasTemperatureSensors) {
  std::vector<HistoryStripModel::Plan> kept;
  for (const auto& plan : HistoryStripModel::Plan::hardware()) {
    const auto flag = plan.id == "fans" ? hasFans : hasTemperatureSensors;
    if (flag.value_or(true)) kept.push_back(plan);
  }
  return kept;
}

std::vector<HistorySectionInfo> HistoryView::sections(const core::HistoryStore* store, const HardwareTraits& hardware) {
  using C = HistoryCard;
  using T = HeaderTint;
  const bool daily = historyOffers<core::DailyHistoryStore>(store);
  std::vector<HistorySectionInfo> list;
  list.push_back({C::yourWeek, uiText("Your week"), "calendar.badge.clock", T::accent});
  list.push_back({C::lookingBack, uiText("Looking back"), "calendar.badge.checkmark", T::accent});
  list.push_back({C::nextMacBanner, "", "", T::accent});
  list.push_back({C::compareMacs, "", "", T::accent});
  if (daily) list.push_back({C::yearCalendar, uiText("The year"), "calendar", T::accent, "yourDay"});
  if (historyOffers<core::HourRhythmStore>(store))
    list.push_back({C::busiestHours, uiText("Busiest hours"), "square.grid.3x3.square", T::paletteBlue});
  list.push_back({C::afterUpdates, uiText("After updates"), "arrow.triangle.2.circlepath", T::accent, "updates"});
  if (historyOffers<core::BuildHistoryStore>(store))
    list.push_back({C::buildTimes, uiText("Build times"), "hammer", T::accent, "builds"});
  for (const auto tab : allMetricTabs) {
    const auto& plan = HistoryStripModel::Plan::forTab(tab, hardware.hasBattery);
    list.push_back({C::strip, MetricTabs::title(tab, hardware.hasBattery),
                    std::string(MetricTabs::symbol(tab, hardware.hasBattery)), T::strip, std::nullopt, plan});
  }
  for (const auto& plan : HistoryStripModel::Plan::memoryAndDisk()) {
    HistorySectionInfo info{C::strip, plan.title, historyMemorySymbol(plan.id), T::strip, std::nullopt, plan};
    info.diskForecast = plan.id == "free" && daily;
    list.push_back(std::move(info));
  }
  if (daily) list.push_back({C::dataUsed, uiText("Data used"), "arrow.up.arrow.down", T::paletteTeal});
  for (const auto& plan : hardwareStrips(hardware.hasFans, hardware.hasTemperatureSensors))
    list.push_back({C::strip, plan.title, plan.id == "fans" ? "fan" : "thermometer.medium", T::strip, plan.id, plan});
  if (hardware.hasTemperatureSensors != false && daily)
    list.push_back({C::heatByApp, uiText("Heat by app"), "flame", T::orange});
  if (historyOffers<core::FocusStore>(store)) {
    list.push_back({C::timeInFront, uiText("Time in front"), "macwindow", T::accent});
    list.push_back({C::focusStreaks, uiText("Focus streaks"), "scope", T::accent});
  }
  if (historyOffers<core::NotificationHistoryStore>(store))
    list.push_back({C::notifications, uiText("Notifications"), "bell", T::accent});
  list.push_back({C::crashes, uiText("Crashes and hangs"), "exclamationmark.triangle", T::orange, "crashes"});
  list.push_back({C::flagged, uiText("Flagged by %@", core::systemName()), "flag", T::orange, "flagged"});
  if (historyOffers<core::AppLaunchStore>(store))
    list.push_back({C::launchTimes, uiText("App launch times"), "timer", T::accent, "launches"});
  if (historyOffers<core::PowerEventStore>(store)) {
    HistorySectionInfo info{C::sleep, uiText("Sleep"), "moon.zzz", T::indigo, "sleep"};
    info.sleepLevels = hardware.hasBattery && daily;
    list.push_back(std::move(info));
  }
  if (historyOffers<core::DeviceBatteryStore>(store))
    list.push_back({C::accessories, uiText("Accessories"), "airpodspro", T::paletteGreen, "accessories"});
  if (hardware.hasBattery && historyOffers<core::BatteryHistoryStore>(store))
    list.push_back({C::batteryHealth, uiText("Battery health"), "battery.100percent", T::paletteGreen});
  if (hardware.hasBattery && daily)
    list.push_back({C::chargingHabits, uiText("Charging habits"), "battery.100percent.bolt", T::paletteGreen});
  return list;
}

HistoryView::HistoryView(HistoryPageModels models, PageServices& services, core::HistoryRange range, QWidget* parent)
    : QWidget(parent), models_(models), services_(services), range_(range) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  // The waits count on the clock that goes on while the machine sleeps.
  delay_ = [](int milliseconds, std::function<void()> work) {
    platform::ContinuousTimer::shared().after(std::chrono::milliseconds(milliseconds), [work = std::move(work)] {
      QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::QueuedConnection);
    });
  };
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Outside the scrolling column, so it is seen wherever the page is scrolled.
  banner_ = new HistoryHealthBanner(services_.historyHealth(), this);
  auto* bannerRow = new QVBoxLayout;
  const int margin = static_cast<int>(Tokens::Spacing::xl);
  bannerRow->setContentsMargins(margin, margin, margin, 0);
  bannerRow->addWidget(banner_);
  outer->addLayout(bannerRow);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  outer->addWidget(scroll_);
  column_ = new QWidget;
  column_->setAutoFillBackground(false);
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(24, 24, 24, 24);
  scroll_->setWidget(column_);
  scroll_->viewport()->setAutoFillBackground(false);
  connect(&models_.metrics, &LiveMetrics::hardwareChanged, this, [this] { rebuild(false); });
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] { rebuild(false); });
  connect(&Tokens::customization(), &Customization::changed, this, [this] { rebuild(true); });
  connect(&services_.navigation(), &AppNavigation::historySectionChanged, this, &HistoryView::answerSection);
  connect(&services_.navigation(), &AppNavigation::historyDayChanged, this, &HistoryView::answerDay);
  rebuild(true);
  answerSection();
  answerDay();
}

StripContext HistoryView::stripContext() const {
  return {services_, models_.metrics, models_.preferences, models_.appHistory};
}

void HistoryView::setRange(core::HistoryRange range) {
  if (range == range_) return;
  range_ = range;
  for (const auto& strip : strips_)
    if (strip) strip->model().setRange(range);
  for (const auto& card : rangeCards_)
    if (auto* bound = dynamic_cast<RangeBoundCard*>(card.data())) bound->setRange(range);
}

std::vector<HistoryStrip*> HistoryView::strips() const {
  std::vector<HistoryStrip*> list;
  for (const auto& strip : strips_)
    if (strip) list.push_back(strip);
  return list;
}

QWidget* HistoryView::section(const std::string& scrollID) const {
  const auto found = scrollTargets_.find(scrollID);
  return found == scrollTargets_.end() ? nullptr : found->second.data();
}

int HistoryView::scrollPosition() const { return scroll_->verticalScrollBar()->value(); }

void HistoryView::rebuild(bool force) {
  auto sections = HistoryView::sections(services_.history().get(), models_.metrics.hardware());
  const auto sameLayout = [](const std::vector<HistorySectionInfo>& a, const std::vector<HistorySectionInfo>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].card != b[i].card || a[i].title != b[i].title || a[i].strip != b[i].strip ||
          a[i].sleepLevels != b[i].sleepLevels || a[i].diskForecast != b[i].diskForecast)
        return false;
    return true;
  };
  // Cards hold the store they read: another store builds them anew.
  if (!force && builtFor_ == services_.history().get() && sameLayout(sections, shown_)) return;
  builtFor_ = services_.history().get();
  shown_ = std::move(sections);
  while (auto* item = columnLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  scrollTargets_.clear();
  strips_.clear();
  rangeCards_.clear();
  const double gap = Tokens::Spacing::cardGap();
  columnLayout_->setSpacing(static_cast<int>(gap));
  for (const auto& info : shown_) {
    auto* widget = buildSection(info);
    columnLayout_->addWidget(widget);
    if (info.scrollID) scrollTargets_[*info.scrollID] = widget;
  }
  columnLayout_->addStretch();
}

QWidget* HistoryView::buildSection(const HistorySectionInfo& info) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const auto scheme = desktopColorScheme();
  if (!info.title.empty()) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new CardHeader(QString::fromStdString(info.title), info.symbol, std::nullopt,
                                  historyHeaderTint(info.tint, scheme, info.strip)),
                   1);
    if (info.diskForecast)
      if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(services_.history()))
        row->addWidget(new DiskForecastNote(daily, services_));
    column->addLayout(row);
  }
  column->addWidget(buildCard(info));
  return box;
}

QWidget* HistoryView::buildCard(const HistorySectionInfo& info) {
  if (info.card == HistoryCard::strip) {
    auto* strip = new HistoryStrip(*info.strip, range_, stripContext());
    strip->setFixedHeight(static_cast<int>(stripHeight));
    strips_.push_back(strip);
    return strip;
  }
  if (info.card == HistoryCard::yearCalendar)
    if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(services_.history()))
      return new YearCalendarCard(daily, &services_, &models_.appHistory, core::LocalCalendar::current());
  HistoryCardInputs inputs{services_, models_.appHistory, models_.preferences, models_.macReports, range_,
                           info.sleepLevels};
  if (auto* card = makeHistoryCard(info.card, inputs)) {
    // At least a strip's height; taller where its figures need it.
    if (info.card == HistoryCard::batteryHealth) card->setMinimumHeight(static_cast<int>(stripHeight));
    rangeCards_.push_back(card);
    return card;
  }
  return new PendingCard;
}

void HistoryView::answerSection() {
  const auto run = ++sectionRun_;
  const auto section = services_.navigation().historySection();
  if (!section) return;
  QPointer<HistoryView> guard(this);
  delay_(scrollDelayMilliseconds, [guard, run, section] {
    if (!guard || run != guard->sectionRun_) return;
    guard->scrollTo(std::string(core::toString(*section)));
    if (guard->services_.navigation().historySection()) guard->services_.navigation().setHistorySection(std::nullopt);
  });
}

void HistoryView::answerDay() {
  const auto run = ++dayRun_;
  if (!services_.navigation().historyDay()) return;
  QPointer<HistoryView> guard(this);
  delay_(scrollDelayMilliseconds, [guard, run] {
    if (!guard || run != guard->dayRun_) return;
    guard->scrollTo("yourDay");
    guard->delay_(scrollDelayMilliseconds, [guard, run] {
      if (!guard || run != guard->dayRun_) return;
      guard->services_.navigation().setHistoryDay(std::nullopt);
    });
  });
}

void HistoryView::scrollTo(const std::string& scrollID) {
  auto* target = section(scrollID);
  if (!target) return;  // a hidden section: nowhere to go, the request still clears
  column_->layout()->activate();
  scroll_->verticalScrollBar()->setValue(target->mapTo(column_, QPoint(0, 0)).y());
}

}  // namespace ombrelith::ui
