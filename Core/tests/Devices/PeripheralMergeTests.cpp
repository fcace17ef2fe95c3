#include <gtest/gtest.h>

#include "Core/Devices/PeripheralMerge.h"

namespace ombrelith::core {
namespace peripheral_merge_tests {

using K = PeripheralBattery::Kind;
using PM = PeripheralMerge;
using PB = PeripheralBattery;

PM::HIDReading hid(std::string id, std::string name, K kind, double percent,
                   std::optional<std::string> address = std::nullopt) {
  return {PB{std::move(id), std::move(name), kind, percent}, std::move(address)};
}

TEST(PeripheralMerge, NormalizedAddresses) {
  EXPECT_EQ(PM::normalized(std::nullopt), std::nullopt);
  EXPECT_EQ(PM::normalized(""), std::nullopt);
  EXPECT_EQ(PM::normalized("AA:BB:CC:0D"), "aa-bb-cc-0d");
  EXPECT_EQ(PM::normalized("aa-bb-cc-0d"), "aa-bb-cc-0d");
}

TEST(PeripheralMerge, DuplicateReadingsLeaveTheFirst) {
  struct Case {
    const char* what;
    std::vector<PM::HIDReading> hid;
    std::vector<PB> expected;
  };
  const Case cases[] = {
      {"addresses differing in case and separators",
       {hid("1", "Keyboard", K::keyboard, 50, "AA:BB"), hid("2", "Keyboard B", K::keyboard, 60, "aa-bb")},
       {PB{"1", "Keyboard", K::keyboard, 50}}},
      {"no address, same id",
       {hid("S1", "Mouse", K::mouse, 50), hid("S1", "Mouse 2", K::mouse, 40, "")},
       {PB{"S1", "Mouse", K::mouse, 50}}},
      {"no address, different ids; sorted by name then id",
       {hid("S2", "Mouse", K::mouse, 40), hid("S1", "Mouse", K::mouse, 50), hid("S0", "Keyboard", K::keyboard, 9)},
       {PB{"S0", "Keyboard", K::keyboard, 9}, PB{"S1", "Mouse", K::mouse, 50}, PB{"S2", "Mouse", K::mouse, 40}}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PM::merge(c.hid, {}), c.expected) << c.what;
}

TEST(PeripheralMerge, BluetoothBatteriesJoinTheirReading) {
  struct Case {
    const char* what;
    std::vector<PM::HIDReading> hid;
    std::vector<PB> bluetooth;
    std::vector<PB> expected;
  };
  const Case cases[] = {
      {"by address, whatever kind, level or name",
       {hid("SER", "Magic Thing", K::trackpad, 10, "AA:BB:CC")},
       {PB{"aa-bb-cc", "Desk Pad", K::other, 90}},
       {PB{"SER", "Desk Pad", K::trackpad, 10}}},
      {"by the word keyboard at 1 point apart",
       {hid("K1", "Wireless Keyboard", K::keyboard, 80)},
       {PB{"11-22", "Office keyboard", K::keyboard, 81}},
       {PB{"K1", "Office keyboard", K::keyboard, 80}}},
      {"3 points apart stay apart",
       {hid("K1", "Wireless Keyboard", K::keyboard, 80)},
       {PB{"11-22", "Office keyboard", K::keyboard, 83}},
       {PB{"11-22", "Office keyboard", K::keyboard, 83}, PB{"K1", "Wireless Keyboard", K::keyboard, 80}}},
      {"no containment and no shared kind word",
       {hid("M1", "Trackball", K::mouse, 50)},
       {PB{"11-22", "Desk Pointer", K::mouse, 50}},
       {PB{"11-22", "Desk Pointer", K::mouse, 50}, PB{"M1", "Trackball", K::mouse, 50}}},
      {"one name holds the other",
       {hid("M1", "MX Master 3", K::mouse, 50)},
       {PB{"11-22", "mx master", K::mouse, 51}},
       {PB{"M1", "mx master", K::mouse, 50}}},
      {"different kinds never join by likeness",
       {hid("K1", "Keyboard", K::keyboard, 50)},
       {PB{"11-22", "Keyboard", K::trackpad, 50}},
       {PB{"11-22", "Keyboard", K::trackpad, 50}, PB{"K1", "Keyboard", K::keyboard, 50}}},
      {"earphones never join by likeness",
       {hid("A1", "AirPods", K::airPods, 50)},
       {PB{"11-22", "AirPods", K::airPods, 50}},
       {PB{"11-22", "AirPods", K::airPods, 50}, PB{"A1", "AirPods", K::airPods, 50}}},
      {"other batteries never join by likeness",
       {hid("O1", "Pen", K::other, 50)},
       {PB{"11-22", "Pen", K::other, 50}},
       {PB{"11-22", "Pen", K::other, 50}, PB{"O1", "Pen", K::other, 50}}},
      {"an empty Bluetooth name is held by nothing",
       {hid("M1", "Mouse", K::mouse, 50)},
       {PB{"", "", K::mouse, 50}},
       {PB{"", "", K::mouse, 50}, PB{"M1", "Mouse", K::mouse, 50}}},
      {"the earlier of two fitting Bluetooth batteries wins; each joins once",
       {hid("K1", "Keyboard", K::keyboard, 50)},
       {PB{"b2", "Keyboard Two", K::keyboard, 50}, PB{"b1", "Keyboard One", K::keyboard, 50}},
       {PB{"b1", "Keyboard One", K::keyboard, 50}, PB{"K1", "Keyboard Two", K::keyboard, 50}}},
      {"an address match comes before likeness",
       {hid("K1", "Keyboard", K::keyboard, 50), hid("K2", "Keyboard", K::keyboard, 30, "AA:01")},
       {PB{"aa-01", "Keyboard", K::keyboard, 50}},
       {PB{"K1", "Keyboard", K::keyboard, 50}, PB{"K2", "Keyboard", K::keyboard, 30}}},
  };
  for (const auto& c : cases) EXPECT_EQ(PM::merge(c.hid, c.bluetooth), c.expected) << c.what;
}

}  // namespace peripheral_merge_tests
}  // namespace ombrelith::core
