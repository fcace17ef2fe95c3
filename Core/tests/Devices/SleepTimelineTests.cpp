#include <gtest/gtest.h>

#include <algorithm>

#include "Core/Devices/SleepTimeline.h"

namespace ombrelith::core {
namespace sleep_timeline_tests {

Date at(double seconds) { return dateFromReference(seconds); }
PowerEvent sleepAt(double s) { return {at(s), PowerEvent::Kind::sleep, std::nullopt}; }
PowerEvent wakeAt(double s) { return {at(s), PowerEvent::Kind::wake, "rtc"}; }

using Intervals = std::vector<std::pair<double, double>>;

Intervals asleep(const std::vector<PowerEvent>& events, double from, double to, std::optional<double> until) {
  std::optional<Date> ongoing;
  if (until) ongoing = at(*until);
  Intervals out;
  for (const auto& i : SleepTimeline::asleep(events, at(from), at(to), ongoing))
    out.emplace_back(referenceSeconds(i.start), referenceSeconds(i.end));
  return out;
}

TEST(SleepTimeline, IntervalsInsideTheWindow) {
  struct Case {
    const char* what;
    std::vector<PowerEvent> events;
    std::optional<double> ongoingUntil;
    Intervals expected;
  };
  // The window is [100, 200].
  const Case cases[] = {
      {"no events", {}, 300, {}},
      {"one night", {sleepAt(110), wakeAt(150)}, std::nullopt, {{110, 150}}},
      {"out of order", {wakeAt(150), wakeAt(190), sleepAt(110), sleepAt(170)}, std::nullopt, {{110, 150}, {170, 190}}},
      {"a wake without a sleep, and a second wake",
       {wakeAt(120), sleepAt(130), wakeAt(140), wakeAt(160)},
       std::nullopt,
       {{130, 140}}},
      {"two sleeps then one wake", {sleepAt(110), sleepAt(130), wakeAt(150)}, std::nullopt, {{130, 150}}},
      {"a wake at the sleep's instant", {sleepAt(120), wakeAt(120)}, std::nullopt, {}},
      {"wholly before the window", {sleepAt(10), wakeAt(50)}, std::nullopt, {}},
      {"wholly after the window", {sleepAt(210), wakeAt(250)}, std::nullopt, {}},
      {"begun before the window", {sleepAt(50), wakeAt(130)}, std::nullopt, {{100, 130}}},
      {"ended after the window", {sleepAt(180), wakeAt(260)}, std::nullopt, {{180, 200}}},
      {"still asleep, no end given", {sleepAt(150)}, std::nullopt, {}},
      {"still asleep until now", {sleepAt(150)}, 170, {{150, 170}}},
      {"still asleep past the window", {sleepAt(150)}, 400, {{150, 200}}},
      {"now before the trailing sleep", {sleepAt(150)}, 140, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(asleep(c.events, 100, 200, c.ongoingUntil), c.expected) << c.what;
}

TEST(SleepTimeline, OrderOfEqualTimesIsKept) {
  // A sleep and a wake at one instant, given wake first: the wake closes
  // nothing, and the sleep stays open.
  EXPECT_EQ(asleep({wakeAt(120), sleepAt(120), wakeAt(150)}, 100, 200, std::nullopt), (Intervals{{120, 150}}));
  EXPECT_EQ(asleep({sleepAt(110), sleepAt(120), wakeAt(120)}, 100, 200, std::nullopt), Intervals{});
}

TEST(SleepTimeline, IntervalsAddUpToTheTimeAsleep) {
  const auto intervals =
      SleepTimeline::asleep({sleepAt(0), wakeAt(3600), sleepAt(7200), wakeAt(9000)}, at(0), at(6 * 3600), std::nullopt);
  double total = 0;
  for (const auto& i : intervals) total += i.seconds();
  EXPECT_DOUBLE_EQ(total, 5400);
}

}  // namespace sleep_timeline_tests
}  // namespace ombrelith::core
