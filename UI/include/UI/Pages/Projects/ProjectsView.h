#pragma once

// The Projects page: a tab picker over the seven tabs and, below it, the
// selected tab with a margin of 24 points. The picker shows segments while
// they fit the page's width and a pop-up menu otherwise; the chosen tab is
// the navigation's, which remembers it across launches.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UI/Shared/Navigation/AppNavigation.h"

class QComboBox;
class QStackedWidget;
class QTabBar;

namespace ombrelith::core {
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class ConfirmedAction;
class ProjectsModel;
class ProjectsServersTab;
class RemoteSessionsModel;
class HomebrewServicesModel;
class LocalDatabasesModel;
class ProjectGlanceModel;
class ProjectSpaceModel;
class AppServices;
class ContainersModel;
class DevDevicesModel;
class DevToolsModel;

inline constexpr std::array<ProjectsTab, 7> allProjectsTabs{
    ProjectsTab::servers,  ProjectsTab::space,      ProjectsTab::databases, ProjectsTab::remote,
    ProjectsTab::services, ProjectsTab::simulators, ProjectsTab::background};

// "Servers", "Folders", "Databases", "SSH", "Homebrew", "Simulators", "Dev Tools".
std::string title(ProjectsTab tab);

class ProjectsView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int margin = 24;

  // The width the segmented picker needs, from the widths of the titles:
  // (widest + 28) × 7 + 110, and 306 with no titles.
  static double segmentsWidth(const std::vector<double>& titleWidths);

  struct Inputs {
    ProjectsModel& projects;
    ConfirmedAction& confirmedAction;
    AppNavigation& navigation;
    // Where blocking reads of the tabs run.
    std::function<void(std::function<void()>)> runner;
    // The hub's current tab models; the hub replaces them with their sources.
    std::function<std::shared_ptr<RemoteSessionsModel>()> remoteSessions;
    std::function<std::shared_ptr<HomebrewServicesModel>()> homebrewServices;
    std::function<std::shared_ptr<LocalDatabasesModel>()> localDatabases;
    std::function<std::shared_ptr<ProjectGlanceModel>()> projectGlance;
    // The recorded history the tabs read busy times from; none before one is installed.
    std::function<std::shared_ptr<core::HistoryStore>()> history;
    // The build folders of the Folders tab.
    std::function<std::shared_ptr<ProjectSpaceModel>()> projectSpace;
    // The developer pieces: the containers below the dev servers, the
    // simulators and dev tools tabs' current models, and the hub they quit
    // through and read the live snapshot and test runs from.
    ContainersModel* containers = nullptr;
    std::function<std::shared_ptr<DevDevicesModel>()> devDevices;
    std::function<std::shared_ptr<DevToolsModel>()> devTools;
    AppServices* hub = nullptr;
  };

  explicit ProjectsView(Inputs inputs, QWidget* parent = nullptr);

  bool segmentsFit() const { return segmentsFit_; }
  QTabBar* segments() const { return segments_; }
  QComboBox* menu() const { return menu_; }
  ProjectsServersTab* serversTab() const { return servers_; }
  QWidget* currentTab() const;
  // The hub replaced tab models: the tabs over them are built anew.
  void modelsReplaced();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showTab(ProjectsTab tab);
  QWidget* buildTab(ProjectsTab tab);
  void fitPicker();

  Inputs inputs_;
  QTabBar* segments_;
  QComboBox* menu_;
  QStackedWidget* stack_;
  ProjectsServersTab* servers_;
  std::shared_ptr<RemoteSessionsModel> remoteSessions_;  // the one the SSH tab shows
  std::shared_ptr<HomebrewServicesModel> homebrewServices_;
  std::shared_ptr<LocalDatabasesModel> localDatabases_;
  std::shared_ptr<ProjectGlanceModel> projectGlance_;
  std::shared_ptr<ProjectSpaceModel> projectSpace_;
  std::shared_ptr<DevDevicesModel> devDevices_;
  std::shared_ptr<DevToolsModel> devTools_;
  bool segmentsFit_ = true;
};

}  // namespace ombrelith::ui
