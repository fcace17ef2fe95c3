/*
 * Checks how SensorSessions turns a list of changes into sessions, and sessions into totals per
 * sensor and app. Changes go through sessions, which pairs each use's appearance with its
 * disappearance inside a window, and totals then sums the parts of such sessions that fall between
 * the window's start and now. Both take now as an argument, so the results do not depend on the
 * real clock. The last test runs the two steps in a row on times that are not numbers.
 */
#include <gtest/gtest.h>

#include "Core/Privacy/SensorSessions.h"

namespace ombrelith::core {
namespace sensor_sessions_tests {

using S = PrivacySensor;

// A clock time on one day.
Date at(int hour, int minute = 0, int second = 0) {
  return ReferenceClock::fromUnixSeconds(1797379200.0 + hour * 3600 + minute * 60 + second);
}

// The set holds all uses in force from this time on, not the difference from the change before; an
// empty set ends everything.
SensorChange change(Date when, std::set<SensorUse> active) { return SensorChange{when, std::move(active)}; }
SensorUse use(S sensor, std::optional<std::string> app) { return SensorUse{sensor, std::move(app)}; }
SensorSession session(S sensor, std::optional<std::string> app, Date start, std::optional<Date> end) {
  return SensorSession{sensor, std::move(app), start, end};
}

const SensorUse camA = use(S::camera, "A");

TEST(SensorSessions, BuildsJoinsAndOrdersSessions) {
  struct Case {
    const char* what;
    std::vector<SensorChange> changes;
    Date from;
    std::vector<SensorSession> expected;
  };
  // A session ends at the first change that lacks its use. Two sessions of the same sensor and app
  // merge when the gap is under 30 seconds: off at 9:10:00 and on at 9:10:20 gives one session, on
  // at 9:10:30 gives two. A session that ended at or before the window's start is dropped, but one
  // reaching into the window keeps its earlier start. Later starts come first.
  const Case cases[] = {
      {"nothing", {}, at(8), {}},
      {"a second sensor joins and both end",
       {change(at(9), {camA}), change(at(9, 10), {camA, use(S::microphone, "A")}), change(at(9, 20), {})},
       at(8),
       {session(S::microphone, "A", at(9, 10), at(9, 20)), session(S::camera, "A", at(9), at(9, 20))}},
      {"a gap of 20 seconds joins",
       {change(at(9), {camA}), change(at(9, 10), {}), change(at(9, 10, 20), {camA}), change(at(9, 30), {})},
       at(8),
       {session(S::camera, "A", at(9), at(9, 30))}},
      {"a gap of exactly 30 seconds does not join",
       {change(at(9), {camA}), change(at(9, 10), {}), change(at(9, 10, 30), {camA}), change(at(9, 30), {})},
       at(8),
       {session(S::camera, "A", at(9, 10, 30), at(9, 30)), session(S::camera, "A", at(9), at(9, 10))}},
      {"different apps never join",
       {change(at(9), {camA}), change(at(9, 10), {}), change(at(9, 10, 20), {use(S::camera, "B")})},
       at(8),
       {session(S::camera, "B", at(9, 10, 20), std::nullopt), session(S::camera, "A", at(9), at(9, 10))}},
      {"joining into an open session leaves it open",
       {change(at(9), {camA}), change(at(9, 10), {}), change(at(9, 10, 5), {camA})},
       at(8),
       {session(S::camera, "A", at(9), std::nullopt)}},
      {"ended before the window", {change(at(9), {camA}), change(at(9, 10), {})}, at(9, 30), {}},
      {"ended exactly at the window's start", {change(at(9), {camA}), change(at(9, 30), {})}, at(9, 30), {}},
      {"began before the window keeps its start",
       {change(at(9), {camA}), change(at(9, 40), {})},
       at(9, 30),
       {session(S::camera, "A", at(9), at(9, 40))}},
      {"same start: later sensor first",
       {change(at(9), {camA, use(S::location, "A")}), change(at(9, 5), {})},
       at(8),
       {session(S::location, "A", at(9), at(9, 5)), session(S::camera, "A", at(9), at(9, 5))}},
      {"changes out of order are sorted by time",
       {change(at(9, 20), {}), change(at(9), {camA})},
       at(8),
       {session(S::camera, "A", at(9), at(9, 20))}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SensorSessions::sessions(c.changes, c.from, at(10)), c.expected) << c.what;
}

TEST(SensorSessions, OpenSessionLengthRunsToNow) {
  auto sessions = SensorSessions::sessions({change(at(9), {use(S::microphone, "A")})}, at(8), at(10));
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0], session(S::microphone, "A", at(9), std::nullopt));
  EXPECT_EQ(sessions[0].length(at(10)), 3600);
  // A closed session ignores the time passed in: 9:00 to 9:01 is 60 seconds even when asked at
  // 10:00.
  EXPECT_EQ(session(S::camera, "A", at(9), at(9, 1)).length(at(10)), 60);
}

TEST(SensorSessions, Identities) {
  EXPECT_EQ(session(S::camera, "A", ReferenceClock::fromUnixSeconds(1797450855), std::nullopt).id(),
            "cam:A:1797450855.0");
  EXPECT_EQ(session(S::microphone, std::nullopt, ReferenceClock::fromUnixSeconds(1797450855.25), at(9)).id(),
            "mic::1797450855.25");
  // A total can cover several sessions, so its id holds no time. The outer parentheses keep the
  // commas in the braces from splitting the macro's arguments.
  EXPECT_EQ((SensorTotal{S::screen, "A", 1, 1, at(9)}.id()), "scr:A");
  EXPECT_EQ((SensorTotal{S::location, std::nullopt, 1, 1, at(9)}.id()), "loc:");
}

TEST(SensorSessions, TotalsWithinTheWindow) {
  struct Case {
    const char* what;
    std::vector<SensorSession> sessions;
    Date from;
    Date now;
    std::vector<SensorTotal> expected;
  };
  // The numbers in a total are its seconds and its count of sessions. The window from 8:30 takes
  // 30 minutes of the first session and 10 of the second: 2400 seconds. Seconds stop at now but
  // the last use does not, so 9:00 to 10:30 counts 3600 and keeps 10:30. Equal seconds are ordered
  // by app, an absent one first.
  const Case cases[] = {
      {"nothing", {}, at(8), at(10), {}},
      {"parts inside the window are summed",
       {session(S::camera, "A", at(8), at(9)), session(S::camera, "A", at(9, 30), at(9, 40))},
       at(8, 30),
       at(10),
       {SensorTotal{S::camera, "A", 2400, 2, at(9, 40)}}},
      {"an open session runs to now",
       {session(S::camera, "A", at(9, 50), std::nullopt)},
       at(9),
       at(10),
       {SensorTotal{S::camera, "A", 600, 1, at(10)}}},
      {"a session ending exactly at the window's start is skipped",
       {session(S::camera, "A", at(8), at(9))},
       at(9),
       at(10),
       {}},
      {"the window starts after now", {session(S::camera, "A", at(8), at(9))}, at(11), at(10), {}},
      {"last use is the session's end, not cut at now",
       {session(S::microphone, "A", at(9), at(10, 30))},
       at(8),
       at(10),
       {SensorTotal{S::microphone, "A", 3600, 1, at(10, 30)}}},
      {"most seconds first, then by app, no app first",
       {session(S::camera, "A", at(9), at(9, 0, 100)), session(S::camera, "B", at(9), at(9, 0, 100)),
        session(S::camera, "C", at(9), at(9, 0, 300)), session(S::camera, std::nullopt, at(9), at(9, 0, 100))},
       at(8),
       at(10),
       {SensorTotal{S::camera, "C", 300, 1, at(9, 0, 300)}, SensorTotal{S::camera, std::nullopt, 100, 1, at(9, 0, 100)},
        SensorTotal{S::camera, "A", 100, 1, at(9, 0, 100)}, SensorTotal{S::camera, "B", 100, 1, at(9, 0, 100)}}},
  };
  for (const auto& c : cases) EXPECT_EQ(SensorSessions::totals(c.sessions, c.from, c.now), c.expected) << c.what;
}

TEST(SensorSessions, UnreadableTimesDoNotBreakTheOrder) {
  // Less-than is false both ways between NaN and a number, so sorting on it alone gives no
  // consistent order, which std::sort does not allow. Every third change below has such a time,
  // and so does the window's start for the totals.
  const Date nan = dateFromReference(std::numeric_limits<double>::quiet_NaN());
  std::vector<SensorChange> changes;
  for (int i = 0; i < 40; ++i)
    changes.push_back(change(i % 3 == 0 ? nan : at(9, i), {use(S::camera, std::to_string(i % 5))}));
  auto sessions = SensorSessions::sessions(changes, at(8), at(10));
  auto totals = SensorSessions::totals(sessions, dateFromReference(std::numeric_limits<double>::quiet_NaN()), at(10));
  // There is one sensor and five app names, "0" to "4", so a sixth total would mean that an app
  // was listed twice.
  EXPECT_LE(totals.size(), 5u);
}

}  // namespace sensor_sessions_tests
}  // namespace ombrelith::core
