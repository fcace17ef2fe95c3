/*
 * Checks the pure functions that turn hardware listings into what is shown about a desk: names of
 * displays, attached devices, ports and the link to an external display. Profiler output goes in
 * as JSON text and comes back as maps or device lists, with unusable text giving empty results.
 * Port descriptions and transport names become labels and content kinds, and from those ports the
 * display's connection is worked out.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Sampling/DeskParsing.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sampling {
namespace desk_parsing_tests {

using C = core::DeskPortContent;
using Device = core::DeskDetails::WiredDevice;
using Port = core::DeskDetails::Port;

std::string profilerFixture(const char* name) {
  return ombrelith::testing::TestFolder::read(ombrelith::testing::fixtures / "profiler" / name);
}

TEST(DeskParsing, ProfilerTreesOnFixtures) {
  EXPECT_EQ(DeskParsing::displayNames(profilerFixture("displays.json")),
            (std::map<std::uint32_t, std::string>{{1, "Built-in display"}, {3, "LG HDR 4K"}}))
      << "entries without a readable id are skipped; a later entry of an id wins";
  EXPECT_EQ(DeskParsing::usbDevices(profilerFixture("usb.json")),
            (std::vector<Device>{{"USB2.0 Hub", std::nullopt, "480 Mb/s", false},
                                 {"Keychron K2", "Keychron", "12 Mb/s", false},
                                 {"Portable SSD T7", "Samsung", "10 Gb/s", false}}))
      << "the bus itself and a nameless item are not listed; a hub comes before what is behind it";
  // The last field separates the two kinds of device: true for the Thunderbolt entries here, false
  // for the USB ones above.
  EXPECT_EQ(DeskParsing::thunderboltDevices(profilerFixture("thunderbolt.json")),
            (std::vector<Device>{{"TS3 Plus", "CalDigit, Inc.", "Up to 40 Gb/s", true},
                                 {"SSD Dock", std::nullopt, "thunderbolt_four", true}}));

  // Broken text, a wrong top-level type, a missing key and an object under a device key: each must
  // give an empty result from all three parsers instead of an error.
  for (const std::string& odd : {profilerFixture("cut-short.json"), std::string("[]"), std::string("{}"),
                                 std::string(R"({"SPUSBHostDataType": {"_name": "x"}})")}) {
    EXPECT_TRUE(DeskParsing::usbDevices(odd).empty()) << odd;
    EXPECT_TRUE(DeskParsing::thunderboltDevices(odd).empty()) << odd;
    EXPECT_TRUE(DeskParsing::displayNames(odd).empty()) << odd;
  }
}

TEST(DeskParsing, PortNamesContentsAndOrder) {
  // The "Port-" prefix goes. USB-C keeps the number after the @, as there can be several such
  // ports, while MagSafe and HDMI lose theirs. Text that fits no pattern, such as "@@", is shown
  // unchanged.
  const std::pair<const char*, const char*> names[] = {
      {"Port-USB-C@1", "USB-C 1"},     {"MagSafe 3", "MagSafe"},
      {"Port-MagSafe 3@1", "MagSafe"}, {"HDMI", "HDMI"},
      {"Port-HDMI@1", "HDMI"},         {"@@", "@@"},
      {"SD Card", "SD Card"},
  };
  for (const auto& [description, shown] : names) EXPECT_EQ(DeskParsing::portName(description), shown) << description;

  // CC by itself reads as power, but next to a data transport it adds nothing.
  EXPECT_EQ(DeskParsing::contents({"CC"}), std::vector<C>{C::power});
  EXPECT_EQ(DeskParsing::contents({"CC", "USB3"}), std::vector<C>{C::usb});
  // The result has a fixed order whatever the input order, and USB2 with USB3 gives one usb entry.
  EXPECT_EQ(DeskParsing::contents({"USB2", "CIO", "DisplayPort", "USB3"}),
            (std::vector<C>{C::display, C::thunderbolt, C::usb}));
  // Names must match whole and in the same case; others are ignored.
  EXPECT_TRUE(DeskParsing::contents({"DisplayPortX", "cc"}).empty());

  // USB-C ports lead in number order, then the rest by name. Being connected does not move a port
  // up: USB-C 2 is unconnected and still precedes MagSafe.
  const auto sorted = DeskParsing::sortedPorts({{"SD Card", false, {}},
                                                {"HDMI", false, {}},
                                                {"USB-C 2", false, {}},
                                                {"MagSafe", true, {C::power}},
                                                {"USB-C 1", true, {}}});
  std::vector<std::string> order;
  for (const auto& port : sorted) order.push_back(port.name);
  EXPECT_EQ(order, (std::vector<std::string>{"USB-C 1", "USB-C 2", "HDMI", "MagSafe", "SD Card"}));
}

TEST(DeskParsing, ConnectionOfTheOneExternalDisplay) {
  const Port thunderbolt{"USB-C 1", false, {C::thunderbolt, C::usb}};
  const Port hdmi{"HDMI", true, {C::display}};
  const Port charger{"USB-C 2", true, {C::power}};
  EXPECT_EQ(DeskParsing::connection(1, {thunderbolt, charger}), "Thunderbolt (USB-C 1)")
      << "whether the port is connected is not asked";
  // A port carrying display is named alone; only the Thunderbolt answer puts the port in brackets.
  EXPECT_EQ(DeskParsing::connection(1, {hdmi, charger}), "HDMI");
  EXPECT_EQ(DeskParsing::connection(1, {{"USB-C 3", true, {C::display}}}), "USB-C 3");
  // An answer needs exactly one external display and exactly one port that could carry it. Two
  // displays, two candidate ports or only a charger all leave it open.
  EXPECT_FALSE(DeskParsing::connection(2, {thunderbolt}));
  EXPECT_FALSE(DeskParsing::connection(1, {thunderbolt, hdmi}));
  EXPECT_FALSE(DeskParsing::connection(1, {charger}));
}

}  // namespace desk_parsing_tests
}  // namespace ombrelith::sampling
