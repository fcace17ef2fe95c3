#include <gtest/gtest.h>

#include "Core/Devices/SSDWear.h"

namespace ombrelith::core {
namespace ssd_wear_tests {

const Date now = dateFromReference(800'000'000);
const Date spanStart = dateFromReference(800'000'000 - 2'592'000.0);

AppTotal total(const std::string& id, double value) {
  return AppTotal{AppIdentity{id, id, std::nullopt, id, AppIdentity::Kind::app}, value};
}

std::vector<std::string> ids(const SSDWearReport& r) {
  std::vector<std::string> out;
  for (const auto& w : r.writers) out.push_back(w.app.id);
  return out;
}

TEST(SSDWearReport, SpanStartAndLateHistory) {
  struct Case {
    const char* what;
    std::optional<Date> firstRecorded;
    bool startsLate;
    Date since;
  };
  const Date hourIn = dateFromReference(referenceSeconds(spanStart) + 3600);
  const Date hourAndASecondIn = dateFromReference(referenceSeconds(spanStart) + 3601);
  const Case cases[] = {
      {"no history yet", std::nullopt, false, spanStart},
      {"history from before the span", dateFromReference(0), false, spanStart},
      {"exactly an hour into the span", hourIn, false, spanStart},
      {"an hour and a second into the span", hourAndASecondIn, true, hourAndASecondIn},
  };
  for (const auto& c : cases) {
    const auto r = SSDWearReport::make({}, 5e9, c.firstRecorded, {}, now, 6);
    EXPECT_EQ(r.startsLate, c.startsLate) << c.what;
    EXPECT_EQ(r.since, c.since) << c.what;
    EXPECT_EQ(r.allDrivesWritten, 5e9) << c.what;
  }
}

TEST(SSDWearReport, Writers) {
  const std::vector<AppTotal> totals{total("zero", 0), total("neg", -5), total("a", 3),
                                     total("b", 9),    total("c", 9),    total("d", 1)};
  struct Case {
    std::int64_t limit;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {2, {"b", "c"}},
      {-1, {}},
      {0, {}},
      {10, {"b", "c", "a", "d"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ids(SSDWearReport::make(totals, 0, std::nullopt, {}, now, c.limit)), c.expected) << c.limit;
}

TEST(SSDWearReport, TheFirstInternalDrive) {
  DriveHealth external{.index = 0, .model = "USB", .isInternal = false};
  DriveHealth first{.index = 1, .model = "Internal A", .isInternal = true};
  DriveHealth second{.index = 2, .model = "Internal B", .isInternal = true};
  EXPECT_EQ(SSDWearReport::make({}, 0, std::nullopt, {external, first, second}, now, 6).internalDrive, first);
  EXPECT_EQ(SSDWearReport::make({}, 0, std::nullopt, {external}, now, 6).internalDrive, std::nullopt);
}

}  // namespace ssd_wear_tests
}  // namespace ombrelith::core
