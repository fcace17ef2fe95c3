/*
 * Checks how log messages that list the sensors in use become changes sorted by time, each holding
 * the whole set of uses from then on. activeUses() reads one message, parse() a whole ndjson
 * output, and changes() runs the log tool and parses what it prints. A message that can't be read
 * is nullopt for activeUses() and is left out by parse(), whereas a readable empty list stays as a
 * change to nothing in use.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Testing/LogCapture.h"
#include "LogFixtures.h"
#include "PrivateAPIs/SensorIndicatorLog.h"

namespace ombrelith::privateapis {
namespace sensor_indicator_log_tests {

using core::PrivacySensor;
using core::SensorChange;
using core::SensorUse;
using testing::utc;
using Uses = std::set<SensorUse>;

TEST(SensorIndicatorLog, ParsesTheIndicatorLogicsOutput) {
  // Sorted by time; a line without the marker, and one with text after the
  // list, are skipped; codes without an app or with an unknown sensor drop
  // out of their list; two lines of one time keep the log's order.
  const std::vector<SensorChange> expected{
      {utc(2026, 3, 14, 9, 0, 0, 500000), Uses{{PrivacySensor::microphone, "us.zoom.xos"}}},
      {utc(2026, 3, 14, 9, 0, 5), Uses{{PrivacySensor::camera, "us.zoom.xos"}, {PrivacySensor::microphone, "us.zoom.xos"}}},
      {utc(2026, 3, 14, 9, 31, 10),
       Uses{{PrivacySensor::screen, "com.apple.screencaptureui"}, {PrivacySensor::microphone, "com.apple.FaceTime"}}},
      {utc(2026, 3, 14, 9, 31, 10), Uses{}},
  };
  EXPECT_EQ(SensorIndicatorLog::parse(testing::readFixture("log/sensor-indicators-ndjson.txt")), expected);
  EXPECT_EQ(SensorIndicatorLog::parse(""), std::vector<SensorChange>{});
}

// A code is split at its first colon, so "mic:com.example:helper:2" gives the microphone and the
// app com.example:helper:2. A code with an unknown sensor, no colon or no app drops out alone, but
// an element that isn't a string, like the 1 in ["cam:a",1], spoils the whole list. A space after
// the list is accepted, other text is not.
TEST(SensorIndicatorLog, ActiveUsesOfAMessage) {
  const std::string marker(SensorIndicatorLog::marker);
  struct Case {
    std::string message;
    std::optional<Uses> uses;
  } cases[] = {
      {marker + "[]", Uses{}},
      {marker + "[\"cam:\",\"mic:\"]", Uses{}},  // no app: nothing in use that counts
      {marker + "[\"gps:com.apple.Maps\",\"CAM:x\",\"cam\"]", Uses{}},
      {marker + "[\"mic:a.b\",\"mic:a.b\"]", Uses{{PrivacySensor::microphone, "a.b"}}},
      {marker + "[\"mic:com.example:helper:2\"]", Uses{{PrivacySensor::microphone, "com.example:helper:2"}}},
      {marker + "[\"loc:com.apple.Maps\"] ", Uses{{PrivacySensor::location, "com.apple.Maps"}}},
      {"-[SensorIndicators update] " + marker + "[\"scr:x\"]", Uses{{PrivacySensor::screen, "x"}}},
      {marker + "[\"cam:a\"] then " + marker + "[\"mic:b\"]", std::nullopt},  // all after the first marker
      {marker + "[\"cam:a\",1]", std::nullopt},
      {marker + "{\"cam\":\"a\"}", std::nullopt},
      {marker + "\"cam:a\"", std::nullopt},
      {marker + "[\"cam:a\"", std::nullopt},
      {marker + "[\"cam:a\"] (1 item)", std::nullopt},
      {marker, std::nullopt},
      {"active activity attributions changed to [\"cam:a\"]", std::nullopt},
      {"Sensor indicator state: idle", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SensorIndicatorLog::activeUses(c.message), c.uses) << c.message;
}

TEST(SensorIndicatorLog, RunsTheToolWithItsPredicate) {
  // The predicate admits only messages that begin with the quoted text, while activeUses() also
  // accepts text in front of its marker.
  EXPECT_EQ(SensorIndicatorLog::predicate(),
            "subsystem == \"com.apple.controlcenter\" AND category == \"sensor-indicators\" AND eventMessage "
            "BEGINSWITH \"Active activity attributions changed to \"");
  testing::TestFolder folder;
  const auto tool = testing::fakeLogTool(folder, "log/sensor-indicators-ndjson.txt");

  const auto from = utc(2026, 3, 14, 9, 0, 0), to = utc(2026, 3, 14, 10, 0, 0);
  auto changes = SensorIndicatorLog::changes(from, to, tool.native());
  ASSERT_TRUE(changes);
  // The two changes at 09:31:10 count separately; equal times are not merged.
  EXPECT_EQ(changes->size(), 4u);
  EXPECT_EQ(testing::passedArguments(folder), logShowArguments(from, to, SensorIndicatorLog::predicate()));
}

TEST(SensorIndicatorLog, WithoutTheToolNothing) {
  testing::LogCapture log{"privateapis", "sensor-indicators"};
  static int run = 0;
  // The counter gives each run of the test in one process a new path, because a path already
  // reported would add no line and the count below would be 0.
  const std::string tool = "/nonexistent/sensor-log-" + std::to_string(++run) + "/log";
  auto now = core::ReferenceClock::now();
  EXPECT_EQ(SensorIndicatorLog::changes(now - std::chrono::hours(1), now, tool), std::nullopt);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(SensorIndicatorLog, ThisMachinesLog) {
  // Where the tool is missing the live read answers nothing; where it is
  // there it answers.
  auto now = core::ReferenceClock::now();
  auto answer = SensorIndicatorLog::changes(now - std::chrono::minutes(5), now);
  EXPECT_EQ(answer.has_value(), std::filesystem::exists(logToolPath)) << logToolPath;
}

}  // namespace sensor_indicator_log_tests
}  // namespace ombrelith::privateapis
