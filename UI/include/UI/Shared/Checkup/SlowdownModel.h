#pragma once

// The why-is-my-computer-slow diagnosis. A look watches the live model for a
// few seconds (polling its latest snapshot every 0.25 seconds, at most 8
// seconds counted through sleep, keeping up to three fresh snapshots after
// the first fresh one), finds the apps left open but unused, reads the
// slowdowns of recent days, and hands it all to the diagnosis. A new look or
// closing cancels the running one, which then publishes nothing.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/SnapshotSource.h"
#include "Core/Slowdown/SlowdownCause.h"
#include "UI/Shared/History/EarlierSlowdowns.h"

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class LiveMetrics;
class PageServices;

// What a look reads of the app: the live figures, the history and the runner
// through the page services, the preferences (the unused apps' switch, the
// demonstration tour) and when this run of the app began. The references
// must outlive the model.
struct SlowdownServices {
  PageServices& page;
  core::Preferences& preferences;
  core::Date launchedAt;
};

// Which snapshots a look keeps: the first one whose time differs from the
// last one seen is only a marker; the next fresh ones, up to three, are kept.
class SnapshotGathering {
 public:
  static constexpr double pollSeconds = 0.25;
  static constexpr double deadlineSeconds = 8;
  static constexpr std::size_t wanted = 3;

  explicit SnapshotGathering(const core::SharedSnapshot& latest);
  // One poll at `elapsed` seconds since the start; true when the gathering
  // is over (three kept, or the deadline passed).
  bool poll(double elapsed, const core::SharedSnapshot& latest);
  // The kept snapshots, oldest first; with none, the latest alone when there
  // is one.
  std::vector<core::Snapshot> result(const core::SharedSnapshot& latest) const;

 private:
  std::optional<core::Date> seen_;
  bool sawFresh_ = false;
  std::vector<core::SharedSnapshot> kept_;
};

class SlowdownModel final : public QObject {
  Q_OBJECT

 public:
  struct Task {
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    void cancel() const { cancelled->store(true); }
  };

  enum class Phase { idle, looking, noData, done };
  struct State {
    Phase phase = Phase::idle;
    std::vector<core::SlowdownCause> causes;  // in `done`, in the diagnosis's order
    friend bool operator==(const State&, const State&) = default;
  };

  // What a look reads besides the services; the system's own unless replaced.
  struct Environment {
    std::function<double()> elapsedClock;  // seconds on the continuous clock
    std::function<bool()> lowPowerMode;    // power-profiles-daemon's "power-saver"
    std::function<core::Date()> now = [] { return core::ReferenceClock::now(); };
  };

  explicit SlowdownModel(SlowdownServices services);

  bool isPresented() const { return isPresented_; }
  // Tells the observers only when the value changes.
  void setPresented(bool presented);

  const State& state() const { return state_; }
  const std::vector<EarlierSlowdown>& earlier() const { return earlier_; }

  // Presents the sheet and starts a look.
  void open();
  // Cancels the running look and ends the presentation.
  void close();
  // Starts a new look, cancelling the running one.
  void look();

  void useEnvironment(Environment environment);
  // Shows a finished look's answer at once, without looking (the gallery's
  // fixed looks).
  void showResult(State state, std::vector<EarlierSlowdown> earlier);

  std::optional<Task> task;

 signals:
  void presentedChanged();
  void stateChanged();

 private:
  void setState(State state);
  // Ends the running gathering and lets go of the full system detail.
  void stopGathering();
  void finish(std::shared_ptr<std::atomic<bool>> cancelled, std::vector<core::Snapshot> snapshots);

  SlowdownServices services_;
  bool isPresented_ = false;
  State state_;
  std::vector<EarlierSlowdown> earlier_;
  Environment environment_;
  QTimer poll_;
  QPointer<LiveMetrics> detailHeldFrom_;  // while a gathering holds the full system detail
};

// Whether power-profiles-daemon has the "power-saver" profile on; false
// where it is absent. Blocks for at most half a second.
bool lowPowerModeEnabled();

}  // namespace ombrelith::ui
