/*
 * Checks a broadcaster that keeps only the newest value for each of its subscribers. A stream is
 * read by waiting with next, by polling with tryNext, or after a call-back that says something is
 * there to read. A stream ends when it is cancelled or destroyed, or when the hub finishes, and an
 * ended stream returns no value once its unread one has been taken. The threaded tests are
 * arranged so that their results hold whichever thread runs first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/Foundation/LatestValue.h"

namespace ombrelith::core {
namespace latest_value_tests {

using namespace std::chrono_literals;

TEST(LatestValue, SubscriberThatFallsBehindGetsOnlyTheNewest) {
  LatestValueBroadcaster<int> hub;
  auto stream = hub.subscribe();
  EXPECT_EQ(stream.tryNext(), std::nullopt);
  hub.publish(1);
  hub.publish(2);
  hub.publish(3);
  EXPECT_EQ(stream.next(), 3);
  EXPECT_EQ(stream.tryNext(), std::nullopt);  // read values are not handed out again
  hub.publish(4);
  EXPECT_EQ(stream.next(), 4);
}

// The hub remembers the last value for subscribers that come later: 8 here, while 7 is lost to
// them.
TEST(LatestValue, NewSubscriberGetsTheLatestAtOnce) {
  LatestValueBroadcaster<int> hub;
  EXPECT_EQ(hub.subscribe().tryNext(), std::nullopt);
  hub.publish(7);
  hub.publish(8);
  auto late = hub.subscribe();
  EXPECT_EQ(late.tryNext(), 8);
}

TEST(LatestValue, EachSubscriberReadsIndependently) {
  LatestValueBroadcaster<int> hub;
  auto a = hub.subscribe();
  auto b = hub.subscribe();
  hub.publish(1);
  EXPECT_EQ(a.next(), 1);
  hub.publish(2);
  EXPECT_EQ(a.next(), 2);
  // b never read the 1, so the 2 replaced it; a read both. What one subscriber has read does not
  // affect the other.
  EXPECT_EQ(b.next(), 2);
}

TEST(LatestValue, EndingAStreamRemovesTheSubscriber) {
  LatestValueBroadcaster<int> hub;
  auto kept = hub.subscribe();
  { auto dropped = hub.subscribe(); }
  auto cancelled = hub.subscribe();
  cancelled.cancel();
  // Three streams were made after the first line. One left by going out of scope and one by
  // cancel, so only kept remains.
  EXPECT_EQ(hub.subscriberCount(), 1u);
  hub.publish(1);
  EXPECT_EQ(cancelled.tryNext(), std::nullopt);
  EXPECT_TRUE(cancelled.isEnded());
  EXPECT_EQ(kept.tryNext(), 1);
}

TEST(LatestValue, WaitingReaderWakesOnPublishAndOnEnd) {
  LatestValueBroadcaster<int> hub;
  auto stream = hub.subscribe();
  auto first = std::async(std::launch::async, [&] { return stream.next(); });
  std::this_thread::sleep_for(20ms);  // lets the reader block; the result does not depend on it
  hub.publish(5);
  EXPECT_EQ(first.get(), 5);

  // No pause is needed: whether finish comes before or after the reader starts to wait, next
  // returns nothing.
  auto second = std::async(std::launch::async, [&] { return stream.next(); });
  hub.finish();
  EXPECT_EQ(second.get(), std::nullopt);
  EXPECT_TRUE(stream.isEnded());
  // Subscribing to a finished hub gives a stream that has already ended, so a late reader does not
  // wait for ever.
  EXPECT_TRUE(hub.subscribe().isEnded());
}

TEST(LatestValue, FinishStillHandsOutTheUnreadValue) {
  LatestValueBroadcaster<int> hub;
  auto stream = hub.subscribe();
  hub.publish(9);
  hub.finish();
  hub.publish(10);  // dropped
  // The end is seen only after the value that was still unread, so the last state published is not
  // lost.
  EXPECT_EQ(stream.next(), 9);
  EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(LatestValue, CancelFromAnotherThreadReleasesAWaitingReader) {
  LatestValueBroadcaster<int> hub;
  auto stream = hub.subscribe();
  auto waiting = std::async(std::launch::async, [&] { return stream.next(); });
  std::this_thread::sleep_for(20ms);
  stream.cancel();
  EXPECT_EQ(waiting.get(), std::nullopt);
  // The time limit keeps this call from hanging the test should a cancelled stream still wait.
  EXPECT_EQ(stream.next(10ms), std::nullopt);
}

// A subscriber with no thread of its own, as an interface model on the main
// thread is: its call-back only posts a read to its owner's queue, and the
// owner's loop (here the test) runs the queue later.
struct QueuedReader {
  // Guards posted only. The stream and received are used by the thread that runs the queue. The
  // stream is declared after mutex and posted, so it is destroyed, and unsubscribed, before what
  // its call-back uses.
  std::mutex mutex;
  std::vector<std::function<void()>> posted;
  LatestValueStream<std::shared_ptr<const std::string>> stream;
  std::vector<std::string> received;

  void subscribe(LatestValueBroadcaster<std::shared_ptr<const std::string>>& hub) {
    // With a value already in the hub, the call-back runs before this assignment is done. It must
    // therefore not touch stream itself; the posted call does so later.
    stream = hub.subscribe([this] {
      std::lock_guard lock(mutex);
      posted.push_back([this] {
        while (auto value = stream.tryNext()) received.push_back(**value);
      });
    });
  }
  // Runs what was posted; how many calls there were.
  std::size_t runPosted() {
    std::vector<std::function<void()>> calls;
    {
      // The calls are taken out under the lock but run without it, so one of them may post again
      // without a deadlock.
      std::lock_guard lock(mutex);
      calls.swap(posted);
    }
    for (auto& call : calls) call();
    return calls.size();
  }
};

std::shared_ptr<const std::string> shared(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

TEST(LatestValue, CallBackSubscriberReadsEveryNewestValueWithoutAThread) {
  LatestValueBroadcaster<std::shared_ptr<const std::string>> hub;
  hub.publish(shared("before"));
  QueuedReader reader;
  reader.subscribe(hub);
  EXPECT_EQ(reader.runPosted(), 1u);  // told at once of the value already there
  EXPECT_EQ(reader.received, std::vector<std::string>{"before"});

  hub.publish(shared("one"));
  EXPECT_EQ(reader.runPosted(), 1u);
  // Two values before the reader runs: one call, and only the newest is read.
  hub.publish(shared("two"));
  hub.publish(shared("three"));
  // One call for two values: after "two" the reader was already told, and it is not told again
  // until it has read. Reading "three" makes the call for "four" possible.
  EXPECT_EQ(reader.runPosted(), 1u);
  hub.publish(shared("four"));
  EXPECT_EQ(reader.runPosted(), 1u);
  EXPECT_EQ(reader.received, (std::vector<std::string>{"before", "one", "three", "four"}));

  reader.stream.cancel();
  hub.publish(shared("five"));
  EXPECT_EQ(reader.runPosted(), 0u);
  EXPECT_EQ(hub.subscriberCount(), 0u);
}

TEST(LatestValue, EverySubscriberSharesThePublishedValue) {
  LatestValueBroadcaster<std::shared_ptr<const std::string>> hub;
  auto a = hub.subscribe();
  auto b = hub.subscribe();
  auto value = shared("snapshot");
  hub.publish(value);
  auto late = hub.subscribe();
  // Comparing shared pointers compares addresses, so this proves that each subscriber gets the
  // same object and not a copy of the text.
  EXPECT_EQ(a.tryNext(), value);
  EXPECT_EQ(b.tryNext(), value);
  EXPECT_EQ(late.tryNext(), value);
}

TEST(LatestValue, FinishCallsBackSoTheReaderSeesTheEnd) {
  LatestValueBroadcaster<std::shared_ptr<const std::string>> hub;
  QueuedReader reader;
  reader.subscribe(hub);
  hub.publish(shared("last"));
  hub.finish();
  // At least one, since the end may or may not get a call of its own while the one for "last" is
  // still waiting.
  EXPECT_GE(reader.runPosted(), 1u);
  EXPECT_EQ(reader.received, std::vector<std::string>{"last"});
  EXPECT_TRUE(reader.stream.isEnded());
}

TEST(LatestValue, CallBackMayCancelItsOwnStream) {
  LatestValueBroadcaster<int> hub;
  LatestValueStream<int> stream;
  int calls = 0;
  stream = hub.subscribe([&] {
    ++calls;
    // Cancel waits for a running call-back, as the next test shows, but here it is called from
    // inside that call-back and must not wait for itself.
    stream.cancel();
  });
  hub.publish(1);
  hub.publish(2);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(stream.isEnded());
}

TEST(LatestValue, CancelWaitsForACallBackInProgress) {
  LatestValueBroadcaster<int> hub;
  std::promise<void> entered;
  std::promise<void> release;
  std::atomic<bool> callFinished{false};
  // The promises can be used only once, so this call-back may run only once; the test publishes a
  // single value.
  auto stream = hub.subscribe([&] {
    entered.set_value();
    release.get_future().wait();
    callFinished = true;
  });
  auto publisher = std::async(std::launch::async, [&] { hub.publish(1); });
  // From here on the call-back is known to be running and held at release, so cancel meets a call
  // in progress.
  entered.get_future().wait();
  auto canceller = std::async(std::launch::async, [&] {
    stream.cancel();
    return callFinished.load();  // true only if cancel waited for the call
  });
  release.set_value();
  EXPECT_TRUE(canceller.get());
  publisher.get();
}

}  // namespace latest_value_tests
}  // namespace ombrelith::core
