#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <limits>

#include "Core/Foundation/Formatters.h"
#include "Testing/EmptyDailyHistory.h"
#include "UI/Pages/Metrics/DiskActivityCard.h"

namespace ombrelith::ui {
namespace disk_activity_card_tests {

using std::chrono::hours;
using std::chrono::minutes;

// Whole-machine totals from a rate of bytes per recorded second, recording
// from `firstRecorded` on; queries of the failing metric fail.
class RecordedDiskHistory final : public ombrelith::testing::EmptyDailyHistory {
 public:
  std::expected<std::vector<core::AppTotal>, core::StoreError> appTotals(const std::vector<core::Metric>&, core::Date,
                                                                         core::Date, int limit) override {
    ++calls;
    std::vector<core::AppTotal> top;
    for (int i = 0; i < 7 && i < limit; ++i) top.push_back({{"app" + std::to_string(i), "App"}, 7.0 - i});
    return top;
  }
  std::expected<double, core::StoreError> total(const std::vector<core::Metric>& metrics, core::Date from,
                                                core::Date to) override {
    ++calls;
    if (failing && metrics.front() == *failing) return std::unexpected(core::StoreError{});
    if (!firstRecorded_) return 0;
    const auto start = std::max(from, *firstRecorded_);
    return start < to ? std::chrono::duration<double>(to - start).count() * perSecond : 0;
  }
  std::expected<std::optional<core::Date>, core::StoreError> firstRecorded() override {
    ++calls;
    if (firstFails) return std::unexpected(core::StoreError{});
    return firstRecorded_;
  }

  std::optional<core::Date> firstRecorded_;
  double perSecond = 1000;
  std::optional<core::Metric> failing;
  bool firstFails = false;
  int calls = 0;
};

struct DiskActivityFixture : ::testing::Test {
  core::LocalCalendar utc{"UTC"};
  core::Date now = utc.date(2026, 3, 10, 12);  // booted at 10:00
  RecordedDiskHistory store;
  core::Snapshot snapshot;

  DiskActivityFixture() {
    snapshot.system.uptime = hours(2);
    snapshot.system.disk.totals = core::DiskTotals{5'000'000, 9'000'000, 35'000'000, 1'200};
    store.firstRecorded_ = now - hours(24 * 10);
  }
  std::string bytesText(double bytes) { return core::Formatters::bytes(bytes); }
};

TEST_F(DiskActivityFixture, SpansJoinHistoryBeforeBootWithTheCounterAndMarkLowerBounds) {
  const auto load = DiskActivity::load(store, snapshot, now, utc);
  EXPECT_EQ(store.calls, 18);  // first date, four per span, the writers
  // Today: history from midnight to boot (10 h) plus the counter since boot.
  EXPECT_EQ(DiskActivity::spanCell(&load, DiskSpan::today, false).text, bytesText(10 * 3600 * 1000.0 + 5'000'000));
  const auto week = DiskActivity::spanCell(&load, DiskSpan::week, true);
  EXPECT_EQ(week.text, bytesText((7 * 24 - 2) * 3600 * 1000.0 + 9'000'000));
  EXPECT_FALSE(week.help);
  // Recording began 10 days ago: 30 days and the year are at least that much.
  const auto month = DiskActivity::spanCell(&load, DiskSpan::month, true);
  EXPECT_EQ(month.text.rfind("\u2265 ", 0), 0u);
  EXPECT_TRUE(month.help);
  EXPECT_EQ(load.writers.size(), 4u);

  // Before any load every cell is the dash.
  EXPECT_EQ(DiskActivity::spanCell(nullptr, DiskSpan::today, false).text, "\u2013");
}

TEST_F(DiskActivityFixture, AFailingHistoryQueryIsUnknownNotZero) {
  store.failing = core::Metric::diskWrite;
  const auto load = DiskActivity::load(store, snapshot, now, utc);
  for (const auto span : DiskActivity::spans) {
    EXPECT_EQ(DiskActivity::spanCell(&load, span, true).text, "\u2013");
    EXPECT_NE(DiskActivity::spanCell(&load, span, false).text, "\u2013");
  }
  // Without a known 30-day total there is no daily average.
  EXPECT_EQ(DiskActivity::footnote(nullptr, &load), "");

  // A failing first date makes every span a lower bound.
  store.failing.reset();
  store.firstFails = true;
  const auto bounded = DiskActivity::load(store, snapshot, now, utc);
  EXPECT_TRUE(DiskActivity::spanCell(&bounded, DiskSpan::today, false).help);
}

TEST_F(DiskActivityFixture, FootnoteSegmentsAndRatesThatAreNoNumber) {
  store.firstRecorded_ = now - hours(24 * 40);
  store.perSecond = 3e9 / 2'592'000;    // 3 GB over 30 days
  snapshot.system.disk.totals.reset();  // history alone
  const auto load = DiskActivity::load(store, snapshot, now, utc);
  EXPECT_EQ(DiskActivity::sinceStartup(&snapshot, true), "\u2013");
  EXPECT_EQ(DiskActivity::footnote(nullptr, &load), "about " + bytesText(1e8) + " written a day");

  snapshot.system.disk.totals = core::DiskTotals{1, 2, 35'000'000, 1'200};
  snapshot.system.disk.readsPerSecond = 12.5;
  snapshot.system.disk.writesPerSecond = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(DiskActivity::footnote(&snapshot, nullptr),
            "Since startup: 35M reads, 1.2K writes \u00b7 Per second now: reads 13, writes \u2013");
  snapshot.system.disk.totals->writes.reset();
  snapshot.system.disk.writesPerSecond = std::numeric_limits<double>::infinity();
  EXPECT_EQ(DiskActivity::footnote(&snapshot, nullptr), "Per second now: reads 13, writes \u2013");
}

TEST(DiskActivityCounts, CompactCountKeepsOneToThreeSignificantDigits) {
  const std::pair<std::uint64_t, const char*> cases[] = {{0, "0"},
                                                         {999, "999"},
                                                         {1'000, "1K"},
                                                         {1'250, "1.25K"},
                                                         {35'000'000, "35M"},
                                                         {999'999, "1M"},
                                                         {123'456'789, "123M"},
                                                         {1'000'000'000'000, "1T"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(DiskActivity::compactCount(count), text) << count;
  EXPECT_EQ(DiskActivity::compactCount(std::numeric_limits<std::uint64_t>::max()),
            core::Formatters::number(18'446'744, 0) + "T");
}

}  // namespace disk_activity_card_tests
}  // namespace ombrelith::ui
