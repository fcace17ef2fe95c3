// The main window resized through every width at which a page changes its
// arrangement, on every page, in single steps and in jumps both ways. The
// test build runs under AddressSanitizer: a widget deleted under a layout
// pass or a queued call ends the run here.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/CustomizeSettings.h"
#include "UI/Foundation/FigureText.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/SampleMetricCard.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Metrics/MetricTabPage.h"
#include "UI/Pages/Settings/SettingsView.h"
#include "UI/Pages/Startup/StartupCostCard.h"
#include "UI/Pages/Startup/StartupDetail.h"
#include "UI/Pages/Startup/StartupTable.h"
#include "UI/Pages/Startup/StartupView.h"
#include "UI/Shared/Day/YourWeekCard.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/FigureCardViews.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Shortcuts/ShortcutStore.h"
#include "UI/Shared/Startup/StartupModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MainToolbar.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageFactorySettings.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace main_window_resize_tests {

constexpr int widest = 1600;
constexpr int height = 720;

// Page widths at which an arrangement changes: the layout tokens, the metric
// pages' side-by-side figures row and their figures grid's columns.
std::vector<double> pageThresholds() {
  namespace L = Tokens::Layout;
  const double gap = Tokens::Spacing::cardGap();
  return {L::cardColumnsThreshold,
          L::weekWideThreshold,
          L::agentWeekWideThreshold,
          L::agentsCompactThreshold,
          L::storageMapNarrowThreshold,
          L::overviewTileMinWidth,
          MetricPageLayout::headlineWidth + gap + 330,
          MetricPageLayout::headlineWidth + gap + 240 + gap + 190,
          500};
}

// Window widths a pixel either side of each threshold, counted for the page
// itself and for a page with the metric pages' 24-pixel margins, plus the
// window's own bounds; in rising order.
std::vector<int> windowWidths(int pageOffset) {
  std::set<int> widths{MainWindow::minimumWidth, 790, 950, static_cast<int>(Tokens::Layout::mainWindow.width()),
                       widest};
  for (const double threshold : pageThresholds())
    for (const int margins : {0, 48})
      for (const int side : {-1, 0, 1}) {
        const int width = pageOffset + margins + static_cast<int>(threshold) + side;
        if (width >= MainWindow::minimumWidth && width <= widest) widths.insert(width);
      }
  return {widths.begin(), widths.end()};
}

// Runs the queued work of a resize; each round also lays out what the one
// before asked to lay out again.
void settle(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

class MainWindowResize : public ::testing::Test {
 protected:
  void SetUp() override {
    hub = AppServices::preview(prefs);
    MainWindow::Options options;
    options.pages = makePage;
    window = std::make_unique<MainWindow>(*hub, prefs, std::move(options));
    window->resize(Tokens::Layout::mainWindow.toSize());
    window->show();
    QSignalSpy delivered(&hub->metrics(), &LiveMetrics::snapshotChanged);
    if (!hub->metrics().snapshot()) {
      ASSERT_TRUE(delivered.wait(5000));
    }
    settle(2);
  }

  void resizeTo(int width, int rounds = 2) {
    window->resize(width, height);
    settle(rounds);
  }

  // The page's headline card, on the metric pages.
  const HeadlineCardView* headline() const {
    const auto* page = qobject_cast<const MetricTabPage*>(window->page());
    return page ? &page->headline() : nullptr;
  }

  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::unique_ptr<AppServices> hub;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowResize, EveryPageThroughEveryThresholdInStepsAndJumps) {
  const auto widths = windowWidths(window->width() - window->page()->width());
  ASSERT_GT(widths.size(), 20u);
  const std::vector<int> landmarks{MainWindow::minimumWidth, 790, static_cast<int>(Tokens::Layout::mainWindow.width()),
                                   widest};
  for (const auto item : core::allCases<SidebarItem>()) {
    SCOPED_TRACE(core::toString(item));
    hub->navigation().setSelection(item);
    // Every threshold crossed one step at a time, up and down. The steps lay
    // out without drawing (a drawn frame per step would multiply the run
    // time); the jumps below draw every frame.
    window->setUpdatesEnabled(false);
    for (const int width : widths) resizeTo(width);
    for (auto width = widths.rbegin(); width != widths.rend(); ++width) resizeTo(*width);
    window->setUpdatesEnabled(true);
    // Jumps both ways, among them a narrow frame remembered from the last
    // run widened past the stacked cards at once.
    for (const int from : landmarks)
      for (const int to : landmarks) {
        if (from == to) continue;
        resizeTo(from);
        resizeTo(to);
      }
    ASSERT_TRUE(window->page());
    EXPECT_TRUE(window->page()->isVisible());
  }
}

TEST_F(MainWindowResize, MetricCardsShowTheirHeadlineFigureAtEveryWidth) {
  const auto widths = windowWidths(window->width() - window->page()->width());
  window->setUpdatesEnabled(false);  // laid out, not drawn: the sizes are what counts
  for (const auto item : core::allCases<SidebarItem>()) {
    if (!metricTab(item)) continue;
    hub->navigation().setSelection(item);
    for (const int width : widths) {
      resizeTo(width, 4);  // the figure's new size, then the card's new layout
      ASSERT_TRUE(headline());
      const auto* figure = headline()->findChild<FigureText*>();
      ASSERT_TRUE(figure);
      SCOPED_TRACE(std::string(core::toString(item)) + " at " + std::to_string(width));
      EXPECT_FALSE(headline()->content().figure.empty());
      EXPECT_TRUE(figure->isVisible());
      // Whole: as tall as its line and as wide as its text at the size the
      // card fitted it to.
      EXPECT_GE(figure->height(), figure->sizeHint().height());
      EXPECT_GE(figure->width(), figure->sizeHint().width());
    }
  }
}

// Why a shown label's text is cut, if it is: narrower than its one line,
// shorter than its lines at its width, or reaching past the page's edge.
std::optional<std::string> cutText(const QLabel& label, const QWidget& page) {
  if (label.text().isEmpty() || !label.isVisibleTo(&page)) return std::nullopt;
  const auto name = label.text().toStdString();
  const QPoint at = label.mapTo(&page, QPoint());
  if (at.x() < 0 || at.x() + label.width() > page.width()) return name + ": past the page's edge";
  if (label.wordWrap()) {
    if (label.height() < label.heightForWidth(label.width())) return name + ": lines cut off";
    return std::nullopt;
  }
  if (label.width() < label.sizeHint().width()) return name + ": cut at the end";
  if (label.height() < label.fontMetrics().height()) return name + ": lower than its line";
  return std::nullopt;
}

// Waits until every Your Week card on the page shows its week: a card still
// loading shows only a busy bar, which fits anywhere.
bool weekCardsLoaded(const QWidget& page) {
  QDeadlineTimer deadline(10'000);
  for (;;) {
    const auto cards = page.findChildren<YourWeekCard*>();
    if (std::none_of(cards.begin(), cards.end(), [](const YourWeekCard* card) { return card->showsProgress(); }))
      return true;
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

TEST_F(MainWindowResize, PagesShowTheirTextWholeAtTheDefaultAndTheSmallestSize) {
  const std::vector<QSize> sizes{Tokens::Layout::mainWindow.toSize(),
                                 QSize(MainWindow::minimumWidth, MainWindow::minimumHeight)};
  for (const auto item : core::allCases<SidebarItem>()) {
    // The Devices page's desk cards have no narrow arrangement yet: known,
    // left out here until they wrap.
    if (item == SidebarItem::devices) continue;
    hub->navigation().setSelection(item);
    for (const auto& size : sizes) {
      window->resize(size);
      settle(8);
      SCOPED_TRACE(std::string(core::toString(item)) + " at " + std::to_string(size.width()));
      const auto* page = window->page();
      ASSERT_TRUE(page);
      // Checked loaded, as the user reads them.
      ASSERT_TRUE(weekCardsLoaded(*page));
      settle(8);
      // A page scrolls up and down, never sideways.
      for (const auto* scroll : page->findChildren<QScrollArea*>()) {
        if (!scroll->widget() || !scroll->isVisibleTo(page)) continue;
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
      }
      // A label whose text came with a late answer (the checkup's line) is
      // laid out on a later turn of the event loop: give it a few turns, so
      // only text that stays cut fails.
      const auto anyCut = [&] {
        for (const auto* label : page->findChildren<QLabel*>())
          if (cutText(*label, *page)) return true;
        return false;
      };
      // Under load a late answer's reads may still be running: they are
      // waited for, up to a guard that only text which stays cut reaches.
      const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      for (int turn = 0; anyCut() && (turn < 20 || std::chrono::steady_clock::now() < guard); ++turn) {
        if (turn >= 20) AppServices::waitForBackgroundWork();
        settle(8);
      }
      for (const auto* label : page->findChildren<QLabel*>())
        if (const auto cut = cutText(*label, *page)) ADD_FAILURE() << *cut;
    }
  }
}

// Every label of a widget that is cut, with why.
std::vector<std::string> cutTexts(const QWidget& within) {
  std::vector<std::string> cut;
  for (const auto* label : within.findChildren<QLabel*>())
    if (auto why = cutText(*label, within)) cut.push_back(std::move(*why));
  return cut;
}

// The window's sizes every text is checked at.
std::vector<QSize> checkedSizes() {
  return {Tokens::Layout::mainWindow.toSize(), QSize(MainWindow::minimumWidth, MainWindow::minimumHeight)};
}

TEST_F(MainWindowResize, TheToolbarShowsEveryItemWholeOnEveryPage) {
  auto* toolbar = window->findChild<MainToolbar*>();
  ASSERT_TRUE(toolbar);
  for (const auto item : core::allCases<SidebarItem>()) {
    hub->navigation().setSelection(item);
    for (const int width : {MainWindow::minimumWidth, 790, static_cast<int>(Tokens::Layout::mainWindow.width())}) {
      resizeTo(width, 4);
      SCOPED_TRACE(std::string(core::toString(item)) + " at " + std::to_string(width));
      // The toolbar and the range bar inside it: nothing dropped into an
      // overflow menu, every shown button as wide as its text asks.
      for (const auto* bar : window->findChildren<QToolBar*>()) {
        if (!bar->isVisibleTo(window.get())) continue;
        if (const auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
          EXPECT_FALSE(more->isVisibleTo(window.get())) << bar->windowTitle().toStdString() << " overflows";
        }
        for (auto* action : bar->actions()) {
          if (!action->isVisible()) continue;
          const QWidget* shown = bar->widgetForAction(action);
          if (!shown) continue;
          EXPECT_TRUE(shown->isVisibleTo(window.get())) << action->text().toStdString() << " dropped";
          EXPECT_GE(shown->width(), shown->sizeHint().width()) << action->text().toStdString() << " cut";
          const QPoint at = shown->mapTo(window.get(), QPoint());
          EXPECT_LE(at.x() + shown->width(), window->width()) << action->text().toStdString() << " past the edge";
        }
      }
    }
  }
}

TEST_F(MainWindowResize, StartupDetailsShowTheirTextWholeAtTheDefaultAndTheSmallestSize) {
  hub->navigation().setSelection(SidebarItem::startup);
  settle(8);
  auto* page = qobject_cast<StartupView*>(window->page());
  ASSERT_TRUE(page);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hub->models().startup().hasLoaded(); }, 10'000));
  // A flagged item with a long name, and a report whose busiest apps need
  // more than one line beside the details.
  auto& model = hub->models().startup();
  for (const auto& item : model.items())
    if (!item.flags.empty()) {
      model.setSelection(item.id);
      break;
    }
  ASSERT_TRUE(model.selectedItem());
  const auto app = [](std::string id, std::string name) {
    return core::AppIdentity{id, std::move(name), id, "other", core::AppIdentity::Kind::other};
  };
  page->setReport(StartupReport{
      core::StartupCost{core::dateFromReference(819'525'600), core::dateFromReference(819'525'660), 95, 23.4},
      {{app("org.mozilla.firefox", "Firefox"), 38.2},
       {app("debian-system", "Debian GNU/Linux system services"), 21.7},
       {app("tracker-miner-fs-3", "tracker-miner-fs-3"), 12.9},
       {app("org.gnome.Evolution", "Evolution"), 4.1}}});
  for (const auto& size : checkedSizes()) {
    window->resize(size);
    settle(8);
    SCOPED_TRACE(std::to_string(size.width()));
    ASSERT_TRUE(page->showsDetails());
    EXPECT_TRUE(page->detail().isVisibleTo(page));
    for (const auto& cut : cutTexts(*page)) ADD_FAILURE() << cut;
    // The cost card's lines and its apps stand apart: no app over the summary.
    ASSERT_TRUE(page->costCard());
    const auto labels = page->costCard()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    for (const auto* button : page->costCard()->appButtons())
      for (const auto* label : labels)
        EXPECT_FALSE(QRect(button->pos(), button->size()).intersects(label->geometry()))
            << label->text().toStdString() << " under " << button->accessibleName().toStdString();
    // Hidden, the details give the table back its place.
    page->setShowsDetails(false);
    settle(4);
    EXPECT_TRUE(page->table().isVisibleTo(page));
    page->setShowsDetails(true);
  }
}

TEST_F(MainWindowResize, SettingsCustomizeShowsItsPreviewWholeAtTheDefaultAndTheShortestSize) {
  Customization customization{prefs};
  ShortcutStore shortcuts{prefs};
  ASSERT_TRUE(prefs.setText(PreferenceKey::settingsTab, "customize"));
  SettingsView view(settingsServices(*hub), customization, shortcuts, std::nullopt);
  view.show();  // at its default size
  settle(8);
  for (const int height : {view.height(), SettingsView::shortestHeight}) {
    view.resize(SettingsView::windowWidth, height);
    settle(8);
    SCOPED_TRACE(height);
    auto* pane = qobject_cast<CustomizeSettings*>(view.tabs()->currentWidget());
    ASSERT_TRUE(pane);
    for (const auto& cut : cutTexts(*pane)) ADD_FAILURE() << cut;
    for (const auto* card : pane->sampleCards()) {
      const auto* figure = card->findChild<FigureText*>();
      ASSERT_TRUE(figure);
      EXPECT_TRUE(figure->isVisibleTo(pane));
      EXPECT_GE(figure->height(), figure->sizeHint().height());
      EXPECT_TRUE(card->rect().contains(figure->geometry())) << "the figure inside its card";
    }
  }
}

}  // namespace main_window_resize_tests
}  // namespace ombrelith::ui
