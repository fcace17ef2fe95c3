/*
 * Drives a SensorRecorder through chosen observation times and checks when it asks for the sensors
 * in use, when it reads the record of changes, and what it hands to the store. A test first sets
 * the sensors, queued answers and stored history on the fakes, then calls check, which observes
 * and runs the queued read, and last looks at the calls the fakes logged. Holding tasks back until
 * runTasks makes the state between observing and reading visible. The rule for closing uses left
 * open before a boot is also tested directly through newChanges.
 */
#include <gtest/gtest.h>

#include <deque>

#include "Core/Privacy/SensorRecorder.h"

namespace ombrelith::core {
namespace sensor_recorder_tests {

using S = PrivacySensor;

const Date recorderStart = dateFromReference(800'000'000);

Date recorderAt(double seconds) { return recorderStart + ReferenceClock::duration(seconds); }

SensorUse use(S sensor, std::optional<std::string> app = std::nullopt) { return SensorUse{sensor, std::move(app)}; }

// Sensors in use as the test sets them; the record answers what the test
// queued, or nothing (unreadable) once the queue is empty.
class ScriptedSensors final : public SensorActivitySource {
 public:
  std::set<PrivacySensor> sensorsInUse() override {
    ++queries;
    return inUse;
  }
  // Logs the range before answering, so reads that fail are counted too.
  std::optional<std::vector<SensorChange>> read(Date from, Date to) override {
    reads.emplace_back(from, to);
    if (answers.empty()) return std::nullopt;
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }

  std::set<PrivacySensor> inUse;
  std::deque<std::optional<std::vector<SensorChange>>> answers;
  int queries = 0;
  std::vector<std::pair<Date, Date>> reads;
};

class KeptSensorChanges final : public SensorHistoryStore {
 public:
  // Logs the list even when the save is set to fail, so saves holds attempts. It leaves newest
  // alone: a test that wants stored history sets it by hand.
  std::expected<void, StoreError> saveChanges(const std::vector<SensorChange>& changes) override {
    saves.push_back(changes);
    if (failSaves) return std::unexpected(StoreError{StoreError::Kind::database, 13, "full"});
    return {};
  }
  std::expected<std::vector<SensorChange>, StoreError> changes(Date, Date) override {
    return std::vector<SensorChange>{};
  }
  std::expected<std::optional<SensorChange>, StoreError> latest() override {
    if (failLatest) return std::unexpected(StoreError{StoreError::Kind::database, 10, "io"});
    return newest;
  }

  std::optional<SensorChange> newest;
  bool failLatest = false;
  bool failSaves = false;
  std::vector<std::vector<SensorChange>> saves;
};

// A recorder over the fakes whose tasks wait until the test runs them.
struct RecorderBench {
  std::shared_ptr<ScriptedSensors> sensors = std::make_shared<ScriptedSensors>();
  std::shared_ptr<KeptSensorChanges> store = std::make_shared<KeptSensorChanges>();
  std::optional<Date> bootedAt;
  std::vector<std::function<void()>> tasks;
  // Both lambdas capture this, so a bench must not be copied or moved. The boot time is looked up
  // on call, which lets a test set bootedAt after construction. Being declared last, the recorder
  // reference is released before the members it uses are destroyed.
  std::shared_ptr<SensorRecorder> recorder = SensorRecorder::make(
      sensors, store, [this] { return bootedAt; }, [this](std::function<void()> task) { tasks.push_back(task); });

  // Observes and runs the tasks that observing started.
  void check(double seconds) {
    recorder->observe(recorderAt(seconds));
    runTasks();
  }
  void runTasks() {
    // The list is emptied before the first task runs, so a task that queues another cannot disturb
    // the loop; the new one waits for the next call.
    for (auto& task : std::exchange(tasks, {})) task();
  }
};

TEST(SensorRecorder, ChecksAtMostEveryTenSecondsOfSnapshotTime) {
  RecorderBench bench;
  bench.check(0);
  bench.check(5);  // nothing at all, not even a query
  bench.check(9.9);
  EXPECT_EQ(bench.sensors->queries, 1);
  // The ten seconds count from the last check that asked: the skipped calls at 5 and 9.9 do not
  // push it back.
  bench.check(10);
  EXPECT_EQ(bench.sensors->queries, 2);
  // A clock set back does not silence the checks until it catches up.
  bench.check(-3600);
  EXPECT_EQ(bench.sensors->queries, 3);
  // The check at -3600 became the new starting point, so only five seconds have passed here.
  bench.check(-3595);
  EXPECT_EQ(bench.sensors->queries, 3);
}

TEST(SensorRecorder, WithoutAStoreNothingIsAskedOrRead) {
  auto sensors = std::make_shared<ScriptedSensors>();
  auto recorder = SensorRecorder::make(sensors, nullptr, [] { return std::nullopt; });
  // The times lie more than ten seconds apart and span more than three hours, so neither interval
  // explains the silence.
  for (double s : {0.0, 20.0, 20'000.0}) recorder->observe(recorderAt(s));
  EXPECT_EQ(sensors->queries, 0);
  EXPECT_TRUE(sensors->reads.empty());
}

TEST(SensorRecorder, ReadsAtTheFirstCheckOnAChangeAndEveryThreeHours) {
  RecorderBench bench;
  // No answers are queued, so the reads here find the record unreadable; the three hours run from
  // such a read as well.
  bench.sensors->inUse = {S::camera};
  bench.check(0);
  ASSERT_EQ(bench.sensors->reads.size(), 1u);
  // The same set: no read until three hours after the last one.
  for (double s = 10; s < 10'800; s += 2'000) bench.check(s);
  bench.check(10'790);
  EXPECT_EQ(bench.sensors->reads.size(), 1u);
  bench.check(10'800);
  ASSERT_EQ(bench.sensors->reads.size(), 2u);
  // The microphone turns on a minute later: read at once.
  bench.sensors->inUse = {S::camera, S::microphone};
  bench.check(10'860);
  ASSERT_EQ(bench.sensors->reads.size(), 3u);
  // A read reaches up to the time of the check that started it.
  EXPECT_EQ(bench.sensors->reads.back().second, recorderAt(10'860));
}

TEST(SensorRecorder, ReadsFromTheNewestStoredChangeAtMostTwoDaysBack) {
  const auto yesterday = recorderAt(-80'000);
  struct Case {
    const char* what;
    std::optional<SensorChange> newest;
    bool failLatest;
    Date from;
  };
  // The start is the later of the newest stored change and 172,800 seconds before the check:
  // 80,000 seconds back is used as it is, 500,000 is cut to the limit. A failing latest() counts
  // as no history.
  const Case cases[] = {
      {"history up to yesterday", SensorChange{yesterday, {use(S::camera, "A")}}, false, yesterday},
      {"empty history", std::nullopt, false, recorderAt(-172'800)},
      {"history older than two days", SensorChange{recorderAt(-500'000), {}}, false, recorderAt(-172'800)},
      {"history unreadable", SensorChange{yesterday, {}}, true, recorderAt(-172'800)},
  };
  for (const auto& c : cases) {
    RecorderBench bench;
    bench.store->newest = c.newest;
    bench.store->failLatest = c.failLatest;
    bench.check(0);
    ASSERT_EQ(bench.sensors->reads.size(), 1u) << c.what;
    EXPECT_EQ(bench.sensors->reads[0], std::make_pair(c.from, recorderAt(0))) << c.what;
  }
}

TEST(SensorRecorder, SavesOnlyChangesAfterTheNewestStoredOne) {
  const auto stored = recorderAt(-80'000);
  // Has the time of the stored change but other uses, and is still filtered out: only a strictly
  // later time makes a change new.
  const SensorChange same{stored, {use(S::microphone, "B")}};
  const SensorChange later{recorderAt(-100), {use(S::camera, "A")}};
  for (bool failLatest : {false, true}) {
    RecorderBench bench;
    bench.store->newest = SensorChange{stored, {}};
    bench.store->failLatest = failLatest;
    bench.sensors->answers.push_back(std::vector<SensorChange>{SensorChange{recorderAt(-90'000), {}}, same, later});
    bench.check(0);
    ASSERT_EQ(bench.store->saves.size(), 1u);
    // An unreadable history filters nothing out by time.
    const auto expected = failLatest ? std::vector<SensorChange>{SensorChange{recorderAt(-90'000), {}}, same, later}
                                     : std::vector<SensorChange>{later};
    EXPECT_EQ(bench.store->saves[0], expected) << failLatest;
  }
  // A read with nothing new still saves (an empty list).
  RecorderBench quiet;
  quiet.sensors->answers.push_back(std::vector<SensorChange>{});
  quiet.check(0);
  EXPECT_EQ(quiet.store->saves, std::vector<std::vector<SensorChange>>{{}});
}

TEST(SensorRecorder, AnUnreadableRecordSavesOnlyAChangedSetWithoutApps) {
  struct Case {
    const char* what;
    std::set<PrivacySensor> before, after;
    std::vector<std::vector<SensorChange>> saved;
  };
  const Case cases[] = {
      {"camera to nothing", {S::camera}, {}, {{SensorChange{recorderAt(20), {}}}}},
      {"nothing to camera and microphone",
       {},
       {S::camera, S::microphone},
       {{SensorChange{recorderAt(20), {use(S::camera), use(S::microphone)}}}}},
      {"unchanged", {S::camera}, {S::camera}, {}},
  };
  for (const auto& c : cases) {
    RecorderBench bench;
    bench.sensors->inUse = c.before;
    bench.check(0);  // the first check reads, and changes nothing
    EXPECT_TRUE(bench.store->saves.empty()) << c.what;
    bench.sensors->inUse = c.after;
    // In the first two cases the set differs from the one at the first check, so a read follows.
    // It gets no answer, and the recorder falls back on the set itself, timed at this check and
    // without app names.
    bench.check(20);
    EXPECT_EQ(bench.store->saves, c.saved) << c.what;
    // The failed read's time counts: with the set unchanged no read follows.
    bench.check(40);
    EXPECT_EQ(bench.sensors->reads.size(), c.before == c.after ? 1u : 2u) << c.what;
  }
}

TEST(SensorRecorder, AFailedSaveIsDroppedAndTheNextReadStartsAtTheStoredHistoryAgain) {
  RecorderBench bench;
  bench.store->failSaves = true;
  bench.store->newest = SensorChange{recorderAt(-3'000), {}};
  bench.sensors->answers.push_back(std::vector<SensorChange>{SensorChange{recorderAt(-10), {use(S::camera)}}});
  bench.check(0);
  bench.store->failSaves = false;
  bench.sensors->inUse = {S::camera};
  bench.check(10);
  ASSERT_EQ(bench.sensors->reads.size(), 2u);
  // The changed set, not the clock, causes this second read. It begins at -3,000, the newest
  // stored change, and not at -10, the time of the change whose save failed.
  EXPECT_EQ(bench.sensors->reads[1].first, recorderAt(-3'000));
}

TEST(SensorRecorder, OneReadAtATimeAndAReleasedRecorderIsLeftAlone) {
  RecorderBench bench;
  // Calls observe directly instead of check, so the read stays queued and the recorder is seen in
  // the middle of it.
  bench.recorder->observe(recorderAt(0));
  ASSERT_EQ(bench.tasks.size(), 1u);
  EXPECT_TRUE(bench.recorder->isReading());
  // The set changes while the read waits: no second task, and the new set
  // is what the next check compares with.
  bench.sensors->inUse = {S::microphone};
  bench.recorder->observe(recorderAt(10));
  EXPECT_EQ(bench.tasks.size(), 1u);
  EXPECT_EQ(bench.sensors->queries, 2);
  bench.runTasks();
  EXPECT_FALSE(bench.recorder->isReading());
  bench.check(20);
  EXPECT_EQ(bench.sensors->reads.size(), 1u);

  bench.sensors->inUse = {};
  bench.recorder->observe(recorderAt(30));
  ASSERT_EQ(bench.tasks.size(), 1u);
  // Drops the bench's reference while a task is queued. The task still runs but must find the
  // recorder gone; holding a reference of its own, it would make a second read.
  bench.recorder.reset();
  bench.runTasks();
  EXPECT_EQ(bench.sensors->reads.size(), 1u);
  EXPECT_TRUE(bench.store->saves.empty());
}

TEST(SensorRecorder, AStartAfterStoredOpenUsesClosesThemFirst) {
  const auto day = recorderAt(0);
  // Hours count from recorderStart, not from midnight.
  auto clock = [day](int hour, int minute = 0) { return day + ReferenceClock::duration(hour * 3600 + minute * 60); };
  const SensorChange micAt18{clock(18), {use(S::microphone, "A")}};
  const SensorChange camAt2005{clock(20, 5), {use(S::camera, "B")}};
  const SensorChange camAt19{clock(19), {use(S::camera, "B")}};
  struct Case {
    const char* what;
    std::optional<SensorChange> last;
    std::optional<Date> bootedAt;
    std::vector<SensorChange> found, kept;
  };
  // An empty change at the boot time goes in front when the last stored change left uses open, the
  // boot came after it, and no newer change lies at or before the boot. With the microphone open
  // since 18:00, a boot at 20:00 and a change at 20:05, the result is 20:00 with nothing in use,
  // then 20:05. A change at 19:00 already states what was in use, so nothing is added. In "nothing
  // new" the stored change is read again and dropped, yet the closing one remains.
  const Case cases[] = {
      {"open microphone closed at the start", micAt18, clock(20), {camAt2005}, {{clock(20), {}}, camAt2005}},
      {"first new change before the start", micAt18, clock(20), {camAt19, camAt2005}, {camAt19, camAt2005}},
      {"nothing open", SensorChange{clock(18), {}}, clock(20), {camAt2005}, {camAt2005}},
      {"nothing new", micAt18, clock(20), {micAt18}, {{clock(20), {}}}},
      {"start unknown", micAt18, std::nullopt, {camAt2005}, {camAt2005}},
      {"started before the stored change", micAt18, clock(17), {camAt2005}, {camAt2005}},
      {"started exactly at the first new change", micAt18, clock(20, 5), {camAt2005}, {camAt2005}},
      {"no stored history", std::nullopt, clock(20), {camAt2005}, {camAt2005}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SensorRecorder::newChanges(c.found, c.last, c.bootedAt), c.kept) << c.what;
  }
  // Through a read: the start time comes from the boot time.
  RecorderBench bench;
  bench.store->newest = micAt18;
  bench.bootedAt = clock(20);
  bench.sensors->answers.push_back(std::vector<SensorChange>{camAt2005});
  bench.check(21 * 3600);
  EXPECT_EQ(bench.store->saves, (std::vector<std::vector<SensorChange>>{{{clock(20), {}}, camAt2005}}));
}

}  // namespace sensor_recorder_tests
}  // namespace ombrelith::core
