/*
 * Keeps the computer awake on request, for good or until a set time, and ends by itself when the
 * time is up, the battery runs low or the machine gets hot. Mode changes go through apply, which
 * swaps the system lock, records the span of time and starts or stops the watch. The watch is a
 * chain of single timer calls: tick checks the conditions and either arms the next one or switches
 * off. The model is meant for the interface thread, and the live timer brings its ticks there.
 */
#include "UI/Shell/KeepAwakeModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "Foundation/Texts.h"
#include "Platform/ContinuousTimer.h"
#include "Platform/SleepInhibitor.h"

namespace ombrelith::ui {

namespace {

auto stayAwakeLog() { return core::logger("ui", "keepawake"); }

core::Date stayAwakeAfter(core::Date from, core::Duration duration) {
  return from + std::chrono::duration_cast<core::ReferenceClock::duration>(duration);
}

// The system's lock through logind and the screen saver.
class LogindStayAwakeKeeper final : public KeepAwakeModel::Keeper {
  // Has no release method: destroying the object lets go of the inhibition it holds.
  class LogindHold final : public KeepAwakeModel::Hold {
   public:
    explicit LogindHold(std::unique_ptr<platform::SleepInhibition> held) : held_(std::move(held)) {}

   private:
    std::unique_ptr<platform::SleepInhibition> held_;
  };

 public:
  std::expected<std::unique_ptr<KeepAwakeModel::Hold>, KeepAwakeModel::Refusal> hold(bool keepsDisplayOn) override {
    auto held = inhibitor_.inhibit(keepsDisplayOn, "Stay Awake");
    if (!held) return std::unexpected(KeepAwakeModel::Refusal{held.error().code.value(), held.error().describe()});
    return std::make_unique<LogindHold>(std::move(*held));
  }

 private:
  platform::LogindSleepInhibitor inhibitor_;
};

// The continuous clock's timer thread hands each tick to the interface thread.
void stayAwakeLiveTimer(core::Duration delay, std::function<void()> tick) {
  platform::ContinuousTimer::shared().after(delay, [tick = std::move(tick)]() mutable {
    // Without an application object there is no thread to hand the tick to, so it is dropped.
    if (auto* application = QCoreApplication::instance())
      QMetaObject::invokeMethod(application, std::move(tick), Qt::QueuedConnection);
  });
}

std::string stayAwakeShortTime(core::Date date) {
  const double unix = core::ReferenceClock::toUnixSeconds(date);
  // Keeps the milliseconds within a 64-bit integer: 1e15 seconds become 1e18 milliseconds, below
  // the limit of about 9.2e18.
  const double clamped = std::isfinite(unix) ? std::clamp(unix, -1e15, 1e15) : 0.0;
  const auto local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(clamped * 1000.0));
  return QLocale().toString(local.time(), QLocale::ShortFormat).toStdString();
}

}  // namespace

KeepAwakeModel::Services KeepAwakeModel::liveServices() {
  Services services;
  services.keeper = std::make_shared<LogindStayAwakeKeeper>();
  services.timer = &stayAwakeLiveTimer;
  services.shortTime = &stayAwakeShortTime;
  return services;
}

KeepAwakeModel::KeepAwakeModel(core::Preferences& defaults) : KeepAwakeModel(defaults, liveServices()) {}

// Fills in a missing clock and time format, but leaves a missing keeper or timer empty. Without a
// keeper a start is refused, and without a timer nothing ends the mode by itself.
KeepAwakeModel::KeepAwakeModel(core::Preferences& defaults, Services services)
    : defaults_(defaults),
      services_(std::move(services)),
      keepsDisplayOn_(defaults.boolean(displayKey).value_or(false)) {
  if (!services_.clock) services_.clock = &core::WallClock::system();
  if (!services_.shortTime) services_.shortTime = &stayAwakeShortTime;
}

KeepAwakeModel::~KeepAwakeModel() {
  // The lock goes with hold_; pending ticks find self_ gone.
  *self_ = nullptr;
}

std::optional<std::string> KeepAwakeModel::statusText() const {
  if (std::holds_alternative<StayAwakeIndefinitely>(mode_)) return uiText("Awake until you switch it off");
  if (const auto* until = std::get_if<StayAwakeUntil>(&mode_))
    return uiText("Awake until %@", services_.shortTime(until->end));
  return std::nullopt;
}

void KeepAwakeModel::start(const Mode& mode) {
  // Clears the reason of the last automatic end and signals it here, because apply signals only
  // when the mode itself changes.
  if (endedBecause_) {
    endedBecause_.reset();
    emit changed();
  }
  apply(mode, services_.clock->now());
}

void KeepAwakeModel::start(core::Duration duration) {
  start(StayAwakeUntil{stayAwakeAfter(services_.clock->now(), duration)});
}

void KeepAwakeModel::apply(const Mode& mode, core::Date now) {
  // The old lock is released before a new one is requested, so at most one is held at a time.
  hold_.reset();

  // Worked out once at the top: setKeepsDisplayOn passes mode_ itself as the argument, and a
  // refusal further down overwrites it.
  const bool on = !std::holds_alternative<StayAwakeOff>(mode);
  if (!on)
    closeOpenSpan(now);
  else if (onSpans_.empty() || onSpans_.back().end)
    onSpans_.push_back({now, std::nullopt});  // an open span goes on through a change of on-mode
  // Forgets spans that ended longer ago than the memory limit. An open span counts as ending now,
  // so it stays.
  const double oldest = core::referenceSeconds(now) - spanMemorySeconds;
  std::erase_if(onSpans_,
                [&](const StayAwakeSpan& span) { return core::referenceSeconds(span.end.value_or(now)) < oldest; });

  setMode(mode);
  if (!on) {
    stopWatch();
    return;
  }

  auto held = services_.keeper ? services_.keeper->hold(keepsDisplayOn_)
                               : std::unexpected(Refusal{ENOTSUP, "nothing can keep this system awake"});
  if (!held) {
    // Shown as off without an end reason; the user who just asked is told
    // once that it did not start, and the log keeps the system's own answer.
    stayAwakeLog()->error("Stay Awake: logind inhibitor lock refused ({}): {}", held.error().code, held.error().text);
    setMode(StayAwakeOff{});
    closeOpenSpan(services_.clock->now());
    stopWatch();
    if (onRefused) onRefused(uiText("Stay Awake couldn't start: the system did not let the app keep your computer awake."));
    return;
  }
  hold_ = std::move(*held);
  startWatch();
}

void KeepAwakeModel::setKeepsDisplayOn(bool keepsDisplayOn) {
  // Saved even when the value is unchanged. A failed save is logged, and the choice still applies
  // to this session.
  if (auto saved = defaults_.setBool(displayKey, keepsDisplayOn); !saved)
    stayAwakeLog()->warn("The display choice was not saved: {}", saved.error().describe());
  if (keepsDisplayOn == keepsDisplayOn_) return;
  keepsDisplayOn_ = keepsDisplayOn;
  emit changed();
  // The display choice is fixed when a lock is taken, so a running mode has to be applied again to
  // get a new lock.
  if (isOn()) apply(mode_, services_.clock->now());
}

// Tests for overlap with strict comparisons, so touching ends do not count: a span from 10:00 to
// 11:00 does not match a query from 11:00 to 12:00.
bool KeepAwakeModel::wasOn(core::Date from, core::Date to, core::Date now) const {
  return std::ranges::any_of(
      onSpans_, [&](const StayAwakeSpan& span) { return span.start < to && span.end.value_or(now) > from; });
}

void KeepAwakeModel::setMode(const Mode& mode) {
  if (mode == mode_) return;
  mode_ = mode;
  emit changed();
}

void KeepAwakeModel::closeOpenSpan(core::Date now) {
  if (!onSpans_.empty() && !onSpans_.back().end) onSpans_.back().end = now;
}

// Takes a new number for each timer call, so a tick left over from an earlier start no longer
// matches watch_ and is ignored. The timer holds a weak pointer and does not keep the model's
// state alive.
void KeepAwakeModel::startWatch() {
  watch_ = ++watchesStarted_;
  if (!services_.timer) return;
  services_.timer(watchInterval, [weak = std::weak_ptr<KeepAwakeModel*>(self_), watch = watch_] {
    const auto self = weak.lock();
    if (self && *self) (*self)->tick(watch);
  });
}

void KeepAwakeModel::stopWatch() { watch_ = 0; }

void KeepAwakeModel::tick(std::uint64_t watch) {
  if (watch == 0 || watch != watch_) return;  // a stopped watch's late tick
  const Reading now = reading ? reading() : Reading{};
  const core::Date time = services_.clock->now();
  std::optional<std::string> reason;
  const auto* until = std::get_if<StayAwakeUntil>(&mode_);
  // The order decides which reason is shown when several apply: time first, then battery, then
  // heat. A low battery counts only while the computer runs on it.
  if (until && time >= until->end)
    reason = uiText("Stay Awake is over; your computer can sleep again.");
  else if (now.battery && now.battery->source == core::BatteryStats::PowerSource::battery &&
           now.battery->percent <= lowBatteryPercent)
    reason = uiText("Stay Awake stopped because the battery is running low.");
  else if (now.thermal == core::ThermalPressure::serious || now.thermal == core::ThermalPressure::critical)
    reason = uiText("Stay Awake stopped so your computer can cool down.");
  if (!reason) {
    startWatch();
    return;
  }
  stayAwakeLog()->info("Stay Awake ended by itself");
  apply(StayAwakeOff{}, time);
  // Set after apply has switched the mode off. That call already signalled the change without a
  // reason, so a second signal follows, and onEnded comes last to see the final state.
  endedBecause_ = *reason;
  emit changed();
  if (onEnded) onEnded(*reason);
}

}  // namespace ombrelith::ui
