#include <gtest/gtest.h>

#include "Core/Devices/MountEntry.h"
#include "Core/Foundation/JsonCoding.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace mount_entry_tests {

TEST(MountEntry, EveryFieldCounts) {
  const MountEntry browsable{"/Volumes/T7", "exfat", "/dev/disk4s1", true, true, 1000, 400};
  MountEntry hidden = browsable;
  hidden.isBrowsable = false;
  EXPECT_NE(browsable, hidden);
  EXPECT_NE(std::hash<MountEntry>{}(browsable), std::hash<MountEntry>{}(hidden));
  testing::expectEveryFieldCounts(browsable);
}

TEST(DriveSpace, CodingNeedsBothNonNegativeIntegers) {
  const DriveSpace space{18446744073709551615ull, 912345088000};
  EXPECT_EQ(json::encodeText(space), R"({"totalBytes":18446744073709551615,"availableBytes":912345088000})");
  EXPECT_EQ(json::decodeText<DriveSpace>(json::encodeText(space)), space);
  EXPECT_EQ(json::decodeText<DriveSpace>(R"({"availableBytes":2,"totalBytes":5,"volume":"T7"})"), (DriveSpace{5, 2}));
  for (const char* bad :
       {R"({"totalBytes":5})", R"({"totalBytes":-5,"availableBytes":2})", R"({"totalBytes":5,"availableBytes":2.5})",
        R"({"totalBytes":"5","availableBytes":2})", R"({"totalBytes":18446744073709551616,"availableBytes":2})"})
    EXPECT_FALSE(json::decodeText<DriveSpace>(bad)) << bad;
}

}  // namespace mount_entry_tests
}  // namespace ombrelith::core
