/*
 * Tests the remembered per-app settings: reading them from stored JSON, changing them, writing
 * them back and undoing a failed change. The map holds just what differs from the untouched state,
 * so a change that ends there removes its entry. Each change reports whether the map is different
 * afterwards. The last tests cover the store, which must survive a failed encoding, and the errors
 * with their user messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Audio/AudioVolumeError.h"
#include "Audio/VolumeMemory.h"
#include "Testing/LogCapture.h"

namespace ombrelith::audio {
namespace {

using core::AudioAppSetting;

// Data of the wrong shape is refused as a whole, so one bad entry also costs the good ones beside
// it. Values that are merely out of range are repaired one by one.
TEST(VolumeMemory, ReadingRepairsOrRefusesStoredData) {
  struct Case {
    const char* name;
    std::optional<std::string> data;
    VolumeMemory::Settings expected;
  };
  // Volumes are limited to 0 to 1 before the untouched check: 1.5 unmuted becomes 1 and is
  // dropped, while 1.5 muted becomes 1 and stays because of the mute.
  const Case cases[] = {
      {"none", std::nullopt, {}},
      {"empty object", "{}", {}},
      {"not JSON", "volume", {}},
      {"a number instead of a setting", R"({"org.a":0.5})", {}},
      {"missing isMuted refuses the whole value",
       R"({"org.a":{"volume":0.5},"org.b":{"isMuted":true,"volume":1}})",
       {}},
      {"wrong type", R"({"org.a":{"isMuted":"yes","volume":0.5}})", {}},
      {"loud and unmuted is untouched", R"({"org.a":{"isMuted":false,"volume":1.5}})", {}},
      {"loud and muted is limited", R"({"org.a":{"isMuted":true,"volume":1.5}})", {{"org.a", {1, true, {}}}}},
      {"below zero", R"({"org.a":{"isMuted":false,"volume":-0.2}})", {{"org.a", {0, false, {}}}}},
      {"empty uid follows the default",
       R"({"org.a":{"isMuted":false,"outputDeviceUID":"","volume":0.5}})",
       {{"org.a", {0.5, false, {}}}}},
      {"run-only keys are dropped",
       R"({"pid:42":{"isMuted":true,"volume":1},"/usr/bin/x":{"isMuted":true,"volume":1}})",
       {{"/usr/bin/x", {1, true, {}}}}},
      {"uid kept",
       R"({"org.a":{"isMuted":false,"outputDeviceUID":"alsa_output.usb","volume":1}})",
       {{"org.a", {1, false, std::string("alsa_output.usb")}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(VolumeMemory::fromData(c.data).settings(), c.expected) << c.name;
}

TEST(VolumeMemory, EncodesSortedWithoutRunOnlyKeysAndEqualValuesEqualBytes) {
  VolumeMemory a;
  a.setVolume(0.5, "org.b");
  a.setOutputDevice(std::string("sink.two"), "org.a");
  // Stays in memory for this run but must not appear in the encoded text.
  a.setMuted(true, "pid:77");
  EXPECT_EQ(
      a.encoded(),
      R"({"org.a":{"isMuted":false,"outputDeviceUID":"sink.two","volume":1},"org.b":{"isMuted":false,"volume":0.5}})");
  // Built in one go rather than by changes, and without the pid entry, yet it must encode to the
  // same bytes.
  VolumeMemory b({{"org.a", {1, false, std::string("sink.two")}}, {"org.b", {0.5, false, {}}}});
  EXPECT_EQ(a.encoded(), b.encoded());
  EXPECT_EQ(VolumeMemory::fromData(a.encoded()).settings(), b.settings());

  a.removeSetting("org.a");
  a.removeSetting("org.b");
  // An empty memory encodes to an empty object, not to the absence of a value.
  EXPECT_EQ(a.encoded(), "{}");
}

TEST(VolumeMemory, ChangesKeepTheRulesAndReportWhetherTheMapChanged) {
  VolumeMemory memory;
  EXPECT_FALSE(memory.setVolume(std::numeric_limits<double>::quiet_NaN(), "k")) << "not a number counts as 1";
  EXPECT_FALSE(memory.setVolume(1.7, "k")) << "1.7 is limited to 1: untouched";
  // Limited to 0, which differs from the untouched 1 and so counts as a change. Volume 0 is not
  // the same as muted.
  EXPECT_TRUE(memory.setVolume(-0.2, "k"));
  EXPECT_EQ(memory.setting("k"), (AudioAppSetting{0, false, {}}));
  EXPECT_TRUE(memory.setMuted(true, "k"));
  EXPECT_TRUE(memory.setVolume(0.4, "k"));
  EXPECT_EQ(memory.setting("k"), (AudioAppSetting{0.4, false, {}})) << "a volume change unmutes";
  EXPECT_TRUE(memory.setMuted(true, "k"));
  EXPECT_EQ(memory.setting("k"), (AudioAppSetting{0.4, true, {}})) << "muting keeps the volume";
  EXPECT_FALSE(memory.setMuted(true, "k"));
  // The key has no entry, so choosing the default output changes nothing and creates none.
  EXPECT_FALSE(memory.setOutputDevice(std::string(""), "j")) << "an empty uid is the default";

  VolumeMemory half({{"k", {0.5, false, {}}}});
  EXPECT_TRUE(half.setVolume(1, "k"));
  EXPECT_FALSE(half.hasSetting("k")) << "back to untouched removes the entry";
  EXPECT_FALSE(half.setVolume(1, "k"));
}

// restore takes the setting from before the change and the one the change wrote. It puts the old
// one back just when the current setting still equals what was written.
TEST(VolumeMemory, RestoreKeepsANewerChangeToTheSameKey) {
  VolumeMemory memory({{"k", {0.8, false, {}}}});
  const AudioAppSetting before = memory.setting("k");
  memory.setVolume(0.3, "k");
  const AudioAppSetting wrote = memory.setting("k");
  // Another change to the key landed before this one failed.
  memory.setVolume(0.6, "k");
  // The current volume is 0.6, not the 0.3 that the failed change wrote, so the newer value stays.
  EXPECT_FALSE(memory.restore("k", before, wrote));
  EXPECT_EQ(memory.setting("k").volume, 0.6);
  // Without one, the failed change is undone; an untouched setting removes the entry.
  memory.setVolume(0.2, "k");
  // Passing the current setting as the written one means nothing came in between, so 0.8 returns.
  EXPECT_TRUE(memory.restore("k", before, memory.setting("k")));
  EXPECT_EQ(memory.setting("k").volume, 0.8);
  EXPECT_TRUE(memory.restore("k", AudioAppSetting::untouched(), memory.setting("k")));
  EXPECT_FALSE(memory.hasSetting("k"));
}

TEST(AudioSettingsStore, AFailedEncodingKeepsWhatIsStored) {
  testing::LogCapture log("audio", "volume");
  auto store = AudioSettingsStore::inMemory(R"({"org.a":{"isMuted":true,"volume":1}})");
  // An empty optional stands for an encoding that failed. Writing it must leave the stored value
  // alone and log the failure, or one failure would erase every remembered setting.
  store.write(std::optional<std::string>());
  EXPECT_EQ(store.load(), R"({"org.a":{"isMuted":true,"volume":1}})");
  EXPECT_EQ(log.count("Couldn't encode the remembered settings"), 1u);
  // An empty memory, by contrast, is a valid value and does replace what was stored.
  store.write(VolumeMemory());
  EXPECT_EQ(store.load(), "{}");
}

TEST(AudioVolumeError, MessagesAndDescriptions) {
  EXPECT_EQ(AudioVolumeError::processNotFound().userMessage(), "That app isn't playing audio any more.");
  EXPECT_EQ(AudioVolumeError::coreAudio(6).describe(), "coreAudio(6)");
  EXPECT_NE(AudioVolumeError::coreAudio(6).userMessage().find("(sound server error 6)"), std::string::npos);
  // This flag lets a caller tell a missing permission from other failures; a sound server error
  // does not set it.
  EXPECT_EQ(AudioVolumeError::permissionDenied().failure().needsPermission, true);
  EXPECT_EQ(AudioVolumeError::coreAudio(6).failure().needsPermission, false);
  // The code is part of the comparison, not just the kind of error.
  EXPECT_NE(AudioVolumeError::coreAudio(6), AudioVolumeError::coreAudio(7));
}

}  // namespace
}  // namespace ombrelith::audio
