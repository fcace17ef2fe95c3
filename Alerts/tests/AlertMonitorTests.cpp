/*
 * Drives AlertMonitor with a store and a deliverer that write their calls into one shared journal,
 * so the order across both can be checked. Snapshots enter through evaluate; a resulting alert
 * leads to a saved state, a stored record, a delivery and an entry in each open stream. Some tests
 * skip the engine and hand ready results to apply or deliver. The fakes can be told to fail, which
 * shows that one failed step doesn't stop the next.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Alerts/AlertMonitor.h"
#include "Testing/LogCapture.h"

namespace ombrelith::alerts {
namespace alert_monitor_tests {

using core::AlertRule;

// Every store and deliverer call in order, so tests see what came first.
struct CallJournal {
  // Guards `calls` while it is being added to. The tests read the list without the lock, so they
  // must do so only after the monitor's calls have returned.
  std::mutex mutex;
  std::vector<std::string> calls;
  void note(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
};

// An in-memory store whose flags make single operations fail. Loads, saves and records are noted
// before the flag is checked, so failed attempts appear in the journal too; recentAlerts leaves no
// entry there.
class JournalStore final : public core::AlertStateStore {
 public:
  explicit JournalStore(std::shared_ptr<CallJournal> journal) : journal_(std::move(journal)) {}
  bool failLoad = false, failSave = false, failRecord = false, failRecent = false;
  core::AlertState stored;
  std::vector<core::Alert> recorded;
  int loads = 0;

  std::expected<core::AlertState, core::StoreError> loadState() override {
    journal_->note("load");
    ++loads;
    if (failLoad) return std::unexpected(core::StoreError{core::StoreError::Kind::database, 11, "damaged"});
    return stored;
  }
  std::expected<void, core::StoreError> saveState(const core::AlertState& state) override {
    journal_->note("save");
    // A failed save returns before the assignment, so `stored` keeps the last state that was
    // really saved.
    if (failSave) return std::unexpected(core::StoreError{core::StoreError::Kind::database, 13, "full"});
    stored = state;
    return {};
  }
  std::expected<std::vector<core::Alert>, core::StoreError> recentAlerts(std::int64_t limit) override {
    if (failRecent) return std::unexpected(core::StoreError{core::StoreError::Kind::database, 5, "busy"});
    // Records are kept in order of arrival and read back in reverse, so cutting the list at
    // `limit` drops the oldest. A negative limit is raised to 0 before the cast, which would
    // otherwise turn it into a huge size.
    std::vector<core::Alert> newest(recorded.rbegin(), recorded.rend());
    if (static_cast<std::int64_t>(newest.size()) > limit)
      newest.resize(static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
    return newest;
  }
  std::expected<void, core::StoreError> recordAlert(const core::Alert& alert) override {
    journal_->note("record " + alert.app.id);
    if (failRecord) return std::unexpected(core::StoreError{core::StoreError::Kind::database, 13, "full"});
    recorded.push_back(alert);
    return {};
  }

 private:
  std::shared_ptr<CallJournal> journal_;
};

class JournalDeliverer final : public core::AlertDeliverer {
 public:
  explicit JournalDeliverer(std::shared_ptr<CallJournal> journal) : journal_(std::move(journal)) {}
  bool fail = false;
  std::expected<void, core::DeliveryError> deliver(const core::Alert& alert) override {
    journal_->note("deliver " + alert.app.id);
    if (fail) return std::unexpected(core::DeliveryError{"no notification service"});
    return {};
  }

 private:
  std::shared_ptr<CallJournal> journal_;
};

// Each alert gets its own random id, so alerts for the same app remain distinct.
core::Alert alertFor(std::string appID, AlertRule rule = AlertRule::highCPU) {
  return {core::UUID::random(),
          rule,
          {appID, appID, std::nullopt, "app", core::AppIdentity::Kind::app},
          core::ReferenceClock::fromUnixSeconds(1'800'000'000),
          "title",
          "body"};
}

core::Snapshot busySnapshot(double unixSeconds, const std::vector<std::string>& ids) {
  core::Snapshot snapshot;
  snapshot.at = core::ReferenceClock::fromUnixSeconds(unixSeconds);
  for (const auto& id : ids) {
    core::AppAggregate aggregate;
    aggregate.app = {id, id, std::nullopt, "app", core::AppIdentity::Kind::app};
    aggregate.cpuPercent = 95;
    snapshot.apps.push_back(aggregate);
  }
  return snapshot;
}

// GoogleTest builds a new fixture for each test, so the journal and fakes start empty. The fixture
// shares ownership of them with the monitor, so a test can set flags and look at results while the
// monitor runs, or after it is gone.
class AlertMonitorTest : public ::testing::Test {
 protected:
  std::shared_ptr<CallJournal> journal = std::make_shared<CallJournal>();
  std::shared_ptr<JournalStore> store = std::make_shared<JournalStore>(journal);
  std::shared_ptr<JournalDeliverer> deliverer = std::make_shared<JournalDeliverer>(journal);

  std::unique_ptr<AlertMonitor> monitorWith(core::AlertSettings settings = core::AlertSettings::defaults()) {
    return std::make_unique<AlertMonitor>(deliverer, store, std::move(settings), core::LocalCalendar("UTC"));
  }
};

TEST_F(AlertMonitorTest, FiresFromSnapshotsOncePerBucketSavingStateFirst) {
  auto settings = core::AlertSettings::defaults();
  for (const auto rule : core::appRules) settings.rules[rule].isEnabled = rule == AlertRule::highCPU;
  // Shortened so that the 70 s of snapshots below can cover the nine tenths, 54 s, that the CPU
  // rule needs.
  settings.rules[AlertRule::highCPU].window = std::chrono::seconds(60);
  auto monitor = monitorWith(settings);
  auto stream = monitor->alerts();
  const double start = 1'800'000'000;
  // The apps are given as b, a, yet the journal below expects a first: the order comes from the
  // engine and not from the snapshot.
  for (double t = start; t <= start + 70; t += 1) monitor->evaluate(busySnapshot(t, {"com.b", "com.a"}), "com.front");
  // 71 snapshots over 14 buckets: the engine ran at each of the 14 bucket changes only.
  EXPECT_EQ(monitor->evaluationCount(), 14);
  EXPECT_EQ(store->loads, 1);
  // One save covers both alerts and comes before either is recorded or delivered. If the program
  // stops in between, the cooldown is already stored, so an alert may be lost but isn't repeated
  // after a restart.
  EXPECT_EQ(journal->calls, (std::vector<std::string>{"load", "save", "record com.a", "deliver com.a", "record com.b",
                                                      "deliver com.b"}));
  ASSERT_EQ(stream.tryNext()->app.id, "com.a");
  EXPECT_EQ(stream.tryNext()->app.id, "com.b");
  EXPECT_FALSE(stream.tryNext());
  EXPECT_EQ(store->stored.lastFired.size(), 2u);
}

TEST_F(AlertMonitorTest, NoRulesEnabledWritesNothingAfterTheLoad) {
  auto settings = core::AlertSettings::defaults();
  for (const auto rule : core::appRules) settings.rules[rule].isEnabled = false;
  auto monitor = monitorWith(settings);
  // With no rule enabled there is no window to keep history for, so the longest is 0. After
  // setSettings it is the larger of 600 and 3600, taken from the enabled rules without building a
  // new monitor.
  EXPECT_EQ(monitor->longestAppRuleWindow(), 0);
  for (double t = 0; t < 60; t += 2) monitor->evaluate(busySnapshot(1'800'000'000 + t, {"com.a"}), std::nullopt);
  EXPECT_EQ(journal->calls, std::vector<std::string>{"load"});

  settings.rules[AlertRule::highCPU] = {true, 70, std::chrono::seconds(600)};
  settings.rules[AlertRule::growingMemory] = {true, 1, std::chrono::seconds(3600)};
  monitor->setSettings(settings);
  EXPECT_EQ(monitor->longestAppRuleWindow(), 3600);
}

TEST_F(AlertMonitorTest, FailuresAreLoggedAndTheWorkGoesOn) {
  testing::LogCapture log("alerts", "monitor");
  store->failLoad = store->failSave = store->failRecord = true;
  deliverer->fail = true;
  auto monitor = monitorWith();
  auto stream = monitor->alerts();
  monitor->loadStateIfNeeded();
  // The second call doesn't try again, although the first one failed: the log count below stays at
  // 1, and the monitor goes on with an empty state.
  monitor->loadStateIfNeeded();
  EXPECT_EQ(monitor->state(), core::AlertState{});
  core::AlertState fired;
  fired.lastFired[{"com.a", AlertRule::highCPU}] = core::ReferenceClock::fromUnixSeconds(1'800'000'000);
  // Each alert is recorded and delivered on its own, so two alerts give two failures of each kind,
  // while the single save fails once.
  monitor->apply({{alertFor("com.a"), alertFor("com.b")}, fired});

  EXPECT_EQ(log.count("Couldn't load alert state: "), 1u);
  EXPECT_EQ(log.count("Couldn't save alert state: "), 1u);
  EXPECT_EQ(log.count("Couldn't record alert: "), 2u);
  EXPECT_EQ(log.count("Couldn't deliver alert: no notification service"), 2u);
  EXPECT_EQ(log.count("highCPU fired for com.a"), 1u);
  EXPECT_TRUE(stream.tryNext());
  EXPECT_TRUE(stream.tryNext());
  EXPECT_EQ(monitor->state(), fired);  // the cooldown runs even though nothing was shown

  store->failRecent = true;
  // A failed read looks like an empty list to the caller; only the log tells the two apart.
  EXPECT_TRUE(monitor->recentAlerts(10).empty());
  EXPECT_EQ(log.count("Couldn't read recent alerts: "), 1u);
}

TEST_F(AlertMonitorTest, SavesOnlyAChangedState) {
  auto monitor = monitorWith();
  monitor->loadStateIfNeeded();
  // The new state equals the loaded one, so no save follows. The next result has no alerts either
  // but changes a remembered level, and that alone is enough for a save.
  monitor->apply({{}, core::AlertState{}});
  EXPECT_EQ(journal->calls, std::vector<std::string>{"load"});
  core::AlertState levelOnly;
  levelOnly.levelAtLastAlert[{"com.a", AlertRule::growingMemory}] = 5;
  monitor->apply({{}, levelOnly});
  EXPECT_EQ(journal->calls, (std::vector<std::string>{"load", "save"}));
  EXPECT_EQ(store->stored, levelOnly);
}

TEST_F(AlertMonitorTest, StreamsKeepTheNewestHundredAndEndWithTheMonitor) {
  auto monitor = monitorWith();
  auto slow = monitor->alerts();
  auto other = monitor->alerts();
  std::vector<core::Alert> batch;
  for (int i = 0; i < 150; ++i) batch.push_back(alertFor("com.app" + std::to_string(i)));
  // Neither stream is read during delivery. Each holds 100 entries, so alerts 0 to 49 are pushed
  // out and reading starts at 50; a slow reader loses old alerts and doesn't hold up the monitor.
  monitor->deliver(batch, {});
  std::vector<std::string> read;
  while (auto alert = slow.tryNext()) read.push_back(alert->app.id);
  ASSERT_EQ(read.size(), 100u);
  EXPECT_EQ(read.front(), "com.app50");
  EXPECT_EQ(read.back(), "com.app149");

  { auto gone = monitor->alerts(); }  // a subscriber that lets go is forgotten
  auto late = monitor->alerts();
  monitor->deliver({alertFor("com.late")}, {});
  EXPECT_EQ(late.tryNext()->app.id, "com.late");  // nothing from before it subscribed
  EXPECT_FALSE(late.tryNext());

  // Starts with a value, so the empty check at the end can pass only if the reader's last next()
  // returned nothing.
  std::optional<core::Alert> ended = alertFor("x");
  // next() waits when its stream is empty, so this thread first drains what `other` still holds
  // and then blocks until the stream ends.
  std::thread reader([&] {
    while ((ended = other.next())) {
    }
  });
  // Must come before join: destroying the monitor ends the streams and wakes the reader, and
  // without it join would wait forever. `ended` is read only after the join, when the thread no
  // longer writes to it.
  monitor.reset();
  reader.join();
  EXPECT_FALSE(ended);
  EXPECT_TRUE(late.isFinished());
}

}  // namespace alert_monitor_tests
}  // namespace ombrelith::alerts
