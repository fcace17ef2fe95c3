/*
 * Holds the state that the interface's views share, such as recent alerts, alert settings, the
 * toast and the notification permission, and announces changes through signals. Slow reads go
 * through runner_, which uses the thread pool until setRunner swaps it, and their answers return
 * as queued calls on the interface thread. Each read takes its own shared pointer to the store or
 * source, so the hub can switch to another one while the read is still running. Confirmed
 * terminations go through a router that is rebuilt whenever one of its two terminators is
 * replaced.
 */
#include "UI/AppServices.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Log.h"

namespace ombrelith::ui {

namespace {

// Container targets to the container terminator, every other target to the
// process terminator; owns both, so a run that started with them keeps them
// alive after the hub switched to new ones.
class OwningTerminationRouter final : public docker::ContainerTerminator {
 public:
  // Both pointers must be set, because route_ is built from the objects they point to. For the
  // same reason route_ is declared last: members are initialised in declaration order and
  // destroyed in reverse.
  OwningTerminationRouter(std::shared_ptr<docker::ContainerTerminator> containers,
                          std::shared_ptr<core::ProcessTerminator> everythingElse)
      : containers_(std::move(containers)),
        everythingElse_(std::move(everythingElse)),
        route_(*containers_, *everythingElse_) {}

  std::expected<core::TerminationResult, docker::DockerError> terminate(
      const core::ConfirmedTermination& request) override {
    return route_.terminate(request);
  }

 private:
  std::shared_ptr<docker::ContainerTerminator> containers_;
  std::shared_ptr<core::ProcessTerminator> everythingElse_;
  docker::ContainerRoutingTerminator route_;
};

// The permission before the app installs the live source: allowed.
class AllowedNotificationPermission final : public core::NotificationPermissionSource {
 public:
  core::NotificationPermission permission() override { return core::NotificationPermission::allowed; }
};

void poolRunner(std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }

// Hands work back to the interface thread; it runs only while the hub lives.
template <class Work>
void backOnInterfaceThread(QPointer<AppServices> hub, Work work) {
  // The call is posted to the application object, not to the hub, because the hub may be gone by
  // the time a worker finishes. The QPointer is only looked at inside the queued call, on the
  // interface thread.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [hub, work = std::move(work)]() mutable {
        if (hub) work(*hub);
      },
      Qt::QueuedConnection);
}

}  // namespace

// The router is built from the members, since the parameters have already been moved from. That
// needs both terminator members to be declared ahead of confirmedAction_ in the class.
AppServices::AppServices(std::shared_ptr<core::HistoryStore> history, std::shared_ptr<core::AlertStateStore> alertLog,
                         core::AlertSettings alertSettings, std::shared_ptr<core::ProcessTerminator> projectTerminator,
                         std::shared_ptr<docker::ContainerTerminator> containerTerminator,
                         std::function<void(const core::AlertSettings&)> onAlertSettingsChange, QObject* parent)
    : QObject(parent),
      whatsNew_(std::make_unique<WhatsNewModel>()),
      projectTerminator_(std::move(projectTerminator)),
      containerTerminator_(std::move(containerTerminator)),
      confirmedAction_(std::make_shared<OwningTerminationRouter>(containerTerminator_, projectTerminator_)),
      history_(std::move(history)),
      alertLog_(std::move(alertLog)),
      alertSettings_(std::move(alertSettings)),
      onAlertSettingsChange_(std::move(onAlertSettingsChange)),
      notificationPermissionSource_(std::make_shared<AllowedNotificationPermission>()),
      launchedAt_(core::ReferenceClock::now()),
      runner_(poolRunner) {
  toastTimer_.setSingleShot(true);
  toastTimer_.setInterval(toastDuration);
  connect(&toastTimer_, &QTimer::timeout, this, [this] { setToast(std::nullopt); });
}

void AppServices::setRunner(Runner runner) {
  // Copied first and moved second; the other way round, runner_ would receive a moved-from
  // function.
  runner_ = runner;
  confirmedAction_.setRunner(std::move(runner));
}

// Makes a new router instead of changing the current one, so whoever still holds the old router
// keeps a matching pair of terminators.
void AppServices::rebuildTerminator() {
  confirmedAction_.replaceTerminator(
      std::make_shared<OwningTerminationRouter>(containerTerminator_, projectTerminator_));
}

void AppServices::useProjectTerminator(std::shared_ptr<core::ProcessTerminator> terminator) {
  projectTerminator_ = std::move(terminator);
  rebuildTerminator();
}

void AppServices::useContainerTerminator(std::shared_ptr<docker::ContainerTerminator> terminator) {
  containerTerminator_ = std::move(terminator);
  rebuildTerminator();
}

void AppServices::replaceStores(std::shared_ptr<core::HistoryStore> history,
                                std::shared_ptr<core::AlertStateStore> alertLog) {
  history_ = std::move(history);
  emit historyChanged();
  alertLog_ = std::move(alertLog);
  emit alertLogChanged();
  // Raising the number makes a running reload fail its comparison. If reload 3 is under way,
  // alertLoad_ becomes 4 here and the answer carrying 3 is dropped. No reload is started here, so
  // the list is left empty for the caller to fill again.
  ++alertLoad_;  // an answer of the old log no longer applies
  setRecentAlerts({});
  bumpHistoryGeneration();
}

void AppServices::setRecentAlerts(std::vector<core::Alert> alerts) {
  // A reload that finds the same alerts sends no signal, so views aren't refreshed for nothing.
  if (alerts == recentAlerts_) return;
  recentAlerts_ = std::move(alerts);
  emit recentAlertsChanged();
}

// Reads the log through the runner and replaces the whole list with the answer. When reloads
// overlap, only the newest one's answer is applied, whichever finishes first. A failed read is
// logged and leaves the list empty.
void AppServices::reloadRecentAlerts() {
  const std::uint64_t load = ++alertLoad_;
  auto log = alertLog_;
  QPointer<AppServices> self(this);
  runner_([self, log, load] {
    auto answer = log->recentAlerts(recentAlertLimit);
    std::vector<core::Alert> alerts;
    if (answer) {
      alerts = std::move(*answer);
      if (alerts.size() > static_cast<std::size_t>(recentAlertLimit)) alerts.resize(recentAlertLimit);
    } else {
      core::logger("ui", "services")->warn("Couldn't read the recent alerts: {}", answer.error().describe());
    }
    backOnInterfaceThread(self, [load, alerts = std::move(alerts)](AppServices& hub) mutable {
      if (load == hub.alertLoad_) hub.setRecentAlerts(std::move(alerts));
    });
  });
}

void AppServices::addRecentAlert(core::Alert alert) {
  // Between reloads the list keeps the same bound a reload gives it: the
  // runaway rule can fire every tick.
  recentAlerts_.insert(recentAlerts_.begin(), std::move(alert));
  // The new alert went in at the front, so the cut drops entries from the back.
  if (recentAlerts_.size() > static_cast<std::size_t>(recentAlertLimit)) recentAlerts_.resize(recentAlertLimit);
  emit recentAlertsChanged();
}

void AppServices::bumpHistoryGeneration() {
  ++historyGeneration_;
  emit historyGenerationChanged();
}

void AppServices::setToast(std::optional<std::string> text) {
  if (text == toast_) return;
  toast_ = std::move(text);
  emit toastChanged();
}

void AppServices::showToast(const std::string& text) {
  // Showing the text that is already up sends no signal, but its time still starts over below.
  setToast(text);
  toastTimer_.start();  // restarts: a newer toast gets its own full time
}

void AppServices::setAlertSettings(core::AlertSettings settings) {
  if (settings == alertSettings_) return;
  alertSettings_ = std::move(settings);
  emit alertSettingsChanged();
  if (onAlertSettingsChange_) onAlertSettingsChange_(alertSettings_);
}

void AppServices::setAlertsMuted(bool muted, const std::string& appID) {
  // insert and erase both tell whether the set really changed, so muting an app that is already
  // muted doesn't call the settings callback again.
  const bool changed =
      muted ? alertSettings_.mutedAppIDs.insert(appID).second : alertSettings_.mutedAppIDs.erase(appID) > 0;
  emit alertSettingsChanged();
  if (changed && onAlertSettingsChange_) onAlertSettingsChange_(alertSettings_);
}

void AppServices::setNotificationPermissionSource(std::shared_ptr<core::NotificationPermissionSource> source) {
  notificationPermissionSource_ = std::move(source);
}

// The source is asked through the runner, and the answer is compared with the permission held when
// it arrives, so the signal is sent only for a real change. Installing a source doesn't ask it;
// that takes a call to this method.
void AppServices::refreshNotificationPermission() {
  auto source = notificationPermissionSource_;
  QPointer<AppServices> self(this);
  runner_([self, source] {
    const auto permission = source->permission();
    backOnInterfaceThread(self, [permission](AppServices& hub) {
      if (permission == hub.notificationPermission_) return;
      hub.notificationPermission_ = permission;
      emit hub.notificationPermissionChanged();
    });
  });
}

void AppServices::setMacReportSource(std::shared_ptr<core::MacReportSource> source) {
  macReportSource_ = std::move(source);
  // The cached reports came from the earlier source, so the next question has to ask the new one.
  macReportsCache_.reset();
}

// Answers at once from a fresh cache, or with an empty list when there is no source; otherwise the
// answer comes later, and not at all if the hub is gone by then. Callers must cope with both
// timings.
void AppServices::macReports(double days, core::Date now, std::function<void(std::vector<core::MacReport>)> answer) {
  // A count that is not a number, or absurdly large, still answers at most
  // the 30 days the cache holds.
  const double span = std::isfinite(days) ? std::clamp(days, 0.0, 30.0) : 30.0;
  // Fractions of a day count: 0.5 gives 43,200 seconds before now, and a negative count becomes 0.
  const auto from = now - std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(span * 86'400));
  auto filterAndAnswer = [from, answer = std::move(answer)](const std::vector<core::MacReport>& reports) {
    std::vector<core::MacReport> recent;
    for (const auto& report : reports)
      if (report.at >= from) recent.push_back(report);
    answer(std::move(recent));
  };
  // A cache stamped later than now, as after the clock was set back, is not used.
  if (macReportsCache_ && macReportsCache_->at <= now && now - macReportsCache_->at <= macReportsMaxAge) {
    filterAndAnswer(macReportsCache_->reports);
    return;
  }
  if (!macReportSource_) {
    filterAndAnswer({});
    return;
  }
  auto source = macReportSource_;
  QPointer<AppServices> self(this);
  runner_([self, source, now, filterAndAnswer = std::move(filterAndAnswer)]() mutable {
    // Reads the full span whatever the caller asked for, so the cached result can also serve later
    // questions about a different number of days.
    auto reports = source->reports(now - macReportsSpan);
    backOnInterfaceThread(self, [source, now, reports = std::move(reports),
                                 filterAndAnswer = std::move(filterAndAnswer)](AppServices& hub) mutable {
      // An answer of a source the hub no longer holds is not cached.
      if (source == hub.macReportSource_) hub.macReportsCache_ = MacReportsCache{now, reports};
      filterAndAnswer(reports);
    });
  });
}

void AppServices::restore(core::Preferences& store, const std::string& currentVersion,
                          const std::filesystem::path& releases) {
  navigation_.restore(store);
  // The assignment destroys the previous model, so references to it end here; the signal that
  // follows tells listeners to fetch the new one.
  whatsNew_ = std::make_unique<WhatsNewModel>(currentVersion, store, releases);
  emit whatsNewChanged();
}

}  // namespace ombrelith::ui
