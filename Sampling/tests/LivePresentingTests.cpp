/*
 * Checks how the presenting reason and the sensors in use follow from four inputs: a tree of
 * device files, the sound server's answer, the display's state and the list of recording apps. The
 * tests pass a fixture tree and small functions into the objects and compare the answers. An empty
 * optional from such a function means that nobody answered, which is kept apart from an answer of
 * "none". The notification log is also tried on the session bus, and the last test runs on the
 * machine itself.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "Platform/NotificationMonitor.h"
#include "Sampling/LivePresenting.h"
#include "Testing/Fixtures.h"

namespace ombrelith::sampling {
namespace live_presenting_tests {

using Sensor = core::PrivacySensor;

// The fixture trees alone decide: no sound server answers, and no display
// server.
const LivePresenting::MicrophoneServer noSoundServer = [] { return std::optional<bool>(); };
const LivePresenting::DisplayRead noDisplay = [] { return std::optional<platform::DisplayState>(); };
// No answer, as opposed to an empty list, which says that no app is recording. Without an answer
// the capture streams in the tree decide about the microphone.
const LiveSensorActivity::RecordingApps noApps = [] { return std::optional<std::vector<platform::RecordingApp>>(); };

// Puts the system's paths under one named folder of the fixtures, so the devices a test sees are
// those of that folder.
platform::SystemRoots presentingRoots(const char* name) {
  return platform::SystemRoots::under(ombrelith::testing::fixtures / "device-use" / name);
}

// Each tree goes through both classes, which have to agree: a reason of call goes with a non-empty
// set of sensors, and a camera without a microphone is enough for one.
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
    EXPECT_EQ(LivePresenting(presentingRoots(c.tree), noSoundServer, noDisplay).reason(), c.reason) << c.tree;
    EXPECT_EQ(LiveSensorActivity(presentingRoots(c.tree), {}, noSoundServer, noApps).sensorsInUse(), c.sensors) << c.tree;
  }
}

// The server's yes or no overrides the cards in both directions. The cards count only when the
// server gives no answer.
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
    // Starts at zero for each case, so the count below belongs to one tree and one answer.
    int asked = 0;
    const LivePresenting::MicrophoneServer server = [&] {
      ++asked;
      return c.server;
    };
    EXPECT_EQ(LivePresenting::microphoneInUse(presentingRoots(c.tree), server), c.inUse) << c.tree;
    // None of these trees has a camera in use and there is no display, so any reason here can come
    // from the microphone alone.
    EXPECT_EQ(LivePresenting(presentingRoots(c.tree), server, noDisplay).reason().has_value(), c.inUse) << c.tree;
    EXPECT_EQ(LiveSensorActivity(presentingRoots(c.tree), {}, server, noApps).sensorsInUse().contains(Sensor::microphone),
              c.inUse)
        << c.tree;
    // Three calls above, three questions: the server is asked even when the cards are idle, and
    // one call does not ask it repeatedly.
    EXPECT_EQ(asked, 3);
  }
}

TEST(LivePresenting, AMirroredDisplayOrAFullscreenSlideShowIsPresentingWhenNoCallIs) {
  using R = core::PresentingReason;
  // Mirroring is two outputs showing the same area, which the cases express by listing laptop
  // twice. The second screen starts at x = 1920, exactly where the 1920 wide laptop ends, so that
  // pair is an extended desktop.
  const platform::OutputArea laptop{0, 0, 1920, 1080, true}, beside{1920, 0, 2560, 1440};
  // The three windows differ in one respect at a time: editing is the same app without fullscreen,
  // and video is fullscreen but another app. Only app and fullscreen together make a slide show.
  const platform::ActiveWindow slideShow{{"soffice", "libreoffice-impress"}, true};
  const platform::ActiveWindow editing{{"soffice", "libreoffice-impress"}, false};
  const platform::ActiveWindow video{{"mpv", "mpv"}, true};
  struct Case {
    const char* name;
    const char* tree;
    std::optional<platform::DisplayState> display;
    std::optional<R> reason;
  };
  // Fixes the order of precedence: a call, then mirroring, then a slide show.
  const Case cases[] = {
      {"a call wins over a mirrored display", "microphone-only", platform::DisplayState{std::nullopt, {laptop, laptop}},
       R::call},
      {"mirrored", "nothing-here", platform::DisplayState{std::nullopt, {laptop, laptop}}, R::mirroring},
      {"mirrored wins over a slide show", "nothing-here", platform::DisplayState{slideShow, {laptop, laptop}},
       R::mirroring},
      {"a fullscreen slide show", "nothing-here", platform::DisplayState{slideShow, {laptop, beside}}, R::presenting},
      {"a slide-show app in a window", "nothing-here", platform::DisplayState{editing, {laptop, beside}}, std::nullopt},
      {"another app fullscreen", "nothing-here", platform::DisplayState{video, {laptop}}, std::nullopt},
      {"no active window", "nothing-here", platform::DisplayState{}, std::nullopt},
      {"no display server", "nothing-here", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const LivePresenting::DisplayRead display = [&] { return c.display; };
    LivePresenting presenting(presentingRoots(c.tree), noSoundServer, display);
    EXPECT_EQ(presenting.reason(), c.reason) << c.name;
    // isPresenting() answers for the slide show alone, whatever reason() gives. With a slide show
    // on mirrored screens the reason is mirroring and this is still true; with mirrored screens
    // alone it is false. A missing window compares unequal to slideShow, so it needs no check of
    // its own.
    EXPECT_EQ(presenting.isPresenting(), c.display && c.display->activeWindow == slideShow) << c.name;
  }
}

TEST(LivePresenting, HistoriesPassTheLogsAnswerOn) {
  const auto from = core::dateFromReference(0), to = core::dateFromReference(3600);
  LiveNotificationLog none(
      [](core::Date, core::Date) { return std::optional(std::vector<core::NotificationEvent>{}); });
  // Stops the test here if there is no list, since the next line dereferences it.
  ASSERT_TRUE(none.read(from, to).events());
  EXPECT_TRUE(none.read(from, to).events()->empty()) << "no deliveries is a reading, not an unreadable log";
  LiveNotificationLog broken(
      [](core::Date, core::Date) { return std::optional<std::vector<core::NotificationEvent>>(); });
  EXPECT_EQ(broken.read(from, to), core::NotificationLogReading::unreadable());

  // This system has no log tool: the sensor history is unreadable. The
  // notifications are what the session bus was seen to carry, when there is
  // one to watch.
  if (platform::NotificationMonitor::session())
    EXPECT_TRUE(LiveNotificationLog().read(from, to).events());
  else
    EXPECT_EQ(LiveNotificationLog().read(from, to), core::NotificationLogReading::unreadable());
}

TEST(LivePresenting, TheSensorSourceNotesEachNewSetOfUsesWithItsApps) {
  // The clock moves ten seconds each time it is read: start, start + 10, start + 20. That makes
  // the time of a change tell which poll noted it.
  int tick = 0;
  const auto start = core::dateFromReference(1000);
  // Captured by reference, so assigning to it later changes what the source hears at its next
  // poll.
  std::optional<std::vector<platform::RecordingApp>> recording = std::vector<platform::RecordingApp>{};
  LiveSensorActivity source(
      presentingRoots("camera-only"), {}, noSoundServer, [&] { return recording; },
      [&] { return start + std::chrono::seconds(10 * tick++); });
  const auto first = source.sensorsInUse();
  EXPECT_EQ(first, std::set<Sensor>{Sensor::camera});
  EXPECT_EQ(source.sensorsInUse(), first);  // the same uses: nothing new noted
  // Each entry fills a different text field, and the name of the app is expected from whichever
  // one is filled.
  recording = std::vector<platform::RecordingApp>{{0, "arecord", ""}, {0, "", "Voice Notes"}};
  EXPECT_EQ(source.sensorsInUse(), (std::set<Sensor>{Sensor::camera, Sensor::microphone}));

  const auto changes = source.read(start, start + std::chrono::hours(1));
  ASSERT_TRUE(changes);
  // Three polls but two changes, because the second poll found the same uses as the first.
  ASSERT_EQ(changes->size(), 2u);
  EXPECT_EQ(changes->at(0).at, start);
  // The third poll reads the clock at tick 2, hence 20 seconds. The poll that noted nothing used
  // up tick 1.
  EXPECT_EQ(changes->at(1).at, start + std::chrono::seconds(20));
  // The camera is still among the active uses, so only the microphone's apps are gathered for the
  // comparison.
  std::set<std::optional<std::string>> microphones;
  for (const auto& use : changes->at(1).active)
    if (use.sensor == Sensor::microphone) microphones.insert(use.app);
  EXPECT_EQ(microphones, (std::set<std::optional<std::string>>{"other:arecord", "other:Voice Notes"}));
  // The change at start lies before the range and is left out, though its uses were still going on
  // at start + 5. Only the change at start + 20 remains.
  EXPECT_EQ(source.read(start + std::chrono::seconds(5), start + std::chrono::hours(1))->size(), 1u);

  // Without an answer from the server, a running capture stream is a
  // microphone in use by an app nobody named.
  LiveSensorActivity streams(presentingRoots("microphone-only"), {}, noSoundServer,
                             [] { return std::optional<std::vector<platform::RecordingApp>>(); });
  EXPECT_EQ(streams.usesNow(), (std::set<core::SensorUse>{{Sensor::microphone, std::nullopt}}));
}

// This machine's own processes and sound cards.
TEST(LivePresentingLive, AnswersOnThisMachine) {
  const auto reason = LivePresenting().reason();
  const auto sensors = LiveSensorActivity().sensorsInUse();
  std::cout << "presenting: " << (reason ? core::toString(*reason) : "no") << ", sensors in use: " << sensors.size()
            << "\n";
  // Holds in both directions: a sensor in use must give a call, and mirroring, a slide show or no
  // reason at all requires an empty set.
  EXPECT_EQ(reason == core::PresentingReason::call, !sensors.empty());
}

}  // namespace live_presenting_tests
}  // namespace ombrelith::sampling
