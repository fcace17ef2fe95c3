/*
 * Tests PulseAudioSource against an in-memory sound server that records volume, mute and move
 * calls as text, so both the calls and their order can be compared. SourceRig ties together the
 * fake's shared state, a settings store and the source. A test changes the fake's state, reports
 * the change, and then checks the recorded calls, the store and the source's own memory. The cases
 * cover direct changes, following streams while switched on, undoing a failed change, and running
 * without a server.
 */
#include <gtest/gtest.h>

#include "Audio/PulseAudioSource.h"
#include "FakeSoundServer.h"
#include "Testing/LogCapture.h"

namespace ombrelith::audio {
namespace {

using core::AudioAppSetting;
using fakes::FakeSoundServer;
using fakes::FakeSoundState;
using Calls = std::vector<std::string>;

// Given to the source as its own process id, so the tests don't depend on the pid they really run
// under.
constexpr std::int32_t ownPID = 100;

// A source over the fake server. Pids 300 and 301 run /usr/bin/player, 400
// is the desktop app org.gnome.Music, and every other pid has no name.
struct SourceRig {
  // Shared by the rig, the connect function and the connections it makes, so a test can still
  // change the state and read the calls once the source owns its connection.
  std::shared_ptr<FakeSoundState> server = std::make_shared<FakeSoundState>();
  AudioSettingsStore store;
  // Declared last because it is built from the other two; it is therefore also destroyed first.
  std::unique_ptr<PulseAudioSource> source;

  explicit SourceRig(std::optional<std::string> stored = std::nullopt)
      : store(AudioSettingsStore::inMemory(std::move(stored))) {
    PulseAudioSource::Options options;
    options.connect =
        [state = server]() -> std::expected<std::unique_ptr<platform::SoundServer>, platform::SoundServerError> {
      std::lock_guard lock(state->mutex);
      if (!state->reachable) return std::unexpected(platform::SoundServerError{platform::soundServerConnectionRefused});
      ++state->connections;
      return std::make_unique<FakeSoundServer>(state);
    };
    // The first function gives a desktop app id, the second an executable path. Pids 300 and 301
    // get the same path and so share one remembered setting.
    options.names = ProcessNames{[](std::int32_t pid) -> std::optional<std::string> {
                                   if (pid == 400) return "org.gnome.Music";
                                   return std::nullopt;
                                 },
                                 [](std::int32_t pid) -> std::optional<std::string> {
                                   if (pid == 300 || pid == 301) return "/usr/bin/player";
                                   return std::nullopt;
                                 }};
    options.ownPID = ownPID;
    source = std::make_unique<PulseAudioSource>(store, std::move(options));
  }

  void report(platform::SoundFacility facility) {
    server->report(facility);
    // Waiting here lets a test compare the recorded calls straight after a report.
    source->settle();
  }
};

// For a process that isn't there, a request for the untouched state (volume 1, unmuted, default
// output, reset) succeeds because nothing needs doing, while any other value fails. The source's
// own pid counts as missing even though it has a stream.
TEST(PulseAudioSource, OwnAndMissingProcessesFollowTheNotFoundRule) {
  SourceRig rig(R"({"org.a":{"isMuted":true,"volume":1}})");
  rig.server->play(10, ownPID);
  rig.server->play(11, 400);
  const auto notFound = AudioVolumeError::processNotFound();
  EXPECT_EQ(rig.source->changeVolume(0.5, ownPID).error(), notFound);
  EXPECT_TRUE(rig.source->changeVolume(1, ownPID));
  EXPECT_EQ(rig.source->changeMuted(true, 999).error(), notFound);
  EXPECT_TRUE(rig.source->changeMuted(false, 999));
  EXPECT_TRUE(rig.source->resetProcess(999));
  EXPECT_EQ(rig.source->changeOutputDevice(std::string("headset"), 999).error(), notFound);
  EXPECT_TRUE(rig.source->changeOutputDevice(std::nullopt, 999));
  EXPECT_TRUE(rig.server->takeCalls().empty());
  EXPECT_EQ(rig.store.load(), R"({"org.a":{"isMuted":true,"volume":1}})") << "nothing saved";

  const auto clients = rig.source->clients();
  ASSERT_EQ(clients.size(), 1u) << "never our own process";
  EXPECT_EQ(clients[0], (core::AudioClient{400, "org.gnome.Music", 1, false, std::nullopt, "org.gnome.Music", false}));
}

TEST(PulseAudioSource, AChangeReachesEveryStreamOfTheAppOnceAndIsRemembered) {
  SourceRig rig;
  rig.server->play(10, 300);
  rig.server->play(11, 300, true);
  rig.server->play(12, 301);
  rig.source->setEnabled(true);
  rig.source->settle();
  ASSERT_TRUE(rig.source->changeVolume(0.5, 300));
  // Pid 300 was asked for, but 301 runs the same program and follows. Each stream gets its volume
  // first and then its mute state.
  EXPECT_EQ(rig.server->takeCalls(),
            (Calls{"volume 10 0.5", "mute 10 0", "volume 11 0.5", "mute 11 0", "volume 12 0.5", "mute 12 0"}))
      << "both processes of /usr/bin/player, every stream, paused ones too";
  EXPECT_EQ(rig.store.load(), R"({"/usr/bin/player":{"isMuted":false,"volume":0.5}})");

  // The same request again changes, saves and touches nothing.
  rig.store.save(std::nullopt);
  // The store was emptied just before, so a needless save would show up as a value in it.
  ASSERT_TRUE(rig.source->changeVolume(0.5, 300));
  EXPECT_TRUE(rig.server->takeCalls().empty());
  EXPECT_EQ(rig.store.load(), std::nullopt);

  ASSERT_TRUE(rig.source->changeMuted(true, 301));
  // The process asked for comes first: stream 12 of pid 301, then 10 and 11 of pid 300. Muting
  // also sends volume 0, while the remembered volume stays 0.5.
  EXPECT_EQ(rig.server->takeCalls(),
            (Calls{"volume 12 0", "mute 12 1", "volume 10 0", "mute 10 1", "volume 11 0", "mute 11 1"}));
  const auto clients = rig.source->clients();
  ASSERT_EQ(clients.size(), 2u);
  EXPECT_EQ(clients[0].settingsKey, clients[1].settingsKey);
  EXPECT_EQ(clients[1].setting(), (AudioAppSetting{0.5, true, std::nullopt}));
  // Without a desktop app id the app is named after its pid, although the settings key is the
  // shared path.
  EXPECT_EQ(clients[0].app, "other:300");
}

TEST(PulseAudioSource, OutputsMoveAndResetGivesTheStreamsBack) {
  SourceRig rig;
  rig.server->play(10, 400);
  // The source was never switched on at this point: a direct change is applied regardless.
  ASSERT_TRUE(rig.source->changeOutputDevice(std::string("headset"), 400));
  EXPECT_EQ(rig.server->takeCalls(), (Calls{"volume 10 1", "mute 10 0", "move 10 headset"}));
  ASSERT_TRUE(rig.source->changeVolume(0.25, 400));
  EXPECT_EQ(rig.server->takeCalls(), (Calls{"volume 10 0.25", "mute 10 0"})) << "same output: no move";
  ASSERT_TRUE(rig.source->resetProcess(400));
  // Giving back means full volume, unmuted, and a move to the current default output.
  EXPECT_EQ(rig.server->takeCalls(), (Calls{"volume 10 1", "mute 10 0", "move 10 speakers"}));
  EXPECT_TRUE(rig.source->memory().settings().empty());
  EXPECT_EQ(rig.store.load(), "{}");
  EXPECT_TRUE(rig.source->changedPIDs().empty());

  // A remembered output that is unplugged: the stream plays on the default.
  ASSERT_TRUE(rig.source->changeOutputDevice(std::string("headset"), 400));
  // Drops the calls of the setup step so that the later comparison sees just what the report
  // causes.
  rig.server->takeCalls();
  rig.source->setEnabled(true);
  rig.source->settle();
  {
    std::lock_guard lock(rig.server->mutex);
    rig.server->outputs.pop_back();
    // The orphan already sits on the default output, which is why no move is expected below.
    rig.server->streams[0].output = 1;  // the server moved the orphan itself
  }
  rig.report(platform::SoundFacility::outputs);
  EXPECT_EQ(rig.server->takeCalls(), (Calls{"volume 10 1", "mute 10 0"})) << "full volume on the default: given back";
  EXPECT_TRUE(rig.source->changedPIDs().empty());
}

TEST(PulseAudioSource, AFailedChangePutsTheOldSettingBack) {
  SourceRig rig(R"({"org.gnome.Music":{"isMuted":false,"volume":0.8}})");
  rig.server->play(10, 400);
  // Makes the volume call on stream 10 fail with code 3, which must come back unchanged as
  // coreAudio(3).
  rig.server->failVolume = {10, 3};
  const auto result = rig.source->changeVolume(0.3, 400);
  EXPECT_EQ(result.error(), AudioVolumeError::coreAudio(3));
  EXPECT_EQ(rig.source->memory().setting("org.gnome.Music").volume, 0.8);
  EXPECT_EQ(rig.store.load(), R"({"org.gnome.Music":{"isMuted":false,"volume":0.8}})");
  // setVolume hands out the text meant for the user, where changeVolume returns the error value
  // itself.
  EXPECT_EQ(rig.source->setVolume(0.3, 400).error().message, AudioVolumeError::coreAudio(3).userMessage());
}

TEST(PulseAudioSource, SwitchedOnItFollowsStreamsAndSwitchedOffItGivesThemBack) {
  // Declared before the rig so that it outlives the source, which logs to it.
  testing::LogCapture log("audio", "volume");
  SourceRig rig(R"({"/usr/bin/player":{"isMuted":false,"volume":0.5}})");
  rig.server->play(10, 300, true);  // paused: nothing yet
  rig.source->setEnabled(true);
  // The second call must do nothing: the log line is counted once below.
  rig.source->setEnabled(true);
  rig.source->settle();
  EXPECT_EQ(log.count("Per-app volume on; 1 remembered apps"), 1u);
  // A remembered setting waits until the stream plays, unlike a direct change, which reaches
  // paused streams as well.
  EXPECT_TRUE(rig.server->takeCalls().empty());

  {
    std::lock_guard lock(rig.server->mutex);
    rig.server->streams[0].corked = false;
  }
  rig.report(platform::SoundFacility::streams);
  EXPECT_EQ(rig.server->takeCalls(), (Calls{"volume 10 0.5", "mute 10 0"})) << "it started playing";

  rig.server->play(11, 300);  // a second stream of the process
  rig.server->play(12, 301);  // and a second process of the program
  rig.report(platform::SoundFacility::streams);
  // Stream 10 already has its target, so just the two new streams are touched.
  EXPECT_EQ(rig.server->takeCalls(), (Calls{"volume 11 0.5", "mute 11 0", "volume 12 0.5", "mute 12 0"}));
  rig.report(platform::SoundFacility::streams);
  EXPECT_TRUE(rig.server->takeCalls().empty()) << "our own changes report back without a loop";

  rig.source->setEnabled(false);
  rig.source->settle();
  auto calls = rig.server->takeCalls();
  // Sorted because the order in which streams are given back is not part of what is tested.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (Calls{"mute 10 0", "mute 11 0", "mute 12 0", "volume 10 1", "volume 11 1", "volume 12 1"}));
  EXPECT_EQ(rig.source->memory().setting("/usr/bin/player").volume, 0.5) << "the settings stay";
  rig.source->setEnabled(true);
  rig.source->settle();
  EXPECT_EQ(log.count("Per-app volume on; 1 remembered apps"), 2u);

  rig.source->stop();
  EXPECT_FALSE(rig.source->isEnabled());
  EXPECT_TRUE(rig.source->changedPIDs().empty());
}

TEST(PulseAudioSource, AProcessThatQuitsLosesWhatWasApplied) {
  SourceRig rig;
  rig.server->play(10, 400);
  ASSERT_TRUE(rig.source->changeVolume(0.5, 400));
  {
    std::lock_guard lock(rig.server->mutex);
    rig.server->streams.clear();
  }
  rig.server->takeCalls();
  // The source is not switched on and nothing is reported, so this call itself has to find that
  // the process is gone and forget what was applied to it.
  EXPECT_TRUE(rig.source->clients().empty());
  EXPECT_TRUE(rig.source->changedPIDs().empty());
  EXPECT_TRUE(rig.server->takeCalls().empty()) << "nothing to give back";
}

TEST(PulseAudioSource, WithoutAServerItListsNothingAndChangesFail) {
  testing::LogCapture log("audio", "volume");
  SourceRig rig;
  rig.server->reachable = false;
  EXPECT_TRUE(rig.source->clients().empty());
  EXPECT_TRUE(rig.source->clients().empty());
  const auto failure = rig.source->setVolume(0.5, 300);
  ASSERT_FALSE(failure);
  EXPECT_FALSE(failure.error().needsPermission);
  EXPECT_FALSE(rig.source->outputDevices());
  rig.source->setEnabled(true);
  rig.source->settle();
  // Several calls have failed to connect by now, yet the log has the message once.
  EXPECT_EQ(log.count("No sound server"), 1u);

  // It comes up: the next call connects.
  rig.server->reachable = true;
  rig.server->play(10, 400);
  EXPECT_EQ(rig.source->clients().size(), 1u);
  EXPECT_EQ(rig.source->outputDevices()->size(), 2u);
}

}  // namespace
}  // namespace ombrelith::audio
