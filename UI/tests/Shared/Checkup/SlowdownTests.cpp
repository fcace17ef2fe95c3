#include <gtest/gtest.h>

#include <QTest>
#include <cmath>

#include "CheckupFakes.h"
#include "UI/Shared/Checkup/SlowdownModel.h"
#include "UI/Shared/Checkup/SlowdownSheet.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/PageFactoryCheckup.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace slowdown_tests {

using namespace checkup_fakes;

// A live model that publishes a snapshot every `cadence` seconds from t = 0
// (the first one already there when the look starts), polled as the look
// polls. Answers the times of the snapshots the look keeps.
std::vector<double> gatherOver(std::optional<double> cadence) {
  const auto snapshotAt = [](double t) {
    auto s = std::make_shared<core::Snapshot>();
    s->at = at(t);
    return core::SharedSnapshot(s);
  };
  const auto latestAt = [&](double t) -> core::SharedSnapshot {
    if (!cadence) return nullptr;
    return snapshotAt(std::floor(t / *cadence) * *cadence);
  };
  SnapshotGathering gathering(latestAt(0));
  double t = 0;
  do t += SnapshotGathering::pollSeconds;
  while (!gathering.poll(t, latestAt(t)));
  std::vector<double> times;
  for (const auto& s : gathering.result(latestAt(t))) times.push_back(core::referenceSeconds(s.at));
  return times;
}

TEST(SlowdownLook, KeepsTheFreshSnapshotsAfterTheFirstOne) {
  // Every second: the second, third and fourth snapshots after the start.
  EXPECT_EQ(gatherOver(1.0), (std::vector<double>{2, 3, 4}));
  // Every ten seconds: none arrives before the deadline; the latest alone.
  EXPECT_EQ(gatherOver(10.0), (std::vector<double>{0}));
  // Every five seconds: the one fresh snapshot only marks the start.
  EXPECT_EQ(gatherOver(5.0), (std::vector<double>{5}));
  // None at all: nothing to go on.
  EXPECT_TRUE(gatherOver(std::nullopt).empty());
}

struct SlowdownSheetLook : ::testing::Test {
  Hub hub{true, std::make_shared<PlainHistory>()};
  SlowdownModel& model = hub->models().slowdown();
  double clock = 0;
  void SetUp() override {
    SlowdownModel::Environment environment;
    environment.elapsedClock = [this] { return clock; };
    environment.lowPowerMode = [] { return false; };
    model.useEnvironment(environment);
  }
  bool diagnosing() const {
    return hub.metrics->systemDetailRequesters().contains(LiveMetrics::SystemDetailRequester::diagnosis);
  }
  void passDeadline() {
    clock = SnapshotGathering::deadlineSeconds + 1;
    QTest::qWait(2 * static_cast<int>(SnapshotGathering::pollSeconds * 1000));
    Hub::settle();
  }
};

TEST_F(SlowdownSheetLook, WithoutASnapshotThereIsNothingToGoOn) {
  SlowdownSheet sheet(slowdownSheetServices(*hub), model);
  EXPECT_EQ(model.state().phase, SlowdownModel::Phase::looking);
  EXPECT_EQ(sheet.subtitle().toStdString(), "Watching your computer for a few seconds…");
  EXPECT_FALSE(sheet.canCheckAgain());
  EXPECT_TRUE(diagnosing());
  passDeadline();
  EXPECT_EQ(model.state().phase, SlowdownModel::Phase::noData);
  EXPECT_EQ(sheet.subtitle().toStdString(), "Ombrelith has nothing to go on yet. Try again in a few seconds.");
  EXPECT_TRUE(sheet.canCheckAgain());
  EXPECT_FALSE(diagnosing());  // the detail was asked for the look alone
}

TEST_F(SlowdownSheetLook, AnUnchangingSnapshotIsDiagnosedAloneAtTheDeadline) {
  core::Snapshot snapshot;
  snapshot.at = at(100);
  hub.feed(snapshot);
  model.open();
  passDeadline();
  EXPECT_EQ(model.state().phase, SlowdownModel::Phase::done);
  EXPECT_FALSE(diagnosing());
}

TEST_F(SlowdownSheetLook, ANewLookOrClosingCancelsTheRunningOneWhichPublishesNothing) {
  model.open();
  const auto first = model.task->cancelled;
  model.look();
  EXPECT_TRUE(*first);
  const auto second = model.task->cancelled;
  model.close();
  EXPECT_TRUE(*second);
  EXPECT_FALSE(model.isPresented());
  passDeadline();
  EXPECT_EQ(model.state().phase, SlowdownModel::Phase::looking);
  EXPECT_FALSE(diagnosing());
}

// The demonstration tour diagnoses its staged slowdown, built from the last
// gathered snapshot, and only over simulated data; an ordinary run
// diagnoses what it gathered.
TEST(SlowdownTour, TheTourOverSimulatedDataDiagnosesTheStagedSlowdown) {
  const struct {
    bool tour;
    bool simulated;
    bool staged;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    Hub hub{c.simulated, std::make_shared<PlainHistory>()};
    if (c.tour) {
      ASSERT_TRUE(hub.prefs.setBool("MeasureDemoTour", true));
    }
    double clock = 0;
    auto& model = hub->models().slowdown();
    model.useEnvironment({[&clock] { return clock; }, [] { return false; }});
    core::Snapshot quiet;
    quiet.at = at(100);
    quiet.system.memory.totalBytes = 16'000'000'000;
    quiet.system.memory.usedBytes = 4'000'000'000;
    hub.feed(quiet);
    model.open();
    clock = SnapshotGathering::deadlineSeconds + 1;
    QTest::qWait(2 * static_cast<int>(SnapshotGathering::pollSeconds * 1000));
    Hub::settle();
    ASSERT_EQ(model.state().phase, SlowdownModel::Phase::done) << c.tour << c.simulated;
    const auto& causes = model.state().causes;
    const bool busy = std::any_of(causes.begin(), causes.end(), [](const core::SlowdownCause& cause) {
      return cause.kind == core::SlowdownCause::Kind::busyCPU;
    });
    EXPECT_EQ(busy, c.staged) << c.tour << c.simulated;
  }
}

}  // namespace slowdown_tests
}  // namespace ombrelith::ui
