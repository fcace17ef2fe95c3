#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "OmbrelithHelper/IdleTracker.h"

namespace ombrelith::helper {
namespace idle_tracker_tests {

using namespace std::chrono_literals;
using Verdict = IdleTracker::Verdict;

// Plays connection events at seconds after start and answers when and how the
// helper would exit, stepping through time the way the serving loop does.
struct Exit {
  std::chrono::seconds at;
  Verdict verdict;
  friend bool operator==(const Exit&, const Exit&) = default;
};

struct Event {
  std::chrono::seconds at;
  bool opens;
};

std::optional<Exit> play(const std::vector<Event>& events, std::chrono::seconds horizon = 120s) {
  const auto start = IdleTracker::Clock::time_point{} + 1000s;
  IdleTracker tracker(start);
  std::size_t next = 0;
  for (auto t = 0s; t <= horizon; ++t) {
    for (; next < events.size() && events[next].at == t; ++next) {
      if (events[next].opens) tracker.connectionOpened();
      else tracker.connectionEnded(start + t);
    }
    if (auto verdict = tracker.runDueChecks(start + t); verdict != Verdict::stay) return Exit{t, verdict};
  }
  return std::nullopt;
}

TEST(IdleTracker, ExitsOnlyWhenNobodyIsLeft) {
  struct Case {
    const char* what;
    std::vector<Event> events;
    std::optional<Exit> exit;
  };
  const Case cases[] = {
      {"never used", {}, Exit{30s, Verdict::neverUsed}},
      {"a client from 5 s to 8 s", {{5s, true}, {8s, false}}, Exit{18s, Verdict::drained}},
      {"a second client inside the wait",
       {{5s, true}, {8s, false}, {12s, true}, {14s, false}},
       Exit{24s, Verdict::drained}},
      {"two clients, one leaves", {{2s, true}, {3s, true}, {4s, false}, {40s, false}}, Exit{50s, Verdict::drained}},
      {"still connected at 30 s", {{29s, true}}, std::nullopt},
      {"connected across the launch check", {{25s, true}, {35s, false}}, Exit{45s, Verdict::drained}},
      // A refused peer is counted as accepted and then ended like any other.
      {"a refused peer at 1 s", {{1s, true}, {1s, false}}, Exit{11s, Verdict::drained}},
  };
  for (const auto& c : cases) EXPECT_EQ(play(c.events), c.exit) << c.what;
}

TEST(IdleTracker, NextCheckIsTheEarliestPending) {
  const auto start = IdleTracker::Clock::time_point{} + 1000s;
  IdleTracker tracker(start);
  EXPECT_EQ(tracker.nextCheck(), start + 30s);
  tracker.connectionOpened();
  tracker.connectionEnded(start + 5s);
  EXPECT_EQ(tracker.nextCheck(), start + 15s);
  EXPECT_EQ(tracker.runDueChecks(start + 15s), Verdict::drained);
  EXPECT_EQ(tracker.nextCheck(), start + 30s);
  EXPECT_EQ(tracker.runDueChecks(start + 30s), Verdict::stay);  // a client came: the launch check stands aside
  EXPECT_EQ(tracker.nextCheck(), std::nullopt);
}

}  // namespace idle_tracker_tests
}  // namespace ombrelith::helper
