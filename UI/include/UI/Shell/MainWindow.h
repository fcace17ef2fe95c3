#pragma once

// The app's main window: a sidebar of the pages in three sections and the
// selected page beside it, under a title with the machine's live status and
// the toolbar. The page shown is the navigation model's selection: menus,
// hot keys and notifications change it there and the window follows. Pages
// come from a factory, so pages built elsewhere plug in; a page nobody
// builds yet shows its title alone.
//
// The window reports itself to the live model as visible while it can be
// seen, which keeps sampling at the visible cadence, and on closing drops
// the storage page's scan and the app list's selection.

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/Alert.h"
#include "Core/Records/Metric.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Navigation/MainWindowState.h"
#include "UI/Shell/DemoTour.h"

class QLabel;
class QMessageBox;
class QListWidget;
class QStackedWidget;
class QVBoxLayout;

namespace ombrelith::core {
class LocalCalendar;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class AppServices;
class DemoTourOverlay;
class LiveSubtitle;
class MainToolbar;
class NextMacSheet;
class AppHistorySheet;
class SlowdownSheet;
class WhatsNewSheet;
class WindowOcclusionReader;

struct SidebarGroup {
  SidebarSection section;
  std::vector<SidebarItem> items;
  friend bool operator==(const SidebarGroup&, const SidebarGroup&) = default;
};
// The sidebar's sections in order, the Sound row only with per-app volume on.
std::vector<SidebarGroup> sidebarGroups(bool perAppVolume);

// The Alerts row's badge: the alerts fired on today's date in the calendar.
std::int64_t alertsToday(const std::vector<core::Alert>& alerts, core::Date now, const core::LocalCalendar& calendar);

// Builds the page for a sidebar item; nullptr asks for the placeholder.
using PageFactory = std::function<QWidget*(SidebarItem item, AppServices& services, MainWindowState& state)>;

// The least form of a page: its title and a line saying it is not here yet.
QWidget* placeholderPage(SidebarItem item, bool hasBattery);

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int minimumWidth = 760;
  static constexpr int minimumHeight = 520;

  struct Options {
    PageFactory pages;
    bool screenshotMode = false;
    // A demonstration run: the tour is laid over the window's content with
    // these hooks (empty ones take the real ones; the diagnosis opens and
    // closes the slowdown sheet). None in every other run.
    std::optional<DemoTourRun::Hooks> demoTour;
    std::function<core::Date()> now = [] { return core::ReferenceClock::now(); };
  };

  MainWindow(AppServices& services, core::Preferences& defaults, Options options, QWidget* parent = nullptr);
  ~MainWindow() override;

  void setScheme(ColorScheme scheme);
  // Takes the scheme the app now shows and builds the page again in it.
  void refreshScheme();
  ColorScheme scheme() const { return scheme_; }

  MainWindowState& state() { return state_; }
  MainToolbar& toolbar() const { return *toolbar_; }
  QListWidget& sidebar() const { return *sidebar_; }
  // The items of the sidebar rows in order, section headers left out.
  std::vector<SidebarItem> sidebarItems() const;
  // The badge shown on a row; 0 shows none.
  std::int64_t badge(SidebarItem item) const;
  QWidget* page() const { return page_; }
  QString pageTitle() const;
  QString subtitle() const;
  // The confirmation of a quit asked for from this window, while it is up.
  QMessageBox* confirmation() const;
  // The release-notes sheet while it is up.
  WhatsNewSheet* whatsNewSheet() const;
  // The slowdown and next-computer sheets while they are up.
  SlowdownSheet* slowdownSheet() const;
  NextMacSheet* nextMacSheet() const;
  // The per-app history sheet while it is up.
  AppHistorySheet* appHistorySheet() const;
  // The demonstration tour's overlay, in a demonstration run.
  DemoTourOverlay* demoTour() const { return demoTour_; }
  // The toast drawn at the bottom edge, when one is drawn.
  std::optional<QString> shownToast() const;
  // Whether the window has been on screen with figures of a delivered
  // snapshot (the live subtitle and the page reading it) at least once.
  bool hasShownLiveFigures() const { return shownLiveFigures_; }

 signals:
  // Once per window: the first time it is on screen with a delivered
  // snapshot's figures. The first of these in the program's run is logged as
  // "first live figures shown", the mark launch timings wait for.
  void liveFiguresShown();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void rebuildSidebar();
  void selectRow();
  void showPage();
  void refreshToast();
  void presentSheets();
  void presentSlowdown();
  void presentNextMac();
  void presentAppHistory();
  void presentConfirmation();
  void placeToast();
  bool perAppVolume() const;
  bool hasBattery() const;
  void report(bool visible);
  void noteLiveFigures();
  void copyImage();
  void saveImage();
  bool eventFilter(QObject* watched, QEvent* event) override;

  AppServices& services_;
  core::Preferences& defaults_;
  Options options_;
  MainWindowState state_;
  ColorScheme scheme_ = ColorScheme::light;
  QListWidget* sidebar_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QVBoxLayout* detail_ = nullptr;
  QWidget* detailHost_ = nullptr;
  QWidget* page_ = nullptr;
  std::optional<SidebarItem> pageItem_;
  QLabel* toast_ = nullptr;
  MainToolbar* toolbar_ = nullptr;
  LiveSubtitle* liveSubtitle_ = nullptr;
  DemoTourOverlay* demoTour_ = nullptr;
  QPointer<QWidget> whatsNewSheet_;  // a WhatsNewSheet
  QPointer<QWidget> confirmation_;   // a QMessageBox
  QPointer<QWidget> slowdownSheet_;  // a SlowdownSheet
  QPointer<QWidget> nextMacSheet_;   // a NextMacSheet
  QPointer<QWidget> appHistorySheet_;  // an AppHistorySheet
  QMetaObject::Connection whatsNewWatch_;
  WindowOcclusionReader* occlusion_ = nullptr;
  bool selecting_ = false;
  bool rememberedPerAppVolume_ = false;
  std::optional<bool> reported_;
  bool shownLiveFigures_ = false;
  core::Preferences::Subscription perAppVolumeWatch_;
};

}  // namespace ombrelith::ui
