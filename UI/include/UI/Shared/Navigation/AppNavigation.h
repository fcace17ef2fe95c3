#pragma once

// Which page the main window shows and how the user got there: the sidebar
// selection with back and forward history, the last page and Projects tab
// remembered across launches, the one-shot targets other parts set just
// before they switch pages, and a counter that asks for the main window.

#include <QObject>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Rules/AlertRule.h"
#include "UI/Foundation/SidebarItem.h"

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::ui {

enum class ProjectsTab { servers, space, databases, remote, services, simulators, background };
enum class AlertsTab { recent, rules };
enum class HistorySection { crashes, sleep, accessories, temperature, updates, builds, flagged, launches };
enum class StorageCleanupTarget { messages, backups };

// What the app list has selected: an app, or one process of an app.
struct AppListSelection {
  struct App {
    std::string appID;
    friend bool operator==(const App&, const App&) = default;
  };
  struct Process {
    std::int32_t pid = 0;
    std::string appID;
    friend bool operator==(const Process&, const Process&) = default;
  };
  std::variant<App, Process> value;
  friend bool operator==(const AppListSelection&, const AppListSelection&) = default;
};

// Where an alert of a rule is explained: a page, or a History section.
using RuleDestination = std::variant<SidebarItem, HistorySection>;
RuleDestination destination(core::AlertRule rule);

class AppNavigation : public QObject {
  Q_OBJECT

 public:
  // At most this many earlier pages are kept; the two stacks together never
  // hold more.
  static constexpr std::size_t historyLimit = 50;

  explicit AppNavigation(QObject* parent = nullptr);

  SidebarItem selection() const { return selection_; }
  void setSelection(SidebarItem item);
  bool canGoBack() const { return !backStack_.empty(); }
  bool canGoForward() const { return !forwardStack_.empty(); }
  const std::vector<SidebarItem>& backStack() const { return backStack_; }
  const std::vector<SidebarItem>& forwardStack() const { return forwardStack_; }
  void goBack();
  void goForward();

  // Reads the remembered page and Projects tab, then remembers changes in
  // the store from here on. The store must outlive this model.
  void restore(core::Preferences& store);

  std::int64_t openMainWindowRequest() const { return openMainWindowRequest_; }
  void requestMainWindow();
  // Asks the app to open (or bring forward) its Settings window on the pane
  // stored under "settingsTab".
  void requestSettings() { emit openSettingsRequested(); }

  void open(SidebarItem item, std::optional<std::string> highlighting = std::nullopt);
  void open(core::AlertRule rule, std::optional<std::string> appID);
  void showHistory(HistorySection section);
  void showHistory(core::Date day);
  void showStorageCleanup(StorageCleanupTarget target);

  const std::optional<std::string>& highlightedAppID() const { return highlightedAppID_; }
  void setHighlightedAppID(std::optional<std::string> id);
  const std::optional<AppListSelection>& appListSelection() const { return appListSelection_; }
  void setAppListSelection(std::optional<AppListSelection> selection);
  std::optional<std::int32_t> inspectedPID() const { return inspectedPID_; }
  void setInspectedPID(std::optional<std::int32_t> pid);
  std::optional<core::Date> historyDay() const { return historyDay_; }
  void setHistoryDay(std::optional<core::Date> day);
  std::optional<HistorySection> historySection() const { return historySection_; }
  void setHistorySection(std::optional<HistorySection> section);
  std::optional<StorageCleanupTarget> storageCleanup() const { return storageCleanup_; }
  void setStorageCleanup(std::optional<StorageCleanupTarget> target);
  AlertsTab alertsTab() const { return alertsTab_; }
  void setAlertsTab(AlertsTab tab);
  ProjectsTab projectsTab() const { return projectsTab_; }
  // Remembers the tab on every write once restored, also an unchanged one.
  void setProjectsTab(ProjectsTab tab);

 signals:
  void selectionChanged();
  void historyChanged();  // canGoBack or canGoForward changed
  void openMainWindowRequested();
  void openSettingsRequested();
  void highlightedAppIDChanged();
  void appListSelectionChanged();
  void inspectedPIDChanged();
  void historyDayChanged();
  void historySectionChanged();
  void storageCleanupChanged();
  void alertsTabChanged();
  void projectsTabChanged();

 private:
  void updateFlags(bool couldGoBack, bool couldGoForward);

  SidebarItem selection_ = SidebarItem::overview;
  std::vector<SidebarItem> backStack_;
  std::vector<SidebarItem> forwardStack_;
  bool isStepping_ = false;
  core::Preferences* remembers_ = nullptr;
  std::optional<std::string> highlightedAppID_;
  std::int64_t openMainWindowRequest_ = 0;
  std::optional<AppListSelection> appListSelection_;
  std::optional<std::int32_t> inspectedPID_;
  std::optional<core::Date> historyDay_;
  std::optional<HistorySection> historySection_;
  std::optional<StorageCleanupTarget> storageCleanup_;
  AlertsTab alertsTab_ = AlertsTab::recent;
  ProjectsTab projectsTab_ = ProjectsTab::servers;
};

}  // namespace ombrelith::ui

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::ProjectsTab> {
  using T = ombrelith::ui::ProjectsTab;
  static constexpr std::array<std::pair<T, std::string_view>, 7> values{{{T::servers, "servers"},
                                                                         {T::space, "space"},
                                                                         {T::databases, "databases"},
                                                                         {T::remote, "remote"},
                                                                         {T::services, "services"},
                                                                         {T::simulators, "simulators"},
                                                                         {T::background, "background"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::HistorySection> {
  using T = ombrelith::ui::HistorySection;
  static constexpr std::array<std::pair<T, std::string_view>, 8> values{{{T::crashes, "crashes"},
                                                                         {T::sleep, "sleep"},
                                                                         {T::accessories, "accessories"},
                                                                         {T::temperature, "temperature"},
                                                                         {T::updates, "updates"},
                                                                         {T::builds, "builds"},
                                                                         {T::flagged, "flagged"},
                                                                         {T::launches, "launches"}}};
};
