/*
 * Checks how microphone and camera sessions become calls, and how the time in calls is shared out
 * over days and apps. The first test goes from sensor sessions to calls; the second starts from
 * ready-made calls, so its totals do not depend on how calls are recognized. Sessions and calls
 * without an end are measured up to the now passed in.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Analyses/CallTime.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {
namespace call_time_tests {

using S = PrivacySensor;
const LocalCalendar berlin("Europe/Berlin");

Date local(int day, int hour, int minute = 0, int second = 0) {
  return berlin.date(2026, 3, day, hour, minute, second);
}

// An empty end means that the session is still going on, and an empty app that nobody knows who
// uses the sensor.
SensorSession session(S sensor, std::optional<std::string> app, Date start, std::optional<Date> end) {
  return {sensor, std::move(app), start, end};
}

TEST(CallTime, Calls) {
  const Date now = local(10, 18);
  struct Case {
    const char* what;
    std::vector<SensorSession> sessions;
    bool call;
  };
  // The microphone decides: 9:00:00 to 9:01:59 is 119 s and too short, 9:02:00 makes 120 s and is
  // enough, and three hours of camera alone are no call. Recorders and dictation are ruled out by
  // app id, while an unknown app still counts.
  const Case cases[] = {
      {"microphone 119 s", {session(S::microphone, "zoom", local(10, 9), local(10, 9, 1, 59))}, false},
      {"microphone 120 s", {session(S::microphone, "zoom", local(10, 9), local(10, 9, 2))}, true},
      {"camera alone", {session(S::camera, "zoom", local(10, 9), local(10, 12))}, false},
      {"camera and microphone",
       {session(S::camera, "zoom", local(10, 9), local(10, 10)),
        session(S::microphone, "zoom", local(10, 9), local(10, 10))},
       true},
      {"sound recorder by desktop id",
       {session(S::microphone, "org.gnome.SoundRecorder", local(10, 9), local(10, 10))},
       false},
      {"screen recorder by desktop id",
       {session(S::microphone, "com.obsproject.Studio", local(10, 9), local(10, 10))},
       false},
      {"recorder outside an app scope", {session(S::microphone, "other:pw-record", local(10, 9), local(10, 10))}, false},
      // The kernel's 15-byte cut of "simplescreenrecorder".
      {"executable name cut short", {session(S::microphone, "other:simplescreenrec", local(10, 9), local(10, 10))}, false},
      {"dictation", {session(S::microphone, "net.mkiol.SpeechNote", local(10, 9), local(10, 10))}, false},
      {"a call app outside a scope", {session(S::microphone, "other:zoom", local(10, 9), local(10, 10))}, true},
      {"no known app", {session(S::microphone, std::nullopt, local(10, 9), local(10, 10))}, true},
      {"still going", {session(S::microphone, "zoom", local(10, 17, 58), std::nullopt)}, true},
  };
  // Comparing the number of calls also shows that camera and microphone used together by one app
  // merge into a single call.
  for (const auto& c : cases) EXPECT_EQ(CallTime::calls(c.sessions, now).size(), c.call ? 1u : 0u) << c.what;
}

TEST(CallTime, PerDayAndByApp) {
  const Date now = local(10, 12);
  const std::vector<SensorMoment> calls{
      {"zoom", {S::microphone}, local(8, 23, 30), local(9, 0, 30)},
      {std::nullopt, {S::microphone}, local(10, 11), std::nullopt},  // going on: counts up to now
      {"meet", {S::microphone}, local(2, 10), local(2, 11)},         // before the week asked for
      {"teams", {S::microphone}, local(9, 10), local(9, 10, 30)},
  };
  // Seven days that include today, the 10th, begin on the 4th; days without calls are present with
  // 0 seconds.
  const auto days = CallTime::perDay(calls, 7, now, berlin);
  ASSERT_EQ(days.size(), 7u);
  EXPECT_EQ(days.front().day, berlin.date(2026, 3, 4));
  EXPECT_EQ(days.back(), (DayTotal{berlin.date(2026, 3, 10), 3600}));
  // The call from 23:30 to 0:30 is split at midnight: 1800 s fall on the 8th and 1800 s on the
  // 9th, where the half hour of teams is added.
  EXPECT_EQ(days[4], (DayTotal{berlin.date(2026, 3, 8), 1800}));
  EXPECT_EQ(days[5], (DayTotal{berlin.date(2026, 3, 9), 1800 + 1800}));
  EXPECT_EQ(days[0].seconds, 0);
  // Zero or negative day counts give an empty list instead of an error.
  EXPECT_TRUE(CallTime::perDay(calls, 0, now, berlin).empty());
  EXPECT_TRUE(CallTime::perDay(calls, -3, now, berlin).empty());

  // From the 9th: the 23:30 call counts only from midnight; zoom and teams
  // tie and come by bundle identifier; the app-less call comes last.
  EXPECT_EQ(CallTime::byApp(calls, local(9, 0), now),
            (std::vector<CallTime::AppSeconds>{{"teams", 1800}, {"zoom", 1800}, {std::nullopt, 3600}}));
}

}  // namespace call_time_tests
}  // namespace ombrelith::core
