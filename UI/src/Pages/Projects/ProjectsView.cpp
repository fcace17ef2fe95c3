/*
 * Builds the Projects page: a picker on top and below it a stack with one widget for each tab. The
 * picker exists twice, as a tab bar and as a menu, and the page's width decides which one shows.
 * Choosing a tab doesn't switch the stack directly; it sets the tab in the navigation, whose
 * signal leads to showTab. Tab bar, menu and stack share one index, the position in
 * allProjectsTabs, so all three must keep that order. When a service hands out a different model,
 * modelsReplaced builds new tabs in place.
 */
#include "UI/Pages/Projects/ProjectsView.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Projects/ContainersSection.h"
#include "UI/Pages/Projects/DevDevicesModel.h"
#include "UI/Pages/Projects/DevDevicesView.h"
#include "UI/Pages/Projects/DevToolsModel.h"
#include "UI/Pages/Projects/DevToolsView.h"
#include "UI/Pages/Projects/HomebrewServicesView.h"
#include "UI/Pages/Projects/LocalDatabasesView.h"
#include "UI/Pages/Projects/ProjectFoldersView.h"
#include "UI/Pages/Projects/ProjectGlanceModel.h"
#include "UI/Pages/Projects/ProjectsServersTab.h"
#include "UI/Pages/Projects/RemoteSessionsView.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Projects/ProjectsModel.h"

namespace ombrelith::ui {

namespace {

// A tab taller than the page scrolls.
QWidget* projectsScrolled(QWidget* tab) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(tab);
  return scroll;
}

}  // namespace

std::string title(ProjectsTab tab) {
  switch (tab) {
    case ProjectsTab::servers:
      return uiText("Servers");  // Projects view: dev servers and containers
    case ProjectsTab::space:
      return uiText("Folders");  // Projects view: project folders and build folders
    case ProjectsTab::databases:
      return uiText("Databases");  // Projects view: databases running on this computer
    case ProjectsTab::remote:
      return "SSH";  // shown as it stands
    case ProjectsTab::services:
      return uiText("Homebrew");  // Projects view: Homebrew services
    case ProjectsTab::simulators:
      return uiText("Simulators");  // Projects view: Simulator devices and Android emulators
    case ProjectsTab::background:
      return uiText("Dev Tools");  // Projects view: language servers, watchers and test runners
  }
  // Reached only for a value outside the cases above.
  return {};
}

// Estimates the room the tab bar needs as if seven segments were all as wide as the widest title
// plus 28, with 110 added. A widest title of 60 gives (60 + 28) * 7 + 110 = 726. The factor stays
// 7 however many widths are passed in. With no titles, 306 is the same formula for a width of 0.
double ProjectsView::segmentsWidth(const std::vector<double>& titleWidths) {
  if (titleWidths.empty()) return 306;
  const double widest = *std::ranges::max_element(titleWidths);
  return (widest + 28) * 7 + 110;
}

ProjectsView::ProjectsView(ProjectsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("projectsView"));
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(margin, margin / 2, margin, margin);
  column->setSpacing(margin / 2);

  // Projects tab picker: servers, space…
  auto* picker = new QHBoxLayout;
  picker->addStretch();
  segments_ = new QTabBar;
  segments_->setObjectName(QStringLiteral("projectsTabSegments"));
  segments_->setExpanding(false);
  segments_->setDrawBase(false);
  menu_ = new QComboBox;
  menu_->setObjectName(QStringLiteral("projectsTabMenu"));
  // Adding the first entry already makes a tab bar and a combo box emit their index signals.
  // That's why choose is connected only after this loop; connected earlier, it would write the
  // first tab to the navigation.
  for (auto tab : allProjectsTabs) {
    segments_->addTab(QString::fromStdString(title(tab)));
    menu_->addItem(QString::fromStdString(title(tab)));
  }
  // Homebrew's services tab is only offered where Homebrew is installed.
  homebrew_ = services_.homebrewInstalled();
  const int brewIndex =
      static_cast<int>(std::ranges::find(allProjectsTabs, ProjectsTab::services) - allProjectsTabs.begin());
  // The entry is hidden, not removed: removing it would shift the later indexes away from
  // allProjectsTabs and the stack. Disabling the menu item as well keeps the keyboard and the
  // wheel from landing on the hidden row.
  if (!homebrew_) {
    segments_->setTabVisible(brewIndex, false);
    if (auto* rows = qobject_cast<QListView*>(menu_->view())) rows->setRowHidden(brewIndex, true);
    if (auto* items = qobject_cast<QStandardItemModel*>(menu_->model()))
      if (auto* item = items->item(brewIndex)) item->setEnabled(false);
  }
  segments_->setToolTip(QString::fromStdString(uiText("Projects view")));
  menu_->setToolTip(segments_->toolTip());
  menu_->setAccessibleName(QString::fromStdString(uiText("View")));
  segments_->setAccessibleName(menu_->accessibleName());
  picker->addWidget(segments_);
  picker->addWidget(menu_);
  picker->addStretch();
  column->addLayout(picker);

  stack_ = new QStackedWidget;
  servers_ = new ProjectsServersTab(services_.projects, services_.confirmedAction);
  servers_->addBelow(new ContainersSection(services_.containers, services_.confirmedAction));
  // The servers tab takes stack index 0 and the loop below skips it, so the indexes match only
  // while servers is also first in allProjectsTabs.
  stack_->addWidget(servers_);
  for (auto tab : allProjectsTabs)
    if (tab != ProjectsTab::servers) stack_->addWidget(projectsScrolled(buildTab(tab)));
  column->addWidget(stack_, 1);

  auto choose = [this](int index) {
    if (index >= 0 && index < static_cast<int>(allProjectsTabs.size()))
      services_.navigation.setProjectsTab(allProjectsTabs[static_cast<std::size_t>(index)]);
  };
  connect(segments_, &QTabBar::currentChanged, this, choose);
  connect(menu_, &QComboBox::currentIndexChanged, this, choose);
  connect(&services_.navigation, &AppNavigation::projectsTabChanged, this,
          [this] { showTab(services_.navigation.projectsTab()); });
  // The signal reports later changes only, so the tab already set is shown here.
  showTab(services_.navigation.projectsTab());
  fitPicker();
}

QWidget* ProjectsView::currentTab() const { return stack_->currentWidget(); }

// Fetches a tab's model from services_, keeps it in a member and gives it to a new view.
// modelsReplaced compares against those members, so a case that fetches a model has to store it
// too.
QWidget* ProjectsView::buildTab(ProjectsTab tab) {
  const auto& runner = services_.runner.get();
  switch (tab) {
    case ProjectsTab::servers:
      break;  // built once, with the page
    case ProjectsTab::remote:
      remoteSessions_ = services_.remoteSessions();
      return new RemoteSessionsView(remoteSessions_, runner, ProjectsModel::continuousTimer);
    case ProjectsTab::services:
      homebrewServices_ = services_.homebrewServices();
      return new HomebrewServicesView(
          {homebrewServices_, services_.history.get(), runner, ProjectsModel::continuousTimer, {}});
    case ProjectsTab::databases:
      localDatabases_ = services_.localDatabases();
      return new LocalDatabasesView(
          {localDatabases_, services_.history.get(), runner, ProjectsModel::continuousTimer, {}, {}});
    case ProjectsTab::space:
      projectGlance_ = services_.projectGlance();
      if (projectGlance_) projectGlance_->setRunner(runner);
      projectSpace_ = services_.projectSpace();
      return new ProjectFoldersView(projectGlance_, projectSpace_, QDir::homePath().toStdString());
    case ProjectsTab::simulators:
      devDevices_ = services_.devDevices();
      if (devDevices_) devDevices_->setRunner(runner);
      return new DevDevicesView(
          {devDevices_, services_.metrics, services_.quitProcess.get(), ProjectsModel::continuousTimer, {}});
    case ProjectsTab::background:
      devTools_ = services_.devTools();
      if (devTools_) devTools_->setRunner(runner);
      return new DevToolsView(
          {devTools_, services_.confirmedAction, services_.pages, ProjectsModel::continuousTimer, {}});
  }
  return new QWidget;
}

// Compares the models the services give now with the ones the tabs were built from. One difference
// is enough to rebuild the tabs from index 1 on; the servers tab stays.
void ProjectsView::modelsReplaced() {
  // A new devices or tools model gets a new tab, whose polling reads it at once.
  if (services_.remoteSessions() == remoteSessions_ && services_.homebrewServices() == homebrewServices_ &&
      services_.localDatabases() == localDatabases_ && services_.projectGlance() == projectGlance_ &&
      services_.projectSpace() == projectSpace_ && services_.devDevices() == devDevices_ &&
      services_.devTools() == devTools_)
    return;
  // Swapping widgets can move the stack's current index, so it's noted here and set again after
  // the loop.
  const int current = stack_->currentIndex();
  for (std::size_t index = 1; index < allProjectsTabs.size(); ++index) {
    QWidget* old = stack_->widget(static_cast<int>(index));
    QWidget* built = projectsScrolled(buildTab(allProjectsTabs[index]));
    // The new widget takes the index and pushes the old one to index + 1; removing the old one
    // moves the later widgets back into place.
    stack_->insertWidget(static_cast<int>(index), built);
    stack_->removeWidget(old);
    // removeWidget leaves the old tab a child of the stack, so it's hidden and deleted here.
    // deleteLater waits for the event loop, after any of the tab's code still running has
    // returned.
    old->hide();
    old->deleteLater();
  }
  stack_->setCurrentIndex(current);
}

// homebrew_ is read once, in the constructor, so the answer holds for the life of the page.
bool ProjectsView::offers(ProjectsTab tab) const { return tab != ProjectsTab::services || homebrew_; }

// Falls back to the servers tab when the requested one isn't offered. The navigation isn't told of
// the fallback and keeps its own value.
void ProjectsView::showTab(ProjectsTab tab) {
  if (!offers(tab)) tab = ProjectsTab::servers;
  const auto index = static_cast<int>(std::ranges::find(allProjectsTabs, tab) - allProjectsTabs.begin());
  {
    // Unblocked, setCurrentIndex would call choose and write to the navigation while its own
    // change is being handled.
    const QSignalBlocker a(segments_), b(menu_);
    segments_->setCurrentIndex(index);
    menu_->setCurrentIndex(index);
  }
  stack_->setCurrentIndex(index);
}

// Makes exactly one of the two pickers visible. Only offered tabs are measured, and it runs again
// on each resize.
void ProjectsView::fitPicker() {
  const QFontMetricsF metrics(QApplication::font());
  std::vector<double> widths;
  for (auto tab : allProjectsTabs)
    if (offers(tab)) widths.push_back(metrics.horizontalAdvance(QString::fromStdString(title(tab))));
  segmentsFit_ = width() - 2 * margin >= segmentsWidth(widths);
  segments_->setVisible(segmentsFit_);
  menu_->setVisible(!segmentsFit_);
}

void ProjectsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitPicker();
}

}  // namespace ombrelith::ui
