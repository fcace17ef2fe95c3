#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "Core/Foundation/LatestValue.h"

namespace ombrelith::core {
namespace {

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
  EXPECT_EQ(b.next(), 2);
}

TEST(LatestValue, EndingAStreamRemovesTheSubscriber) {
  LatestValueBroadcaster<int> hub;
  auto kept = hub.subscribe();
  { auto dropped = hub.subscribe(); }
  auto cancelled = hub.subscribe();
  cancelled.cancel();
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

  auto second = std::async(std::launch::async, [&] { return stream.next(); });
  hub.finish();
  EXPECT_EQ(second.get(), std::nullopt);
  EXPECT_TRUE(stream.isEnded());
  EXPECT_TRUE(hub.subscribe().isEnded());
}

TEST(LatestValue, FinishStillHandsOutTheUnreadValue) {
  LatestValueBroadcaster<int> hub;
  auto stream = hub.subscribe();
  hub.publish(9);
  hub.finish();
  hub.publish(10);  // dropped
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
  EXPECT_EQ(stream.next(10ms), std::nullopt);
}

}  // namespace
}  // namespace ombrelith::core
