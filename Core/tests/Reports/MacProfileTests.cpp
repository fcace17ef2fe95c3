/*
 * Tests the profile that describes one computer, both as a file and as figures worked out from
 * recorded series. The file tests start from one valid profile, encode it, alter its JSON and
 * decode the result, so a refusal can be traced to that single change. They cover limits on
 * values, sizes and nesting, and the cutting of long texts and lists. The figure tests build
 * series with known averages and maxima and compare the results with values that can be worked out
 * by hand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Reports/MacProfile.h"
#include "Core/Reports/UpgradeAdvice.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace mac_profile_tests {

// 2025-03-01T09:30:00Z and thirty days before.
const Date profileEnd = dateFromReference(762514200);
const Date profileStart = dateFromReference(762514200 - 30 * secondsPerDay);

// The values lie inside the limits the reader enforces and both optional figures are set. Keep it
// so when adding fields, because the boundary cases below rely on their own change being the only
// reason to refuse the file.
MacProfile plainProfile() {
  MacProfile profile;
  profile.name = "Studio desk";
  profile.model = "MacBook Pro";
  profile.chip = "M3 Pro";
  profile.memory = 36'000'000'000;
  profile.disk = 1'000'000'000'000;
  profile.cores = 12;
  profile.system = "macOS 26.1";
  profile.hasBattery = true;
  profile.days = 30;
  profile.start = profileStart;
  profile.end = profileEnd;
  auto& f = profile.figures;
  f.cpuAverage = 12.5;
  f.cpuBusy = 61.25;
  f.memoryAverage = 21e9;
  f.memoryPeak = 33.5e9;
  f.pressureAverage = 18;
  f.swapAverage = 1.25e9;
  f.gpuAverage = 3.75;
  f.hotShare = 0.125;
  f.onBatteryShare = 0.4;
  f.writtenPerDay = 40e9;
  f.downloadedPerDay = 2.5e9;
  f.diskFree = 310e9;
  f.cpuApps = {"Xcode", "Safari", "Music"};
  f.memoryApps = {"Safari"};
  return profile;
}

// The plain profile's file with one change made to its JSON.
std::string profileFileWith(const std::function<void(json::SortedValue&)>& change) {
  // Neither dereference is checked, so this needs a plain profile that encodes. The JSON is edited
  // as a tree, which lets a case store values that the profile's own types could not hold, such as
  // text for a number.
  auto document = json::parseSorted(*plainProfile().encoded());
  change(*document);
  return json::dump(*document, 2);
}

TEST(MacProfile, EveryFieldCounts) { testing::expectEveryFieldCounts(plainProfile()); }

TEST(MacProfile, RoundTripsAndWritesSortedKeysAndWholeSecondDates) {
  auto profile = plainProfile();
  auto file = profile.encoded();
  ASSERT_TRUE(file);
  EXPECT_EQ(MacProfile::decode(*file), profile);
  EXPECT_NE(file->find("\"end\": \"2025-03-01T09:30:00Z\""), std::string::npos) << *file;
  EXPECT_NE(file->find("\"formatVersion\": 1"), std::string::npos);
  // The keys are in alphabetical order: "chip" precedes "cores" because h comes before o, and
  // "cpuApps" precedes "cpuAverage" because p comes before v.
  EXPECT_LT(file->find("\"chip\""), file->find("\"cores\""));
  EXPECT_LT(file->find("\"cpuApps\""), file->find("\"cpuAverage\""));

  // An empty optional is left out of the file, and the final comparison shows that the missing key
  // reads back as empty, not as zero.
  profile.figures.onBatteryShare.reset();
  profile.figures.diskFree.reset();
  profile.hasBattery = false;
  file = profile.encoded();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->find("onBatteryShare"), std::string::npos);
  EXPECT_EQ(file->find("diskFree"), std::string::npos);
  EXPECT_EQ(MacProfile::decode(*file), profile);
}

TEST(MacProfile, WritesNothingItCouldNotReadBack) {
  auto profile = plainProfile();
  // JSON has no way to write NaN or infinity, so encoding must give no file at all. The profile is
  // rebuilt before each further change so that only one value is bad at a time.
  profile.figures.cpuBusy = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(profile.encoded(), std::nullopt);
  profile = plainProfile();
  profile.figures.diskFree = std::numeric_limits<double>::infinity();
  EXPECT_EQ(profile.encoded(), std::nullopt);
  profile = plainProfile();
  // A moment 1e300 seconds away has no calendar date in the form the file uses.
  profile.end = dateFromReference(1e300);
  EXPECT_EQ(profile.encoded(), std::nullopt);
}

struct ProfileFileCase {
  const char* what;
  std::function<void(json::SortedValue&)> change;
  bool reads;
};

TEST(MacProfile, ReadsOrRefusesEachBoundary) {
  using V = json::SortedValue;
  // Pairs on either side of a limit show that the limit itself is allowed: days run from 1 to 366,
  // cores from 0 to 1024, and shares up to 1. Ordinary figures may be 1e18 but not 2e18. Format 0
  // still reads while format 2 does not, so older numbers are accepted and newer ones refused.
  // Values of the wrong type are refused, not converted, but unknown keys are ignored.
  const ProfileFileCase cases[] = {
      {"format 2", [](V& v) { v["formatVersion"] = 2; }, false},
      {"format 0", [](V& v) { v["formatVersion"] = 0; }, true},
      {"days 0", [](V& v) { v["days"] = 0; }, false},
      {"days 1", [](V& v) { v["days"] = 1; }, true},
      {"days 366", [](V& v) { v["days"] = 366; }, true},
      {"days 367", [](V& v) { v["days"] = 367; }, false},
      {"cores 0", [](V& v) { v["cores"] = 0; }, true},
      {"cores 1024", [](V& v) { v["cores"] = 1024; }, true},
      {"cores 1025", [](V& v) { v["cores"] = 1025; }, false},
      {"cores -1", [](V& v) { v["cores"] = -1; }, false},
      {"hotShare 1", [](V& v) { v["figures"]["hotShare"] = 1; }, true},
      {"hotShare 1.01", [](V& v) { v["figures"]["hotShare"] = 1.01; }, false},
      {"hotShare -0.5", [](V& v) { v["figures"]["hotShare"] = -0.5; }, false},
      {"onBatteryShare 2", [](V& v) { v["figures"]["onBatteryShare"] = 2; }, false},
      {"figure 1e18", [](V& v) { v["figures"]["writtenPerDay"] = 1e18; }, true},
      {"figure 2e18", [](V& v) { v["figures"]["writtenPerDay"] = 2e18; }, false},
      {"diskFree 2e18", [](V& v) { v["figures"]["diskFree"] = 2e18; }, false},
      {"negative figure", [](V& v) { v["figures"]["memoryPeak"] = -1; }, false},
      {"required figure null", [](V& v) { v["figures"]["cpuAverage"] = nullptr; }, false},
      {"date with a fraction", [](V& v) { v["end"] = "2025-03-01T09:30:00.5Z"; }, false},
      {"date with an offset", [](V& v) { v["start"] = "2025-03-01T09:30:00+01:00"; }, false},
      {"date as a number", [](V& v) { v["start"] = 762514200; }, false},
      {"impossible date", [](V& v) { v["start"] = "2025-13-01T09:30:00Z"; }, false},
      {"missing key", [](V& v) { v.erase("system"); }, false},
      {"missing figure", [](V& v) { v["figures"].erase("swapAverage"); }, false},
      {"cores as text", [](V& v) { v["cores"] = "12"; }, false},
      {"cores fractional", [](V& v) { v["cores"] = 12.5; }, false},
      {"memory negative", [](V& v) { v["memory"] = -1; }, false},
      {"battery as number", [](V& v) { v["hasBattery"] = 1; }, false},
      {"app not a text",
       [](V& v) {
         // An entry of the wrong type refuses the whole file instead of being skipped.
         v["figures"]["cpuApps"] = V::array({1, 2});
       },
       false},
      {"figures an array", [](V& v) { v["figures"] = V::array(); }, false},
      {"extra keys", [](V& v) { v["colour"] = "blue", v["figures"]["fans"] = V::array({1}); }, true},
  };
  for (const auto& c : cases) EXPECT_EQ(MacProfile::decode(profileFileWith(c.change)).has_value(), c.reads) << c.what;
}

TEST(MacProfile, AbsentOptionalsAndHostileShapes) {
  // Null is accepted here because this figure is optional; the table above shows that a null for a
  // required figure refuses the file.
  auto decoded =
      MacProfile::decode(profileFileWith([](json::SortedValue& v) { v["figures"]["onBatteryShare"] = nullptr; }));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->figures.onBatteryShare, std::nullopt);

  // These are an empty text, two values that are not objects, an object cut short, bytes that are
  // not valid UTF-8, and a second value after the first.
  for (const char* text : {"", "[]", "null", "{\"formatVersion\": 1", "\xff\xfe{}", "{} {}"})
    EXPECT_EQ(MacProfile::decode(text), std::nullopt) << text;
  // Nesting too deep for any reader, hidden in a key the reader does not know.
  auto deep = profileFileWith([](json::SortedValue& v) { v["extra"] = "DEEP"; });
  // The marker is swapped for 5000 nested arrays in the finished text, so the test never has to
  // build such a value. Six is the length of DEEP with its two quotes. The brackets balance and
  // unknown keys are otherwise ignored, so the depth is what gets the file refused.
  deep.replace(deep.find("\"DEEP\""), 6, std::string(5000, '[') + std::string(5000, ']'));
  EXPECT_EQ(MacProfile::decode(deep), std::nullopt);
}

TEST(MacProfile, SizeLimitIsCheckedBeforeParsing) {
  auto file = *plainProfile().encoded();
  // Spaces after the closing brace are legal JSON, so padding changes the length and nothing else.
  // A file of exactly largestFile bytes reads, and one more space gets it refused.
  auto exact = file + std::string(MacProfile::largestFile - file.size(), ' ');
  EXPECT_TRUE(MacProfile::decode(exact));
  EXPECT_EQ(MacProfile::decode(exact + " "), std::nullopt);
}

TEST(MacProfile, CutsTextsAndListsFromAnotherComputer) {
  std::string hundred(100, 'n');
  std::string accents;  // "e" with a combining acute: two scalars, three bytes, one character
  // Ninety characters take 270 bytes. Cutting to 80 characters leaves 240, whereas cutting at 80
  // scalars would leave 120 and cutting at 80 bytes would split a character.
  for (int i = 0; i < 90; ++i) accents += "e\u0301";
  auto file = profileFileWith([&](json::SortedValue& v) {
    v["name"] = hundred;
    v["chip"] = accents;
    json::SortedValue many = json::SortedValue::array();
    // The list is far longer than the three entries kept, and its second entry is too long as
    // well, so one list tests both the cut in length and the cut inside an entry.
    for (int i = 0; i < 8'000; ++i) many.push_back("app" + std::to_string(i));
    many[1] = hundred;
    v["figures"]["memoryApps"] = many;
    v["figures"]["cpuApps"] = json::SortedValue::array({"A", "B", "C", "D", "E"});
  });
  // Guards the test itself: a file over the limit would be refused for its size and say nothing
  // about the cutting.
  ASSERT_LT(file.size(), MacProfile::largestFile);
  auto decoded = MacProfile::decode(file);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->name, std::string(80, 'n'));
  EXPECT_EQ(decoded->chip.size(), 80u * 3);
  EXPECT_EQ(decoded->figures.cpuApps, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(decoded->figures.memoryApps, (std::vector<std::string>{"app0", std::string(80, 'n'), "app2"}));
}

// The points share one date, so series built with this helper cannot be told apart by time.
SeriesPoint profilePoint(double average, double maximum = 0) { return {profileEnd, average, maximum}; }

TEST(MacProfileFigures, FromInputs) {
  UpgradeInputs inputs;
  inputs.days = 10;
  inputs.hasBattery = true;
  // The averages run from 10 to 100 and sum to 550, which gives the mean of 55 expected below.
  for (int i = 1; i <= 10; ++i) inputs.cpu.push_back(profilePoint(i * 10));
  std::reverse(inputs.cpu.begin(), inputs.cpu.end());  // sorted before picking
  // The average figure is the mean of the averages, 5e9, while the peak is the largest maximum.
  // That 9e9 sits on the point with the lower average, so picking the peak by average would give
  // 7e9.
  inputs.memoryUsed = {profilePoint(4e9, 9e9), profilePoint(6e9, 7e9)};
  // Two of the four points have an average of 1 and a maximum of 2 or 3; the other two average 0
  // and reach at most 1. The hot share is therefore 0.5.
  inputs.thermal = {profilePoint(0, 1), profilePoint(1, 2), profilePoint(1, 3), profilePoint(0, 0)};
  inputs.onBattery = {profilePoint(1), profilePoint(0)};
  // The expected free space is the later reading, 4e9, not the mean of 4.5e9.
  inputs.diskFree = {{profileStart, 5e9, 5e9}, {profileEnd, 4e9, 4e9}};
  inputs.cpuApps = {"A", "B", "C", "D"};
  inputs.memoryApps = {"M"};
  // The last two arguments are totals for the whole span, so over ten days 1000 written becomes
  // 100 a day and 50 downloaded becomes 5.
  auto f = MacProfile::Figures::from(inputs, 1000, 50);
  EXPECT_EQ(f.cpuAverage, 55);
  EXPECT_EQ(f.cpuBusy, 100) << "ten points: the largest";
  EXPECT_EQ(f.memoryAverage, 5e9);
  EXPECT_EQ(f.memoryPeak, 9e9);
  EXPECT_EQ(f.hotShare, 0.5);
  EXPECT_EQ(f.onBatteryShare, 0.5);
  EXPECT_EQ(f.writtenPerDay, 100);
  EXPECT_EQ(f.downloadedPerDay, 5);
  EXPECT_EQ(f.diskFree, 4e9);
  EXPECT_EQ(f.cpuApps, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(f.memoryApps, (std::vector<std::string>{"M"}));

  // The new points go after the reversed ones, so the series is again out of order. With 10 to 200
  // in steps of 10, the second largest is 190.
  for (int i = 11; i <= 20; ++i) inputs.cpu.push_back(profilePoint(i * 10));
  EXPECT_EQ(MacProfile::Figures::from(inputs, 0, 0).cpuBusy, 190) << "twenty points: the second largest";
}

TEST(MacProfileFigures, EmptyInputsAndShortSpans) {
  UpgradeInputs inputs;
  inputs.hasBattery = true;
  // A span of zero days is treated as one day, so both passes leave 700 and 30 unchanged and
  // nothing is divided by zero.
  for (std::int64_t days : {0, 1}) {
    inputs.days = days;
    auto f = MacProfile::Figures::from(inputs, 700, 30);
    // Figures not named here keep their defaults, so empty series must not produce NaN. With a
    // battery but no points the battery share is 0; without a battery, as checked below, it is
    // absent.
    EXPECT_EQ(f, (MacProfile::Figures{.onBatteryShare = 0, .writtenPerDay = 700, .downloadedPerDay = 30}));
  }
  inputs.hasBattery = false;
  EXPECT_EQ(MacProfile::Figures::from(inputs, 0, 0).onBatteryShare, std::nullopt);
}

}  // namespace mac_profile_tests
}  // namespace ombrelith::core
