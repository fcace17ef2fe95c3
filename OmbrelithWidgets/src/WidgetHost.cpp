/*
 * Owns the desktop widget windows and keeps their faces in step with the snapshot file, the clock
 * and the app. Folder changes and the app starting or stopping lead to reload(), which loads the
 * faces anew; the minute and stale timers lead to tick(), which alters the faces already shown.
 * Clicks run on worker threads, and their results come back queued to this object's thread. The
 * constructor only wires the timers: start() or place() sets them going. The placement list is
 * saved whole, from the windows then open.
 */
#include "OmbrelithWidgets/WidgetHost.h"

#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>

#include "OmbrelithWidgets/GalleryWindow.h"
#include "OmbrelithWidgets/WidgetTexts.h"
#include "OmbrelithWidgets/WidgetWindow.h"

namespace ombrelith::widgets {

namespace {

// Wayland leaves the placing of windows to the compositor.
bool windowPositionsKept() { return QGuiApplication::platformName() != QStringLiteral("wayland"); }

}  // namespace

WidgetHost::WidgetHost(WidgetSetup setup, AppChannel& app, PlacedWidgets store, const core::WallClock& clock,
                       core::LocalCalendar calendar)
    : setup_(std::move(setup)),
      app_(app),
      store_(std::move(store)),
      clock_(clock),
      calendar_(std::move(calendar)),
      watcher_(std::make_unique<QFileSystemWatcher>()) {
  reloadTimer_.setSingleShot(true);
  reloadTimer_.setInterval(reloadDelayMilliseconds);
  connect(&reloadTimer_, &QTimer::timeout, this, &WidgetHost::reload);
  connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this, [this] {
    // watch() goes first because the wanted folder may just have appeared or gone. Starting the
    // timer again restarts its delay, so a burst of changes ends in one delayed reload.
    watch();
    reloadTimer_.start();
  });
  minuteTimer_.setInterval(60'000);
  connect(&minuteTimer_, &QTimer::timeout, this, &WidgetHost::tick);
  staleTimer_.setSingleShot(true);
  connect(&staleTimer_, &QTimer::timeout, this, &WidgetHost::tick);
  runningTimer_.setInterval(runningCheckMilliseconds);
  connect(&runningTimer_, &QTimer::timeout, this, &WidgetHost::checkAppRunning);
}

void WidgetHost::checkAppRunning() {
  if (!setup_.appRunning) return;
  const bool running = setup_.appRunning();
  // The first answer is only recorded; a reload follows when a later one differs.
  const bool changed = appWasRunning_ && *appWasRunning_ != running;
  appWasRunning_ = running;
  if (changed) reload();
}

WidgetHost::~WidgetHost() {
  // A hand-over under way uses this host's channel and setup: it ends first.
  for (const auto& worker : workers_)
    if (worker) worker->wait();
  // The windows are created without a parent, so the host deletes them, and only after the workers
  // have finished.
  for (auto* window : windows_) delete window;
  delete gallery_.data();
}

std::size_t WidgetHost::start() {
  for (const auto& placement : store_.load()) open(placement);
  watch();
  minuteTimer_.start();
  if (setup_.appRunning) {
    // Seeds the value checkAppRunning() compares with: the faces were loaded a moment ago, so the
    // first check need not load them again.
    appWasRunning_ = setup_.appRunning();
    runningTimer_.start();
  }
  armStaleTimer();
  return windows_.size();
}

void WidgetHost::watch() {
  const auto file = setup_.snapshotFile();
  if (!file) return;
  bool moved = false;
  // Before the app's first run the folder is not there yet: its nearest
  // existing ancestor is watched instead, and each change there looks again.
  // Folders made while the watch was being moved are found by looking once
  // more after it.
  for (;;) {
    // The folder is watched rather than the file, so a snapshot that is newly created or replaced
    // by a rename is noticed too.
    std::filesystem::path folder = file->parent_path();
    std::error_code error;
    while (!std::filesystem::is_directory(folder, error) && folder.has_parent_path() && folder != folder.parent_path())
      folder = folder.parent_path();
    const QString path = QString::fromStdString(folder.string());
    const QStringList watched = watcher_->directories();
    // This is the way out after a successful move: the next pass finds the watch already on the
    // right folder. A failed addPath also ends the loop, and the next tick() tries again.
    if (watched.size() == 1 && watched.front() == path) break;
    if (!watched.isEmpty()) {
      watcher_->removePaths(watched);
      moved = true;
    }
    if (!watcher_->addPath(path)) break;
  }
  // A change may have slipped by while no folder was watched, so a move is followed by a fresh
  // load.
  if (moved) reload();
}

WidgetWindow* WidgetHost::open(const Placement& placement) {
  auto* window = new WidgetWindow(loadFace(placement.kind, placement.family, setup_, clock_.now(), false), calendar_);
  // Done before moved is connected: a save set off here during start() would overwrite the store
  // with only the windows opened so far.
  if (placement.x && placement.y) window->move(*placement.x, *placement.y);
  connect(window, &WidgetWindow::hit, this, [this, window](FaceHit hit) { act(window, hit); });
  connect(window, &WidgetWindow::moved, this, [this] { rememberPlacements(); });
  connect(window, &WidgetWindow::removeRequested, this, [this, window] { remove(window); });
  connect(window, &WidgetWindow::galleryRequested, this, &WidgetHost::showGallery);
  windows_.push_back(window);
  window->show();
  return window;
}

WidgetWindow* WidgetHost::place(WidgetKind kind, WidgetFamily family) {
  auto* window = open(Placement{kind, family, std::nullopt, std::nullopt});
  rememberPlacements();
  armStaleTimer();
  // A host whose start() was not called gets its minute timer with the first widget placed.
  if (!minuteTimer_.isActive()) minuteTimer_.start();
  return window;
}

void WidgetHost::remove(WidgetWindow* window) {
  // Looking the window up first makes a second request for the same one do nothing.
  const auto found = std::find(windows_.begin(), windows_.end(), window);
  if (found == windows_.end()) return;
  windows_.erase(found);
  window->hide();
  // The request arrives through a signal of this window, so the window must outlive the call;
  // deleteLater() leaves the deletion to the event loop.
  window->deleteLater();
  rememberPlacements();
  // With the gallery open the user is still choosing: the program stays.
  if (windows_.empty() && !gallery_) emit allRemoved();
}

void WidgetHost::rememberPlacements() {
  std::vector<Placement> placements;
  for (const auto* window : windows_) {
    Placement placement{window->face().kind, window->face().family, std::nullopt, std::nullopt};
    // Under Wayland a program cannot place its windows: no position is kept.
    if (window->isVisible() && windowPositionsKept()) {
      placement.x = window->x();
      placement.y = window->y();
    }
    placements.push_back(placement);
  }
  store_.save(placements);
}

void WidgetHost::showGallery() {
  if (!gallery_) {
    gallery_ = new GalleryWindow(
        [this](WidgetKind kind, WidgetFamily family) { return loadFace(kind, family, setup_, clock_.now(), true); },
        calendar_, ui::desktopColorScheme());
    // Closing destroys the gallery and clears the guarded pointer, so the next call builds a new
    // one. The destroyed handler below then makes the check that remove() skipped while the
    // gallery was open.
    gallery_->setAttribute(Qt::WA_DeleteOnClose);
    connect(gallery_, &GalleryWindow::placeRequested, this,
            [this](WidgetKind kind, WidgetFamily family) { place(kind, family); });
    connect(gallery_, &QObject::destroyed, this, [this] {
      if (windows_.empty()) emit allRemoved();
    });
  }
  gallery_->show();
  gallery_->raise();
  gallery_->activateWindow();
}

void WidgetHost::reload() {
  const auto now = clock_.now();
  for (auto* window : windows_) {
    auto face = loadFace(window->face().kind, window->face().family, setup_, now, false);
    face.error = window->face().error;  // until its own time is up
    window->setFace(std::move(face));
  }
  if (gallery_) gallery_->refresh();
  armStaleTimer();
}

void WidgetHost::tick() {
  watch();
  const auto now = clock_.now();
  for (auto* window : windows_) {
    auto face = window->face();
    // Only the large system widget shows the time ("Updated … ago"): the
    // others are not drawn again for the minute.
    if (face.kind == WidgetKind::system && face.family == WidgetFamily::large) face.now = now;
    if (face.staleAt && *face.staleAt <= now) face = turnedStale(std::move(face));
    window->setFace(std::move(face));
  }
  armStaleTimer();
}

void WidgetHost::armStaleTimer() {
  std::optional<core::Date> earliest;
  for (const auto* window : windows_)
    if (const auto& at = window->face().staleAt; at && (!earliest || *at < *earliest)) earliest = at;
  if (!earliest) {
    staleTimer_.stop();
    return;
  }
  const double seconds = core::referenceSeconds(*earliest) - core::referenceSeconds(clock_.now());
  // Further off than the minute's tick, that tick arms it. The timer stops
  // during a suspend; the minute's tick reads the wall clock again.
  if (seconds > 60) {
    staleTimer_.stop();
    return;
  }
  // Due in 12 s gives 12050 ms; the extra 50 ms lets the clock pass staleAt before tick() compares
  // the two. A time 3 s past gives -2950, raised to 0, so tick() runs as soon as the event loop is
  // free.
  staleTimer_.start(static_cast<int>(std::max(seconds * 1000 + 50, 0.0)));
}

void WidgetHost::showError(WidgetWindow* window, const std::string& text) {
  auto face = window->face();
  face.error = text;
  window->setFace(face);
  // With the window as context, the timer is dropped if the window goes first. Comparing the text
  // keeps it from clearing a different error shown since.
  QTimer::singleShot(errorMilliseconds, window, [window, text] {
    auto current = window->face();
    if (current.error != text) return;
    current.error.reset();
    window->setFace(std::move(current));
  });
}

void WidgetHost::act(WidgetWindow* window, FaceHit hit) {
  const FaceState face = window->face();
  std::function<std::expected<void, ActionFailure>()> action;
  switch (hit) {
    case FaceHit::body:
      action = [this]() -> std::expected<void, ActionFailure> {
        if (auto shown = app_.showMainWindow(); !shown) return std::unexpected(ActionFailure{shown.error()});
        return {};
      };
      break;
    case FaceHit::toggle: {
      // An unknown state counts as off, so the click asks for on. It is settled here because the
      // worker must not touch the window.
      const bool wanted = face.kind == WidgetKind::stayAwake ? !face.stayAwake.isOn.value_or(false) : !face.controlOn;
      action = [this, wanted] { return performStayAwake(wanted, setup_, app_); };
      break;
    }
    case FaceHit::button:
      action = [this] { return performCleanKeyboard(setup_, app_); };
      break;
    case FaceHit::yourDay:
      action = [this] { return performYourDay(setup_, app_); };
      break;
  }
  // The hand-over may wait for the app to start: never on this thread.
  QPointer<WidgetWindow> target(window);
  // The worker holds copies of action and target, and looks at target only in the queued part,
  // which runs on the host's thread. A window removed in the meantime leaves target null, and
  // actionFinished is still emitted.
  QThread* worker = QThread::create([this, action, target] {
    const auto result = action();
    QMetaObject::invokeMethod(
        this,
        [this, result, target] {
          if (!result && target) showError(target, result.error().text);
          emit actionFinished();
        },
        Qt::QueuedConnection);
  });
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  // Finished threads delete themselves and leave null pointers here, which are dropped before the
  // new one is added.
  std::erase_if(workers_, [](const QPointer<QThread>& w) { return w.isNull(); });
  workers_.emplace_back(worker);
  worker->start();
}

}  // namespace ombrelith::widgets
