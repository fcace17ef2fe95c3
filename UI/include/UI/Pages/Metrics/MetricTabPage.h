#pragma once

// The main window's page for one metric tab (CPU, GPU, memory, disk, network,
// battery): the headline and secondary figures side by side when the page is
// wide enough, the tab's history strip over the window's range with the tab's
// alert threshold, the tab's own cards (disk activity and drive health on the
// disk tab, hotspot use on the network tab), the app list under its title and
// note, and the cards below it (drive wear on the disk tab). Everything reads
// the models it is given; the page keeps none itself.
//
// The app list shows the apps the window's search finds, and shares its
// selection with the navigation by app id: the selected app stays selected
// as the order changes and the figures refresh, and the Process commands act
// on it. An app asked to be highlighted (quick search) is selected and
// scrolled to. The process the navigation asks to inspect (Get Info) is
// shown in the process details window over the page.

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Records/Snapshot.h"
#include "Core/Rules/AlertSettings.h"
#include "UI/Foundation/MetricFigures.h"
#include "UI/Foundation/Required.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Metrics/SignaturesCard.h"
#include "UI/Shared/Apps/AppListView.h"
#include "UI/Shared/Pages/ChangeFeed.h"

class QLabel;
class QBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class AppHistoryModel;
class AppListView;
class BatteryUseList;
class BatteryUsePicker;
class HotspotModel;
class LiveMetrics;
class PageServices;
class MountedDrivesModel;
class HeadlineCardView;
class HistoryStrip;
class LiveSecondaryFiguresView;
class MainWindowState;
class ProcessDetailsWindow;

namespace MetricPageLayout {
inline constexpr double headlineWidth = 300;
inline constexpr double minimumListHeight = 240;
inline constexpr double stripHeight = 210;

// Side by side when the figures row is at least 300 + gap + the secondary
// card's width (330 × scale; on the battery tab 240 × scale + gap + 190 × scale).
bool isWide(MetricTab tab, double pageWidth, double gap, double scale);
// The rest of the visible area under the top block, never below 240.
double listHeight(double visibleHeight, double cardsHeight, double gap);
std::string listTitle(MetricTab tab);
// The title over the list's figure column: the tab's metric.
std::string listColumnTitle(MetricTab tab);
// Why the list lacks per-app figures, where it does; none without a snapshot.
// On the GPU tab, a snapshot without a GPU reading on a computer whose cards
// give none (`gpuAbsence`) says why.
std::optional<std::string> appListNote(MetricTab tab, const core::Snapshot* snapshot,
                                       std::optional<MetricFigures::GPUAbsence> gpuAbsence = std::nullopt);
// What the headline's figure of the whole computer counts, where that is
// less than one would think: the network's counts the network hardware
// only, while an app's figure counts its traffic inside the computer too.
std::optional<std::string> headlineNote(MetricTab tab);
// The alert threshold the tab's history strip draws: the threshold of the
// tab's alert rule (high CPU, heavy disk, heavy network) while that rule is
// on; none on the other tabs or with the rule off.
std::optional<double> alertThreshold(MetricTab tab, const core::AlertSettings& settings);
// On battery power: a snapshot whose battery runs from the battery.
bool isOnBatteryPower(const core::Snapshot* snapshot);
// The app list's order: the metric's largest value first; apps without a
// value, or with one that is not a number, after all others in the order
// they came.
void sortByMetric(std::vector<core::AppAggregate>& apps, core::Metric metric);
// The apps the search finds, in their given order: all of them when the
// search is empty or only white space. An app is found when its name holds
// the trimmed search, letter case and accents aside, or when one of its
// processes does, or has the process id the search reads as.
std::vector<core::AppAggregate> searched(const std::vector<core::AppAggregate>& apps,
                                         const std::map<std::string, std::vector<core::ProcessSample>>& processesByApp,
                                         const std::string& search);
}  // namespace MetricPageLayout

// What a metric page uses of the app: the live model, the metered-connection
// session (network tab), the per-app history its app rows open, the
// window's shared choices (the range and the app search), the page services
// (the recorded history, the runner, the navigation, the on-demand sources),
// the Disk tab's drives, the preferences its history cards read, the alert
// settings whose thresholds the history strip draws, and what the app
// list's rows, the Network tab's cards and the CPU tab's signatures use.
struct MetricPageServices {
  LiveMetrics& metrics;
  HotspotModel& hotspot;
  AppHistoryModel& appHistory;
  MainWindowState& window;
  PageServices& page;
  MountedDrivesModel& mountedDrives;
  core::Preferences& preferences;
  Required<std::function<const core::AlertSettings&()>> alertSettings;
  ChangeFeed whenAlertSettingsChange;
  AppListServices appList;
  SignaturesSlotServices signatures;
  // The Network tab's cards above and below the app list.
  Required<std::function<QWidget*()>> networkCardsAbove;
  Required<std::function<QWidget*()>> networkCardsBelow;
};

class MetricTabPage : public QWidget {
  Q_OBJECT

 public:
  MetricTabPage(MetricTab tab, MetricPageServices services, QWidget* parent = nullptr);

  MetricTab tab() const { return tab_; }
  bool isWide() const { return wide_; }
  const HeadlineCardView& headline() const { return *headline_; }
  const LiveSecondaryFiguresView& figures() const { return *figures_; }
  QString noteText() const;
  QString listTitleText() const;
  int appRows() const;
  // The app id of each row, top to bottom, and the row selected, if any.
  std::vector<std::string> rowAppIDs() const;
  std::optional<int> selectedRow() const;
  // Selects a row as a click does.
  void selectRow(int row);
  AppListView& appList() const { return *list_; }
  // The process details window while it is up.
  ProcessDetailsWindow* detailsWindow() const { return detailsWindow_; }
  // The Battery tab's span picker and the battery use list it shows in place
  // of the live list; none on other tabs.
  BatteryUsePicker* batteryPicker() const { return batteryPicker_; }
  BatteryUseList* batteryList() const { return batteryList_; }
  // The tab's history strip.
  HistoryStrip* historyStrip() const { return strip_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void arrangeFigures();
  void sizeList();
  void refreshNote();
  void showDetailsWindow();
  void showBatterySpan();
  void buildStrip();

  MetricTab tab_;
  MetricPageServices services_;
  PageServices& page_;
  bool wide_ = false;
  QScrollArea* scroll_;
  QBoxLayout* figuresRow_;
  QWidget* figuresBox_;
  QWidget* topBlock_;
  QVBoxLayout* topLayout_;
  HistoryStrip* strip_ = nullptr;
  HeadlineCardView* headline_;
  LiveSecondaryFiguresView* figures_;
  QWidget* listBlock_;
  QLabel* listTitle_;
  QLabel* note_;
  AppListView* list_;
  ProcessDetailsWindow* detailsWindow_ = nullptr;
  BatteryUsePicker* batteryPicker_ = nullptr;
  BatteryUseList* batteryList_ = nullptr;
};

}  // namespace ombrelith::ui
