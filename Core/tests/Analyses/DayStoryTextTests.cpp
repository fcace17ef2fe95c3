/*
 * Pins the English wording of the day's story on two levels. The first test goes through the event
 * kinds one at a time and checks the sentence from englishText together with the short code. The
 * second builds a DayStoryResult by hand and checks how englishLines puts the times before that
 * sentence and the apps after it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Analyses/DayEvent.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {
namespace day_story_text_tests {

TEST(DayStoryText, SentencesOfEveryKind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const AppIdentity app{"a", "A", std::nullopt, "a", AppIdentity::Kind::app};
  struct SentenceCase {
    DayEvent::Kind kind;
    std::string text;
    std::string_view code;
  };
  // Halves round up: 87.5 becomes 88, and 40.5 becomes 41, where rounding to even would give 40.
  // Missing values drop their part of the sentence, as in a plain \"Unplugged\", but a slowdown
  // without causes keeps its colon and space. 1e300 bytes is held near the largest signed 64-bit
  // number, about 9.22e18, which reads as 9200 PB.
  const SentenceCase cases[] = {
      {DayEvent::Wake{}, "Woke up", "wake"},
      {DayEvent::Wake{WakeCause::lid}, "Woke up (lid opened)", "wake"},
      {DayEvent::Busy{87.5}, "Busy, the processor up to 88%", "busy"},
      {DayEvent::Busy{86.4}, "Busy, the processor up to 86%", "busy"},
      {DayEvent::Slowdown{}, "Slowdown: ", "slowdown"},
      {DayEvent::Slowdown{{SlowSpell::Cause::memory, SlowSpell::Cause::heat}},
       "Slowdown: memory ran short, slowed down to stay cool", "slowdown"},
      {DayEvent::Unplugged{}, "Unplugged", "unplugged"},
      {DayEvent::PluggedIn{40.5}, "Plugged in at 41%", "plugged_in"},
      {DayEvent::Download{0}, "Downloaded Zero KB", "download"},
      {DayEvent::Download{2'100'000'000.7}, "Downloaded 2.1 GB", "download"},
      // Figures that are no number or beyond any integer never reach the conversion.
      {DayEvent::Download{nan}, "Downloaded Zero KB", "download"},
      {DayEvent::Download{std::numeric_limits<double>::infinity()}, "Downloaded Zero KB", "download"},
      {DayEvent::Download{1e300}, "Downloaded 9200 PB", "download"},
      {DayEvent::AlertFired{"CPU", app, 1}, "CPU", "alert"},
      {DayEvent::AlertFired{"CPU", app, 3}, "CPU \u00d73", "alert"},
      {DayEvent::Crash{"Mail", true}, "Mail stopped responding", "crash"},
      {DayEvent::Agent{"Claude", ""}, "Claude", "agent"},
      {DayEvent::Agent{"Claude", "web"}, "Claude in web", "agent"},
      {DayEvent::Network{NetworkKind::wifi}, "On wifi", "network"},
      {DayEvent::Note{UUID{}, "hi"}, "Note: hi", "note"},
      {DayEvent::Sensor{{PrivacySensor::camera, PrivacySensor::microphone}, std::nullopt},
       "An app used the camera and microphone", "sensor"},
      {DayEvent::Sleep{}, "Went to sleep", "sleep"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(englishText(c.kind), c.text);
    // The code depends on the kind alone, so cases with different values share one.
    EXPECT_EQ(code(c.kind), c.code);
  }
}

TEST(DayStoryText, LinesJoinTimesWithAnEnDashAndNameTheApps) {
  DayStoryResult story;
  EXPECT_TRUE(story.englishLines(LocalCalendar("UTC")).empty());
  // One to two o'clock in UTC, which the calendar passed below leaves unshifted.
  const DayEvent busy{dateFromReference(3600), dateFromReference(7200), DayEvent::Busy{88}};
  story.events = {busy, {dateFromReference(9000), std::nullopt, DayEvent::Sleep{}}};
  // Apps are looked up by event id, so the key has to come from the very event placed in the list.
  story.apps[busy.id()] = {AppIdentity{"a", "A", {}, "a", AppIdentity::Kind::app},
                           AppIdentity{"b", "B", {}, "b", AppIdentity::Kind::app}};
  const auto lines = story.englishLines(LocalCalendar("UTC"));
  ASSERT_EQ(lines.size(), 2u);
  // Looks for the dash alone and leaves the clock format open. An event without an end must not
  // contain one.
  EXPECT_NE(lines[0].find("\u2013"), std::string::npos);
  EXPECT_TRUE(lines[0].ends_with(": Busy, the processor up to 88% (A, B)")) << lines[0];
  EXPECT_EQ(lines[1].find("\u2013"), std::string::npos);
  EXPECT_TRUE(lines[1].ends_with(": Went to sleep")) << lines[1];
}

}  // namespace day_story_text_tests
}  // namespace ombrelith::core
