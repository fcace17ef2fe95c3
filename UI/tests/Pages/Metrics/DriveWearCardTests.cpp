/*
 * Checks what the drive wear card loads and how it words the result. DriveWear::load takes the
 * writers, the total and the first recorded day from a history store and the drives from a health
 * source, and the text functions then work on what it returned. The two fakes give fixed answers;
 * the test changes the store's fields and must load again before the texts can show the change.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Testing/EmptyDailyHistory.h"
#include "UI/Pages/Metrics/DriveWearCard.h"

namespace ombrelith::ui {
namespace drive_wear_card_tests {

class WearHistory final : public ombrelith::testing::EmptyDailyHistory {
 public:
  std::expected<std::vector<core::AppTotal>, core::StoreError> appTotals(const std::vector<core::Metric>&, core::Date,
                                                                         core::Date, int) override {
    return writers;
  }
  std::expected<double, core::StoreError> total(const std::vector<core::Metric>&, core::Date, core::Date) override {
    // The writers and the first day still answer when this fails, so the test sees one failed
    // query by itself.
    if (totalFails) return std::unexpected(core::StoreError{});
    return 3e9;
  }
  std::expected<std::optional<core::Date>, core::StoreError> firstRecorded() override { return first; }

  // The second app has written nothing, which load has to leave out of the list.
  std::vector<core::AppTotal> writers{{{"a", "Xcode"}, 2e9}, {{"b", "Idle"}, 0}};
  bool totalFails = false;
  std::optional<core::Date> first;
};

class TwoInternalDrives final : public core::DriveHealthSource {
 public:
  // The external drive comes first, so taking the front of the list would give the wrong one. The
  // internal two differ in nothing but their model, which therefore shows which of them was
  // chosen.
  std::vector<core::DriveHealth> health() override {
    core::DriveHealth external;
    external.model = "USB";
    core::DriveHealth first;
    first.model = "First";
    first.isInternal = true;
    first.bytesWritten = 5'000'000'000'000;
    auto second = first;
    second.model = "Second";
    return {external, first, second};
  }
};

TEST(DriveWear, HeadingWritersAndTheInternalDrive) {
  WearHistory store;
  TwoInternalDrives drives;
  const auto now = core::dateFromReference(800'000'000);
  // Recording began 30 minutes into the window: not late.
  store.first = now - std::chrono::seconds(2'592'000 - 1800);
  // The window of 30 days is 2'592'000 seconds, and the history covers all of it but 1800.
  auto load = DriveWear::load(store, &drives, now);
  EXPECT_EQ(DriveWear::appsHeading(&load), "Written by each app, last 30 days");
  ASSERT_EQ(load.report.writers.size(), 1u);  // the app without writes is not listed
  EXPECT_EQ(DriveWear::allDrivesLine(load), "All drives together: 3.0 GB");
  const auto lines = DriveWear::driveLines(&load);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "5.0 TB");
  EXPECT_EQ(lines[2], "0% of rated life used");
  EXPECT_EQ(lines[3], "First");

  // Ten days of history: the heading names its start.
  store.first = now - std::chrono::hours(240);
  load = DriveWear::load(store, &drives, now);
  // Searching backwards from position 0 matches a prefix alone, which keeps the format of the date
  // out of the check.
  EXPECT_EQ(DriveWear::appsHeading(&load).rfind("Written by each app since ", 0), 0u);

  // A total the history cannot answer is unknown; no drive source, no drive.
  store.totalFails = true;
  load = DriveWear::load(store, nullptr, now);
  EXPECT_EQ(DriveWear::allDrivesLine(load), "All drives together: \u2013");
  EXPECT_TRUE(DriveWear::driveLines(&load).empty());
  EXPECT_EQ(DriveWear::appsHeading(nullptr), "Written by each app, last 30 days");
}

}  // namespace drive_wear_card_tests
}  // namespace ombrelith::ui
