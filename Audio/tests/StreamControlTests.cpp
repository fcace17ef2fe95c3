/*
 * Tests the decisions behind a stream change as plain functions, without a server. A setting and
 * the present outputs give a target, and comparing that target with what is already applied gives
 * the action to take. Further cases cover how streams are grouped into processes, how a process
 * gets the key its setting is stored under, and which outputs are offered to the user.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Audio/AudioProcesses.h"
#include "Audio/StreamControl.h"
#include "Testing/TestFolder.h"

namespace ombrelith::audio {
namespace {

using core::AudioAppSetting;

// The default output's name, the names present, and the index under which each is known. Nothing
// called "usb" is in it, which the unplugged cases below rely on.
OutputSnapshot speakersAndHeadset() { return {"speakers", {"speakers", "headset"}, {{1, "speakers"}, {2, "headset"}}}; }

// No target means the stream needs nothing from us: full volume, unmuted, on the default output.
TEST(TapTarget, FromSettingAndOutputs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    AudioAppSetting setting;
    std::optional<TapTarget> expected;
  };
  // The fallback to the default comes before that decision: volume 0.4 on the missing "usb" still
  // gives a target of 0.4 on the speakers, while volume 1 on it gives none.
  const Case cases[] = {
      {"untouched on the default needs nothing", {1, false, {}}, std::nullopt},
      {"not a number is full volume", {nan, false, {}}, std::nullopt},
      {"half volume", {0.5, false, {}}, TapTarget{0.5f, "speakers"}},
      {"muted is gain 0", {0.7, true, {}}, TapTarget{0, "speakers"}},
      {"full volume on another device", {1, false, std::string("headset")}, TapTarget{1, "headset"}},
      {"an unplugged device plays on the default", {0.4, false, std::string("usb")}, TapTarget{0.4f, "speakers"}},
      {"full volume on an unplugged device needs nothing", {1, false, std::string("usb")}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tapTarget(c.setting, speakersAndHeadset()), c.expected) << c.name;
}

TEST(RigAction, ComparesWhatWasAppliedWithTheTarget) {
  using Kind = RigAction::Kind;
  // Already applied: gain 0.5 on the speakers, for stream 7.
  const StreamRig half{0.5f, "speakers", {7}};
  struct Case {
    const char* name;
    // Null when nothing has been applied yet.
    const StreamRig* rig;
    std::optional<TapTarget> target;
    RigAction expected;
  };
  // A new output gives a move that carries the gain along, while a new gain on the same output
  // needs no move. Equal gain and output give the default action, which does nothing; this is what
  // stops repeated reports from causing repeated calls.
  const Case cases[] = {
      {"nothing and nothing", nullptr, std::nullopt, {}},
      {"create", nullptr, TapTarget{0.5f, "speakers"}, {Kind::create, 0.5f, "speakers"}},
      {"remove", &half, std::nullopt, {Kind::remove, 1, {}}},
      {"same gain and output", &half, TapTarget{0.5f, "speakers"}, {}},
      {"new gain", &half, TapTarget{0.2f, "speakers"}, {Kind::setGain, 0.2f, "speakers"}},
      {"other output", &half, TapTarget{0.5f, "headset"}, {Kind::move, 0.5f, "headset"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rigAction(c.rig, c.target), c.expected) << c.name;
}

TEST(AudioProcesses, StreamsOfOnePidAreOneProcessWithItsKey) {
  using platform::SoundStream;
  // The fields are stream index, pid, the app id the stream itself carries, output index, and
  // whether the stream is paused.
  const std::vector<SoundStream> streams{{10, 300, std::nullopt, 1, true},
                                         {11, 512, std::nullopt, 1, false},
                                         {12, 300, std::nullopt, 1, false},
                                         {13, std::nullopt, std::nullopt, 1, false},  // no process id: left out
                                         {14, 600, std::string("org.sandboxed.App"), 1, true},
                                         {15, 700, std::nullopt, 1, false},
                                         {16, 800, std::nullopt, 1, false}};
  ProcessNames names{[](std::int32_t pid) -> std::optional<std::string> {
                       if (pid == 300) return "org.gnome.Music";
                       return std::nullopt;
                     },
                     [](std::int32_t pid) -> std::optional<std::string> {
                       if (pid == 512 || pid == 600) return "/usr/bin/player";
                       return std::nullopt;
                     }};
  const auto processes = audioProcesses(streams, names);
  // Seven streams make five processes: 10 and 12 share pid 300, and 13 has no pid. They keep the
  // order in which each pid first appears.
  ASSERT_EQ(processes.size(), 5u);
  // It counts as running because stream 12 plays, although stream 10 is paused.
  EXPECT_EQ(processes[0], (AudioProcessInfo{{10, 12}, 300, std::string("org.gnome.Music"), std::nullopt, true}));
  EXPECT_EQ(processes[0].settingsKey(), "org.gnome.Music");
  EXPECT_EQ(processes[1].settingsKey(), "/usr/bin/player");
  EXPECT_EQ(processes[2].settingsKey(), "org.sandboxed.App") << "the portal's id before the path";
  EXPECT_FALSE(processes[2].isRunningOutput);
  // With neither an app id nor a path the key is made from the pid, which means nothing after the
  // process ends.
  EXPECT_EQ(processes[3].settingsKey(), "pid:700");
}

TEST(AudioProcesses, ExecutablePathFromProc) {
  testing::TestFolder folder;
  const auto roots = platform::SystemRoots::under(folder.path());
  std::filesystem::create_directories(roots.proc / "41");
  // Linux adds " (deleted)" to this link once the running file has been replaced or removed. The
  // link's target need not exist here, since the path is taken from the link alone.
  std::filesystem::create_symlink("/usr/lib/firefox/firefox (deleted)", roots.proc / "41" / "exe");
  std::filesystem::create_directories(roots.proc / "42");
  // The bytes 0xff and 0xfe never occur in UTF-8.
  std::filesystem::create_symlink("/opt/\xff\xfe", roots.proc / "42" / "exe");
  EXPECT_EQ(executablePathOf(41, roots), "/usr/lib/firefox/firefox") << "an updated program keeps its key";
  EXPECT_EQ(executablePathOf(42, roots), std::nullopt) << "not UTF-8";
  EXPECT_EQ(executablePathOf(43, roots), std::nullopt) << "no such process";
}

TEST(AudioProcesses, OutputDevicesAreTheMachinesOwn) {
  const std::vector<platform::SoundOutput> outputs{{1, "alsa_output.pci", "Built-in Audio", true},
                                                   {2, "null", "Null Output", false},
                                                   {3, "bluez_output.headset", "", true}};
  // The null output is left out because its last field is false, and an output without a
  // description is shown under its name.
  EXPECT_EQ(outputDeviceList(outputs, "bluez_output.headset"),
            (std::vector<core::AudioOutputDevice>{{"alsa_output.pci", "Built-in Audio", false},
                                                  {"bluez_output.headset", "bluez_output.headset", true}}));
  EXPECT_EQ(outputDeviceList(outputs, "").size(), 2u);
  // The last argument lets in the outputs that are not hardware, as the live tests need for their
  // null sinks.
  EXPECT_EQ(outputDeviceList(outputs, "", true).size(), 3u);
}

}  // namespace
}  // namespace ombrelith::audio
