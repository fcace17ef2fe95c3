#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "../../Shared/History/HistoryFakes.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Rules/AlertSettings.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Simulated/SimulatedThirtyDayHistory.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/CardHeader.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/History/HistoryHealthBanner.h"
#include "UI/Pages/History/HistoryView.h"
#include "UI/Shared/Day/DayTimelineModel.h"
#include "UI/Shared/Day/DayTimelineView.h"
#include "UI/Shared/Day/WeekDaysChart.h"
#include "UI/Shared/Day/YearCalendarCard.h"
#include "UI/Shared/Day/YourWeekCard.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/HistoryHealthModel.h"
#include "UI/Shared/History/HistoryNoteEditor.h"
#include "UI/Shared/History/HistoryStrip.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Recaps/LookingBackCard.h"
#include "UI/Shared/Security/NotificationsCard.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageFactoryHistory.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace history_view_tests {

using C = HistoryCard;

std::vector<C> cardsOf(const std::vector<HistorySectionInfo>& sections) {
  std::vector<C> cards;
  for (const auto& section : sections) cards.push_back(section.card);
  return cards;
}

std::vector<std::string> stripsOf(const std::vector<HistorySectionInfo>& sections) {
  std::vector<std::string> ids;
  for (const auto& section : sections)
    if (section.strip) ids.push_back(section.strip->id);
  return ids;
}

TEST(HistorySections, AStoreWithTheMainProtocolOnly) {
  history_fakes::BareHistory bare;
  const auto sections = HistoryView::sections(&bare, HardwareTraits{});
  EXPECT_EQ(cardsOf(sections),
            (std::vector<C>{C::yourWeek, C::lookingBack, C::nextMacBanner, C::compareMacs, C::afterUpdates, C::strip,
                            C::strip, C::strip, C::strip, C::strip, C::strip, C::strip, C::strip, C::strip, C::strip,
                            C::strip, C::crashes, C::flagged}));
  EXPECT_EQ(stripsOf(sections), (std::vector<std::string>{"cpu", "gpu", "memory", "disk", "network", "battery",
                                                          "pressure", "swap", "free", "temperature", "fans"}));
  for (const auto& section : sections) EXPECT_FALSE(section.diskForecast);
}

TEST(HistorySections, HardwareFlagsAndTheBattery) {
  auto store = std::make_shared<simulated::SimulatedThirtyDayHistory>(
      std::make_shared<simulated::SimulatedHistoryStore>(), history_fakes::now);
  HardwareTraits laptop;
  const auto full = HistoryView::sections(store.get(), laptop);
  const auto cards = cardsOf(full);
  for (const auto card : {C::yearCalendar, C::busiestHours, C::dataUsed, C::heatByApp, C::timeInFront, C::focusStreaks,
                          C::notifications, C::sleep, C::accessories, C::batteryHealth, C::chargingHabits})
    EXPECT_NE(std::find(cards.begin(), cards.end(), card), cards.end()) << static_cast<int>(card);
  const auto sleep = std::find_if(full.begin(), full.end(), [](const auto& s) { return s.card == C::sleep; });
  EXPECT_TRUE(sleep->sleepLevels);
  EXPECT_EQ(std::count_if(full.begin(), full.end(), [](const auto& s) { return s.diskForecast; }), 1);
  // Every header's symbol has a drawing.
  const auto known = Symbols::names();
  for (const auto& section : full) {
    if (section.symbol.empty()) continue;
    EXPECT_NE(std::ranges::find(known, std::string_view(section.symbol)), known.end()) << section.symbol;
  }

  // No battery: the Energy strip, no battery health or charging, no levels for sleep.
  HardwareTraits desktop;
  desktop.hasBattery = false;
  const auto energy = HistoryView::sections(store.get(), desktop);
  const auto battery =
      std::find_if(energy.begin(), energy.end(), [](const auto& s) { return s.strip && s.strip->id == "battery"; });
  EXPECT_EQ(battery->title, "Energy");
  EXPECT_EQ(battery->symbol, "bolt");
  EXPECT_EQ(battery->strip->metrics, std::vector<core::Metric>{core::Metric::energyImpact});
  const auto energyCards = cardsOf(energy);
  EXPECT_EQ(std::count(energyCards.begin(), energyCards.end(), C::batteryHealth), 0);
  EXPECT_EQ(std::count(energyCards.begin(), energyCards.end(), C::chargingHabits), 0);
  EXPECT_FALSE(
      std::find_if(energy.begin(), energy.end(), [](const auto& s) { return s.card == C::sleep; })->sleepLevels);

  // Fans known absent, temperatures unknown: temperature and heat stay; both absent: neither.
  HardwareTraits noFans;
  noFans.hasFans = false;
  auto ids = stripsOf(HistoryView::sections(store.get(), noFans));
  EXPECT_NE(std::find(ids.begin(), ids.end(), "temperature"), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "fans"), ids.end());
  noFans.hasTemperatureSensors = false;
  const auto bare = HistoryView::sections(store.get(), noFans);
  ids = stripsOf(bare);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "temperature"), ids.end());
  const auto bareCards = cardsOf(bare);
  EXPECT_EQ(std::count(bareCards.begin(), bareCards.end(), C::heatByApp), 0);
}

struct PageFixture : ::testing::Test {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<LiveMetrics> metrics =
      std::make_shared<LiveMetrics>(std::make_shared<simulated::SimulatedSnapshotSource>(), true);
  std::shared_ptr<simulated::SimulatedDevServers> devServers =
      std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  AppServices hub{metrics,
                  std::make_shared<history_fakes::BareHistory>(),
                  std::make_shared<simulated::SimulatedAlertStateStore>(),
                  core::AlertSettings::defaults(),
                  devServers,
                  devServers,
                  [](const core::AlertSettings&) {},
                  prefs};
  std::vector<std::pair<int, std::function<void()>>> delayed;

  PageFixture() {
    hub.setRunner([](std::function<void()> work) { work(); });
  }
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  void runDelayed() {
    auto now = std::move(delayed);
    delayed.clear();
    for (auto& [ms, work] : now) work();
  }
};

// The diagnostic reports are a hook the running app must set: services
// built without it do not compile.
using MacReportsHook = std::function<void(double, core::Date, std::function<void(std::vector<core::MacReport>)>)>;
static_assert(std::is_constructible_v<HistoryServices, PageServices&, LiveMetrics&, AppHistoryModel&,
                                      core::Preferences&, MacReportsHook>);
static_assert(
    !std::is_constructible_v<HistoryServices, PageServices&, LiveMetrics&, AppHistoryModel&, core::Preferences&>);

// The history file's troubles show above the scrolling column, where they
// are seen however far down the page is, and the damaged copy's path as the
// plain text it is.
TEST_F(PageFixture, TheHistoryFilesTroublesShowInTheBannerAboveTheColumn) {
  HistoryView page(historyServices(hub), core::HistoryRange::h24);
  page.resize(900, 600);
  page.show();
  settle();
  auto& banner = page.healthBanner();
  EXPECT_FALSE(banner.isVisible()) << "nothing to tell";
  const int columnTop = page.scrollArea().geometry().top();

  auto& health = hub.models().historyHealth();
  const std::string copy = "/home/sam/.local/share/Ombrelith/history-damaged-2026-03-01T093015.sqlite <b>x</b>";
  health.setDamaged(copy);
  settle();
  ASSERT_TRUE(banner.isVisible());
  EXPECT_LE(banner.geometry().bottom(), page.scrollArea().geometry().top());
  EXPECT_GT(page.scrollArea().geometry().top(), columnTop) << "the column makes room for the banner";
  auto texts = banner.shownTexts();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_EQ(texts[0].toStdString(), "History was damaged and has been replaced");
  EXPECT_NE(texts[1].toStdString().find(copy), std::string::npos);
  for (auto* label : banner.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);

  // A full disk joins it, then recording resumes; both stay for the run.
  health.setRecording(HistoryHealthModel::Recording::full);
  settle();
  texts = banner.shownTexts();
  ASSERT_EQ(texts.size(), 4);
  EXPECT_EQ(texts[2].toStdString(), "History isn't being recorded: the disk is full");
  health.setRecording(HistoryHealthModel::Recording::resumed);
  settle();
  texts = banner.shownTexts();
  ASSERT_EQ(texts.size(), 4);
  EXPECT_EQ(texts[2].toStdString(), "History is being recorded again");
  EXPECT_EQ(texts[0].toStdString(), "History was damaged and has been replaced");

  // A newer version's file, kept aside, is told between the two.
  const std::string kept = "/home/sam/.local/share/Ombrelith/history-newer-2026-03-01T093015.sqlite";
  health.setNewerVersion(kept);
  settle();
  texts = banner.shownTexts();
  ASSERT_EQ(texts.size(), 6);
  EXPECT_EQ(texts[2].toStdString(), "History was written by a newer version of Ombrelith");
  EXPECT_NE(texts[3].toStdString().find(kept), std::string::npos) << texts[3].toStdString();
  EXPECT_EQ(texts[4].toStdString(), "History is being recorded again");
}

TEST_F(PageFixture, RangeReachesEveryStripAndRequestsScrollThenClear) {
  HistoryView page(historyServices(hub), core::HistoryRange::h24);
  page.testSeamDelayRunner([this](int ms, std::function<void()> work) { delayed.emplace_back(ms, std::move(work)); });
  page.resize(900, 600);
  page.show();
  settle();
  ASSERT_EQ(page.strips().size(), 11u);
  page.setRange(core::HistoryRange::d7);
  for (auto* strip : page.strips()) EXPECT_EQ(strip->model().range(), core::HistoryRange::d7);

  // A section on the page: after the wait, scrolled to and cleared.
  hub.navigation().showHistory(HistorySection::crashes);
  ASSERT_EQ(delayed.size(), 1u);
  EXPECT_EQ(delayed[0].first, 250);
  EXPECT_TRUE(hub.navigation().historySection().has_value());
  runDelayed();
  EXPECT_FALSE(hub.navigation().historySection().has_value());
  // With motion on, the page glides there.
  QDeadlineTimer glide(5'000);
  while (page.scrollPosition() == 0 && !glide.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_GT(page.scrollPosition(), 0);
  // A section that is not on the page scrolls nowhere but still clears; asking twice works.
  hub.navigation().showHistory(HistorySection::sleep);
  runDelayed();
  EXPECT_FALSE(hub.navigation().historySection().has_value());
  hub.navigation().showHistory(HistorySection::crashes);
  runDelayed();
  EXPECT_FALSE(hub.navigation().historySection().has_value());

  // A day: scrolled after one wait, cleared after a second.
  hub.navigation().showHistory(core::ReferenceClock::now());
  runDelayed();
  EXPECT_TRUE(hub.navigation().historyDay().has_value());
  runDelayed();
  EXPECT_FALSE(hub.navigation().historyDay().has_value());
}

// The page over a store that offers every protocol (so every card is on
// it), with an appearance of its own that the tests change.
struct FullPage : PageFixture {
  Customization appearance{prefs};
  std::unique_ptr<HistoryView> page;

  static std::shared_ptr<core::HistoryStore> fullStore() {
    return std::make_shared<simulated::SimulatedThirtyDayHistory>(std::make_shared<simulated::SimulatedHistoryStore>(),
                                                                  core::ReferenceClock::now());
  }
  void SetUp() override {
    Tokens::useCustomization(&appearance);
    hub.replaceStores(fullStore(), std::make_shared<simulated::SimulatedAlertStateStore>());
    page = std::make_unique<HistoryView>(historyServices(hub), core::HistoryRange::h24);
    page->testSeamDelayRunner(
        [this](int ms, std::function<void()> work) { delayed.emplace_back(ms, std::move(work)); });
    page->resize(900, 600);
    page->show();
    settle();
  }
  void TearDown() override {
    page.reset();
    Tokens::useCustomization(nullptr);
  }
  // Every card of the page, to tell whether one was built anew.
  std::vector<QPointer<QWidget>> cards() const {
    std::vector<QPointer<QWidget>> list;
    for (auto* box : page->scrollArea().widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      for (auto* card : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) list.emplace_back(card);
    return list;
  }
};

// What the user set or typed on the page outlives a new appearance and a
// replaced store: the cards are the same ones, the period chosen in Looking
// back, a pinned bar and a note being written all stay.
TEST_F(FullPage, ANewAppearanceOrStoreKeepsEveryCardAndWhatTheUserSetThere) {
  auto* looking = page->findChild<LookingBackCard*>();
  ASSERT_TRUE(looking);
  looking->move(-1);
  const auto span = looking->span();
  const auto anchor = looking->anchor();

  auto* strip = page->strips().front();
  const core::Date hourAgo = core::ReferenceClock::now() - std::chrono::hours(1);
  const HistoryBin bin{hourAgo, hourAgo + std::chrono::minutes(15), 20, 30};
  strip->model().setPinned(bin);
  ASSERT_EQ(strip->model().pinned(), bin);

  auto* year = page->findChild<YearCalendarCard*>();
  ASSERT_TRUE(year && year->timeline());
  year->model().select(year->model().today());
  settle();
  auto& day = year->timeline()->model();
  ASSERT_TRUE(day.canAddNote());
  day.addNote();
  settle();
  QPointer<HistoryNoteEditor> editor = year->timeline()->editor();
  ASSERT_TRUE(editor);
  editor->textField().setText("Fans loud after the update");

  const auto before = cards();
  ASSERT_GT(before.size(), 20u);
  const auto kept = [&](const char* after) {
    for (const auto& card : before) EXPECT_TRUE(card) << after << ": a card was built anew";
    EXPECT_EQ(cards().size(), before.size()) << after;
    EXPECT_EQ(looking->span(), span) << after;
    EXPECT_EQ(looking->anchor(), anchor) << after;
    EXPECT_EQ(strip->model().pinned(), bin) << after;
    ASSERT_TRUE(editor) << after;
    EXPECT_EQ(editor->textField().text().toStdString(), "Fans loud after the update") << after;
  };
  appearance.setPalette(MetricPalette::graphite);
  appearance.setDensity(CardDensity::compact);
  appearance.setTypeface(FigureTypeface::serif);
  appearance.setWeight(5);
  appearance.setFigureSize(FigureSize::larger);
  settle();
  kept("a new appearance");
  EXPECT_EQ(page->scrollArea().widget()->layout()->spacing(), 8) << "the column follows the density";

  hub.replaceStores(fullStore(), std::make_shared<simulated::SimulatedAlertStateStore>());
  settle();
  kept("a replaced store");
}

// The metric strips' headers take the tab's colour of the palette chosen
// now, not the one their plan was first built with.
TEST_F(FullPage, StripHeadersFollowThePalette) {
  const auto scheme = desktopColorScheme();
  const auto sections = page->shownSections();
  const auto cpu = std::find_if(sections.begin(), sections.end(),
                                [](const auto& s) { return s.strip && s.strip->id == "cpu"; });
  ASSERT_NE(cpu, sections.end());
  auto* header = page->header(static_cast<std::size_t>(cpu - sections.begin()));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->tint(), Tokens::Colors::metric(MetricTab::cpu, scheme));
  const QColor standard = Tokens::Colors::metric(MetricTab::cpu, scheme);
  for (const auto palette : {MetricPalette::distinct, MetricPalette::graphite}) {
    appearance.setPalette(palette);
    settle();
    ASSERT_NE(Tokens::Colors::metric(MetricTab::cpu, scheme), standard) << appearanceTitle(palette);
    EXPECT_EQ(page->header(static_cast<std::size_t>(cpu - sections.begin()))->tint(),
              Tokens::Colors::metric(MetricTab::cpu, scheme))
        << appearanceTitle(palette);
  }
}

// The Notifications card counts and names the page's range as it changes.
TEST_F(FullPage, ARangeChangeReachesTheNotificationsCard) {
  auto* card = page->findChild<NotificationsCard*>();
  ASSERT_TRUE(card);
  QDeadlineTimer deadline(5'000);
  while (!card->isLoaded() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(card->isLoaded());
  const auto headerOf = [card] {
    for (const auto& text : card->texts())
      if (text.find("notifications \u00b7 ") != std::string::npos) return text;
    return std::string();
  };
  ASSERT_FALSE(card->rows().empty()) << "the demonstration history has notifications today";
  const auto day = card->total();
  EXPECT_EQ(headerOf(), NotificationsTexts::header(day, core::HistoryRange::h24));

  page->setRange(core::HistoryRange::d7);
  deadline = QDeadlineTimer(5'000);
  while (card->total() == day && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_GT(card->total(), day) << "a week holds more than a day";
  EXPECT_EQ(headerOf(), NotificationsTexts::header(card->total(), core::HistoryRange::d7));
}

// A day request lands on the day timeline under the year calendar, not on
// the calendar's top.
TEST_F(FullPage, ADayRequestScrollsToTheDayTimeline) {
  auto* year = page->findChild<YearCalendarCard*>();
  ASSERT_TRUE(year && year->timeline());
  hub.navigation().showHistory(year->model().calendar().addingDays(year->model().today(), -1));
  // The page waits before it scrolls, as it does on screen: the day chosen
  // is laid out by then.
  settle();
  runDelayed();
  settle();
  const auto* column = page->scrollArea().widget();
  const int timelineTop = year->timeline()->mapTo(column, QPoint()).y();
  EXPECT_GT(timelineTop, year->mapTo(column, QPoint()).y());
  // With motion on, the page glides there.
  const int target = std::min(timelineTop, page->scrollArea().verticalScrollBar()->maximum());
  QDeadlineTimer glide(5'000);
  while (page->scrollPosition() != target && !glide.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(page->scrollPosition(), target);
  runDelayed();
  EXPECT_FALSE(hub.navigation().historyDay().has_value());
}

// The widget under `widget` that asks for the most width beyond `room`, as
// a path of class names and minimum widths: what sets a card's floor.
std::string widestFloor(const QWidget& widget, int room) {
  std::string path = std::string(widget.metaObject()->className()) + " " +
                     std::to_string(widget.minimumSizeHint().width()) + "/" + std::to_string(widget.minimumWidth());
  const QWidget* widest = nullptr;
  int most = 0;
  for (const auto* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isVisibleTo(&widget) || child->isWindow()) continue;
    const int asks = std::max(child->minimumSizeHint().width(), child->minimumWidth());
    if (asks > most) most = asks, widest = child;
  }
  if (!widest || most * 2 < room) return path;
  return path + " > " + widestFloor(*widest, room);
}

// The page as the gallery draws it: the main window over the demonstration
// hub, which offers every history the page has cards for (the year, sleep,
// notifications), at the smallest size the window allows.
TEST(HistoryPageAtTheSmallestWindow, ScrollsOnlyUpAndDownWithItsCardsLoaded) {
  ScreenStage stage;
  MainWindow::Options options;
  options.pages = makePage;
  MainWindow window(stage.services(), stage.preferences(), std::move(options));
  window.resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
  window.show();
  stage.services().navigation().setSelection(SidebarItem::history);
  settleScreenEvents();
  auto* page = qobject_cast<HistoryView*>(window.page());
  ASSERT_TRUE(page);

  // Loaded as the user reads it: a card still loading shows a busy bar or
  // nothing, which fits anywhere.
  QDeadlineTimer deadline(10'000);
  const auto loaded = [page] {
    const auto weeks = page->findChildren<YourWeekCard*>();
    const auto years = page->findChildren<YearCalendarCard*>();
    return !weeks.empty() && !years.empty() &&
           std::none_of(weeks.begin(), weeks.end(), [](const YourWeekCard* card) { return card->showsProgress(); }) &&
           std::all_of(years.begin(), years.end(),
                       [](const YearCalendarCard* card) { return !card->model().values().empty(); });
  };
  while (!loaded() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(loaded());
  // A day chosen, so that its detail shows too.
  auto& year = page->findChild<YearCalendarCard*>()->model();
  year.select(year.calendar().addingDays(year.today(), -2));
  for (int i = 0; i < 4; ++i) settleScreenEvents();

  auto& scroll = page->scrollArea();
  const auto* column = scroll.widget();
  ASSERT_TRUE(column);
  const int room = scroll.viewport()->width();
  EXPECT_LE(column->minimumSizeHint().width(), room) << widestFloor(*column, room);
  EXPECT_LE(column->width(), room);
  EXPECT_FALSE(scroll.horizontalScrollBar()->isVisible());
  // Each section within the column's margins, down to the year's detail.
  const auto margins = column->layout()->contentsMargins();
  const int inner = room - margins.left() - margins.right();
  for (const auto* section : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!section->isVisibleTo(column)) continue;
    EXPECT_LE(section->width(), inner) << widestFloor(*section, inner);
    EXPECT_LE(std::max(section->minimumSizeHint().width(), section->minimumWidth()), inner)
        << widestFloor(*section, inner);
  }
  // In the width left, the week's figures stand in fewer than three columns.
  const auto* week = page->findChild<YourWeekCard*>();
  ASSERT_TRUE(week->content());
  EXPECT_LT(week->content()->figureColumnsShown(), YourWeekContent::figureColumns);
  // The figures (the cells with labels of their own, not the apps' row), in
  // however many rows they take, end inside the card and above its chart.
  const auto* content = week->content();
  QRect figures;
  for (const auto* cell : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (cell->isVisibleTo(content) && cell != content->chart() &&
        cell->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
      figures |= QRect(cell->mapTo(week, QPoint()), cell->size());
  }
  ASSERT_FALSE(figures.isEmpty());
  EXPECT_TRUE(week->rect().contains(figures));
  if (const auto* chart = content->chart(); chart && chart->isVisibleTo(week)) {
    EXPECT_FALSE(figures.intersects(QRect(chart->mapTo(week, QPoint()), chart->size())));
  }
  // Its one-line texts, the large "In use" figure among them, stay whole,
  // inside the card and clear of one another.
  std::vector<std::pair<QRect, std::string>> placed;
  for (const auto* label : week->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(week) || label->text().isEmpty()) continue;
    const auto text = label->text().toStdString();
    const QRect at(label->mapTo(week, QPoint()), label->size());
    EXPECT_TRUE(week->rect().contains(at)) << text;
    for (const auto& [other, otherText] : placed) EXPECT_FALSE(at.intersects(other)) << text << " on " << otherText;
    placed.emplace_back(at, text);
    if (label->wordWrap() || label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) continue;
    EXPECT_GE(label->width(), label->sizeHint().width()) << text;
    EXPECT_GE(label->height(), label->sizeHint().height()) << text;
  }
}

}  // namespace history_view_tests
}  // namespace ombrelith::ui
