#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "App/AppModel.h"
#include "App/AwakeWaits.h"
#include "Core/Foundation/Clock.h"
#include "StandInHelperSwitch.h"
#include "Testing/TestFolder.h"

namespace ombrelith::app {
namespace offline_wait_tests {

// Awake time moves only when a test says so; a suspend is time that passes
// on the wall clock alone. Withdrawn calls are never made.
class AwakeTime {
 public:
  // The live flag is shared with the handle, so either side can go away first and the other still
  // reads a valid value.
  struct Pending {
    double due = 0;
    std::function<void()> fire;
    std::shared_ptr<bool> live;
  };

  class Handle final : public AwakeWait {
   public:
    explicit Handle(std::shared_ptr<bool> live) : live_(std::move(live)) {}
    // Destroying the handle is how a wait is withdrawn: the entry stays in the list, but advance
    // skips it from then on.
    ~Handle() override { *live_ = false; }

   private:
    std::shared_ptr<bool> live_;
  };

  std::unique_ptr<AwakeWait> wait(core::Duration delay, std::function<void()> fire) {
    auto live = std::make_shared<bool>(true);
    // Noted even if the wait is withdrawn later, so tests can check the requested delay by itself.
    asked.push_back(core::toSeconds(delay));
    pending_.push_back({elapsed_ + core::toSeconds(delay), std::move(fire), live});
    return std::make_unique<Handle>(live);
  }

  // Moves awake time on, making each call that comes due.
  void advance(double seconds) {
    elapsed_ += seconds;
    // Indexed on purpose: a callback may start another wait, and the push_back could reallocate
    // the list and invalidate iterators or references.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      if (pending_[i].due > elapsed_ || !*pending_[i].live) continue;
      // The callback is moved out and the entry marked dead before the call, so it runs once at
      // most and does not depend on the list staying in place.
      auto fire = std::exchange(pending_[i].fire, nullptr);
      *pending_[i].live = false;
      if (fire) fire();
    }
  }

  std::size_t waiting() const {
    return static_cast<std::size_t>(std::ranges::count_if(pending_, [](const Pending& p) { return *p.live; }));
  }

  std::vector<double> asked;  // the delay of every wait started, in seconds

 private:
  double elapsed_ = 0;
  std::vector<Pending> pending_;
};

struct Judged {
  alerts::SystemAlertInputs inputs;
  core::Date at;
  bool simulated = false;
};

class JudgingPipeline final : public RunningPipeline {
 public:
  JudgingPipeline(std::vector<Judged>& judged, bool simulated) : judged_(judged), simulated_(simulated) {}
  void cancel() override {}
  void flushStore() override {}
  void setAlertSettings(const core::AlertSettings&) override {}
  void evaluateSystemRules(const alerts::SystemAlertInputs& inputs, core::Date now) override {
    judged_.push_back({inputs, now, simulated_});
  }

 private:
  std::vector<Judged>& judged_;
  bool simulated_;
};

struct OfflineBench {
  testing::TestFolder folder;
  core::Preferences defaults{folder / "prefs.json"};
  core::ManualClock wall{core::dateFromReference(800'000'000)};
  AwakeTime awake;
  std::vector<Judged> judged;
  bool connectedNow = false;
  core::RuleSettings rule{true, 60, {}};
  std::unique_ptr<HelperSwitch> helper = testing_support::standInHelperSwitch();

  // The mode is stored before model() constructs the model, so the model starts in it.
  explicit OfflineBench(bool simulated = false) { defaults.setBool(AppModel::simulatedDataKey, simulated); }

  std::unique_ptr<AppModel> model() {
    AppModel::Hooks hooks;
    hooks.waitAwake = [this](core::Duration delay, std::function<void()> fire) {
      return awake.wait(delay, std::move(fire));
    };
    hooks.pathConnected = [this] { return connectedNow; };
    // Builds the settings from the current rule on each call, so a test may change the rule after
    // creating the bench.
    hooks.alertSettings = [this] {
      core::AlertSettings settings;
      settings.rules[core::AlertRule::connectionLost] = rule;
      return settings;
    };
    hooks.now = [this] { return wall.now(); };
    return std::make_unique<AppModel>(defaults, true, *helper, std::move(hooks), [this](bool simulated) {
      return std::make_unique<JudgingPipeline>(judged, simulated);
    });
  }

  // The network path changes to `connected`, as the watcher reports it.
  void pathChanged(AppModel& model, bool connected) {
    // Set before the model is told, so that a model asking the pathConnected hook gets an answer
    // that agrees with the change.
    connectedNow = connected;
    model.updateOfflineWait(connected);
  }
};

TEST(OfflineWait, OfflineForTheThresholdJudgesTheRulesOnceWithTheTimeOfflineAlone) {
  OfflineBench bench;
  auto model = bench.model();
  bench.pathChanged(*model, false);
  bench.awake.advance(59);
  EXPECT_TRUE(bench.judged.empty());
  // The wall clock moves 61 seconds against 60 awake ones, so an offlineFor taken from the wall
  // clock would show up as 61.
  bench.wall.advance(std::chrono::seconds(61));
  bench.awake.advance(1);
  ASSERT_EQ(bench.judged.size(), 1u);
  alerts::SystemAlertInputs expected;  // every other fact empty, the default disk name
  expected.offlineFor = 60;
  EXPECT_EQ(bench.judged[0].inputs, expected);
  EXPECT_EQ(bench.judged[0].at, bench.wall.now());
  EXPECT_FALSE(bench.judged[0].simulated);

  // Nothing repeats while the path stays as it is.
  bench.awake.advance(3'600);
  EXPECT_EQ(bench.judged.size(), 1u);
  // A new change while still offline (another interface) waits again.
  bench.pathChanged(*model, false);
  // Awake time stands at 3,660 when the second wait starts, so it comes due at 3,720, exactly
  // here.
  bench.awake.advance(60);
  EXPECT_EQ(bench.judged.size(), 2u);
}

TEST(OfflineWait, TimeAsleepDoesNotCountAsTimeOffline) {
  OfflineBench bench;
  auto model = bench.model();
  bench.pathChanged(*model, false);
  bench.awake.advance(30);
  // Only the wall clock moves. Awake time stays at 30, and 29 more seconds reach 59, still one
  // short of the threshold.
  bench.wall.advance(std::chrono::hours(1));  // suspended: awake time stands still
  EXPECT_TRUE(bench.judged.empty());
  bench.awake.advance(29);
  EXPECT_TRUE(bench.judged.empty());
  bench.awake.advance(1);
  ASSERT_EQ(bench.judged.size(), 1u);
  EXPECT_EQ(bench.judged[0].inputs.offlineFor, 60.0);
}

// Each script starts from a live model whose path went offline at awake
// time 0 with the rule on at 60 s, then runs its steps; the count is the
// evaluations after 1,000 more seconds.
struct OfflineScript {
  const char* name;
  std::function<void(OfflineBench&, AppModel&)> steps;
  std::size_t evaluations;
};

TEST(OfflineWait, EveryPathChangeAndEveryStopWithdrawsThePendingWait) {
  const OfflineScript scripts[] = {
      {"back online before the threshold",
       [](OfflineBench& b, AppModel& m) {
         b.awake.advance(50);
         b.pathChanged(m, true);
       },
       0},
      {"a short reconnection starts the whole wait again",
       [](OfflineBench& b, AppModel& m) {
         b.awake.advance(50);
         b.pathChanged(m, true);
         b.pathChanged(m, false);
         // The new wait starts at 50 and is due at 110. This step reaches 109, so a wait resumed
         // from the first disconnection would already have fired.
         b.awake.advance(59);
         EXPECT_TRUE(b.judged.empty());
       },
       1},
      {"connected again without a change reaching the model yet",
       [](OfflineBench& b, AppModel&) { b.connectedNow = true; }, 0},
      {"shutdown", [](OfflineBench&, AppModel& m) { m.shutdown(); }, 0},
      {"to the demonstration mode", [](OfflineBench&, AppModel& m) { m.setSimulated(true); }, 0},
      {"to the demonstration mode and back",
       [](OfflineBench&, AppModel& m) {
         m.setSimulated(true);
         m.setSimulated(false);
       },
       0},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.name);
    OfflineBench bench;
    auto model = bench.model();
    bench.pathChanged(*model, false);
    script.steps(bench, *model);
    // Far beyond the 60 second threshold, so a wait that was not withdrawn would have fired by
    // now. In the script that only sets connectedNow the call does come due, and the model must
    // drop it after asking for the path again.
    bench.awake.advance(1'000);
    EXPECT_EQ(bench.judged.size(), script.evaluations);
    // Also catches a wait that was left pending or started anew without adding an evaluation.
    EXPECT_EQ(bench.awake.waiting(), 0u);
  }
}

TEST(OfflineWait, NoWaitStartsWithTheRuleOffInTheDemonstrationModeOrOnline) {
  {
    OfflineBench bench;
    bench.rule.isEnabled = false;
    auto model = bench.model();
    bench.pathChanged(*model, false);
    EXPECT_FALSE(model->waitsOffline());
  }
  {
    OfflineBench bench(true);
    auto model = bench.model();
    bench.pathChanged(*model, false);
    EXPECT_FALSE(model->waitsOffline());
  }
  {
    OfflineBench bench;
    auto model = bench.model();
    bench.pathChanged(*model, true);
    EXPECT_FALSE(model->waitsOffline());
  }
}

TEST(OfflineWait, TheThresholdIsClampedToAWaitTheTimerCanKeep) {
  struct Case {
    double threshold;
    std::optional<double> waits;
  };
  // Negative thresholds become 0, and huge or infinite ones the longest allowed wait. A NaN has no
  // sensible delay, so no wait may be started for it.
  const Case cases[] = {
      {90, 90},
      {-5, 0},
      {1e12, AppModel::longestOfflineWait},
      {std::numeric_limits<double>::infinity(), AppModel::longestOfflineWait},
      {std::nan(""), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    OfflineBench bench;
    bench.rule.threshold = c.threshold;
    auto model = bench.model();
    bench.pathChanged(*model, false);
    if (!c.waits) {
      EXPECT_TRUE(bench.awake.asked.empty());
      continue;
    }
    ASSERT_EQ(bench.awake.asked.size(), 1u);
    EXPECT_DOUBLE_EQ(bench.awake.asked[0], *c.waits);
    // For the threshold of -5 this advances by 0, which is enough: an entry due at the present
    // moment fires.
    bench.awake.advance(*c.waits);
    ASSERT_EQ(bench.judged.size(), 1u);
    // The rules are told the clamped time that was really waited, not the threshold as set: 0 for
    // -5.
    EXPECT_EQ(bench.judged[0].inputs.offlineFor, *c.waits);
  }
}

TEST(OfflineWait, DestroyingTheModelWithdrawsItsWait) {
  OfflineBench bench;
  auto model = bench.model();
  bench.pathChanged(*model, false);
  model.reset();
  EXPECT_EQ(bench.awake.waiting(), 0u);
}

// The live wait: a timer on this thread's event loop.
bool offlineWaitSpin(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done() && elapsed.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // Asks once more, so a condition met during the last round of events counts even when the time
  // is up.
  return done();
}

TEST(OfflineWait, TheEventLoopWaitCallsOnceAndNotAfterItIsWithdrawn) {
  int fired = 0;
  auto wait = waitAwakeHere(std::chrono::milliseconds(20), [&fired] { ++fired; });
  EXPECT_TRUE(offlineWaitSpin([&fired] { return fired > 0; }, 5'000));
  // Keeps the loop running for three times the delay, so a timer that repeated would raise the
  // count above 1.
  offlineWaitSpin([] { return false; }, 60);
  EXPECT_EQ(fired, 1);

  int withdrawn = 0;
  auto dropped = waitAwakeHere(std::chrono::milliseconds(10), [&withdrawn] { ++withdrawn; });
  // Withdrawn before the event loop runs again, so the timer has had no chance to fire.
  dropped.reset();
  offlineWaitSpin([] { return false; }, 60);
  EXPECT_EQ(withdrawn, 0);
}

}  // namespace offline_wait_tests
}  // namespace ombrelith::app
