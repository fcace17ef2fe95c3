/*
 * Drives the quick search panel the way a user does, by setting a query and sending key events to
 * its line edit, and checks the rows, the highlighted row and the callbacks. The panel gets its
 * data through a set of source functions, which the tests point at fields they can change, and it
 * reads changed data when refresh() is called. Choosing, closing, quitting and asking all leave
 * the panel as callbacks that are counted or listed here.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <filesystem>

#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/FloatingPanel.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shell/AskModel.h"
#include "UI/Shell/QuickSearchView.h"

namespace ombrelith::ui {
namespace quick_search_view_tests {

// The identifier is "app." plus the name, and a result row puts "app:" in front of it, hence
// "app:app.Firefox" in the checks. Memory is the same for each app, so the CPU share is what sets
// them apart.
core::AppAggregate quickSearchApp(const std::string& name, double cpu) {
  core::AppAggregate app;
  app.app.id = "app." + name;
  app.app.name = name;
  app.processCount = 1;
  app.cpuPercent = cpu;
  app.memoryBytes = 512ULL << 20;
  return app;
}

class QuickSearchViewFixture : public ::testing::Test {
 protected:
  QuickSearchViewFixture() {
    snapshot.apps = {quickSearchApp("Firefox", 12.5), quickSearchApp("Terminal", 3), quickSearchApp("Files", 0.4)};
  }

  std::unique_ptr<QuickSearchView> makeView() {
    QuickSearchView::Sources sources;
    // Copies the fixture's snapshot at each call, so a test edits the field and then calls
    // refresh() to have the view see it.
    sources.snapshot = [this] { return std::optional(snapshot); };
    return std::make_unique<QuickSearchView>(
        sources, [this](const core::QuickSearchResult& r) { chosen.push_back(r.id()); }, [this] { ++closes; });
  }

  // Sends the key directly to the line edit, which works without showing or activating the view.
  // The handling is finished when this returns.
  void key(QuickSearchView& view, int code) {
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(view.findChild<QLineEdit*>(), &event);
  }

  core::Snapshot snapshot;
  std::vector<std::string> chosen;
  int closes = 0;
};

TEST_F(QuickSearchViewFixture, OpensOnTheCheckAndTheBusiestAppsAndFollowsNewSnapshots) {
  auto view = makeView();
  // One slowdown check plus the three apps.
  ASSERT_EQ(view->results().size(), 4U);
  EXPECT_EQ(view->results()[0].id(), "diagnose");
  EXPECT_EQ(view->results()[1].id(), "app:app.Firefox");
  EXPECT_EQ(view->selectedIndex(), 0U);
  // A highlighted first row is not yet a selection: the index is 0 while the identifier stays
  // empty until an arrow key is used.
  EXPECT_FALSE(view->selectedID());

  snapshot.apps.push_back(quickSearchApp("Builder", 90));
  view->refresh();
  // With 90 percent the new app passes Firefox at 12.5, but the check keeps the first row.
  EXPECT_EQ(view->results()[1].id(), "app:app.Builder");
}

TEST_F(QuickSearchViewFixture, ArrowsMoveWithinTheRowsAndTypingStartsOver) {
  auto view = makeView();
  key(*view, Qt::Key_Up);  // on the first row: stays
  EXPECT_EQ(view->selectedIndex(), 0U);
  for (int i = 0; i < 6; ++i) key(*view, Qt::Key_Down);  // past the end: stays on the last
  EXPECT_EQ(view->selectedIndex(), 3U);
  key(*view, Qt::Key_Up);
  EXPECT_EQ(view->selectedID(), "app:app.Terminal");

  // The selected app leaves the rows: the first row is highlighted, and the
  // selection comes back with the app.
  auto saved = snapshot.apps;
  // Index 1 in the snapshot is Terminal, which is row 2 in the panel because the check comes
  // first.
  snapshot.apps.erase(snapshot.apps.begin() + 1);
  view->refresh();
  EXPECT_EQ(view->selectedIndex(), 0U);
  snapshot.apps = saved;
  view->refresh();
  // The selection is remembered by identifier and not by position. If the missing app had cleared
  // it, the highlight would still be on row 0.
  EXPECT_EQ(view->selectedIndex(), 2U);

  view->setQuery("fire");
  // A new query drops the remembered selection, so Return acts on the best match for the new text.
  EXPECT_FALSE(view->selectedID());
  ASSERT_FALSE(view->results().empty());
  EXPECT_EQ(view->results()[0].id(), "app:app.Firefox");

  view->setQuery("zzzzqqq");
  EXPECT_TRUE(view->results().empty());
  key(*view, Qt::Key_Down);
  EXPECT_FALSE(view->selectedID());
  key(*view, Qt::Key_Return);  // nothing to choose: the panel stays
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(QuickSearchViewFixture, ReturnClosesThenRunsTheRowAndEscapeOnlyCloses) {
  auto view = makeView();
  view->setQuery("memo");
  key(*view, Qt::Key_Return);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(chosen, std::vector<std::string>{"page:memory"});

  // An index beyond the rows is ignored, so neither the closing nor the choosing callback runs.
  view->activate(99);  // outside the list
  EXPECT_EQ(closes, 1);

  key(*view, Qt::Key_Escape);
  EXPECT_EQ(closes, 2);
  // Escape raised the close count but left the list of chosen rows as it was.
  EXPECT_EQ(chosen.size(), 1U);
}

TEST_F(QuickSearchViewFixture, DownKeepsTheSelectedRowInSightAndAppRowsShowTheAppsIcon) {
  snapshot.apps.clear();
  // The shares fall from 50 to 40, so the apps keep the order they are added in and the rows
  // number 12 with the check.
  for (int i = 0; i < 11; ++i) snapshot.apps.push_back(quickSearchApp("App" + std::to_string(i), 50.0 - i));
  auto view = makeView();
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  auto* list = view->findChild<QScrollArea*>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(view->results().size(), 12U);

  auto rowInSight = [&](std::size_t position) {
    const auto* row = list->widget()->layout()->itemAt(static_cast<int>(position))->widget();
    // The row is measured in the viewport's coordinates, which shift as the list scrolls. The
    // whole rectangle has to fit, so a row that is cut off at the edge fails.
    const QRect shown(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
    return list->viewport()->rect().contains(shown);
  };
  EXPECT_TRUE(rowInSight(0));
  for (std::size_t position = 1; position < 12; ++position) {
    QTest::keyClick(view->findChild<QLineEdit*>(), Qt::Key_Down);
    ASSERT_EQ(view->selectedIndex(), position);
    EXPECT_TRUE(rowInSight(position)) << "row " << position;
  }
  // Shows that the list really had to scroll; if all rows fitted, the checks above would pass
  // without proving anything.
  EXPECT_GT(list->verticalScrollBar()->value(), 0);
  // The unsigned counter is compared before it is lowered, so the body sees 10 down to 0, the rows
  // reached by going up from 11, and the loop ends without using a wrapped value.
  for (std::size_t position = 11; position-- > 0;) {
    QTest::keyClick(view->findChild<QLineEdit*>(), Qt::Key_Up);
    EXPECT_TRUE(rowInSight(position)) << "row " << position;
  }

  // Every app row begins with the app's own icon, the other rows with a symbol.
  int appIcons = 0;
  for (auto* icon : list->widget()->findChildren<AppIconView*>())
    if (icon->isVisibleTo(list->widget())) ++appIcons;
  EXPECT_EQ(appIcons, 11);
}

// Each row that shows no app icon draws the symbol the app uses for its
// subject elsewhere: the page's sidebar symbol, the toolbar's recording and
// diagnosis symbols, the upgrade report's computer.
TEST(QuickSearchRowSymbols, AreTheAppsOwnForEachSubject) {
  using R = core::QuickSearchResult;
  // The page "nowhere" has no sidebar item, so its row falls back to a general symbol.
  const std::pair<R, std::string_view> cases[] = {
      {R{R::Page{{"storage", "Storage"}}}, symbol(SidebarItem::storage)},
      {R{R::Page{{"nowhere", "Nowhere"}}}, "sidebar.left"},
      {R{R::Diagnose{}}, "gauge.with.needle"},
      {R{R::Record{}}, "record.circle"},
      {R{R::NextMac{}}, "laptopcomputer"},
      {R{R::Compare{}}, "rectangle.split.2x1"},
      {R{R::Day{0}}, "clock.arrow.circlepath"},
      {R{R::CleanKeyboard{}}, "keyboard"},
  };
  const auto known = Symbols::names();
  for (const auto& [row, expected] : cases) {
    EXPECT_EQ(QuickSearchView::symbol(row), expected) << QuickSearchView::title(row);
    // A name missing from the symbol table would match the expected text and still have nothing to
    // draw, so each is looked up as well.
    EXPECT_NE(std::find(known.begin(), known.end(), expected), known.end()) << expected;
  }
}

// Answers every question with one line.
class OneLineModel final : public platform::LanguageModel {
 public:
  bool isAvailable() override { return true; }
  std::unique_ptr<platform::LanguageModelSession> session(std::vector<platform::LanguageModelTool>,
                                                          std::string) override {
    struct Session final : platform::LanguageModelSession {
      std::expected<void, platform::GenerationError> streamResponse(
          const std::string&, const std::function<bool(const std::string&)>& element) override {
        element("Firefox is busy.");
        // An empty value is the success case of std::expected<void, ...>, so the answer ends
        // without an error after its single element.
        return {};
      }
    };
    return std::make_unique<Session>();
  }
};

TEST_F(QuickSearchViewFixture, AQuestionIsAnsweredInThePanelAndTypingBringsTheRowsBack) {
  // Declared before the view, which holds a pointer to it, so it is destroyed after the view.
  AskModel ask;
  ask.setLanguageModel(std::make_shared<OneLineModel>());
  std::vector<std::string> asked;
  QuickSearchView::Sources sources;
  sources.snapshot = [this] { return std::optional(snapshot); };
  sources.ask = &ask;
  sources.canAsk = [] { return true; };
  // The view passes on the question alone; gathering the inputs and starting the model is left to
  // this callback.
  sources.askQuestion = [&](const std::string& question) {
    asked.push_back(question);
    AskModel::Inputs inputs;
    ask.ask(question, std::move(inputs));
  };
  QuickSearchView view(
      sources, [this](const core::QuickSearchResult& r) { chosen.push_back(r.id()); }, [this] { ++closes; });
  EXPECT_EQ(view.prompt(), "Apps, pages, processes, ports, or ask a question…");
  EXPECT_EQ(view.footerText(), "Return shows it in Ombrelith · Ctrl+Backspace quits it · Esc closes");
  view.setQuery("why is firefox so slow?");
  ASSERT_FALSE(view.results().empty());
  EXPECT_EQ(view.results()[0].id(), "ask");
  key(view, Qt::Key_Return);
  // Lets an answer that is delivered through the event loop arrive before the checks.
  QCoreApplication::processEvents();
  EXPECT_EQ(closes, 0);  // the panel stays
  EXPECT_EQ(asked, std::vector<std::string>{"why is firefox so slow?"});
  EXPECT_TRUE(view.showsAnswer());
  EXPECT_EQ(ask.answer(), "Firefox is busy.");
  EXPECT_EQ(view.footerText(), "Written by the on-device model on your computer. Check it against the figures.");
  // One more character: the answer gives way to the rows.
  view.setQuery("why is firefox so slow?!");
  EXPECT_FALSE(view.showsAnswer());
  // Hiding the answer isn't enough: the shared model has to be reset too.
  EXPECT_EQ(ask.state(), AskModel::State::idle);

  // Without the assistant no question row is ever offered.
  QuickSearchView plain(QuickSearchView::Sources{}, {}, {});
  // All the sources and callbacks are empty here, so the view has to check each one before calling
  // it.
  EXPECT_EQ(plain.prompt(), "Apps, pages, processes, ports…");
  plain.setQuery("why is firefox so slow?");
  for (const auto& row : plain.results()) EXPECT_NE(row.id(), "ask");
}

TEST_F(QuickSearchViewFixture, CtrlBackspaceAsksToQuitTheChosenAppWithItsProcessesOrTheProcess) {
  core::ProcessSample web;
  web.pid = 301;
  web.app = "app.Firefox";
  web.name = "firefox";
  // A second process of the same app, different in its process number alone.
  core::ProcessSample content = web;
  content.pid = 302;
  core::ProcessSample shell;
  shell.pid = 400;
  shell.app = "app.Terminal";
  shell.name = "bash";
  // The shell stands between the two Firefox processes, so they have to be gathered by app and not
  // as neighbours.
  snapshot.processes = {web, shell, content};
  std::vector<std::pair<std::string, std::vector<std::int32_t>>> quits;
  QuickSearchView::Sources sources;
  sources.snapshot = [this] { return std::optional(snapshot); };
  sources.quit = [&](const core::QuickSearchResult& row, std::vector<std::int32_t> pids) {
    quits.emplace_back(row.id(), std::move(pids));
  };
  QuickSearchView view(sources, {}, [this] { ++closes; });
  auto ctrlBackspace = [&] {
    // A line edit handles this key itself by deleting a word, so the view has to catch it first.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier);
    QApplication::sendEvent(view.findChild<QLineEdit*>(), &event);
  };
  ctrlBackspace();  // the first row is the slowdown check: nothing
  EXPECT_TRUE(quits.empty());
  key(view, Qt::Key_Down);  // Firefox
  ctrlBackspace();
  ASSERT_EQ(quits.size(), 1U);
  EXPECT_EQ(quits[0].first, "app:app.Firefox");
  EXPECT_EQ(quits[0].second, (std::vector<std::int32_t>{301, 302}));
  view.setQuery("bash");
  ctrlBackspace();
  ASSERT_EQ(quits.size(), 2U);
  // The query finds the process and not its app, so the request names that process by its number.
  EXPECT_EQ(quits[1].first, "pid:400");
  view.setQuery("bash");  // the field kept its word: Ctrl+Backspace deleted nothing
  EXPECT_EQ(view.query(), "bash");
  // Asking to quit leaves the panel open, unlike choosing a row.
  EXPECT_EQ(closes, 0);
}

}  // namespace quick_search_view_tests
}  // namespace ombrelith::ui
