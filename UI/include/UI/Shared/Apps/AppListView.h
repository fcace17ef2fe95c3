#pragma once

// The app list of a metric page: the latest sample's apps, each opening onto
// its processes (and, for browsers and apps built on a browser engine, a
// line that sums them by kind), ordered by the page's metric and found by
// the window's search. Its selection is the navigation's, which the Quit and
// Force Quit commands act on; a highlighted app is scrolled to, selected and
// tinted for 1.2 seconds. Row menus quit, open Get Info, show an app's history or
// connections, reveal it and mute its alerts; a touchpad swipe on an app row
// uncovers Force Quit and Quit. Without services (previews) the rows have
// no menus, the selection stays in the list and browser arguments come from
// the simulated reader.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/Termination.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Foundation/Required.h"
#include "UI/Shared/Apps/AppListActions.h"
#include "UI/Shared/Apps/AppListModel.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/ChangeFeed.h"

class QLabel;
class QMenu;
class QTreeView;

namespace ombrelith::ui {

class AppConnectionsView;
class AppHistoryModel;
class AppRowSwipe;
class LiveMetrics;
struct OnDemandSources;

// What the list's rows use of the app: the navigation that holds the
// selection, the highlight and the process to inspect; the app's quit flow
// and file manager; the per-app alert mutes; the per-app history sheet; the
// sources the connections sheet and the browser split read, swapped at run
// time; and where their blocking reads run.
struct AppListServices {
  AppNavigation& navigation;
  const ConfirmedAction::Runner& runner;
  const OnDemandSources& sources;
  ChangeFeed whenSourcesChange;
  AppHistoryModel& appHistory;
  // Asks the app's confirmation flow (shown over the main window) to quit
  // an app's processes, or one process as the user saw it at `seenAt`
  // (none: at the latest snapshot).
  Required<
      std::function<void(const core::AppAggregate& app, std::vector<std::int32_t> pids, core::TerminationMode mode)>>
      quitApp;
  Required<std::function<void(const core::ProcessSample& process, core::TerminationMode mode,
                              std::optional<core::Date> seenAt)>>
      quitProcess;
  Required<std::function<void(const core::AppIdentity& app)>> showInFiles;
  Required<std::function<bool(const std::string& appID)>> alertsMuted;
  Required<std::function<void(bool muted, const std::string& appID)>> setAlertsMuted;
  Required<std::function<bool()>> allowsReverseLookups;
};

class AppListView : public QWidget {
  Q_OBJECT

 public:
  // Whose connections the sheet shows.
  struct ConnectionsTarget {
    std::string id;
    std::string name;
    std::vector<std::int32_t> pids;
    friend bool operator==(const ConnectionsTarget&, const ConnectionsTarget&) = default;
  };

  static constexpr std::chrono::milliseconds pulseLength{1200};

  // Without services (previews) the rows have no menus.
  AppListView(LiveMetrics& metrics, core::Metric metric, std::optional<AppListServices> services,
              QWidget* parent = nullptr);
  ~AppListView() override;

  void setSearch(const std::string& search);
  void setMetric(core::Metric metric);
  // Takes the live model's latest app list (none: the list is empty).
  void refresh();

  AppListModel& model() { return *model_; }
  const AppListModel& model() const { return *model_; }
  QTreeView& tree() { return *tree_; }
  // The app ids of the rows, top to bottom.
  std::vector<std::string> rowAppIDs() const;
  // The app row of the selection (a selected process counts as its app's).
  std::optional<int> selectedRow() const;
  void selectRow(int row);
  std::optional<AppListSelection> selection() const;
  void select(const std::optional<AppListSelection>& selection);

  bool placeholderShown() const;
  QString placeholderText() const;
  // Whether the list asks for the system's processes in detail now.
  bool wantsSystemDetail() const;

  // The row menus as the rows offer them (none without services).
  std::vector<AppListMenuItem> appMenu(const core::AppAggregate& app) const;
  std::vector<AppListMenuItem> processMenu(const core::ProcessSample& process, const core::AppIdentity& app) const;
  // An app row's trailing swipe actions (none without services), and the
  // touchpad swipe that uncovers them (none without services).
  std::vector<AppListMenuItem> swipeActions(const core::AppAggregate& app) const;
  AppRowSwipe* swipe() const { return swipe_; }
  // Carries out a menu item's action for an app row or a process row.
  void run(AppListAction action, const core::AppAggregate& app);
  void run(AppListAction action, const core::ProcessSample& process, const core::AppAggregate& app);
  // Get Info for the selected app or process row, as Return, Enter and Space
  // do; false with no such row selected.
  bool openSelectedDetails();

  const std::optional<ConnectionsTarget>& connections() const { return connections_; }
  void showConnections(std::optional<ConnectionsTarget> target);
  AppConnectionsView* connectionsSheet() const { return connectionsSheet_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void syncExpansion();
  void showSelection();
  void selectionChangedInTree();
  void showHighlight();
  void updateSystemDetail();
  void showPlaceholder();
  void openMenu(const QPoint& at);
  void fillMenu(QMenu& menu, const std::vector<AppListMenuItem>& items, const std::function<void(AppListAction)>& run);
  const core::AppAggregate* aggregate(const std::string& appID) const;

  LiveMetrics& metrics_;
  core::Metric metric_;
  std::optional<AppListServices> services_;
  std::string search_;
  std::unique_ptr<AppListModel> model_;
  QTreeView* tree_;
  QLabel* placeholder_;
  std::optional<AppListSelection> localSelection_;
  std::optional<ConnectionsTarget> connections_;
  AppConnectionsView* connectionsSheet_ = nullptr;
  AppRowSwipe* swipe_ = nullptr;
  bool syncing_ = false;
  bool onScreen_ = false;
  std::optional<bool> systemDetailAsked_;
  std::optional<std::string> seenHighlight_;   // the highlight asked for last
  std::optional<std::string> shownHighlight_;  // the highlight selected and scrolled to
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ombrelith::ui
