#pragma once

// Stay Awake: keeps the computer from sleeping for a chosen time or until the
// user switches it off. The model holds one lock on the system's sleep while
// on, remembers when it was on over the last two days, and runs a watch that
// ends Stay Awake by itself when its time is up, the battery runs low or the
// machine runs too hot. The lock is released on every way out: turning off,
// the watch ending it, a refused lock, and the model's destruction.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::ui {

struct StayAwakeOff {
  friend bool operator==(const StayAwakeOff&, const StayAwakeOff&) = default;
};
// On until a wall-clock time.
struct StayAwakeUntil {
  core::Date end;
  friend bool operator==(const StayAwakeUntil&, const StayAwakeUntil&) = default;
};
// On until the user switches it off.
struct StayAwakeIndefinitely {
  friend bool operator==(const StayAwakeIndefinitely&, const StayAwakeIndefinitely&) = default;
};
using StayAwakeMode = std::variant<StayAwakeOff, StayAwakeUntil, StayAwakeIndefinitely>;

// A period during which Stay Awake was on; no end while it still is.
struct StayAwakeSpan {
  core::Date start;
  std::optional<core::Date> end;
  friend bool operator==(const StayAwakeSpan&, const StayAwakeSpan&) = default;
};
OMBRELITH_RECORD(StayAwakeSpan, start, end);

class KeepAwakeModel final : public QObject {
  Q_OBJECT

 public:
  using Mode = StayAwakeMode;

  static constexpr const char* displayKey = "keepAwake.display";
  // The watch looks every 30 seconds, on the clock that counts sleep.
  static constexpr core::Duration watchInterval = std::chrono::seconds(30);
  // Spans that ended longer ago than this before the latest change are dropped.
  static constexpr double spanMemorySeconds = 172'800;
  // On battery power at this charge or below the watch ends Stay Awake.
  static constexpr double lowBatteryPercent = 10;

  struct Reading {
    std::optional<core::BatteryStats> battery;
    std::optional<core::ThermalPressure> thermal;
  };

  // A held lock on the system's sleep; destroying it releases the lock.
  class Hold {
   public:
    virtual ~Hold() = default;
  };
  struct Refusal {
    int code = 0;      // the errno behind it, 0 when none
    std::string text;  // what went wrong, for the log
  };
  // Takes the lock: the display is kept on too when asked.
  class Keeper {
   public:
    virtual ~Keeper() = default;
    virtual std::expected<std::unique_ptr<Hold>, Refusal> hold(bool keepsDisplayOn) = 0;
  };
  // Calls `tick` once, `delay` later on the clock that counts sleep, on the
  // interface thread. A scheduled tick cannot be withdrawn: the model ignores
  // ticks of a watch it has stopped.
  using WatchTimer = std::function<void(core::Duration delay, std::function<void()> tick)>;

  struct Services {
    std::shared_ptr<Keeper> keeper;
    WatchTimer timer;
    const core::WallClock* clock = &core::WallClock::system();
    // The end time as the status line shows it: a short time, no date.
    std::function<std::string(core::Date)> shortTime;
  };

  // The live keeper (logind and the screen saver), the shared continuous
  // timer, the system clock and the user's locale and zone.
  explicit KeepAwakeModel(core::Preferences& defaults);
  KeepAwakeModel(core::Preferences& defaults, Services services);
  ~KeepAwakeModel() override;

  static Services liveServices();

  const Mode& mode() const { return mode_; }
  bool isOn() const { return !std::holds_alternative<StayAwakeOff>(mode_); }
  bool keepsDisplayOn() const { return keepsDisplayOn_; }
  // Saves the choice; while on, the lock is taken again of the other kind.
  void setKeepsDisplayOn(bool keepsDisplayOn);
  // Why Stay Awake last ended by itself, until the next start.
  const std::optional<std::string>& endedBecause() const { return endedBecause_; }
  const std::vector<StayAwakeSpan>& onSpans() const { return onSpans_; }
  bool holdsLock() const { return static_cast<bool>(hold_); }

  // None when off; otherwise what the menus show on top.
  std::optional<std::string> statusText() const;

  // Clears the reason of an automatic end, then applies the mode now.
  void start(const Mode& mode);
  // On until now plus the duration.
  void start(core::Duration duration);
  // The one place that changes the state (the lock, the spans, the mode and
  // the watch), as of `now`.
  void apply(const Mode& mode, core::Date now);

  // Whether some span began before `to` and ended after `from`, an open span
  // lasting until `now`.
  bool wasOn(core::Date from, core::Date to, core::Date now) const;

  std::function<Reading()> reading = [] { return Reading{}; };
  std::function<void(const std::string&)> onEnded = [](const std::string&) {};
  // Told once for each start the system refused, with the sentence to show;
  // the mode stays off without a reason, as after any other stop.
  std::function<void(const std::string&)> onRefused = [](const std::string&) {};

 signals:
  // The mode, the display choice or the reason of an automatic end changed.
  void changed();

 private:
  void setMode(const Mode& mode);
  void closeOpenSpan(core::Date now);
  void startWatch();
  void stopWatch();
  void tick(std::uint64_t watch);

  core::Preferences& defaults_;
  Services services_;
  Mode mode_ = StayAwakeOff{};
  bool keepsDisplayOn_ = false;
  std::optional<std::string> endedBecause_;
  std::unique_ptr<Hold> hold_;
  std::vector<StayAwakeSpan> onSpans_;
  // The running watch's number; 0 when none runs. A tick of any other
  // number belongs to a stopped watch.
  std::uint64_t watch_ = 0;
  std::uint64_t watchesStarted_ = 0;
  // Lets a tick that comes after the model is gone do nothing.
  std::shared_ptr<KeepAwakeModel*> self_ = std::make_shared<KeepAwakeModel*>(this);
};

}  // namespace ombrelith::ui
