/*
 * Drives the notifications model with chosen times and checks when it reads the log, which window
 * it asks for, and how its state moves after success, failure or a change of source. A bench joins
 * the model to a log that records each requested window and a store that can be made to fail.
 * Snapshots and the card's entry read only when due, while a direct catch-up reads however recent
 * the last attempt was. Results land as events are processed, so outcomes are checked after a
 * settle.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <deque>

#include "Core/Privacy/NotificationEvents.h"
#include "UI/Shared/Security/NotificationsModel.h"

namespace ombrelith::ui {
namespace notifications_model_tests {

// Times in these tests are offsets from this fixed instant, so no real clock is involved and
// negative seconds mean earlier.
const core::Date notificationsStart = core::dateFromReference(800'000'000);

core::Date notifiedAt(double seconds) { return notificationsStart + core::ReferenceClock::duration(seconds); }

// Answers what the test queued, or an empty read once the queue is empty.
class ScriptedNotificationLog final : public core::NotificationLogSource {
 public:
  core::NotificationLogReading read(core::Date from, core::Date to) override {
    // Recorded before the answer is chosen, so the number of windows is also the number of reads,
    // unreadable ones included.
    windows.emplace_back(from, to);
    if (answers.empty()) return core::NotificationLogReading::read({});
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
  std::deque<core::NotificationLogReading> answers;
  std::vector<std::pair<core::Date, core::Date>> windows;
};

// Keeps events as the history does: a repeated time and app is dropped.
class KeptNotifications final : public core::NotificationHistoryStore {
 public:
  std::expected<void, core::StoreError> saveEvents(const std::vector<core::NotificationEvent>& added) override {
    ++saves;
    if (failSaves) return std::unexpected(core::StoreError{core::StoreError::Kind::database, 13, "full"});
    for (const auto& event : added) {
      if (std::find(kept.begin(), kept.end(), event) == kept.end()) kept.push_back(event);
    }
    return {};
  }
  std::expected<std::vector<core::NotificationEvent>, core::StoreError> events(core::Date, core::Date) override {
    return kept;
  }
  std::expected<std::optional<RecordedSpan>, core::StoreError> recordedSpan() override {
    if (failSpan) return std::unexpected(core::StoreError{core::StoreError::Kind::database, 10, "io"});
    if (kept.empty()) return std::nullopt;
    auto [first, last] =
        std::minmax_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    return RecordedSpan{first->at, last->at};
  }

  std::vector<core::NotificationEvent> kept;
  bool failSaves = false;
  bool failSpan = false;
  int saves = 0;
};

// A model over the fakes whose reads run in the call; their results come
// back as the interface thread's events are handled.
struct NotificationsBench {
  // Must stay declared before model, whose initializer uses it: members are built in declaration
  // order.
  std::shared_ptr<ScriptedNotificationLog> log = std::make_shared<ScriptedNotificationLog>();
  std::shared_ptr<KeptNotifications> store = std::make_shared<KeptNotifications>();
  std::unique_ptr<NotificationsModel> model = std::make_unique<NotificationsModel>(log);

  NotificationsBench() {
    model->setRunner([](std::function<void()> work) { work(); });
  }
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  void snapshot(double seconds) {
    model->observe(notifiedAt(seconds), store);
    settle();
  }
  void catchUp(double seconds) {
    model->catchUp(notifiedAt(seconds), store);
    settle();
  }
  std::size_t reads() const { return log->windows.size(); }
};

TEST(NotificationsModel, SnapshotsCatchUpFiveMinutesAfterTheFirstThenEveryThreeHours) {
  // Whatever the first attempt's outcome, the next waits three hours.
  struct Case {
    const char* what;
    std::optional<core::NotificationLogReading> answer;
    bool failSaves;
  };
  const Case cases[] = {
      {"read and saved", std::nullopt, false},
      {"unreadable", core::NotificationLogReading::unreadable(), false},
      {"save failed", std::nullopt, true},
  };
  for (const auto& c : cases) {
    NotificationsBench bench;
    if (c.answer) bench.log->answers.push_back(*c.answer);
    bench.store->failSaves = c.failSaves;
    bench.snapshot(0);
    // The snapshot at 0 only sets the start; at 299 seconds the five minutes are not yet over.
    bench.snapshot(299);
    EXPECT_EQ(bench.reads(), 0u) << c.what;
    EXPECT_EQ(bench.model->started(), notifiedAt(0)) << c.what;
    bench.snapshot(301);
    ASSERT_EQ(bench.reads(), 1u) << c.what;
    EXPECT_EQ(bench.model->lastAttempt(), notifiedAt(301)) << c.what;
    EXPECT_FALSE(bench.model->isReading()) << c.what;
    // The wait counts from the attempt at 301, not from the start: 11,100 is one second short and
    // 11,101 is due.
    bench.snapshot(301 + 10'799);
    EXPECT_EQ(bench.reads(), 1u) << c.what;
    bench.snapshot(301 + 10'800);
    EXPECT_EQ(bench.reads(), 2u) << c.what;
  }
}

TEST(NotificationsModel, WithoutAStoreSnapshotsDoNothing) {
  NotificationsBench bench;
  // The later two would be due if the snapshot at 0 had set a start.
  for (double s : {0.0, 300.0, 20'000.0}) bench.model->observe(notifiedAt(s), nullptr);
  NotificationsBench::settle();
  EXPECT_EQ(bench.model->started(), std::nullopt);
  EXPECT_EQ(bench.reads(), 0u);
  // The card's entry without a store ends at once too.
  bool ended = false;
  bench.model->catchUpIfDue(notifiedAt(0), nullptr, [&ended] { ended = true; });
  // Checked without a settle, so the callback must have run inside the call.
  EXPECT_TRUE(ended);
  EXPECT_EQ(bench.model->lastAttempt(), std::nullopt);
}

TEST(NotificationsModel, TheCardCatchesUpOnlyWhenTheLastAttemptIsFiveMinutesOld) {
  struct Case {
    const char* what;
    std::optional<double> lastAttempt;  // seconds from the card's time
    bool reads;
  };
  // The limit is inclusive: 299 seconds is too recent, 300 is due. An attempt at 60 lies ahead of
  // the card's time and counts as due, so a clock that was set back does not hold up reading.
  const Case cases[] = {
      {"299 seconds earlier", -299, false},
      {"300 seconds earlier", -300, true},
      {"never", std::nullopt, true},
      {"in the future", 60, true},
  };
  for (const auto& c : cases) {
    NotificationsBench bench;
    if (c.lastAttempt) bench.catchUp(*c.lastAttempt);
    // Some cases have already read once in their setup, so only the difference is judged.
    const auto before = bench.reads();
    bool ended = false;
    bench.model->catchUpIfDue(notifiedAt(0), bench.store, [&ended] { ended = true; });
    NotificationsBench::settle();
    EXPECT_TRUE(ended) << c.what;
    EXPECT_EQ(bench.reads() - before, c.reads ? 1u : 0u) << c.what;
  }
}

TEST(NotificationsModel, TheWindowStartsJustBeforeTheLastSavedEndAtMostTwoDaysBack) {
  const core::NotificationEvent storedAtU{notifiedAt(-30'000), "org.mail"};
  struct Case {
    const char* what;
    std::optional<double> readThrough;  // a successful catch-up at this time first
    std::vector<core::NotificationEvent> stored;
    bool failSpan;
    double from;
  };
  // The start is the end of the last saved read, or failing that the newest stored event, less 120
  // seconds, held between two days (172,800 seconds) back and now. A read through -300 gives -420
  // even with an event stored at -30,000. One through -259,200 would give -259,320 and is raised
  // to -172,800; one through 600 would give 480 and is lowered to 0, an empty window.
  const Case cases[] = {
      {"nothing read, empty store", std::nullopt, {}, false, -172'800},
      {"nothing read, newest stored at U", std::nullopt, {storedAtU}, false, -30'000 - 120},
      {"nothing read, the store fails", std::nullopt, {storedAtU}, true, -172'800},
      {"read five minutes ago", -300, {storedAtU}, false, -420},
      {"read three days ago", -259'200, {}, false, -172'800},
      {"read ahead of now", 600, {}, false, 0},
  };
  for (const auto& c : cases) {
    NotificationsBench bench;
    bench.store->kept = c.stored;
    bench.store->failSpan = c.failSpan;
    if (c.readThrough) {
      // Nothing is queued, so this read finds no events, yet it still moves the end.
      bench.catchUp(*c.readThrough);
      ASSERT_EQ(bench.model->readThrough(), notifiedAt(*c.readThrough)) << c.what;
    }
    bench.catchUp(0);
    ASSERT_FALSE(bench.log->windows.empty()) << c.what;
    EXPECT_EQ(bench.log->windows.back(), std::make_pair(notifiedAt(c.from), notifiedAt(0))) << c.what;
  }
}

TEST(NotificationsModel, ReadsSaveEverythingAndMoveTheEndOnlyWhenSaved) {
  NotificationsBench bench;
  const core::NotificationEvent mail{notifiedAt(-60), "org.mail"};
  bench.store->kept = {mail};
  // Everything found is stored already: nothing new, but the end moves.
  bench.log->answers.push_back(core::NotificationLogReading::read({mail}));
  bench.catchUp(0);
  EXPECT_EQ(bench.store->kept.size(), 1u);
  EXPECT_EQ(bench.model->readThrough(), notifiedAt(0));
  // A failed save keeps the end where it was.
  bench.store->failSaves = true;
  bench.log->answers.push_back(core::NotificationLogReading::read({core::NotificationEvent{notifiedAt(500), "chat"}}));
  bench.catchUp(600);
  // Both calls count, the refused one too. The first passed on mail although it was stored
  // already: dropping repeats is left to the store.
  EXPECT_EQ(bench.store->saves, 2);
  // With the end still at 0, the next window would start at -120, so the chat event at 500 can be
  // read again.
  EXPECT_EQ(bench.model->readThrough(), notifiedAt(0));
}

TEST(NotificationsModel, TheUnreadableNoticeFollowsTheReadsAndANewSource) {
  NotificationsBench bench;
  QSignalSpy changes(bench.model.get(), &NotificationsModel::unreadableChanged);
  bench.log->answers.push_back(core::NotificationLogReading::unreadable());
  bench.log->answers.push_back(core::NotificationLogReading::unreadable());
  bench.catchUp(0);
  bench.catchUp(400);
  EXPECT_TRUE(bench.model->unreadable());
  EXPECT_EQ(changes.count(), 1);  // told once, on the change
  // An unreadable answer is not saved and does not move the end, so the time it failed to cover
  // stays open to a later read.
  EXPECT_EQ(bench.store->saves, 0);
  EXPECT_EQ(bench.model->readThrough(), std::nullopt);
  // A later read with no events clears it.
  bench.catchUp(800);
  EXPECT_FALSE(bench.model->unreadable());
  EXPECT_EQ(changes.count(), 2);

  // A new source clears it at once and forgets the attempts, not the start.
  bench.snapshot(900);
  // Queued after the snapshot, so that only the catch-up at 1,000 can take it.
  bench.log->answers.push_back(core::NotificationLogReading::unreadable());
  bench.catchUp(1'000);
  ASSERT_TRUE(bench.model->unreadable());
  auto other = std::make_shared<ScriptedNotificationLog>();
  bench.model->useSource(other);
  EXPECT_FALSE(bench.model->unreadable());
  EXPECT_EQ(bench.model->source(), other);
  EXPECT_EQ(bench.model->lastAttempt(), std::nullopt);
  EXPECT_EQ(bench.model->readThrough(), std::nullopt);
  EXPECT_EQ(bench.model->started(), notifiedAt(900));
  // The next due time measures from the first snapshot again.
  bench.model->observe(notifiedAt(1'200), bench.store);
  NotificationsBench::settle();
  EXPECT_EQ(other->windows.size(), 1u);
}

TEST(NotificationsModel, OneCatchUpAtATimeAndAGoneModelIsLeftAlone) {
  NotificationsBench bench;
  std::vector<std::function<void()>> waiting;
  // Holds the work back instead of running it, which keeps the model in its reading state until
  // the test calls it.
  bench.model->setRunner([&waiting](std::function<void()> work) { waiting.push_back(std::move(work)); });
  bench.model->catchUp(notifiedAt(0), bench.store);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_TRUE(bench.model->isReading());
  bool secondEnded = false;
  bench.model->catchUp(notifiedAt(10), bench.store, [&secondEnded] { secondEnded = true; });
  // The refused call queues no work and leaves lastAttempt alone, but its callback still runs, and
  // at once.
  EXPECT_TRUE(secondEnded);
  EXPECT_EQ(waiting.size(), 1u);
  EXPECT_EQ(bench.model->lastAttempt(), notifiedAt(0));
  waiting.front()();
  NotificationsBench::settle();
  EXPECT_FALSE(bench.model->isReading());

  // Gone while its read runs: the read ends without touching it.
  bool ended = false;
  bench.model->catchUp(notifiedAt(400), bench.store, [&ended] { ended = true; });
  ASSERT_EQ(waiting.size(), 2u);
  // The queued work outlives the model, so it must not count on the model being there when it
  // runs. The bench still holds the log and the store. The callback is dropped along with the
  // result.
  bench.model.reset();
  waiting.back()();
  NotificationsBench::settle();
  EXPECT_FALSE(ended);
}

}  // namespace notifications_model_tests
}  // namespace ombrelith::ui
