/*
 * Checks what is read about displays, USB and Thunderbolt devices, Type-C ports and the laptop
 * lid. Stored EDID files go straight to the parser, while the other readers walk a fixture tree
 * that stands in for the system's folders, so results do not depend on the machine running the
 * tests. Devices are compared as whole ordered lists, so a change in sort order fails just as a
 * wrong value does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/DeskHardware.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace desk_hardware_tests {

// The span only borrows the bytes, so parsing has to happen while they are still in scope.
std::optional<EdidFacts> edidFixture(const char* name) {
  const auto bytes = testing::TestFolder::read(testing::fixtures / "edid" / name);
  return parseEdid(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Shared by the tests below, which only read from it. A file added to this tree can change the
// expected counts and order in several of them.
const SystemRoots deskRoots = SystemRoots::under(testing::fixtures / "desk");

TEST(DeskHardware, EdidGivesNameMakerSizeAndNativeMode) {
  struct Case {
    const char* fixture;
    EdidFacts expected;
  };
  const Case cases[] = {
      {"dell-u2719d.bin", {"DELL U2719D", "DEL", 597, 336, 2560, 1440, 59.95}},
      // A laptop panel names itself only in free text, which is no name.
      {"laptop-panel.bin", {std::nullopt, "BOE", 344, 194, 1920, 1080, 59.99}},
      // The first detailed timing is the native one wherever it stands; no
      // size given anywhere is 0.
      {"projector-no-size.bin", {"EPSON PJ", "EPS", 0, 0, 1920, 1080, 60}},
  };
  for (const auto& c : cases) {
    auto facts = edidFixture(c.fixture);
    ASSERT_TRUE(facts) << c.fixture;
    EXPECT_EQ(*facts, c.expected) << c.fixture;
  }
  // Input that cannot be parsed gives an empty optional, not facts filled in halfway; the last
  // call checks the same for no bytes at all.
  EXPECT_FALSE(edidFixture("cut-short.bin"));
  EXPECT_FALSE(edidFixture("bad-header.bin"));
  EXPECT_FALSE(parseEdid({}));
}

TEST(DeskHardware, ConnectorsOfTheCardsWithTheirMonitors) {
  const auto connectors = drmConnectors(deskRoots);
  // An assertion, not an expectation, because the lines below index up to 2 and would read past a
  // shorter list.
  ASSERT_EQ(connectors.size(), 3u) << "the writeback connector and the card itself are left out";
  EXPECT_EQ(connectors[0].name, "card0-DP-1");
  EXPECT_FALSE(connectors[0].isConnected);
  EXPECT_EQ(connectors[0].id, 1u) << "no connector id: its place";
  EXPECT_FALSE(connectors[0].edid) << "an empty EDID file";
  EXPECT_EQ(connectors[1].kind, "HDMI-A");
  EXPECT_EQ(connectors[1].id, 103u);
  EXPECT_TRUE(connectors[1].isConnected);
  EXPECT_FALSE(connectors[1].isBuiltIn);
  EXPECT_EQ(connectors[1].firstMode, (std::pair<std::int64_t, std::int64_t>{2560, 1440}));
  ASSERT_TRUE(connectors[1].edid);
  EXPECT_EQ(connectors[1].edid->name, "DELL U2719D");
  EXPECT_EQ(connectors[2].kind, "eDP");
  EXPECT_TRUE(connectors[2].isBuiltIn);

  EXPECT_TRUE(drmConnectors(SystemRoots::under("/nonexistent")).empty());
}

TEST(DeskHardware, WiredDevicesInBusOrder) {
  // Port numbers must be compared as numbers: as text, 10 would sort before 2 and the receiver
  // would move ahead. A missing maker stays empty, while a missing product name gets a general
  // one.
  const std::vector<BusDevice> usb = {
      {"USB2.0 Hub", std::nullopt, "480 Mb/s"},  {"Keychron K2", "Keychron", "12 Mb/s"},
      {"USB device", std::nullopt, "1.5 Mb/s"},  // no product name
      {"USB Receiver", "Logitech", "12 Mb/s"},   // port 10 after port 2
      {"Portable SSD T7", "Samsung", "10 Gb/s"},
  };
  EXPECT_EQ(usbDevices(deskRoots), usb);
  // The second device shows that maker and speed may each be absent without the device being
  // dropped.
  const std::vector<BusDevice> thunderbolt = {
      {"TS3 Plus", "CalDigit, Inc.", "20.0 Gb/s"},
      {"SSD Dock", std::nullopt, std::nullopt},
  };
  EXPECT_EQ(thunderboltDevices(deskRoots), thunderbolt);
}

TEST(DeskHardware, TypecPortsAndTheLid) {
  // A port with nothing attached is still listed, with its number and an empty list of modes.
  const std::vector<TypecPort> ports = {
      {0, true, {"CC", "USB", "DisplayPort", "CIO"}},
      {1, false, {}},
  };
  EXPECT_EQ(typecPorts(deskRoots), ports);
  EXPECT_EQ(lidClosedFromAcpi(deskRoots), true);
  EXPECT_FALSE(lidClosedFromAcpi(SystemRoots::under("/nonexistent"))) << "no lid";
}

}  // namespace desk_hardware_tests
}  // namespace ombrelith::platform
