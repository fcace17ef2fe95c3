/*
 * Drives the projects widgets over fixed data and reads back their texts, visibility and counts.
 * Projects go from a fixed source through a ProjectsModel whose runner and timer are replaced, so
 * a read either finishes inside the call that starts it or never lands, and nothing fires later.
 * Tests show, resize or click a widget, and where the result hangs on Qt events they run
 * processEvents before looking. The model counts the views on screen, navigation holds the chosen
 * tab, and several checks follow a change from a widget into these shared objects.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>

#include "../../Shared/Checkup/CheckupFakes.h"
#include "Core/Developer/ProjectSource.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Preferences.h"
#include "Docker/SimulatedContainerSource.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Foundation/SpringMotion.h"
#include "UI/Pages/Projects/CompactProjectsView.h"
#include "UI/Pages/Projects/ProjectsServersTab.h"
#include "UI/Pages/Projects/ProjectsView.h"
#include "UI/Shared/Projects/ProjectLinks.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shared/Projects/ProjectsTable.h"
#include "UI/Shared/Projects/ToastView.h"
#include "UI/Shell/PageFactoryProjects.h"

namespace ombrelith::ui {
namespace projects_view_tests {

using core::Project;

// Builds a working server whose stop target is its own pid. The ports stay in the order given, so
// a test can pass them unsorted and see what the menu makes of it.
core::DevServer viewServer(std::int32_t pid, std::vector<std::uint16_t> ports) {
  core::DevServer s;
  s.pid = pid;
  s.name = "node";
  s.command = "vite";
  s.ports = std::move(ports);
  s.activity = core::ProjectActivity::working();
  s.stopTarget = core::TerminationTarget::process(pid);
  return s;
}

// Answers each read with a copy of the same list and never with an error.
class FixedProjects final : public core::ProjectSource {
 public:
  explicit FixedProjects(std::vector<Project> projects) : projects_(std::move(projects)) {}
  std::expected<std::vector<Project>, core::ProjectSourceError> projects() override { return projects_; }

 private:
  std::vector<Project> projects_;
};

// Flattens a menu to its texts in order, with a dash for a separator, so one comparison covers
// both the entries and their grouping. A submenu appears just by its own title.
std::vector<std::string> actionTexts(const QMenu& menu) {
  std::vector<std::string> texts;
  for (auto* action : menu.actions()) texts.push_back(action->isSeparator() ? "—" : action->text().toStdString());
  return texts;
}

// The widgets work on these very objects, so declare the fixture before the widget, which is then
// destroyed first. Inside, engine has to stay declared above flow, because flow's initializer uses
// it and members are built in declaration order.
struct ViewFixture {
  explicit ViewFixture(std::vector<Project> projects, bool lands = true)
      : model(std::make_shared<FixedProjects>(std::move(projects))) {
    // With lands false the runner drops the work, so the read never completes and a view stays in
    // its looking state. Otherwise the work runs at once on the calling thread.
    if (lands)
      model.setRunner([](std::function<void()> work) { work(); });
    else
      model.setRunner([](std::function<void()>) {});
    // The callback is dropped, so no timed refresh can change the model in the middle of a test.
    model.setTimer([](core::Duration, std::function<void()>) {});
  }
  ProjectsModel model;
  std::shared_ptr<docker::SimulatedContainerSource> engine = std::make_shared<docker::SimulatedContainerSource>(
      docker::SimulatedContainerSource::demoContainers(), docker::DockerEngine::Kind::dockerDesktop);
  ConfirmedAction flow{engine};
  AppNavigation navigation;
};

// Covers the two states without rows: a read still under way, and a finished read that found
// nothing. The second hides the table in favour of the empty state.
TEST(ProjectsServersTab, LooksThenListsOrShowsTheEmptyState) {
  ViewFixture looking({}, false);
  ProjectsServersTab tab(looking.model, looking.flow);
  tab.resize(900, 500);
  tab.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(tab.summaryLabel()->text().toStdString(), "Looking for dev servers…");
  EXPECT_TRUE(tab.table()->isVisible());
  EXPECT_EQ(tab.table()->rowCount(), 0);
  EXPECT_FALSE(tab.stopAllButton()->isEnabled());
  EXPECT_FALSE(tab.stopIdleButton()->isEnabled());
  // Showing the tab adds it to the model's count of visible views and hiding it takes it off
  // again.
  EXPECT_EQ(looking.model.visibleViews(), 1);
  tab.hide();
  EXPECT_EQ(looking.model.visibleViews(), 0);

  ViewFixture none({});
  ProjectsServersTab empty(none.model, none.flow);
  empty.resize(900, 500);
  empty.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(empty.table()->isVisible());
  EXPECT_TRUE(empty.emptyState()->isVisible());
  EXPECT_EQ(empty.summaryLabel()->text().toStdString(), "No dev servers running");
  // The empty state's title says it: the heading does not say it again.
  EXPECT_FALSE(empty.summaryLabel()->isVisible());
}

TEST(ProjectsTable, HeightsFollowTheRows) {
  // The first figure is 42 plus 43 a row: one row gives 85, five give 42 + 215 = 257. The second
  // equals it for short lists but stands at 120 for five rows.
  EXPECT_EQ(ProjectsTable::heights(0), std::make_pair(42, 42));
  EXPECT_EQ(ProjectsTable::heights(1), std::make_pair(85, 85));
  EXPECT_EQ(ProjectsTable::heights(5), std::make_pair(257, 120));
}

TEST(ProjectsTable, ContextMenuFollowsThePorts) {
  ProjectsTable table([](const std::string&) {});
  table.setProjects({Project("/home/a/one", "one", {viewServer(1, {3000})}), Project("/home/a/none", "none", {}),
                     Project("/home/a/two", "two", {viewServer(2, {5173, 3000})})},
                    core::Date{});
  // The caller owns the menu it gets, hence the unique_ptr around each one.
  std::unique_ptr<QMenu> one(table.menuFor("/home/a/one"));
  EXPECT_EQ(actionTexts(*one), (std::vector<std::string>{"Open localhost:3000 in Browser", "Copy URL", "—",
                                                         "Show in Files", "Open in Terminal", "—", "Stop…"}));
  std::unique_ptr<QMenu> none(table.menuFor("/home/a/none"));
  // Without a port there is nothing to open or copy, so the menu starts at the folder entries.
  EXPECT_EQ(actionTexts(*none).front(), "Show in Files");
  std::unique_ptr<QMenu> two(table.menuFor("/home/a/two"));
  const auto texts = actionTexts(*two);
  // The server was given 5173 before 3000; the menu lists the ports in ascending order.
  EXPECT_EQ(texts[0], "Open localhost:3000 in Browser");
  EXPECT_EQ(texts[1], "Open localhost:5173 in Browser");
  // With several ports the copy entry becomes a submenu with one URL each. The assertion stops the
  // test here because the next line dereferences that submenu.
  ASSERT_TRUE(two->actions()[2]->menu());
  EXPECT_EQ(actionTexts(*two->actions()[2]->menu()),
            (std::vector<std::string>{"http://localhost:3000", "http://localhost:5173"}));
  // A path that no row has gives a null menu, which a caller must check for.
  EXPECT_EQ(table.menuFor("/nowhere"), nullptr);

  const ProjectLinks links(Project("/home/a/my project", "p", {viewServer(3, {8080})}));
  // The folder's URL ends in a slash. The plain text form keeps the space readable, and only the
  // fully encoded form turns it into %20.
  EXPECT_EQ(links.folder().toString(), "file:///home/a/my project/");
  EXPECT_EQ(links.folder().toString(QUrl::FullyEncoded), "file:///home/a/my%20project/");
  EXPECT_EQ(ProjectLinks::address(links.urls().front()), "localhost:8080");
}

TEST(ProjectsTable, ANewReadShowsNewFiguresAndStopsTheProjectNowInTheRow) {
  ProjectsTable table([](const std::string&) {});
  std::vector<std::string> stopped;
  table.setOnStop([&](const Project& project) { stopped.push_back(project.name); });
  auto busy = viewServer(1, {3000});
  busy.memoryBytes = 1 << 20;
  table.setProjects({Project("/home/a/one", "one", {busy}), Project("/home/a/two", "two", {viewServer(2, {5173})})},
                    core::Date{});
  // The pointer serves as the cell's identity: the same address after a new read means the widget
  // was kept and not rebuilt.
  QWidget* firstName = table.cellWidget(0, ProjectsTable::projectColumn);

  // The same projects with other figures keep their cells; the texts follow.
  busy.memoryBytes = 3 << 20;
  busy.ports = {3000, 3001};
  table.setProjects({Project("/home/a/one", "one", {busy}), Project("/home/a/two", "two", {viewServer(2, {5173})})},
                    core::Date{});
  EXPECT_EQ(table.cellWidget(0, ProjectsTable::projectColumn), firstName);
  EXPECT_EQ(table.item(0, ProjectsTable::memoryColumn)->text().toStdString(), core::Formatters::memory(3 << 20));
  EXPECT_EQ(table.item(0, ProjectsTable::portsColumn)->text(), ":3000 :3001");

  // Another project in a row, and fewer rows: the row's Stop… stops the project shown.
  auto other = viewServer(7, {8000});
  other.command = "uvicorn";
  table.setProjects({Project("/home/a/api", "api", {other})}, core::Date{});
  ASSERT_EQ(table.rowCount(), 1);
  EXPECT_NE(table.cellWidget(0, ProjectsTable::projectColumn), firstName);
  EXPECT_TRUE(table.item(0, ProjectsTable::portsColumn)->toolTip().contains(":8000"));
  // The button must act on the project its row shows now. A handler still holding the row's first
  // project would report "one" here instead of "api".
  table.cellWidget(0, ProjectsTable::stopColumn)->findChild<QPushButton*>()->click();
  EXPECT_EQ(stopped, std::vector<std::string>{"api"});
}

TEST(ProjectsView, PickerWidthRuleAndTheRememberedTab) {
  // The widest label sets the width for all seven segments: (60 + 28) * 7 + 110 = 726. With no
  // labels the widest counts as 0, which leaves 28 * 7 + 110 = 306.
  EXPECT_EQ(ProjectsView::segmentsWidth({}), 306);
  EXPECT_EQ(ProjectsView::segmentsWidth({40, 60, 52}), (60 + 28) * 7 + 110);

  testing::TestFolder folder;
  core::Preferences store(folder / "preferences.json");
  ViewFixture f({});
  // Restoring first links navigation to the store, so that the tab chosen below is written there.
  f.navigation.restore(store);
  // The app's services but for the fixture's projects, flow and navigation.
  checkup_fakes::Hub hub;
  const auto app = projectsServices(*hub);
  ProjectsView view({f.model, f.flow, f.navigation, app.runner, app.remoteSessions, app.homebrewServices,
                     [] { return true; }, app.localDatabases, app.projectGlance, app.history, app.projectSpace,
                     app.containers, app.devDevices, app.devTools, app.metrics, app.quitProcess, app.pages});
  view.resize(1100, 600);
  view.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(view.segmentsFit());
  EXPECT_TRUE(view.segments()->isVisible());
  // A click in the segments goes to navigation and from there to the preferences under the tab's
  // name, not its index.
  view.segments()->setCurrentIndex(3);
  EXPECT_EQ(f.navigation.projectsTab(), ProjectsTab::remote);
  EXPECT_EQ(store.text("navigation.lastProjectsTab"), "remote");
  EXPECT_EQ(f.model.visibleViews(), 0);  // the Servers tab is off screen

  // Too narrow for the segments, the view shows the menu at the same index. A choice made in the
  // menu reaches the same navigation, and going back to the first tab makes the Servers tab count
  // as visible again.
  view.resize(400, 600);
  QCoreApplication::processEvents();
  EXPECT_FALSE(view.segmentsFit());
  EXPECT_TRUE(view.menu()->isVisible());
  EXPECT_EQ(view.menu()->currentIndex(), 3);
  view.menu()->setCurrentIndex(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.navigation.projectsTab(), ProjectsTab::servers);
  EXPECT_EQ(f.model.visibleViews(), 1);
}

// Without Homebrew its tab is neither offered nor shown, even when remembered.
TEST(ProjectsView, TheHomebrewTabOnlyWhereHomebrewIsInstalled) {
  ViewFixture f({});
  // Set before the view exists, so the view itself has to move off a tab it can't offer; it lands
  // on index 0.
  f.navigation.setProjectsTab(ProjectsTab::services);
  checkup_fakes::Hub hub;
  const auto app = projectsServices(*hub);
  ProjectsView view({f.model, f.flow, f.navigation, app.runner, app.remoteSessions, app.homebrewServices,
                     [] { return false; }, app.localDatabases, app.projectGlance, app.history, app.projectSpace,
                     app.containers, app.devDevices, app.devTools, app.metrics, app.quitProcess, app.pages});
  view.resize(1100, 600);
  view.show();
  QCoreApplication::processEvents();
  // The segments follow the order of allProjectsTabs. A hidden tab keeps its index, so the
  // positions of the others don't shift.
  const int brew =
      static_cast<int>(std::ranges::find(allProjectsTabs, ProjectsTab::services) - allProjectsTabs.begin());
  EXPECT_FALSE(view.offers(ProjectsTab::services));
  EXPECT_FALSE(view.segments()->isTabVisible(brew));
  EXPECT_NE(view.segments()->currentIndex(), brew);
  EXPECT_EQ(view.segments()->currentIndex(), 0);
  for (int i = 0; i < view.segments()->count(); ++i) {
    if (view.segments()->isTabVisible(i)) {
      EXPECT_NE(view.segments()->tabText(i), "Homebrew");
    }
  }
}

// Seven projects with one server each: the rows stop at five while the summary says seven, so the
// count must come from the whole list and not from the listed rows.
TEST(CompactProjectsView, ListsFiveProjectsAndCountsEveryServer) {
  std::vector<Project> projects;
  for (int i = 0; i < 7; ++i)
    projects.emplace_back("/home/a/p" + std::to_string(i), "p" + std::to_string(i),
                          std::vector<core::DevServer>{viewServer(10 + i, {static_cast<std::uint16_t>(3000 + i)})});
  ViewFixture f(projects);
  CompactProjectsView view(f.model);
  view.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(view.listedRows(), 5);
  EXPECT_EQ(view.summaryLabel()->text().toStdString(), "7 dev servers · all working");
}

TEST(ToastView, AnnouncesEachNewText) {
  QWidget host;
  host.resize(600, 300);
  ToastView toast(&host);
  // Set before the first text, because the position is read straight after it, with no time for a
  // rise to finish. The override is static and outlives the toast, so the last line of the test
  // clears it.
  SpringMotion::overrideReduceMotion(true);  // a fade in place, no rise
  host.show();
  toast.setText("Storefront stopped.");
  EXPECT_TRUE(toast.isVisible());
  EXPECT_EQ(toast.y() + toast.height() + ToastView::bottomMargin, 300);
  toast.setText("Storefront stopped.");  // unchanged: no second announcement
  toast.setText("Api stopped.");
  EXPECT_EQ(toast.announcements(), 2);
  toast.setText(std::nullopt);
  EXPECT_FALSE(toast.text());
  SpringMotion::overrideReduceMotion(std::nullopt);
}

}  // namespace projects_view_tests
}  // namespace ombrelith::ui
