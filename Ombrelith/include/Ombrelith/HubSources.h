#pragma once

// The one place where the interface hub's sources are chosen for the mode:
// the machine's own readers when live, the seeded stand-ins in the
// demonstration mode. The process-wide live readers are made once and
// reused by every later live build, so what they cache survives a switch;
// every other source is made new at each build.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "App/SystemChecks.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Privacy/NotificationEvents.h"
#include "Core/Records/Alert.h"
#include "Core/Records/Snapshot.h"
#include "Core/Rules/AlertSettings.h"
#include "Core/Rules/HotspotSession.h"
#include "History/SQLiteHistoryStore.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::projects {
class ProjectMonitor;
}  // namespace ombrelith::projects

namespace ombrelith::app {

class SamplingPipeline;

struct HubSources {
  HubSources() = delete;

  // The hub the app owns for its whole run, over stand-ins until the first
  // pipeline: a live model over a seeded simulated stream (not started),
  // empty demonstration stores, the stored alert settings and simulated dev
  // servers. Settings changed in the interface go to `settingsChanged`.
  static std::unique_ptr<ui::AppServices> makeHub(core::Preferences& defaults,
                                                  std::function<void(const core::AlertSettings&)> settingsChanged);

  // Every on-demand slot for the mode. A live slot with no reader here is
  // left empty rather than showing simulated figures as the machine's; the
  // live per-app audio slot is the app's one live source, which the shell
  // puts there after every live build.
  static ui::AppServices::OnDemandSources onDemand(bool simulated);
  // Every source of the hub for the mode: the on-demand slots, the
  // switchable sources (each rebuilds its page model), the page models'
  // own sources, the diagnostic reports, and the developer sources
  // (projects, containers, startup items, coding agents). The live project
  // list is `projects` (the monitor the snapshot loop feeds); without one a
  // new monitor is made. Live readers this system lacks (security,
  // configuration profiles, unlocks) leave their slot empty.
  static void install(ui::AppServices& hub, bool simulated,
                      std::shared_ptr<projects::ProjectMonitor> projects = nullptr);
  // A new pipeline, on the hub's thread: its stores, its snapshot stream
  // for the live model (restarted), and every source for its mode.
  static void attach(ui::AppServices& hub, SamplingPipeline& pipeline, bool simulated,
                     std::shared_ptr<projects::ProjectMonitor> projects);
  // The demonstration: the hub's history becomes thirty simulated days, so
  // every window (day, week, month, year) reads one consistent history, and
  // the pipeline's alert log gets the four sample alerts, which the recent
  // alerts then show. A sample alert the log refuses is left out. Screenshot
  // runs (`withLiveModel`) also start the live model full with 120 simulated
  // snapshots of a computer with a battery; a demonstration a person uses
  // fills its live model from its own pipeline.
  static constexpr int demonstrationSnapshots = 120;
  static void fillDemonstrationHistory(ui::AppServices& hub, const std::shared_ptr<core::AlertStateStore>& alertLog,
                                       bool withLiveModel = true);

  // Fired alerts, from any thread, put first in the hub's recent alerts on
  // the hub's own thread; dropped once the hub is gone.
  static std::function<void(core::Alert)> alertForwarder(ui::AppServices& hub);

  // The hub's metered-network session as the app reaches it. `update` runs
  // on the hub's thread (the path watcher's changes are posted there);
  // `observe` (the snapshot loop's thread) and `takeRecent` (the system
  // checks' thread) hand their work to the hub's thread, and do nothing
  // while the path is not metered. `takeRecent` waits at most `answerWithin`
  // for the hub and answers nothing when it does not answer in time (the
  // hub's thread may be the one waiting for the checks to end) or is gone.
  struct HotspotFeeds {
    std::function<void(bool isExpensive, bool isConstrained, core::Date at)> update;
    std::function<void(const core::Snapshot&)> observe;
    std::function<std::vector<core::HotspotSession::Usage>()> takeRecent;
  };
  static HotspotFeeds hotspotFeeds(ui::AppServices& hub,
                                   std::chrono::milliseconds answerWithin = std::chrono::seconds(2));

  // The facts of the system checks that the hub holds, for the checks'
  // thread: the live model's latest snapshot, whether Stay Awake was on, the
  // names of the apps that keep the computer awake, the out-of-the-ordinary
  // findings (with the outOfTheOrdinary rule on and two hours of today in
  // `store`) and the urgent software (the hub's list refreshed first). Each
  // asks the hub's thread and waits at most `answerWithin`, answering the
  // fact's empty value when the hub does not answer in time (its thread may
  // be the one waiting for the checks to end) or is gone.
  using CheckFeeds = std::function<void(SystemCheckSources& sources, std::shared_ptr<core::DailyHistoryStore> store)>;
  static CheckFeeds checkFeeds(ui::AppServices& hub, std::chrono::milliseconds answerWithin = std::chrono::seconds(5));

  // The hub's activity recording as the snapshot loop reaches it: each
  // snapshot, from any thread, handed to the hub's thread while a recording
  // runs there; nothing is copied or posted while none runs, and nothing
  // once the hub is gone.
  static std::function<void(const core::Snapshot&)> recordingFeed(ui::AppServices& hub);

  // The hub's notifications model as the snapshot loop reaches it: each
  // snapshot's time with the pipeline's history, from any thread, handed to
  // the hub's thread (the model decides there whether a catch-up is due);
  // dropped once the hub is gone.
  static std::function<void(core::Date, std::shared_ptr<core::NotificationHistoryStore>)> notificationsFeed(
      ui::AppServices& hub);

  // The History page's banner as the snapshot loop reaches it: each notice
  // of the live history, from any thread, handed to the hub's thread;
  // dropped once the hub is gone.
  static std::function<void(const history::HistoryNotice&)> historyNoticeFeed(ui::AppServices& hub);
};

}  // namespace ombrelith::app
