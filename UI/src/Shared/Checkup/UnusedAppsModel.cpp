/*
 * Finds apps that are open but have long not been in front, and keeps the list a sheet shows. A
 * search takes the latest metrics snapshot, works through process starts and focus records on the
 * services' runner, and posts its answer back through the event queue. The model also follows one
 * quit request at a time, by id, and drops the app from its list when that request finishes.
 */
#include "UI/Shared/Checkup/UnusedAppsModel.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>

#include "Core/Devices/TimeInFront.h"
#include "Core/Foundation/Preferences.h"
#include "Platform/ProcessStart.h"
#include "UI/Shared/Checkup/QuitRequests.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

void UnusedAppsModel::find(PageServices& services, core::Preferences& preferences, core::Date launchedAt,
                           core::Date now, Answer answer) {
  // Moves the answer out of the enclosing call, so it can be used once and each use returns at
  // once. Queuing the empty result means callers get their answer after find has returned, as they
  // do from a real search.
  const auto done = [&services, &answer](std::vector<core::UnusedApp> apps) {
    QMetaObject::invokeMethod(
        &services, [answer = std::move(answer), apps = std::move(apps)]() mutable { answer(std::move(apps)); },
        Qt::QueuedConnection);
  };
  // Only an explicit false switches the recording off.
  if (preferences.boolean("recordsTimeInFront") == false) return done({});
  auto snapshot = services.metrics().snapshot();
  if (!snapshot) return done({});
  auto history = services.history();
  // The cast gives null when there is no store or when it keeps no focus records. The pointer
  // leads into history, which is why the job below captures history as well.
  auto* focus = dynamic_cast<core::FocusStore*>(history.get());
  if (!focus) return done({});

  const bool simulated = services.metrics().isSimulated();
  const core::Date hubLaunch = launchedAt;
  QPointer<PageServices> hub(&services);
  services.runner()([hub, history, focus, snapshot, simulated, hubLaunch, now, answer = std::move(answer)]() mutable {
    // The running apps: the app scopes the grouping resolved, launched when
    // their earliest process started. The demonstration counts every app as
    // launched twenty days ago.
    std::vector<core::UnusedApps::Running> running;
    for (const auto& aggregate : snapshot->apps) {
      if (aggregate.app.kind != core::AppIdentity::Kind::app) continue;
      std::optional<core::Date> launchedAt;
      if (simulated) {
        launchedAt = now - core::ReferenceClock::duration(simulatedLaunchAge);
      } else {
        for (const auto& process : snapshot->processes) {
          if (process.app != aggregate.app.id) continue;
          const auto started = platform::processStartTime(process.pid);
          // Keeps the earliest start: 10:00, then 09:30, then 11:00 leaves 09:30. Processes with
          // no known start are skipped, and if none has one, launchedAt stays empty.
          if (started && (!launchedAt || *started < *launchedAt)) launchedAt = started;
        }
      }
      running.push_back({aggregate.app.id, launchedAt});
    }
    auto lastFront = focus->lastFrontByApp().value_or(std::map<std::string, core::Date>{});
    std::optional<core::Date> since;
    // Two layers of optional: the outer one and the date inside it must both be set, or since
    // stays empty. With a first record on 1 March and a launch on 5 March, a live search counts
    // from 5 March.
    if (auto first = focus->firstStart(); first && *first) {
      since = **first;
      // A live search never counts from before this run of the app began.
      if (!simulated && hubLaunch > *since) since = hubLaunch;
    }
    auto apps = core::UnusedApps::find(snapshot->apps, running, lastFront, since, std::string(ownAppID), now);
    if (!hub) return;
    QMetaObject::invokeMethod(
        hub.data(), [answer = std::move(answer), apps = std::move(apps)]() mutable { answer(std::move(apps)); },
        Qt::QueuedConnection);
  });
}

UnusedAppsModel::UnusedAppsModel(UnusedAppsServices services) : services_(std::move(services)) {}

void UnusedAppsModel::setPresented(bool presented) {
  // Setting the same value emits nothing, so the sheet can report its own closing without starting
  // a round of signals.
  if (presented == isPresented_) return;
  isPresented_ = presented;
  emit presentedChanged();
}

void UnusedAppsModel::open() {
  setPresented(true);
  apps_.clear();
  isLoading_ = true;
  emit changed();
  // The answer is delivered through the services object, not this model, so it has to check that
  // the model still exists.
  QPointer<UnusedAppsModel> self(this);
  find(services_.page, services_.preferences, services_.launchedAt, core::ReferenceClock::now(),
       [self](std::vector<core::UnusedApp> apps) {
         if (!self) return;
         self->apps_ = std::move(apps);
         self->isLoading_ = false;
         emit self->changed();
       });
}

void UnusedAppsModel::showApps(std::vector<core::UnusedApp> apps) {
  apps_ = std::move(apps);
  isLoading_ = false;
  emit changed();
}

void UnusedAppsModel::quit(const std::string& appID) {
  forgetRequest();
  QPointer<UnusedAppsModel> self(this);
  // The callback must be handed over before the request's id is known. It shares this holder,
  // which is filled once requestQuit returns; until then the callback does nothing.
  auto holder = std::make_shared<std::optional<core::UUID>>();
  auto id = requestQuit(services_.quit, appID, ConfirmedAction::Presenter::sheet, [self, holder] {
    if (self && *holder) self->quitFinished(**holder);
  });
  if (!id) return;  // refused: nothing is being quit
  *holder = *id;
  request_ = *id;
  quitting_ = appID;
  emit changed();
  // A request that leaves the flow unaccepted (cancelled, or replaced by
  // another) never runs: the row it named is no longer being quit. An
  // accepted one is running by the time the flow settles.
  auto& flow = services_.quit.confirmedAction;
  watch_ = connect(&flow, &ConfirmedAction::pendingChanged, this, [this, &flow] {
    if (flow.pending() && request_ && flow.pending()->id == *request_) return;
    // Looks again one event-loop turn later, because pending also clears when the request is
    // accepted. If the flow is running by then, the request is kept; if it is neither running nor
    // pending, the request is forgotten.
    QMetaObject::invokeMethod(
        this,
        [this, &flow] {
          if (!request_ || flow.isRunning()) return;
          if (flow.pending() && flow.pending()->id == *request_) return;
          forgetRequest();
          emit changed();
        },
        Qt::QueuedConnection);
  });
}

void UnusedAppsModel::quitFinished(const core::UUID& request) {
  // A finish for an older request is ignored, so it cannot remove the row of a newer one.
  if (!request_ || *request_ != request) return;
  if (quitting_) {
    const auto id = *quitting_;
    std::erase_if(apps_, [&](const core::UnusedApp& app) { return app.app.id == id; });
  }
  forgetRequest();
  emit changed();
}

void UnusedAppsModel::forgetRequest() {
  disconnect(watch_);
  request_.reset();
  quitting_.reset();
}

}  // namespace ombrelith::ui
