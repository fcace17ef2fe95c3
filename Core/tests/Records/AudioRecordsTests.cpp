/*
 * Pins the JSON form of the audio client, app setting and output device records, and then the
 * values derived from them. Good records are compared with exact text and decoded back, so key
 * order and spelling are part of what is checked. Bad records are made by encoding a good one,
 * altering the JSON tree and decoding that, which has to fail as a whole. fullClient() is the
 * shared starting record for the client tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Records/AudioRecords.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace audio_records_tests {

// Every field that decoding could fill in by default holds something else here: mute and
// permission are true, the device is present and the settings key differs from the app. A decoder
// that dropped one of them and used its default would fail the round trip.
AudioClient fullClient() {
  return AudioClient::make(7, "com.example.player", 0.5, true, "BuiltInSpeaker", "com.example.player#2", true);
}

TEST(AudioRecords, RoundTripInFieldOrder) {
  auto client = fullClient();
  EXPECT_EQ(json::encodeText(client),
            R"({"pid":7,"app":"com.example.player","volume":0.5,"isMuted":true,"outputDeviceUID":"BuiltInSpeaker",)"
            R"("settingsKey":"com.example.player#2","needsPermission":true})");
  EXPECT_EQ(json::decodeText<AudioClient>(json::encodeText(client)), client);

  AudioAppSetting setting{0.25, false, "USB"};
  EXPECT_EQ(json::encodeText(setting), R"({"volume":0.25,"isMuted":false,"outputDeviceUID":"USB"})");
  EXPECT_EQ(json::decodeText<AudioAppSetting>(json::encodeText(setting)), setting);
  // The untouched setting has no device, and its key is left out rather than written as null. The
  // volume 1.0 is written as a plain 1.
  EXPECT_EQ(json::encodeText(AudioAppSetting::untouched()), R"({"volume":1,"isMuted":false})");
  EXPECT_EQ(json::decodeText<AudioAppSetting>(json::encodeText(AudioAppSetting::untouched())),
            AudioAppSetting::untouched());

  AudioOutputDevice device{"uid-1", "Speakers", true};
  EXPECT_EQ(json::encodeText(device), R"({"uid":"uid-1","name":"Speakers","isDefault":true})");
  EXPECT_EQ(json::decodeText<AudioOutputDevice>(json::encodeText(device)), device);
}

TEST(AudioRecords, ClientKeysWithDefaults) {
  // Only pid, app and volume are required. With no settings key the app's own identifier stands
  // in, so "x" appears in both fields.
  auto minimal = json::decodeText<AudioClient>(R"({"pid": 7, "app": "x", "volume": 0.5})");
  ASSERT_TRUE(minimal) << minimal.error().describe();
  EXPECT_FALSE(minimal->isMuted);
  EXPECT_EQ(minimal->outputDeviceUID, std::nullopt);
  EXPECT_EQ(minimal->settingsKey, "x");
  EXPECT_FALSE(minimal->needsPermission);
  // Written back, the defaults are spelled out and the device left out.
  EXPECT_EQ(json::encodeText(*minimal),
            R"({"pid":7,"app":"x","volume":0.5,"isMuted":false,"settingsKey":"x","needsPermission":false})");

  // An explicit null counts the same as a missing key for the fields that may be absent, and an
  // unknown key is ignored. The result must therefore equal the minimal client above.
  auto nulls = json::decodeText<AudioClient>(
      R"({"pid":7,"app":"x","volume":0.5,"isMuted":null,"outputDeviceUID":null,"settingsKey":null,"extra":1})");
  ASSERT_TRUE(nulls) << nulls.error().describe();
  EXPECT_EQ(*nulls, *minimal);

  // Building a client in code follows the same fallback as decoding: no settings key means the
  // app, here "a".
  EXPECT_EQ(AudioClient::make(1, "a", 1, false, std::nullopt, std::nullopt, false).settingsKey, "a");
}

struct Damage {
  const char* what;
  std::function<void(json::Value&)> apply;
};

// Every damage to a good record's JSON must fail the whole decode.
template <class T>
void expectEachFails(const T& good, std::initializer_list<Damage> damages) {
  for (const auto& damage : damages) {
    // Encoded afresh in each round, so damages do not pile up and each failure comes from the one
    // change named in its message.
    auto v = json::encode(good);
    damage.apply(v);
    EXPECT_FALSE(json::decode<T>(v)) << damage.what;
  }
}

TEST(AudioRecords, BadRecordsFailWhole) {
  // Having a default excuses a missing key, not a value of the wrong type: a mute of 1 or a
  // permission of "true" is refused, not converted. The pid 2147483648 is one more than a signed
  // 32-bit integer holds, and must be refused instead of wrapping to a negative number.
  expectEachFails(fullClient(), {
      {"no pid", [](json::Value& v) { v.erase("pid"); }},
      {"no app", [](json::Value& v) { v.erase("app"); }},
      {"no volume", [](json::Value& v) { v.erase("volume"); }},
      {"pid beyond 32 bits", [](json::Value& v) { v["pid"] = 2147483648LL; }},
      {"mute as a number", [](json::Value& v) { v["isMuted"] = 1; }},
      {"settings key as a number", [](json::Value& v) { v["settingsKey"] = 3; }},
      {"permission as text", [](json::Value& v) { v["needsPermission"] = "true"; }},
  });
  // A remembered setting has no defaults: unlike a client, a missing mute fails.
  expectEachFails(AudioAppSetting{0.5, true, "USB"}, {
      {"no isMuted", [](json::Value& v) { v.erase("isMuted"); }},
      {"no volume", [](json::Value& v) { v.erase("volume"); }},
      {"volume as text", [](json::Value& v) { v["volume"] = "1"; }},
      {"device as a number", [](json::Value& v) { v["outputDeviceUID"] = 4; }},
  });
  // No field of a device has a default, so a null isDefault fails instead of reading as false.
  expectEachFails(AudioOutputDevice{"u", "n", false}, {
      {"no uid", [](json::Value& v) { v.erase("uid"); }},
      {"no name", [](json::Value& v) { v.erase("name"); }},
      {"no isDefault", [](json::Value& v) { v.erase("isDefault"); }},
      {"null isDefault", [](json::Value& v) { v["isDefault"] = nullptr; }},
  });
}

TEST(AudioRecords, UntouchedAndEffectiveVolume) {
  struct Case {
    AudioAppSetting setting;
    bool untouched;
  };
  // Untouched means a volume of at least 1, no mute and no chosen device, all at once. Each false
  // row breaks just one of these: 0.999 is barely too quiet, and the "USB" row fails at full
  // volume because of its device alone.
  const Case cases[] = {
      {AudioAppSetting::untouched(), true},
      {{1.5, false, std::nullopt}, true},  // louder than the system still plays as the system does
      {{1.0, false, "USB"}, false},
      {{0.999, false, std::nullopt}, false},
      {{1.0, true, std::nullopt}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.setting.isUntouched(), c.untouched) << json::encodeText(c.setting);

  // Mute overrides the stored volume without erasing it: 0.8 plays as 0 while muted and as 0.8
  // otherwise.
  EXPECT_EQ((AudioAppSetting{0.8, true, std::nullopt}.effectiveVolume()), 0.0);
  EXPECT_EQ((AudioAppSetting{0.8, false, std::nullopt}.effectiveVolume()), 0.8);

  auto client = fullClient();
  EXPECT_EQ(client.setting(), (AudioAppSetting{0.5, true, "BuiltInSpeaker"}));
  EXPECT_EQ(client.id(), 7);
  EXPECT_EQ((AudioOutputDevice{"u", "n", false}.id()), "u");
}

TEST(AudioRecords, EqualValuesHashEqually) {
  auto a = fullClient();
  auto b = fullClient();
  testing::expectEveryFieldCounts(a);
  // The settings key belongs to the client but not to the setting taken from it. The two clients
  // now differ, yet their settings are still equal and so must hash alike.
  b.settingsKey = "other";
  EXPECT_NE(a, b);
  EXPECT_EQ(std::hash<AudioAppSetting>{}(a.setting()), std::hash<AudioAppSetting>{}(b.setting()));
}

}  // namespace audio_records_tests
}  // namespace ombrelith::core
