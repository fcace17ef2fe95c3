/*
 * Checks what is made of readings about the displays on a desk: the summary in DeskUsage, the
 * names of display sizes, the scaling and identities in DeskDetails, and the stored form of a
 * DeskSample. The readings share one moment, so none of the expected summaries depends on time.
 */
#include <gtest/gtest.h>

#include "Core/Analyses/DeskDetails.h"
#include "Core/Records/DeskSource.h"
#include "Core/Analyses/DeskUsage.h"
#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {
namespace desk_tests {

DeskSample deskReading(std::int64_t displays, std::int64_t width = 0, std::int64_t height = 0,
                       std::optional<bool> lidClosed = std::nullopt) {
  return DeskSample{dateFromReference(0), displays, width, height, lidClosed};
}

TEST(DeskUsage, SummarisesTheReadings) {
  // The minimum, ties of area and the lid are checked with the upgrade advice.
  struct UsageCase {
    const char* what;
    std::vector<DeskSample> samples;
    DeskUsage expected;
  };
  // In the first case four of five readings have a display, hence 0.8, and one and two displays
  // occur twice each, so two wins. In the last, the areas are 1.6e19 and 1.8e19, both above the
  // signed 64-bit limit of about 9.2e18; a plain product would overflow and could pick the wrong
  // display.
  const UsageCase cases[] = {
      {"a tie of display counts goes to the larger",
       {deskReading(1), deskReading(1), deskReading(2), deskReading(2), deskReading(0)},
       {5, 0.8, 0, 2, 0, 0}},
      {"the largest display of undocked readings counts too",
       {deskReading(0, 2560, 1440), deskReading(1, 1920, 1080)},
       {2, 0.5, 0, 1, 2560, 1440}},
      {"areas past 64 bits compare without overflow",
       {deskReading(1, 4'000'000'000, 4'000'000'000), deskReading(1, 3'000'000'000, 6'000'000'000)},
       {2, 1, 0, 1, 3'000'000'000, 6'000'000'000}},
  };
  for (const auto& c : cases) EXPECT_EQ(DeskUsage::from(c.samples, 0), c.expected) << c.what;

  // Exactly half already counts as mostly; 0.49 does not.
  EXPECT_TRUE((DeskUsage{2, 0.5, 0.5, 1, 0, 0}.isMostlyDocked()));
  EXPECT_TRUE((DeskUsage{2, 0.5, 0.5, 1, 0, 0}.isMostlyClosed()));
  EXPECT_FALSE((DeskUsage{3, 1.0 / 3, 0.49, 1, 0, 0}.isMostlyDocked()));
  EXPECT_FALSE((DeskUsage{3, 1.0 / 3, 0.49, 1, 0, 0}.isMostlyClosed()));
}

TEST(DeskUsage, NamesTheLargestDisplay) {
  // The width alone decides: 3840 × 1 is still 4K, while one pixel less gives the plain size. Zero
  // and negative sizes are printed as they are.
  const std::pair<std::pair<std::int64_t, std::int64_t>, const char*> cases[] = {
      {{6016, 3384}, "6K"},          {{6015, 3384}, "5K"}, {{5120, 2880}, "5K"}, {{3840, 1}, "4K"},
      {{3839, 2160}, "3839 × 2160"}, {{0, 0}, "0 × 0"},    {{-1, 5}, "-1 × 5"},
  };
  for (const auto& [size, name] : cases) EXPECT_EQ(DeskUsage::name(size.first, size.second), name);
}

TEST(DeskDetails, ScalingIdentitiesAndPortContents) {
  struct ScaleCase {
    std::int64_t native;
    std::int64_t looksLike;
    bool scaled;
  };
  // Unscaled means that the native width is exactly one or two times the width it looks like. 5120
  // at 3008 is neither, and 2561 misses twice 1280 by one pixel. A width of zero is not scaled.
  const ScaleCase scales[] = {
      {5120, 2560, false}, {5120, 5120, false}, {5120, 3008, true}, {2561, 1280, true}, {0, 0, false},
  };
  for (const auto& c : scales) {
    DeskDetails::Display display;
    display.nativeWidth = c.native;
    display.looksLikeWidth = c.looksLike;
    display.looksLikeHeight = 99;  // heights are not consulted
    EXPECT_EQ(display.isScaled(), c.scaled) << c.native << " at " << c.looksLike;
  }

  // The parts are joined without a separator and missing ones are skipped. The final flag is not
  // part of the id.
  EXPECT_EQ((DeskDetails::WiredDevice{"Hub", "Acme", std::nullopt, false}.id()), "HubAcme");
  EXPECT_EQ((DeskDetails::WiredDevice{"Hub", std::nullopt, std::nullopt, false}.id()), "Hub");
  EXPECT_EQ((DeskDetails::WiredDevice{"Hub", std::nullopt, "480 Mb/s", true}.id()), "Hub480 Mb/s");
  EXPECT_EQ((DeskDetails::Port{"USB-C 1", true, {DeskPortContent::power}}.id()), "USB-C 1");

  EXPECT_EQ(fromString<DeskPortContent>("usb"), DeskPortContent::usb);
  EXPECT_EQ(fromString<DeskPortContent>("USB"), std::nullopt);
  // Pins the order of the cases as well as their number.
  EXPECT_EQ(allCases<DeskPortContent>(), (std::array{DeskPortContent::display, DeskPortContent::thunderbolt,
                                                     DeskPortContent::usb, DeskPortContent::power}));
}

TEST(DeskSample, StoredFormLeavesAnUnknownLidOut) {
  const DeskSample open{dateFromReference(1000.5), 2, 3840, 2160, false};
  // A lid known to be open is written as false, while an unknown one has no key at all, so the two
  // stay apart when read back.
  EXPECT_EQ(json::encodeText(open),
            R"({"at":1000.5,"externalDisplays":2,"largestWidth":3840,"largestHeight":2160,"lidClosed":false})");
  EXPECT_EQ(json::decodeText<DeskSample>(json::encodeText(open)), open);
  const DeskSample noLid{dateFromReference(7), 0, 0, 0, std::nullopt};
  EXPECT_EQ(json::encodeText(noLid), R"({"at":7,"externalDisplays":0,"largestWidth":0,"largestHeight":0})");
  EXPECT_EQ(json::decodeText<DeskSample>(R"({"at":7,"externalDisplays":0,"largestWidth":0,"largestHeight":0})"), noLid);
  // A number written as text is not converted; the whole reading is refused.
  EXPECT_FALSE(json::decodeText<DeskSample>(R"({"at":7,"externalDisplays":"2","largestWidth":0,"largestHeight":0})"));
}

}  // namespace desk_tests
}  // namespace ombrelith::core
