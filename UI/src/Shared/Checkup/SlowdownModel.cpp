/*
 * Looks for the cause of a slowdown by watching live snapshots for a short while and then
 * diagnosing them. look asks for full system detail and starts a timer that feeds
 * SnapshotGathering until it has enough or runs out of time. finish then loads unused apps and
 * earlier slowdowns side by side and publishes the result once both are in. Every look has its own
 * cancelled flag, shared with its callbacks, so starting again or closing silences the earlier
 * look without affecting the new one.
 */
#include "UI/Shared/Checkup/SlowdownModel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMetaObject>
#include <QPointer>

#include "Core/Foundation/Clock.h"
#include "Core/Slowdown/Slowdown.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/Checkup/DemoTourStaging.h"
#include "UI/Shared/Checkup/UnusedAppsModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

// ---- which snapshots a look keeps ------------------------------------------------

SnapshotGathering::SnapshotGathering(const core::SharedSnapshot& latest) {
  // The snapshot already there was taken before watching began, so its time is noted to keep it
  // from counting as fresh.
  if (latest) seen_ = latest->at;
}

// Polling can meet the same snapshot several times; its time tells whether it is new. If A, B and
// C arrive in turn, A only marks the start, and B and C are kept. Returns true once enough are
// kept or the deadline has passed.
bool SnapshotGathering::poll(double elapsed, const core::SharedSnapshot& latest) {
  if (latest && (!seen_ || latest->at != *seen_)) {
    seen_ = latest->at;
    // The first fresh snapshot only marks where watching began.
    if (sawFresh_)
      kept_.push_back(latest);
    else
      sawFresh_ = true;
  }
  return kept_.size() >= wanted || elapsed >= deadlineSeconds;
}

std::vector<core::Snapshot> SnapshotGathering::result(const core::SharedSnapshot& latest) const {
  std::vector<core::Snapshot> out;
  for (const auto& snapshot : kept_) out.push_back(*snapshot);
  // When time ran out before anything was kept, the latest snapshot is better than none. Without
  // one the result stays empty, which finish reports as no data.
  if (out.empty() && latest) out.push_back(*latest);
  return out;
}

// ---- the model ---------------------------------------------------------------------

bool lowPowerModeEnabled() {
  auto bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return false;
  for (const auto& [service, path] :
       {std::pair{"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
        std::pair{"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"}}) {
    auto call = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    call << QString::fromLatin1(service) << QStringLiteral("ActiveProfile");
    // Waits up to half a second for each of the two service names, so finish calls this through
    // the runner. An error or empty reply moves on to the next name, and if neither answers the
    // result is false.
    const auto reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
    return reply.arguments().front().value<QDBusVariant>().variant().toString() == QStringLiteral("power-saver");
  }
  return false;
}

SlowdownModel::SlowdownModel(SlowdownServices services) : services_(std::move(services)) {
  environment_.elapsedClock = [] {
    return std::chrono::duration<double>(core::ContinuousClock::now().time_since_epoch()).count();
  };
  environment_.lowPowerMode = lowPowerModeEnabled;
  poll_.setInterval(static_cast<int>(SnapshotGathering::pollSeconds * 1000));
  poll_.setTimerType(Qt::PreciseTimer);
}

// Replaces just the functions that are set; an empty one leaves the current function in place.
void SlowdownModel::useEnvironment(Environment environment) {
  if (environment.elapsedClock) environment_.elapsedClock = std::move(environment.elapsedClock);
  if (environment.lowPowerMode) environment_.lowPowerMode = std::move(environment.lowPowerMode);
  if (environment.now) environment_.now = std::move(environment.now);
}

void SlowdownModel::stopGathering() {
  poll_.stop();
  // The timer is reused for every look, so a handler left connected would run again beside the
  // next one.
  poll_.disconnect(this);
  if (detailHeldFrom_) detailHeldFrom_->setSystemDetail(false, LiveMetrics::SystemDetailRequester::diagnosis);
  detailHeldFrom_ = nullptr;
}

// Ends any look under way first, so that it can't overwrite the state given here.
void SlowdownModel::showResult(State state, std::vector<EarlierSlowdown> earlier) {
  if (task) task->cancel();
  stopGathering();
  earlier_ = std::move(earlier);
  state_ = std::move(state);
  emit stateChanged();
}

void SlowdownModel::setPresented(bool presented) {
  if (presented == isPresented_) return;
  isPresented_ = presented;
  emit presentedChanged();
}

void SlowdownModel::setState(State state) {
  if (state == state_) return;
  state_ = std::move(state);
  emit stateChanged();
}

void SlowdownModel::open() {
  setPresented(true);
  look();
}

void SlowdownModel::close() {
  if (task) task->cancel();
  stopGathering();
  setPresented(false);
}

void SlowdownModel::look() {
  if (task) task->cancel();
  stopGathering();
  if (state_.phase != Phase::looking) setState({Phase::looking, {}});
  // A new flag rather than a reset one: callbacks of the previous look still hold the old flag,
  // which stays cancelled.
  task = Task{};
  auto cancelled = task->cancelled;
  auto& metrics = services_.page.metrics();
  metrics.setSystemDetail(true, LiveMetrics::SystemDetailRequester::diagnosis);
  detailHeldFrom_ = &metrics;
  // Shared because the handler is a copyable closure that has to keep its progress from one tick
  // to the next.
  auto gathering = std::make_shared<SnapshotGathering>(metrics.snapshot());
  const double start = environment_.elapsedClock();
  QPointer<PageServices> page(&services_.page);
  connect(&poll_, &QTimer::timeout, this, [this, page, gathering, start, cancelled] {
    if (!page) return poll_.stop();
    auto& live = page->metrics();
    const bool over = *cancelled || gathering->poll(environment_.elapsedClock() - start, live.snapshot());
    if (!over) return;
    // The full system detail was asked for this gathering alone.
    stopGathering();
    if (*cancelled) return;
    auto snapshots = gathering->result(live.snapshot());
    // A tour over invented figures shows a slowdown worth diagnosing, not
    // whatever the simulated machine happens to be doing.
    if (!snapshots.empty() && live.isSimulated() && LaunchOverrides(services_.preferences).demoTour())
      snapshots = DemoTour::stagedSlowdown(snapshots.back());
    finish(cancelled, std::move(snapshots));
  });
  poll_.start();
}

void SlowdownModel::finish(std::shared_ptr<std::atomic<bool>> cancelled, std::vector<core::Snapshot> snapshots) {
  // The past spells and the unused apps meet the snapshots here.
  struct Meeting {
    std::vector<core::Snapshot> snapshots;
    std::vector<core::UnusedApp> unused;
    std::vector<EarlierSlowdown> earlier;
    bool lowPower = false;
    // One for each of the two loads. The first arrival takes it to 1 and returns, the second to 0
    // and publishes, whichever load that is.
    int waiting = 2;
  };
  auto meeting = std::make_shared<Meeting>();
  meeting->snapshots = std::move(snapshots);
  QPointer<SlowdownModel> self(this);
  const auto arrive = [self, meeting, cancelled] {
    if (--meeting->waiting != 0) return;
    if (!self || *cancelled) return;  // a cancelled look publishes nothing
    // Both fields are set before the single signal, so listeners never see the new state beside
    // old earlier slowdowns.
    self->earlier_ = std::move(meeting->earlier);
    if (meeting->snapshots.empty())
      self->state_ = {Phase::noData, {}};
    else
      self->state_ = {Phase::done, core::Slowdown::diagnose(meeting->snapshots, meeting->lowPower, meeting->unused)};
    emit self->stateChanged();
  };
  // Read once, so both loads judge age from the same moment.
  const auto now = environment_.now();
  UnusedAppsModel::find(services_.page, services_.preferences, services_.launchedAt, now,
                        [meeting, arrive](std::vector<core::UnusedApp> unused) {
                          meeting->unused = std::move(unused);
                          arrive();
                        });
  auto history = services_.page.history();
  auto lowPower = environment_.lowPowerMode;
  QPointer<PageServices> page(&services_.page);
  services_.page.runner()([page, history, now, meeting, arrive, lowPower] {
    auto earlier = history ? EarlierSlowdown::recent(*history, now) : std::vector<EarlierSlowdown>{};
    const bool saver = lowPower ? lowPower() : false;
    if (!page) return;
    // The results go back through the page's event queue, so the meeting is filled in that thread
    // and not in the runner's.
    QMetaObject::invokeMethod(
        page.data(),
        [meeting, arrive, earlier = std::move(earlier), saver]() mutable {
          meeting->earlier = std::move(earlier);
          meeting->lowPower = saver;
          arrive();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace ombrelith::ui
