#pragma once

// The tray window: a frameless popup beside the tray icon with a row of
// eight tab buttons, the chosen tab's page, a line while an activity
// recording runs and a footer of actions. While shown it is a visible
// surface of the live model, so sampling runs at the visible pace; hidden,
// it drops its page.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Preferences.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/MenuBar/MenuBarTabs.h"
#include "UI/Shell/MenuBarTabsViews.h"

class QAbstractButton;
class QButtonGroup;
class QTimer;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ombrelith::ui {

class AppServices;
class CompactVolumeSection;
class PerAppAudioModel;

namespace MenuBarWindowPlacement {
enum class Edge { top, bottom, left, right };
inline constexpr int gap = 4;
// The screen edge nearest the tray icon.
Edge edge(const QRect& tray, const QRect& screen);
// Where the window's top-left corner goes: beside the tray icon on the side
// away from its edge, centred on it; at the cursor where the host gives no
// geometry (an empty rectangle). Always kept on the screen; a window larger
// than the screen keeps its top-left corner on it.
QPoint place(const QSize& window, const QRect& tray, const QPoint& cursor, const QRect& screen);
// Where the tray icon stands when the host gives no geometry and the cursor
// is no guide (a StatusNotifierItem host in a Wayland session, natively or
// through Xwayland, where the pointer's place is not known): the end of the
// panel the screen's free area leaves room for (a top or bottom panel's
// right end, a side panel's bottom), else the screen's top right, where
// GNOME's top bar and most panels keep their tray items.
QRect panelEdge(const QRect& screen, const QRect& available);
}  // namespace MenuBarWindowPlacement

// What the window asks of the app around it. Each may be left empty.
struct MenuBarWindowHost {
  std::function<void()> openMainWindow;
  std::function<void()> openSettings;  // on the pane stored under settingsTab
  std::function<void()> activate;      // bring the app to the front
  std::function<void()> quit;
  std::function<void()> startSlowdownLook;
  // The feedback mail address; none leaves "Send Feedback…" out.
  std::function<std::optional<std::string>()> feedbackAddress;
  std::function<void(const std::string&)> openAddress;
  // What other areas of the app provide: the Stay Awake control, the
  // notices, the projects page and the compact today card.
  std::function<QWidget*()> keepAwakeControl;
  std::function<QWidget*()> notices;
  std::function<QWidget*()> projectsPage;
  std::function<QWidget*()> todayCard;
};

class MenuBarWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int fixedWidth = 340;
  static constexpr int padding = 12;

  MenuBarWindow(AppServices& services, core::Preferences& preferences, MenuBarWindowHost host,
                ColorScheme scheme = desktopColorScheme(), QWidget* parent = nullptr);
  ~MenuBarWindow() override;

  CompactTab tab() const { return tab_; }
  void setTab(CompactTab tab);
  // The page of the current tab; none while hidden.
  QWidget* page() const { return page_; }
  // Places the window beside the tray icon (or at the cursor) within the
  // available area of the screen holding it, and shows it.
  void popUp(const QRect& trayGeometry, const QPoint& cursor);
  // The same within a given area, the screen's without its panels: the
  // window takes the height its content asks up to that area's, the content
  // scrolling beyond it, and is placed again whenever its height changes.
  void popUp(const QRect& trayGeometry, const QPoint& cursor, const QRect& available);
  // The footer shows short labels when the long ones do not fit.
  bool showsShortLabels() const { return shortLabels_; }
  // The per-app volume card: only while the switch is on and the window
  // shows; it refreshes every 2 seconds and hides itself without apps.
  CompactVolumeSection* volumeSection() const { return volumeSection_; }
  PerAppAudioModel* audio() const { return audio_; }
  // The hub's current toast, shown above the footer so that what an action
  // started from the tray says is seen without the main window.
  std::optional<QString> shownToast() const;

  // The footer's and the shortcuts' actions.
  void openCurrentPage();
  void openSettings();
  void customize();
  void openNextMac();
  void lookForSlowdown();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildPage();
  void dropPage();
  void refreshLines();
  void fitFooter();
  void openMain();
  void followPerAppVolume();
  void refreshToast();
  int naturalHeight() const;
  void fitToScreen();

  // Where the window was asked to show, kept while it shows.
  struct Anchor {
    QRect tray;
    QPoint cursor;
    QRect available;
  };

  AppServices& services_;
  core::Preferences& preferences_;
  MenuBarWindowHost host_;
  ColorScheme scheme_;
  CompactTab tab_ = CompactTab::overview;
  QButtonGroup* tabs_ = nullptr;
  QScrollArea* body_ = nullptr;
  QVBoxLayout* pageSlot_ = nullptr;
  QWidget* page_ = nullptr;
  QVBoxLayout* extrasSlot_ = nullptr;
  QVBoxLayout* volumeSlot_ = nullptr;
  PerAppAudioModel* audio_ = nullptr;
  CompactVolumeSection* volumeSection_ = nullptr;
  QTimer* audioRefresh_ = nullptr;
  core::Preferences::Subscription perAppVolumeWatch_;
  QWidget* recordingLine_ = nullptr;
  QLabel* toast_ = nullptr;
  QPushButton* quit_ = nullptr;
  QPushButton* open_ = nullptr;
  bool shortLabels_ = false;
  std::optional<Anchor> anchor_;
  bool fitting_ = false;
};

}  // namespace ombrelith::ui
