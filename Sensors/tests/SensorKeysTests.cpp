/*
 * Checks the rules that turn sensor names into a few display groups and raw controller bytes into
 * numbers. Two naming schemes run side by side: chip/device/channel keys, grouped by the role of
 * their driver, and four-character controller keys, grouped by the prefixes of a processor family.
 * Both thin a large processor group to at most eight keys, spread over its kinds of sensor. Most
 * tests walk a table of cases and print the failing one; small helpers build the long key lists.
 * The tests share no changing state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/JsonCoding.h"
#include "Sensors/SensorKeys.h"

namespace ombrelith::sensors {
namespace sensor_keys_tests {

using Role = SensorKeys::Role;
using Group = SensorKeys::Group;
using Kind = core::PeripheralBattery::Kind;

// In these rows the driver name settles the role, and the channel changes it only for graphics
// cards, where "mem" and "vram" drop out. A channel that merely mentions the processor does not
// count: "CPUTIN" of nct6798 stays other.
TEST(SensorKeys, RolesFromChipAndChannel) {
  struct Case {
    const char* chip;
    const char* channel;
    Role role;
  } cases[] = {
      {"coretemp", "Package id 0", Role::cpu},
      {"coretemp", "Core 12", Role::cpu},
      {"k10temp", "Tctl", Role::cpu},
      {"k10temp", "Tccd1", Role::cpu},
      {"zenpower", "Tdie", Role::cpu},
      {"k8temp", "temp1", Role::cpu},
      {"cpu_thermal", "temp1", Role::cpu},
      {"cpu0_thermal", "temp1", Role::cpu},
      {"amdgpu", "edge", Role::gpu},
      {"amdgpu", "junction", Role::gpu},
      {"amdgpu", "mem", Role::other},  // the card's memory, not the GPU
      {"xe", "vram", Role::other},
      {"xe", "pkg", Role::gpu},
      {"nouveau", "temp1", Role::gpu},
      {"radeon", "temp1", Role::gpu},
      {"nvme", "Composite", Role::ssd},
      {"nvme", "Sensor 2", Role::ssd},
      {"drivetemp", "temp1", Role::ssd},
      {"BAT0", "temp1", Role::battery},
      {"sbs_battery", "temp1", Role::battery},
      {"acpitz", "temp1", Role::other},
      {"thinkpad", "temp1", Role::other},
      {"iwlwifi_1", "temp1", Role::other},
      {"pch_cannonlake", "temp1", Role::other},
      {"nct6798", "CPUTIN", Role::other},
      {"Coretemp", "Core 0", Role::other},     // driver names are exact
      {"coretemp_x", "Core 0", Role::other},   // and whole
      {"nvme2", "Composite", Role::other},
  };
  for (const auto& c : cases) EXPECT_EQ(SensorKeys::role(c.chip, c.channel), c.role) << c.chip << " " << c.channel;
}

TEST(SensorKeys, KeysParseIntoChipDeviceAndChannel) {
  auto key = SensorKeys::Key::parse("coretemp/coretemp.0/Package id 0");
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, (SensorKeys::Key{"coretemp", "coretemp.0", "Package id 0"}));
  // The name must give back the parsed text, because groups hold keys as text and a changed name
  // would no longer find its sensor.
  EXPECT_EQ(key->name(), "coretemp/coretemp.0/Package id 0");
  // The first two slashes separate the parts; later ones belong to the channel, so a label that
  // contains a slash stays whole.
  EXPECT_EQ(SensorKeys::Key::parse("amdgpu/0000:03:00.0/a/b")->channel, "a/b");
  // All three parts must be present and non-empty. "TC0P" has no slash, so four-character
  // controller keys are refused here and cannot slip into the role-based groups.
  for (const char* bad : {"", "coretemp", "coretemp/coretemp.0", "coretemp/coretemp.0/", "/coretemp.0/Core 0",
                          "coretemp//Core 0", "TC0P"})
    EXPECT_EQ(SensorKeys::Key::parse(bad), std::nullopt) << bad;
}

TEST(SensorKeys, KeyOrderComparesNumbersByValue) {
  // As plain text "Core 10" would come first, since "1" sorts before "2"; the run of digits is
  // compared as 2 against 10.
  EXPECT_TRUE(SensorKeys::keyLess("c/d/Core 2", "c/d/Core 10"));
  EXPECT_FALSE(SensorKeys::keyLess("c/d/Core 10", "c/d/Core 2"));
  EXPECT_TRUE(SensorKeys::keyLess("c/d/Core 9", "c/d/Package id 0"));
  // Numbers count by value in the device part too, not just in the channel.
  EXPECT_TRUE(SensorKeys::keyLess("nvme/nvme2/Composite", "nvme/nvme10/Composite"));
  EXPECT_TRUE(SensorKeys::keyLess("c/d/Core", "c/d/Core 0"));
  // A key is not less than itself. Sorting algorithms need such a strict order, and returning true
  // for equal keys would make their behaviour undefined.
  EXPECT_FALSE(SensorKeys::keyLess("c/d/Core 1", "c/d/Core 1"));
}

// Takes the keys in the order they were found and expects sorted, trimmed groups. For the
// batteries 3, 10, 0 and 1, sorting by number gives 0, 1, 3, 10 and the first three stay; a plain
// text sort would have kept 10 instead of 3. A group without keys is left out altogether, so an
// uninteresting machine gives an empty list.
TEST(SensorKeys, GroupsFromTheSensorsOnOffer) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::vector<Group> groups;
  } cases[] = {
      {"a laptop: package and cores, a graphics card without its memory, the NVMe drive's composite",
       {"acpitz/thermal_zone0/temp1", "thinkpad/thinkpad_hwmon/temp1", "nvme/nvme0/Composite",
        "nvme/nvme0/Sensor 1", "coretemp/coretemp.0/Package id 0", "coretemp/coretemp.0/Core 0",
        "coretemp/coretemp.0/Core 1", "amdgpu/0000:03:00.0/edge", "amdgpu/0000:03:00.0/junction",
        "amdgpu/0000:03:00.0/mem", "iwlwifi_1/phy0/temp1"},
       {{"cpu", "CPU", {"coretemp/coretemp.0/Core 0", "coretemp/coretemp.0/Core 1", "coretemp/coretemp.0/Package id 0"}},
        {"gpu", "GPU", {"amdgpu/0000:03:00.0/edge", "amdgpu/0000:03:00.0/junction"}},
        {"ssd", "SSD", {"nvme/nvme0/Composite"}}}},
      {"the control temperature gives way to the die's on the same processor only",
       {"k10temp/0000:00:18.3/Tctl", "k10temp/0000:00:18.3/Tdie", "k10temp/0000:00:18.3/Tccd1",
        "k10temp/0000:00:19.3/Tctl"},
       {{"cpu", "CPU",
         {"k10temp/0000:00:18.3/Tccd1", "k10temp/0000:00:18.3/Tdie", "k10temp/0000:00:19.3/Tctl"}}}},
      {"without a die temperature the control one counts",
       {"k10temp/0000:00:18.3/Tctl", "k10temp/0000:00:18.3/Tccd1"},
       {{"cpu", "CPU", {"k10temp/0000:00:18.3/Tccd1", "k10temp/0000:00:18.3/Tctl"}}}},
      {"at most three batteries, by number",
       {"BAT3/BAT3/temp1", "BAT10/BAT10/temp1", "BAT0/BAT0/temp1", "BAT1/BAT1/temp1"},
       {{"battery", "Battery", {"BAT0/BAT0/temp1", "BAT1/BAT1/temp1", "BAT3/BAT3/temp1"}}}},
      {"one drive sensor: an NVMe composite before its other sensors and before other drives",
       {"drivetemp/0:0:0:0/temp1", "nvme/nvme0/Sensor 1", "nvme/nvme1/Composite", "nvme/nvme10/Composite"},
       {{"ssd", "SSD", {"nvme/nvme1/Composite"}}}},
      {"a drive without NVMe", {"drivetemp/1:0:0:0/temp1", "drivetemp/0:0:0:0/temp1"},
       {{"ssd", "SSD", {"drivetemp/0:0:0:0/temp1"}}}},
      {"keys that do not parse are passed over; duplicates collapse",
       {"TC0P", "coretemp/coretemp.0/Core 0", "coretemp/coretemp.0/Core 0", "coretemp/coretemp.0/"},
       {{"cpu", "CPU", {"coretemp/coretemp.0/Core 0"}}}},
      {"nothing of interest", {"acpitz/thermal_zone0/temp1", "thinkpad/thinkpad_hwmon/temp1"}, {}},
      {"no keys", {}, {}},
  };
  // The lists are compared whole, so the order of the groups and of the keys within them is part
  // of the expectation.
  for (const auto& c : cases) EXPECT_EQ(SensorKeys::groups(c.keys), c.groups) << c.what;
}

// Numbers are not padded and, from the default start of 0, equal the key's position in the list.
// An expected "Core 5" can therefore be read directly as position 5 of the thinned input.
std::vector<std::string> numbered(const std::string& stem, int count, int first = 0) {
  std::vector<std::string> keys;
  for (int i = first; i < first + count; ++i) keys.push_back(stem + std::to_string(i));
  return keys;
}

// Position r of a kind with n keys is r * n / quota, rounded down, which spreads the picks over
// the whole range instead of taking the first few. The quota comes from sharing eight places among
// the kinds.
TEST(SensorKeys, LargeGroupsAreThinnedEvenlyOverTheirKinds) {
  // Eight or fewer stay as they are.
  EXPECT_EQ(SensorKeys::thinned(numbered("c/d/Core ", 8)), numbered("c/d/Core ", 8));
  // Nine of one kind: positions r * 9 / 8 for r = 0 to 7, so the last goes.
  EXPECT_EQ(SensorKeys::thinned(numbered("c/d/Core ", 9)), numbered("c/d/Core ", 8));

  // Two kinds of 10 and 4: a quota of 4 each; the first gives positions 0,
  // 2, 5 and 7, the second all four.
  auto keys = numbered("c/d/Core ", 10);
  for (const auto& k : numbered("c/d/Package id ", 4)) keys.push_back(k);
  // For the ten cores r * 10 / 4 gives 0, 2.5, 5 and 7.5, rounded down to 0, 2, 5 and 7. The four
  // packages fit their quota exactly, so none is dropped.
  EXPECT_EQ(SensorKeys::thinned(keys),
            (std::vector<std::string>{"c/d/Core 0", "c/d/Core 2", "c/d/Core 5", "c/d/Core 7", "c/d/Package id 0",
                                      "c/d/Package id 1", "c/d/Package id 2", "c/d/Package id 3"}));

  // A two-processor machine: each processor's package and cores are kinds
  // of their own, so both processors are heard. Four kinds give a quota of
  // two: two cores and the package of each.
  std::vector<std::string> sockets;
  for (int socket : {0, 1}) {
    const std::string device = "coretemp/coretemp." + std::to_string(socket) + "/";
    for (const auto& k : numbered(device + "Core ", 12)) sockets.push_back(k);
    sockets.push_back(device + "Package id " + std::to_string(socket));
  }
  // Twelve cores at a quota of two give positions 0 and 12 / 2 = 6. A lone package cannot fill its
  // second place and the place is not handed on, so six keys come out, not eight.
  EXPECT_EQ(SensorKeys::thinned(sockets),
            (std::vector<std::string>{"coretemp/coretemp.0/Core 0", "coretemp/coretemp.0/Core 6",
                                      "coretemp/coretemp.0/Package id 0", "coretemp/coretemp.1/Core 0",
                                      "coretemp/coretemp.1/Core 6", "coretemp/coretemp.1/Package id 1"}));

  // The group's keys come out in number order.
  auto group = SensorKeys::groups(numbered("coretemp/coretemp.0/Core ", 12));
  // Must stop the test on failure, because group[0] below would read past the end of an empty
  // list.
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(group[0].keys.size(), 8u);
  // Twelve cores thin to 0, 1, 3, 4, 6, 7, 9 and 10. "Core 10" is among them, so a plain text
  // sort, which puts it before "Core 3", would fail this check.
  EXPECT_TRUE(std::is_sorted(group[0].keys.begin(), group[0].keys.end(),
                             [](const auto& a, const auto& b) { return SensorKeys::keyLess(a, b); }));
}

// Values from 5 to 125 count, both ends included. In the first row 4.9 and 130 fall out and (50 +
// 60) / 2 gives 55. When nothing plausible is left the answer is nullopt, so the mean is never
// taken over zero values.
TEST(SensorKeys, TemperatureIsTheMeanOfPlausibleValues) {
  // Every ordered comparison with NaN is false, so a filter that merely rejects values below 5 or
  // above 125 would let it through and spoil the mean.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> values;
    std::optional<double> celsius;
  } cases[] = {
      {{4.9, 50, 60, 130}, 55.0},
      {{5, 125}, 65.0},  // both ends count
      {{nan, 40}, 40.0},
      {{4.9, 125.1, -273.15}, std::nullopt},
      {{nan}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SensorKeys::temperature(c.values), c.celsius) << ::testing::PrintToString(c.values);
}

// Words are found anywhere in the name and without regard to case, as "K380 KEYBOARD" shows. The
// tests run in a fixed order, so moving keyboard ahead of mouse would change the answer for the
// combo. A name that matches nothing, the empty one included, is other.
TEST(SensorKeys, AccessoryKindFromTheProductName) {
  struct Case {
    const char* name;
    Kind kind;
  } cases[] = {
      {"AirPods Pro", Kind::airPods},
      {"Powerbeats Pro", Kind::airPods},
      {"Magic Trackpad", Kind::trackpad},
      {"MX Master 3 Mouse", Kind::mouse},
      {"K380 KEYBOARD", Kind::keyboard},
      {"Mouse and Keyboard Combo", Kind::mouse},  // the earlier test wins
      {"WH-1000XM4", Kind::other},
      {"", Kind::other},
  };
  for (const auto& c : cases) EXPECT_EQ(SensorKeys::kind(c.name), c.kind) << c.name;
}

TEST(SensorKeys, GroupsEncodeAsPlainObjects) {
  const Group group{"cpu", "CPU", {"coretemp/coretemp.0/Core 0", "coretemp/coretemp.0/Package id 0"}};
  const auto text = core::json::encodeText(group);
  // The exact text is compared, so the member order id, name, keys is fixed here as well.
  EXPECT_EQ(text, R"({"id":"cpu","name":"CPU","keys":["coretemp/coretemp.0/Core 0","coretemp/coretemp.0/Package id 0"]})");
  EXPECT_EQ(core::json::decodeText<Group>(text), group);
  // A missing list, or a text where the list belongs, refuses the whole group; no group with empty
  // keys is made up in its place.
  EXPECT_FALSE(core::json::decodeText<Group>(R"({"id":"cpu","name":"CPU"})"));
  EXPECT_FALSE(core::json::decodeText<Group>(R"({"id":"cpu","name":"CPU","keys":"TC0P"})"));
}

// A match needs a word boundary on both sides, judged by characters: a valid non-ASCII letter
// after "M2" blocks it, while a stray byte before "M4" does not. The fallback means that no family
// matched and says nothing about the processor, since an Intel brand gets it too.
TEST(SensorKeys, FamilyIsTheFirstWholeWordMatch) {
  struct Case {
    const char* brand;
    const char* family;
  } cases[] = {
      {"Apple M2 Pro", "M2"},
      {"Apple M2", "M2"},
      {"M3", "M3"},
      {"Apple M1 Ultra", "M1"},
      {"Apple M5 Max", "M5"},
      {"Apple M2-Max", "M2"},               // "-" ends a word
      {"Apple M2 (M1 inside)", "M1"},       // the table's order decides, not the text's
      {"\377M4", "M4"},                     // a broken byte is no letter
      {"Apple M21", "Apple silicon"},       // a further digit
      {"Apple M2X", "Apple silicon"},       // a further letter
      {"Apple M2_Max", "Apple silicon"},    // "_" belongs to words
      {"AppleM2", "Apple silicon"},         // a letter before
      {"Apple M2\u00E9", "Apple silicon"},  // a non-ASCII letter after
      {"Apple m2", "Apple silicon"},        // case-sensitive
      {"Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz", "Apple silicon"},
      {"", "Apple silicon"},
  };
  for (const auto& c : cases) EXPECT_EQ(SensorKeys::family(c.brand).name, c.family) << c.brand;
  // Compares the whole family, prefixes included, where the loop above looks at the name alone.
  EXPECT_EQ(SensorKeys::family(""), SensorKeys::fallbackFamily);
  // These prefixes have three characters, so "Tp01" belongs to M1's processor group but a key
  // beginning with "Tp1" does not.
  EXPECT_EQ(SensorKeys::family("Apple M1").cpuPrefixes, (std::vector<std::string>{"Tp0", "Te0"}));
}

// Looks a family up by its exact table name, so the grouping tests do not depend on how brands are
// matched. The result refers to the table's own entry; a name that is not in the table gives the
// fallback.
const SensorKeys::Family& namedFamily(std::string_view name) {
  for (const auto& f : SensorKeys::families)
    if (f.name == name) return f;
  return SensorKeys::fallbackFamily;
}

TEST(SensorKeys, ControllerKeyGroupsByFamily) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    const SensorKeys::Family& family;
    std::vector<Group> groups;
  } cases[] = {
      {"every group; duplicates collapse; keys of other letters pass",
       {"Tp0a", "Tp01", "Te05", "Tg0f", "Tg1a", "TB0T", "TB2T", "TH0a", "TH0b", "FNum", "#KEY", "Tp01"},
       namedFamily("M1"),
       {{"cpu", "CPU", {"Te05", "Tp01", "Tp0a"}},
        {"gpu", "GPU", {"Tg0f"}},
        {"battery", "Battery", {"TB0T", "TB2T"}},
        {"ssd", "SSD", {"TH0a"}}}},
      {"the preferred drive key wins over earlier ones in the list; batteries keep the table's order",
       {"TB2T", "TH0b", "TH0a", "TH0x", "TB1T"},
       SensorKeys::fallbackFamily,
       {{"battery", "Battery", {"TB1T", "TB2T"}}, {"ssd", "SSD", {"TH0x"}}}},
      {"only four characters beginning with a capital T",
       {"Tp0", "Tp012", "tp01", "tB0T", "Tp0A", "TB0", "TB0TT"},
       namedFamily("M1"),
       {{"cpu", "CPU", {"Tp0A"}}}},
      {"characters, not bytes", {"Tp\u00E9", "Tp\u00E91"}, namedFamily("M3"), {{"cpu", "CPU", {"Tp\u00E91"}}}},
      {"prefixes are case-sensitive and whole", {"Te1A", "TE0A", "Tm01", "Ts01"}, namedFamily("M2"), {}},
      {"later families take wider prefixes",
       {"Te1A", "Tm01", "Ts01", "Tg3b"},
       namedFamily("M3"),
       {{"cpu", "CPU", {"Te1A"}}, {"gpu", "GPU", {"Tg3b"}}}},
      {"M5 reads Tm and Ts, not Te",
       {"Te1A", "Tm01", "Ts01", "Tp02"},
       namedFamily("M5"),
       {{"cpu", "CPU", {"Tm01", "Tp02", "Ts01"}}}},
      {"plain text order: digits are not compared as numbers",
       {"Tp9a", "Tp10"},
       SensorKeys::fallbackFamily,
       {{"cpu", "CPU", {"Tp10", "Tp9a"}}}},
      {"no keys", {}, SensorKeys::fallbackFamily, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SensorKeys::groups(c.keys, c.family), c.groups) << c.what;
}

// "<stem>00", "<stem>01"... : four-character keys for a two-character stem.
std::vector<std::string> controllerKeys(const std::string& stem, int count) {
  std::vector<std::string> keys;
  // Padding to two digits keeps each key at four characters and makes text order equal number
  // order. That holds for a count up to 100; the next key would have five characters and be passed
  // over by the grouping.
  for (int i = 0; i < count; ++i) keys.push_back(stem + (i < 10 ? "0" : "") + std::to_string(i));
  return keys;
}

// Goes through groups() so that the selection, thinning and sorting of controller keys are tested
// together. The front group is the processor's here because the callers pass processor keys alone;
// with no group at all the answer is an empty list.
std::vector<std::string> cpuKeys(const std::vector<std::string>& keys) {
  auto groups = SensorKeys::groups(keys, SensorKeys::fallbackFamily);
  return groups.empty() ? std::vector<std::string>{} : groups.front().keys;
}

// Keeps the order of its arguments, which lets a test hand over buckets in an order other than the
// sorted one.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The last joined case passes Tp, Tm and Te but expects Te first, so buckets take their turns in
// text order, not input order. Five keys at a quota of three give positions 0, 1 and 3. Two passes
// over three buckets pick six keys, and the third adds Te03 and Tm03 to reach eight, leaving Tp
// with two.
TEST(SensorKeys, ControllerGroupsAreThinnedByTheirFirstTwoCharacters) {
  EXPECT_EQ(cpuKeys(controllerKeys("Tp", 8)), controllerKeys("Tp", 8));
  // Nine of one bucket: positions r * 9 / 8 for r = 0 to 7, so the last goes.
  EXPECT_EQ(cpuKeys(controllerKeys("Tp", 9)), controllerKeys("Tp", 8));
  // 10 and 4: a quota of 4 each; the first gives positions 0, 2, 5 and 7,
  // the second all four.
  EXPECT_EQ(cpuKeys(joined({controllerKeys("Te", 10), controllerKeys("Tp", 4)})),
            (std::vector<std::string>{"Te00", "Te02", "Te05", "Te07", "Tp00", "Tp01", "Tp02", "Tp03"}));
  // The thinned keys come out in plain text order too.
  EXPECT_EQ(cpuKeys(joined({controllerKeys("Te", 10), {"Tp9a", "Tp2a", "Tp10", "Tp3a"}})),
            (std::vector<std::string>{"Te00", "Te02", "Te05", "Te07", "Tp10", "Tp2a", "Tp3a", "Tp9a"}));
  // Three buckets of 5: a quota of 3; the third pass stops at eight keys,
  // before the last bucket's turn.
  EXPECT_EQ(cpuKeys(joined({controllerKeys("Tp", 5), controllerKeys("Tm", 5), controllerKeys("Te", 5)})),
            (std::vector<std::string>{"Te00", "Te01", "Te03", "Tm00", "Tm01", "Tm03", "Tp00", "Tp01"}));
  // Buckets are two characters, not the family's prefixes: "Tp0" keys of
  // M1 with 9 keys in one bucket still give eight.
  EXPECT_EQ(SensorKeys::groups(controllerKeys("Tp", 9), namedFamily("M1")).front().keys, controllerKeys("Tp", 8));
}

struct ValueCase {
  const char* type;
  std::vector<std::uint8_t> bytes;
  // Holds nullopt where the type is unknown or the bytes are too few.
  std::optional<double> value;
};

// Whole numbers and fixed-point values have their high byte first: 0x12, 0x34 is 0x12 * 256 + 0x34
// = 4660. For "sp78" the signed 16-bit number is divided by 256, so 0x2880 = 10368 gives 40.5 and
// 0xFF80 = -128 gives -0.5. For "fpe2" the divisor is 4, so 0x1F40 = 8000 gives 2000.
TEST(SensorKeys, ControllerValuesByDataType) {
  const ValueCase cases[] = {
      {"ui16", {0x12, 0x34}, 4660},
      {"ui16", {0x12, 0x34, 0x56}, 4660},  // extra bytes are ignored
      {"sp78", {0xFF, 0x80}, -0.5},
      {"sp78", {0x28, 0x80}, 40.5},
      {"fpe2", {0x1F, 0x40}, 2000},
      {"si8 ", {0xFE}, -2},
      {"ui8 ", {0xFE}, 254},
      {"ui32", {0x01, 0x02, 0x03, 0x04}, 16909060},
      {"ui32", {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {"flt ", {0x00, 0x00, 0x48, 0x42}, 50.0},  // little-endian, unlike the others
      {"flt ", {0x00, 0x00, 0xC0, 0xBF}, -1.5},
      // Too few bytes.
      {"ui16", {0x12}, std::nullopt},
      {"ui32", {0x01, 0x02, 0x03}, std::nullopt},
      {"flt ", {0x00, 0x48, 0x42}, std::nullopt},
      {"sp78", {0x28}, std::nullopt},
      // Types are matched exactly, trailing blank included.
      {"flt", {0x00, 0x00, 0x48, 0x42}, std::nullopt},
      {"SP78", {0x28, 0x80}, std::nullopt},
      {"ui64", {0, 0, 0, 0, 0, 0, 0, 1}, std::nullopt},
      {"????", {0x28, 0x80}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SensorKeys::value(c.type, c.bytes), c.value) << c.type << " " << ::testing::PrintToString(c.bytes);
  // Runs through the seven types decoded above with no bytes at all, so the length has to be
  // checked before the first byte is read, the one-byte types included.
  for (const char* type : {"flt ", "ui8 ", "si8 ", "ui16", "ui32", "fpe2", "sp78"})
    EXPECT_EQ(SensorKeys::value(type, {}), std::nullopt) << type;
}

}  // namespace sensor_keys_tests
}  // namespace ombrelith::sensors
