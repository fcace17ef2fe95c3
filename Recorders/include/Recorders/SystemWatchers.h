#pragma once

// What the app does with events that are not samples: a sleep or a wake is
// recorded in the history and told to the network and time-in-front
// recorders; a time-zone change or a new day makes every history card
// reload; each network path change reaches the hotspot model, the network
// recorder and the connection-lost check. Everything here runs on the app's
// main thread: the watchers' own threads only post to it.

#include <functional>
#include <memory>

#include "Core/Devices/PowerEvent.h"
#include "Core/Foundation/Clock.h"
#include "Recorders/CalendarWatcher.h"
#include "Recorders/FocusRecorder.h"
#include "Recorders/HistoryProvider.h"
#include "Recorders/NetworkRecorder.h"
#include "Recorders/SleepWatcher.h"
#include "Sampling/ExpensiveNetworkWatcher.h"

namespace ombrelith::recorders {

// Runs a task on the app's main thread, later. A task it drops is destroyed
// there or wherever it is dropped.
using MainThreadPost = std::function<void(std::function<void()>)>;

// Who hears of a sleep or a wake. Every pointer may be null (not there); the
// ones given must outlive the watchers.
struct PowerTargets {
  NetworkRecorder* network = nullptr;
  // The watcher whose path a wake hands the network recorder; none: a wake
  // does not inform it.
  const sampling::ExpensiveNetworkWatcher* pathWatcher = nullptr;
  FocusRecorder* focus = nullptr;
  // The live pipeline's store; nothing in the demonstration mode or before
  // the first pipeline, so the event is not recorded.
  HistoryProvider history;
  const core::WallClock* clock = &core::WallClock::system();
};

// A sleep: the network recorder notes "asleep" and the time-in-front span
// closes; a wake: the network recorder gets the present path and time in
// front resumes. Then the event is saved when a store is there (a failed
// save is ignored).
void powerChanged(const core::PowerEvent& event, const PowerTargets& targets);

struct PathTargets {
  // The hotspot model: the path's "expensive" and "constrained" flags.
  std::function<void(bool isExpensive, bool isConstrained, core::Date at)> hotspot;
  NetworkRecorder* network = nullptr;
  // The connection-lost check: whether the path is connected.
  std::function<void(bool connected)> connectionChanged;
  const core::WallClock* clock = &core::WallClock::system();
};

// Once, at start-up, after the pipeline runs: the hotspot model hears the
// present path now and every change later; the network recorder becomes the
// current one, follows the watcher and records the present path; the
// connection-lost check hears every change. Handlers stay for the process's
// life, so the watcher and targets must live as long.
void watchNetworkPath(sampling::ExpensiveNetworkWatcher& watcher, const MainThreadPost& post, PathTargets targets);

// The sleep and calendar watchers, for the app model to start once and stop
// at quit.
class SystemWatchers {
 public:
  struct Setup {
    MainThreadPost post;
    PowerTargets power;
    // A new time zone or day: every history card reloads.
    std::function<void()> calendarChanged;
    // The screens are back: the machine woke (after its wake is recorded)
    // or this session was unlocked.
    std::function<void()> screensWoke;
    SleepWatcher::Options sleep;
    CalendarWatcher::Options calendar;
  };

  SystemWatchers() = default;
  ~SystemWatchers();
  SystemWatchers(const SystemWatchers&) = delete;
  SystemWatchers& operator=(const SystemWatchers&) = delete;

  // Starts both watchers (a second call changes nothing). Either may be
  // absent on this machine, which the log says once.
  void start(Setup setup);
  // Stops them; a sleep lock not yet handed out closes.
  void stop();

  bool followsSleep() const { return sleep_ != nullptr; }
  bool followsCalendar() const { return calendar_ != nullptr; }
  const SleepWatcher* sleepWatcher() const { return sleep_.get(); }

 private:
  std::unique_ptr<SleepWatcher> sleep_;
  std::unique_ptr<CalendarWatcher> calendar_;
  bool started_ = false;
};

}  // namespace ombrelith::recorders
