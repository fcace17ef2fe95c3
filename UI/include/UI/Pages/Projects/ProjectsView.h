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

#include "UI/Foundation/Required.h"
#include "UI/Shared/Navigation/AppNavigation.h"

class QComboBox;
class QStackedWidget;
class QTabBar;

namespace ombrelith::core {
class HistoryStore;
struct ProcessSample;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class ConfirmedAction;
class ProjectsModel;
class ProjectsServersTab;
class RemoteSessionsModel;
class HomebrewServicesModel;
class LocalDatabasesModel;
class LiveMetrics;
class PageServices;
class ProjectGlanceModel;
class ProjectSpaceModel;
class ContainersModel;
class DevDevicesModel;
class DevToolsModel;

inline constexpr std::array<ProjectsTab, 7> allProjectsTabs{
    ProjectsTab::servers,  ProjectsTab::space,      ProjectsTab::databases, ProjectsTab::remote,
    ProjectsTab::services, ProjectsTab::simulators, ProjectsTab::background};

// "Servers", "Folders", "Databases", "SSH", "Homebrew", "Simulators", "Dev Tools".
std::string title(ProjectsTab tab);

// What the page uses of the app.
struct ProjectsServices {
  ProjectsModel& projects;
  ConfirmedAction& confirmedAction;
  // The chosen tab.
  AppNavigation& navigation;
  // Where blocking reads of the tabs run.
  Required<std::function<void(std::function<void()>)>> runner;
  // The hub's current tab models; the hub replaces them with their sources.
  Required<std::function<std::shared_ptr<RemoteSessionsModel>()>> remoteSessions;
  Required<std::function<std::shared_ptr<HomebrewServicesModel>()>> homebrewServices;
  // Whether Homebrew is installed: its tab shows only then.
  Required<std::function<bool()>> homebrewInstalled;
  Required<std::function<std::shared_ptr<LocalDatabasesModel>()>> localDatabases;
  Required<std::function<std::shared_ptr<ProjectGlanceModel>()>> projectGlance;
  // The recorded history the tabs read busy times from; none before one is installed.
  Required<std::function<std::shared_ptr<core::HistoryStore>()>> history;
  // The build folders of the Folders tab.
  Required<std::function<std::shared_ptr<ProjectSpaceModel>()>> projectSpace;
  // The containers below the dev servers.
  ContainersModel& containers;
  Required<std::function<std::shared_ptr<DevDevicesModel>()>> devDevices;
  Required<std::function<std::shared_ptr<DevToolsModel>()>> devTools;
  // The live snapshot, which holds an emulator's processes, and the quit of
  // one of them after a confirmation.
  const LiveMetrics& metrics;
  Required<std::function<void(const core::ProcessSample& process)>> quitProcess;
  // The services of the test runs below the dev tools.
  PageServices& pages;
};

class ProjectsView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int margin = 24;

  // The width the segmented picker needs, from the widths of the titles:
  // (widest + 28) × 7 + 110, and 306 with no titles.
  static double segmentsWidth(const std::vector<double>& titleWidths);

  explicit ProjectsView(ProjectsServices services, QWidget* parent = nullptr);

  bool segmentsFit() const { return segmentsFit_; }
  QTabBar* segments() const { return segments_; }
  QComboBox* menu() const { return menu_; }
  // Whether the picker offers the tab (Homebrew's only where it is installed).
  bool offers(ProjectsTab tab) const;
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

  ProjectsServices services_;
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
  bool homebrew_ = false;
};

}  // namespace ombrelith::ui
