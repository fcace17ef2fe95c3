#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "Sampling/LivePresenting.h"
#include "Testing/Fixtures.h"

namespace ombrelith::sampling {
namespace live_presenting_tests {

using Sensor = core::PrivacySensor;

// The fixture trees alone decide: no sound server answers.
const LivePresenting::MicrophoneServer noSoundServer = [] { return std::optional<bool>(); };

platform::SystemRoots presentingRoots(const char* name) {
  return platform::SystemRoots::under(ombrelith::testing::fixtures / "device-use" / name);
}

TEST(LivePresenting, ACallIsAMicrophoneOrACameraInUse) {
  struct Case {
    const char* tree;
    std::optional<core::PresentingReason> reason;
    std::set<Sensor> sensors;
  };
  const Case cases[] = {
      {"camera", core::PresentingReason::call, {Sensor::camera, Sensor::microphone}},
      {"microphone-only", core::PresentingReason::call, {Sensor::microphone}},
      {"camera-only", core::PresentingReason::call, {Sensor::camera}},
      {"nothing-here", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LivePresenting(presentingRoots(c.tree), noSoundServer).reason(), c.reason) << c.tree;
    EXPECT_EQ(LiveSensorActivity(presentingRoots(c.tree), {}, noSoundServer).sensorsInUse(), c.sensors) << c.tree;
  }
}

TEST(LivePresenting, TheSoundServersAnswerOnTheMicrophoneWins) {
  struct Case {
    const char* tree;
    std::optional<bool> server;
    bool inUse;
  };
  const Case cases[] = {
      {"nothing-here", true, true},             // recording through the server, cards idle
      {"microphone-only", false, false},        // a card's stream runs for the server alone
      {"microphone-only", std::nullopt, true},  // no server: the cards decide
      {"nothing-here", std::nullopt, false},
  };
  for (const auto& c : cases) {
    int asked = 0;
    const LivePresenting::MicrophoneServer server = [&] {
      ++asked;
      return c.server;
    };
    EXPECT_EQ(LivePresenting::microphoneInUse(presentingRoots(c.tree), server), c.inUse) << c.tree;
    EXPECT_EQ(LivePresenting(presentingRoots(c.tree), server).reason().has_value(), c.inUse) << c.tree;
    EXPECT_EQ(LiveSensorActivity(presentingRoots(c.tree), {}, server).sensorsInUse().contains(Sensor::microphone),
              c.inUse)
        << c.tree;
    EXPECT_EQ(asked, 3);
  }
}

TEST(LivePresenting, HistoriesPassTheLogsAnswerOn) {
  const auto from = core::dateFromReference(0), to = core::dateFromReference(3600);
  LiveNotificationLog none(
      [](core::Date, core::Date) { return std::optional(std::vector<core::NotificationEvent>{}); });
  ASSERT_TRUE(none.read(from, to).events());
  EXPECT_TRUE(none.read(from, to).events()->empty()) << "no deliveries is a reading, not an unreadable log";
  LiveNotificationLog broken(
      [](core::Date, core::Date) { return std::optional<std::vector<core::NotificationEvent>>(); });
  EXPECT_EQ(broken.read(from, to), core::NotificationLogReading::unreadable());

  // This system has no log tool: both histories are unreadable.
  EXPECT_EQ(LiveNotificationLog().read(from, to), core::NotificationLogReading::unreadable());
  EXPECT_FALSE(LiveSensorActivity().read(from, to));
}

// This machine's own processes and sound cards.
TEST(LivePresentingLive, AnswersOnThisMachine) {
  const auto reason = LivePresenting().reason();
  const auto sensors = LiveSensorActivity().sensorsInUse();
  std::cout << "presenting: " << (reason ? "call" : "no") << ", sensors in use: " << sensors.size() << "\n";
  EXPECT_EQ(reason.has_value(), !sensors.empty());
}

}  // namespace live_presenting_tests
}  // namespace ombrelith::sampling
