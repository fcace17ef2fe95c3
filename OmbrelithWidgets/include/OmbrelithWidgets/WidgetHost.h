#pragma once

// The desktop's widget host, which this program is: it opens a window for
// every placed widget, reads the app's files afresh whenever the app
// replaces one (a watch on the shared folder stands in for a reload by
// kind), turns figures to the open-the-app hint at their stale moment (a
// wall-clock moment, checked again every minute so that a suspend does not
// postpone it), and hands the widgets' actions to the app off the interface
// thread.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "OmbrelithWidgets/Controls.h"
#include "OmbrelithWidgets/GalleryWindow.h"
#include "OmbrelithWidgets/PlacedWidgets.h"
#include "OmbrelithWidgets/WidgetFace.h"

class QFileSystemWatcher;
class QThread;

namespace ombrelith::widgets {

class WidgetWindow;

class WidgetHost : public QObject {
  Q_OBJECT

 public:
  static constexpr int reloadDelayMilliseconds = 100;  // a burst of renames is read once
  static constexpr int runningCheckMilliseconds = 10000;
  static constexpr int errorMilliseconds = 8000;       // how long an action's failure shows

  WidgetHost(WidgetSetup setup, AppChannel& app, PlacedWidgets store, const core::WallClock& clock,
             core::LocalCalendar calendar);
  ~WidgetHost() override;

  // Opens the remembered widgets and starts watching; the count of widgets shown.
  std::size_t start();
  void showGallery();
  WidgetWindow* place(WidgetKind kind, WidgetFamily family);
  void remove(WidgetWindow* window);

  // Reads the files again for every widget.
  void reload();
  // The minute's work: the relative times and the stale moments.
  void tick();
  // Whether the app still runs; the widgets are read again when that changed.
  void checkAppRunning();

  const std::vector<WidgetWindow*>& windows() const { return windows_; }
  GalleryWindow* gallery() const { return gallery_; }
  // Runs an action's hand-over; public for tests, which wait on the result.
  void act(WidgetWindow* window, FaceHit hit);

 signals:
  void allRemoved();
  void actionFinished();

 private:
  WidgetWindow* open(const Placement& placement);
  void watch();
  void armStaleTimer();
  void rememberPlacements();
  void showError(WidgetWindow* window, const std::string& text);

  WidgetSetup setup_;
  AppChannel& app_;
  PlacedWidgets store_;
  const core::WallClock& clock_;
  core::LocalCalendar calendar_;
  std::vector<WidgetWindow*> windows_;
  QPointer<GalleryWindow> gallery_;
  std::unique_ptr<QFileSystemWatcher> watcher_;
  QTimer reloadTimer_;
  QTimer minuteTimer_;
  QTimer staleTimer_;
  // Looks every few seconds whether the app still runs: quitting it leaves
  // the file as it was, so nothing else tells.
  QTimer runningTimer_;
  std::optional<bool> appWasRunning_;
  std::vector<QPointer<QThread>> workers_;  // hand-overs still under way
};

}  // namespace ombrelith::widgets
