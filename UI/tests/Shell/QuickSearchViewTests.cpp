#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <filesystem>

#include "UI/Foundation/FloatingPanel.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shell/QuickSearchView.h"

namespace ombrelith::ui {
namespace quick_search_view_tests {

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
    sources.snapshot = [this] { return std::optional(snapshot); };
    return std::make_unique<QuickSearchView>(
        sources, [this](const core::QuickSearchResult& r) { chosen.push_back(r.id()); }, [this] { ++closes; });
  }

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
  ASSERT_EQ(view->results().size(), 4U);
  EXPECT_EQ(view->results()[0].id(), "diagnose");
  EXPECT_EQ(view->results()[1].id(), "app:app.Firefox");
  EXPECT_EQ(view->selectedIndex(), 0U);
  EXPECT_FALSE(view->selectedID());

  snapshot.apps.push_back(quickSearchApp("Builder", 90));
  view->refresh();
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
  snapshot.apps.erase(snapshot.apps.begin() + 1);
  view->refresh();
  EXPECT_EQ(view->selectedIndex(), 0U);
  snapshot.apps = saved;
  view->refresh();
  EXPECT_EQ(view->selectedIndex(), 2U);

  view->setQuery("fire");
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

  view->activate(99);  // outside the list
  EXPECT_EQ(closes, 1);

  key(*view, Qt::Key_Escape);
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(chosen.size(), 1U);
}

}  // namespace quick_search_view_tests
}  // namespace ombrelith::ui
