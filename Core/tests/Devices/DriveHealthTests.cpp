/*
 * Pins down the drive health record: its id, its exact JSON text, and its equality and hash. The
 * coding and equality tests start from the same sample and change one thing at a time on a copy,
 * so a failure points at the field that was changed.
 */
#include <gtest/gtest.h>

#include "Core/Devices/DriveHealth.h"
#include "Core/Foundation/JsonCoding.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace drive_health_tests {

// Values go by position, so they must follow the field order that the JSON text below shows;
// bytesWritten comes to 122,880,000,000.
DriveHealth sample() {
  return DriveHealth{0, "APPLE SSD AP1024Z", true, 3, 100, 99, 0, 35.5, 81920000000, 40960000000ull * 3, 1234, 17, 0};
}

TEST(DriveHealth, IdentityIsModelAndIndex) {
  auto h = sample();
  h.model = "X";
  h.index = 2;
  EXPECT_EQ(h.id(), "X#2");
  EXPECT_EQ(DriveHealth::dataUnitBytes, 512000u);
}

TEST(DriveHealth, CodingKeepsEveryFieldInOrder) {
  const auto h = sample();
  const std::string text = json::encodeText(h);
  EXPECT_EQ(text, R"({"index":0,"model":"APPLE SSD AP1024Z","isInternal":true,"percentUsed":3,"availableSpare":100,)"
                  R"("spareThreshold":99,"criticalWarning":0,"temperatureCelsius":35.5,"bytesRead":81920000000,)"
                  R"("bytesWritten":122880000000,"powerOnHours":1234,"unsafeShutdowns":17,"mediaErrors":0})");
  EXPECT_EQ(json::decodeText<DriveHealth>(text), h);

  // An absent temperature drops its key, and the shorter text still decodes to an equal record.
  auto noTemperature = h;
  noTemperature.temperatureCelsius.reset();
  EXPECT_EQ(json::encodeText(noTemperature).find("temperatureCelsius"), std::string::npos);
  EXPECT_EQ(json::decodeText<DriveHealth>(json::encodeText(noTemperature)), noTemperature);

  auto negativeErrors = json::encode(h);
  negativeErrors["mediaErrors"] = -1;
  EXPECT_FALSE(json::decode<DriveHealth>(negativeErrors));
  auto missing = json::encode(h);
  missing.erase("criticalWarning");
  EXPECT_FALSE(json::decode<DriveHealth>(missing));
}

TEST(DriveHealth, EqualityAndHashingCoverEveryField) {
  const auto h = sample();
  auto other = h;
  testing::expectEveryFieldCounts(h);
  other.unsafeShutdowns += 1;
  EXPECT_NE(h, other);
  // Unequal records may share a hash in general; this holds for these two values.
  EXPECT_NE(std::hash<DriveHealth>{}(h), std::hash<DriveHealth>{}(other));
  other = h;
  other.temperatureCelsius.reset();
  EXPECT_NE(h, other);
}

}  // namespace drive_health_tests
}  // namespace ombrelith::core
