/*
 * Checks how SensorMoment::moments merges the sensor sessions of one app into moments, and how a
 * moment's id is formed. Sessions built by the small helpers go in with a fixed now of 10:00, and
 * the resulting list, latest start first, is compared whole with the expected one. A further test
 * feeds one mixed list in more than one order and expects equal results.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Core/Privacy/SensorMoments.h"

namespace ombrelith::core {
namespace sensor_moments_tests {

using S = PrivacySensor;

// Counts from a whole number of days after the Unix epoch, so at(9, 10) is 9:10 UTC.
Date at(int hour, int minute = 0, int second = 0) {
  return ReferenceClock::fromUnixSeconds(1797379200.0 + hour * 3600 + minute * 60 + second);
}

SensorSession session(S sensor, std::optional<std::string> app, Date start, std::optional<Date> end) {
  return SensorSession{sensor, std::move(app), start, end};
}
// The sensors are compared as an ordered list: camera comes before microphone, and microphone
// before screen, whichever session began first.
SensorMoment moment(std::optional<std::string> app, std::vector<S> sensors, Date start, std::optional<Date> end) {
  return SensorMoment{std::move(app), std::move(sensors), start, end};
}

TEST(SensorMoments, JoinsOverlappingSessionsOfOneApp) {
  struct Case {
    const char* what;
    std::vector<SensorSession> sessions;
    std::vector<SensorMoment> expected;
  };
  // Time and app decide about joining, not the sensor. A session starting at 9:10 joins one that
  // ended at 9:10, while one starting five seconds later opens a second moment. The open
  // microphone session has no end to leave a gap after, so it takes in the camera at 9:30 and
  // stays open.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"location never makes a moment", {session(S::location, "A", at(9), at(9, 10))}, {}},
      {"overlap",
       {session(S::camera, "A", at(9), at(9, 40)), session(S::microphone, "A", at(9, 5), at(9, 45))},
       {moment("A", {S::camera, S::microphone}, at(9), at(9, 45))}},
      {"touching joins",
       {session(S::microphone, "A", at(9), at(9, 10)), session(S::camera, "A", at(9, 10), at(9, 20))},
       {moment("A", {S::camera, S::microphone}, at(9), at(9, 20))}},
      {"any gap separates",
       {session(S::camera, "A", at(9), at(9, 10)), session(S::camera, "A", at(9, 10, 5), at(9, 20))},
       {moment("A", {S::camera}, at(9, 10, 5), at(9, 20)), moment("A", {S::camera}, at(9), at(9, 10))}},
      {"an open moment takes later sessions",
       {session(S::microphone, "A", at(9), std::nullopt), session(S::camera, "A", at(9, 30), at(9, 40))},
       {moment("A", {S::camera, S::microphone}, at(9), std::nullopt)}},
      {"different apps stay apart",
       {session(S::microphone, "A", at(9), at(9, 30)), session(S::camera, "B", at(9, 10), at(9, 20))},
       {moment("B", {S::camera}, at(9, 10), at(9, 20)), moment("A", {S::microphone}, at(9), at(9, 30))}},
      {"the later end wins",
       {session(S::screen, "A", at(9), at(9, 5)), session(S::microphone, "A", at(9, 1), at(9, 2))},
       {moment("A", {S::microphone, S::screen}, at(9), at(9, 5))}},
      {"no app joins no app, whatever the sensors",
       {session(S::screen, std::nullopt, at(9), at(9, 5)), session(S::camera, std::nullopt, at(9, 1), at(9, 8))},
       {moment(std::nullopt, {S::camera, S::screen}, at(9), at(9, 8))}},
      {"no app and an app stay apart",
       {session(S::camera, std::nullopt, at(9), at(9, 5)), session(S::camera, "A", at(9, 1), at(9, 8))},
       {moment("A", {S::camera}, at(9, 1), at(9, 8)), moment(std::nullopt, {S::camera}, at(9), at(9, 5))}},
  };
  for (const auto& c : cases) EXPECT_EQ(SensorMoment::moments(c.sessions, at(10)), c.expected) << c.what;
}

TEST(SensorMoments, InputOrderDoesNotMatter) {
  std::vector<SensorSession> sessions{
      session(S::camera, "A", at(9), at(9, 40)),     session(S::microphone, "A", at(9, 5), at(9, 45)),
      session(S::screen, "B", at(9, 50), at(9, 55)), session(S::microphone, "A", at(9, 45), std::nullopt),
      session(S::location, "A", at(8), at(11)),
  };
  // Camera and microphone of A overlap until 9:45, and the open microphone session starts at
  // exactly 9:45 and joins them. The location session adds nothing although it spans 8:00 to
  // 11:00. That leaves two moments, B's first because it starts later.
  auto expected = SensorMoment::moments(sessions, at(10));
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(expected[1], moment("A", {S::camera, S::microphone}, at(9), std::nullopt));
  std::sort(sessions.begin(), sessions.end(), [](const auto& a, const auto& b) { return a.start > b.start; });
  do {
    EXPECT_EQ(SensorMoment::moments(sessions, at(10)), expected);
  } while (std::next_permutation(sessions.begin(), sessions.end(), [](const auto& a, const auto& b) {
    return std::pair(a.start, a.sensor) < std::pair(b.start, b.sensor);
  }));
}

// The id is the app, a colon and the start in Unix seconds, written with a decimal even when
// whole. Without an app the part before the colon is empty.
TEST(SensorMoments, Identity) {
  EXPECT_EQ(moment("A", {S::camera}, ReferenceClock::fromUnixSeconds(1797450855), std::nullopt).id(),
            "A:1797450855.0");
  EXPECT_EQ(moment(std::nullopt, {S::camera}, ReferenceClock::fromUnixSeconds(1797450855.5), std::nullopt).id(),
            ":1797450855.5");
}

}  // namespace sensor_moments_tests
}  // namespace ombrelith::core
