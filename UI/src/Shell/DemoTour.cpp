/*
 * Plays a timed tour of the app: it selects a page, shows a caption for it, moves on after a set
 * time and quits the app at the end. start picks the steps and may first wait for a file to
 * appear, then begin leads to runStep, which schedules its own next call by index until the list
 * runs out and finish takes over. Waiting goes through hooks_.pause with a callback, so the
 * interface thread is not blocked by default. A caller can replace time, file checks, diagnosis
 * and quitting through the hooks.
 */
#include "UI/Shell/DemoTour.h"

#include <QCoreApplication>
#include <QTimer>
#include <cmath>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "UI/Shared/Navigation/AppNavigation.h"

namespace ombrelith::ui {

namespace {

// A value that is not finite becomes 0 and the rest is held between 0 and one day before rounding,
// so the conversion to an integer stays in range. For example, 6.5 seconds gives 6,500
// milliseconds.
std::chrono::milliseconds demoMilliseconds(double seconds) {
  const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 86'400.0) : 0.0;
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(clamped * 1000)));
}

auto demoLog() { return core::logger("ui", "demo"); }

}  // namespace

namespace DemoTour {

const std::vector<DemoTourStep>& allSteps() {
  static const std::vector<DemoTourStep> steps{
      {"glance", SidebarItem::overview, "Ombrelith: your whole computer at a glance", 6, false},
      {"why-slow", SidebarItem::overview, "Why is my computer slow? Answered in one click", 14, true},
      {"apps", SidebarItem::cpu, "Helpers and background processes, added up per app", 6, false},
      {"metrics", SidebarItem::memory, "Memory, disk, network and GPU, app by app", 5, false},
      {"battery", SidebarItem::battery, "Battery use by app, like on your phone", 5, false},
      {"history", SidebarItem::history, "A year of history, kept on your computer", 6, false},
      {"checkup", SidebarItem::checkup, "Checkup: what's worth doing", 6, false},
      {"storage", SidebarItem::storage, "See what's using your disk, and get space back", 7, false},
      {"projects", SidebarItem::projects, "Dev servers and ports, for developers", 4, false},
      {"alerts", SidebarItem::alerts, "Alerts when an app misbehaves", 5, false},
      {"outro", SidebarItem::overview,
       "Ombrelith · " + std::string(productWebsite.substr(productWebsite.find("//") + 2)) + " · Free and open source",
       4, false},
  };
  return steps;
}

// An unknown clip name gives an empty list, and the run then goes straight from begin to finish
// without showing a page.
std::vector<DemoTourStep> steps(const std::optional<std::string>& clip) {
  if (!clip) return allSteps();
  std::vector<DemoTourStep> chosen;
  for (const auto& step : allSteps())
    if (step.clip == *clip) chosen.push_back(step);
  return chosen;
}

}  // namespace DemoTour

DemoTourRun::DemoTourRun(AppNavigation& navigation, const core::Preferences& preferences, Hooks hooks, QObject* parent)
    : QObject(parent), navigation_(navigation), preferences_(preferences), hooks_(std::move(hooks)) {
  if (!hooks_.pause)
    hooks_.pause = [this](std::chrono::milliseconds delay, std::function<void()> then) {
      // Passing this as the context object makes Qt drop the callback if the run is destroyed
      // while the timer is pending.
      QTimer::singleShot(delay, this, std::move(then));
    };
  if (!hooks_.fileExists)
    hooks_.fileExists = [](const std::filesystem::path& file) {
      // The overload with an error code does not throw, so a path that cannot be checked counts as
      // not there yet.
      std::error_code error;
      return std::filesystem::exists(file, error);
    };
  if (!hooks_.now) hooks_.now = [] { return std::chrono::system_clock::now(); };
  if (!hooks_.diagnosis) hooks_.diagnosis = [](bool) {};
  if (!hooks_.quit)
    hooks_.quit = [] {
      if (auto* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    };
}

std::optional<std::string> DemoTourRun::clip() const { return preferences_.text(DemoTour::clipKey); }

void DemoTourRun::start() {
  steps_ = DemoTour::steps(clip());
  if (auto ready = preferences_.text(DemoTour::readyFileKey))
    return waitForReadyFile(*ready, hooks_.now() + DemoTour::readyFileWait);
  begin();
}

// Checks again after each poll interval. The deadline is fixed in start and passed along
// unchanged, so a file that never appears delays the tour but does not stop it.
void DemoTourRun::waitForReadyFile(const std::filesystem::path& file, std::chrono::system_clock::time_point deadline) {
  if (hooks_.fileExists(file) || hooks_.now() >= deadline) return begin();
  hooks_.pause(DemoTour::readyFilePoll, [this, file, deadline] { waitForReadyFile(file, deadline); });
}

void DemoTourRun::begin() {
  demoLog()->info("Demo tour starting");
  hooks_.pause(std::chrono::seconds(2), [this] { runStep(0); });
}

void DemoTourRun::runStep(std::size_t index) {
  if (index >= steps_.size()) return finish();
  const DemoTourStep& step = steps_[index];
  demoLog()->info("Demo tour: {}", core::toString(step.item));
  navigation_.setSelection(step.item);
  setCaption(QString::fromStdString(step.caption));
  if (step.diagnose) hooks_.diagnosis(true);
  // A step plays three seconds longer when a single clip was asked for, so the 14 second step then
  // takes 17.
  const auto length = demoMilliseconds(step.seconds + (clip() ? 3.0 : 0.0));
  // Captures the index and looks the step up again later. The diagnosis is closed before the next
  // step begins, so it does not stay open over another page.
  hooks_.pause(length, [this, index] {
    if (steps_[index].diagnose) hooks_.diagnosis(false);
    runStep(index + 1);
  });
}

// Clears the caption a second before quitting, which leaves time for a listener to fade it out.
void DemoTourRun::finish() {
  setCaption({});
  hooks_.pause(std::chrono::seconds(1), [this] {
    demoLog()->info("Demo tour done; quitting");
    hooks_.quit();
    emit finished();
  });
}

void DemoTourRun::setCaption(QString caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  emit captionChanged();
}

}  // namespace ombrelith::ui
