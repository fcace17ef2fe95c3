/*
 * Joins the sleep, calendar and network watchers to the recorders and callbacks that need them.
 * Changes are reported on threads other than the one the recorders work on, so the callbacks only
 * post tasks, and those tasks do the work. start() sets up the sleep and calendar watchers, and
 * stop() destroys them, which also ends their threads.
 */
#include "Recorders/SystemWatchers.h"

#include "Core/Devices/PowerEventStore.h"

namespace ombrelith::recorders {

void powerChanged(const core::PowerEvent& event, const PowerTargets& targets) {
  const core::Date now = targets.clock->now();
  if (event.kind == core::PowerEvent::Kind::wake) {
    // The recorder's last state is normally asleep here, so the current path is saved even if it
    // is the same as before the sleep.
    if (targets.network && targets.pathWatcher) targets.network->pathChanged(targets.pathWatcher->current(), now);
    if (targets.focus) targets.focus->resume();
  } else {
    if (targets.network) targets.network->recordAsleep(now);
    if (targets.focus) targets.focus->pause();
  }
  if (!targets.history) return;
  auto history = targets.history();
  if (auto* store = dynamic_cast<core::PowerEventStore*>(history.get())) (void)store->savePowerEvent(event);
}

void watchNetworkPath(sampling::ExpensiveNetworkWatcher& watcher, const MainThreadPost& post, PathTargets targets) {
  const core::WallClock* clock = targets.clock;
  using State = sampling::ExpensiveNetworkWatcher::State;
  if (targets.hotspot) {
    auto tellHotspot = [post, clock, hotspot = targets.hotspot](const State& state) {
      post([clock, hotspot, state] { hotspot(state.isExpensive, state.isConstrained, clock->now()); });
    };
    // Subscribed before the current state is read, so a change in between is not lost, though it
    // may be told twice.
    watcher.onChange(tellHotspot);
    tellHotspot(watcher.current());
  }
  if (targets.network) {
    targets.network->makeCurrent();
    watcher.onChange([post, clock](const State& state) {
      post([clock, state] {
        // Looked up when the task runs, because the recorder may have been destroyed since the
        // task was posted.
        if (auto* recorder = NetworkRecorder::current()) recorder->pathChanged(state, clock->now());
      });
    });
    targets.network->pathChanged(watcher.current(), clock->now());
  }
  if (targets.connectionChanged)
    watcher.onChange([post, connectionChanged = targets.connectionChanged](const State& state) {
      post([connectionChanged, connected = state.isConnected] { connectionChanged(connected); });
    });
}

SystemWatchers::~SystemWatchers() { stop(); }

void SystemWatchers::start(Setup setup) {
  // stop() leaves this flag set, so a later start() does nothing.
  if (started_) return;
  started_ = true;
  // The hold travels with the task, so the lock closes once the rows are
  // written, or when the task is dropped unrun.
  auto woke = setup.screensWoke;
  // Has to be set before setup.sleep is moved into the watcher below. The same callback also runs
  // after a wake.
  if (woke) setup.sleep.unlocked = [post = setup.post, woke] { post(woke); };
  sleep_ = SleepWatcher::start(
      [post = setup.post, power = setup.power, woke](const core::PowerEvent& event, SleepHold hold) {
        post([power, event, hold, woke]() mutable {
          powerChanged(event, power);
          hold.release();
          if (woke && event.kind == core::PowerEvent::Kind::wake) woke();
        });
      },
      std::move(setup.sleep));
  calendar_ = CalendarWatcher::start(
      [post = setup.post, changed = setup.calendarChanged](CalendarWatcher::Change) {
        if (changed) post(changed);
      },
      std::move(setup.calendar));
}

void SystemWatchers::stop() {
  // Tasks already posted may still run after this; they hold copies of what they use, not the
  // watchers.
  sleep_.reset();
  calendar_.reset();
}

}  // namespace ombrelith::recorders
