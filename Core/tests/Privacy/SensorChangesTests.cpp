/*
 * Checks the compact text in which changes of sensor use are stored, along with the JSON form of a
 * single use. One use is written as a three-letter code, a colon and the app, and a change joins
 * its uses with commas. Reading splits at those commas and parses each piece alone, so the writer
 * must keep commas out of app names. Uses live in a set, which makes the order of insertion
 * irrelevant.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Privacy/SensorChanges.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace sensor_changes_tests {

using S = PrivacySensor;

SensorUse use(S sensor, std::optional<std::string> app = std::nullopt) { return SensorUse{sensor, std::move(app)}; }

// A fixed time shared by the tests. The encoded text holds only the uses, so the time is handed
// separately to the reader.
const Date t0 = ReferenceClock::fromUnixSeconds(1797450000);

TEST(PrivacySensor, CodesRawTextsAndOrder) {
  EXPECT_EQ(privacySensorFromCode("cam"), S::camera);
  EXPECT_EQ(privacySensorFromCode("loc"), S::location);
  // Codes and raw texts are two vocabularies that do not mix: "cam" is only a code and "camera"
  // only a raw text.
  EXPECT_EQ(privacySensorFromCode("camera"), std::nullopt);
  EXPECT_EQ(privacySensorFromCode("Cam"), std::nullopt);
  EXPECT_EQ(fromString<S>("camera"), S::camera);
  EXPECT_EQ(fromString<S>("cam"), std::nullopt);
  EXPECT_EQ(symbol(S::screen), "rectangle.dashed.badge.record");
  EXPECT_EQ(title(S::screen), "Screen recording");
  EXPECT_TRUE(S::screen < S::location);
  EXPECT_FALSE(S::location < S::camera);
  auto all = allCases<S>();
  EXPECT_EQ(std::vector<S>(all.begin(), all.end()), (std::vector<S>{S::camera, S::microphone, S::screen, S::location}));
}

TEST(SensorUse, ReadsOneUse) {
  struct Case {
    std::string_view text;
    std::optional<SensorUse> expected;
  };
  // The text is split at the first colon, so "loc:a:b" keeps "a:b" as the app. Nothing after the
  // colon means no app, but a missing colon makes the text invalid. The code has to match exactly,
  // including case and leading spaces.
  const Case cases[] = {
      {"cam:A", use(S::camera, "A")},
      {"mic:", use(S::microphone)},
      {"loc:a:b", use(S::location, "a:b")},
      {"scr:com.example.Recorder", use(S::screen, "com.example.Recorder")},
      {"cam", std::nullopt},
      {"Cam:A", std::nullopt},
      {" cam:A", std::nullopt},
      {":A", std::nullopt},
      {"", std::nullopt},
      {"camera:A", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SensorUse::fromCode(c.text), c.expected) << c.text;
}

TEST(SensorUse, WritesItsTextWithoutSeparatorsInTheApp) {
  struct Case {
    SensorUse use;
    std::string_view text;
  };
  // Only commas are replaced. A colon may stay, because reading stops looking at the first one. An
  // absent and an empty app give the same text.
  const Case cases[] = {
      {use(S::camera, "A"), "cam:A"},
      {use(S::microphone), "mic:"},
      {use(S::microphone, ""), "mic:"},
      {use(S::location, "a:b"), "loc:a:b"},
      // A comma would split a stored change; it is written as a full-width comma.
      {use(S::camera, "a,mic:b"), "cam:a\xEF\xBC\x8Cmic:b"},
      {use(S::screen, ",,"), "scr:\xEF\xBC\x8C\xEF\xBC\x8C"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.use.code(), c.text) << c.text;
}

TEST(SensorChange, EncodesUsesInTextOrder) {
  struct Case {
    std::set<SensorUse> active;
    std::string_view text;
  };
  // Sorting the finished texts gives equal sets one stored form. A use without an app comes first
  // among those of its sensor, as "cam:" is a prefix of "cam:b".
  const Case cases[] = {
      {{use(S::screen, "B"), use(S::camera, "A"), use(S::microphone)}, "cam:A,mic:,scr:B"},
      {{use(S::camera, "b"), use(S::camera)}, "cam:,cam:b"},
      // By code, not by declaration order: location before microphone.
      {{use(S::microphone, "A"), use(S::location, "A")}, "loc:A,mic:A"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ((SensorChange{t0, c.active}.encoded()), c.text) << c.text;
}

TEST(SensorChange, ReadsWhatItCanAndDropsTheRest) {
  struct Case {
    std::string_view text;
    std::set<SensorUse> active;
  };
  // A bad piece is dropped without losing its neighbours: in "cam:A,xyz,mic" the second has no
  // known code and the third no colon, so only the camera use remains. Empty pieces are skipped
  // and repeated ones merge in the set.
  const Case cases[] = {
      {",cam:A,,cam:A,", {use(S::camera, "A")}},
      {"cam:A,xyz,mic", {use(S::camera, "A")}},
      {"", {}},
      {",,,", {}},
      {"cam:A,mic:,scr:B", {use(S::camera, "A"), use(S::microphone), use(S::screen, "B")}},
      // A row written before commas were replaced still reads as it always did.
      {"cam:a,mic:b", {use(S::camera, "a"), use(S::microphone, "b")}},
  };
  for (const auto& c : cases) {
    auto change = SensorChange::fromEncoded(t0, c.text);
    EXPECT_EQ(change.at, t0);
    EXPECT_EQ(change.active, c.active) << c.text;
  }
}

TEST(SensorChange, TextRoundTripsAndACommaCannotForgeAUse) {
  // The sets hold several uses of one sensor, a colon inside an app name, and two names that
  // differ only in an accent, none of which may merge or change on the way.
  const std::set<SensorUse> sets[] = {
      {use(S::camera, "us.zoom.xos"), use(S::microphone, "us.zoom.xos"), use(S::location)},
      {use(S::screen, "a:b"), use(S::screen, "a"), use(S::camera)},
      {use(S::microphone, "caf\xC3\xA9"), use(S::microphone, "cafe")},
  };
  for (const auto& active : sets) {
    SensorChange change{t0, active};
    EXPECT_EQ(SensorChange::fromEncoded(t0, change.encoded()), change) << change.encoded();
  }

  // An empty app comes back absent.
  EXPECT_EQ(SensorChange::fromEncoded(t0, SensorChange{t0, {use(S::camera, "")}}.encoded()).active,
            (std::set<SensorUse>{use(S::camera)}));

  // The app "a,mic:b" stays one camera use; no microphone use appears.
  SensorChange forged{t0, {use(S::camera, "a,mic:b")}};
  auto back = SensorChange::fromEncoded(t0, forged.encoded());
  // Stops here if the count is wrong, since the next lines read the first element.
  ASSERT_EQ(back.active.size(), 1u) << forged.encoded();
  EXPECT_EQ(back.active.begin()->sensor, S::camera);
  // The replacement is not undone on reading, so a name with a comma comes back with the
  // full-width one and does not round-trip exactly.
  EXPECT_EQ(back.active.begin()->app, "a\xEF\xBC\x8Cmic:b");
}

TEST(SensorChange, EqualityAndHashIgnoreTheOrderUsesWereGiven) {
  SensorChange a{t0, {}};
  a.active.insert(use(S::camera, "A"));
  a.active.insert(use(S::microphone));
  SensorChange b{t0, {}};
  b.active.insert(use(S::microphone));
  b.active.insert(use(S::camera, "A"));
  EXPECT_EQ(a, b);
  testing::expectEveryFieldCounts(a);
  EXPECT_NE(a, (SensorChange{t0 + ReferenceClock::duration(1), a.active}));
  std::unordered_set<SensorUse> uses{use(S::camera), use(S::camera, "A")};
  // A use without an app is a separate entry from the same sensor used by a named app.
  EXPECT_EQ(uses.size(), 2u);
}

TEST(SensorUse, JsonKeysAndFailures) {
  EXPECT_EQ(json::encodeText(use(S::camera, "A")), R"({"sensor":"camera","app":"A"})");
  // An absent app is left out when writing, while an explicit null is accepted when reading.
  EXPECT_EQ(json::encodeText(use(S::location)), R"({"sensor":"location"})");
  EXPECT_EQ(json::decodeText<SensorUse>(R"({"sensor":"microphone","app":null})"), use(S::microphone));
  EXPECT_EQ(json::decodeText<SensorUse>(R"({"sensor":"screen","app":"x"})"), use(S::screen, "x"));
  EXPECT_FALSE(json::decodeText<SensorUse>(R"({"app":"A"})"));
  // JSON uses the raw text of the sensor, so the stored code "cam" is refused here.
  EXPECT_FALSE(json::decodeText<SensorUse>(R"({"sensor":"cam","app":"A"})"));
  EXPECT_FALSE(json::decodeText<SensorUse>(R"({"sensor":"Camera"})"));
}

}  // namespace sensor_changes_tests
}  // namespace ombrelith::core
