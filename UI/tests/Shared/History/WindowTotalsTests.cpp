#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/Snapshot.h"
#include "History/SQLiteHistoryStore.h"
#include "UI/Shared/Day/UsageReportLoader.h"
#include "UI/Shared/History/WindowTotals.h"
#include "UI/Shared/Recaps/RecapLoader.h"

namespace ombrelith::ui {
namespace window_totals_tests {

const core::LocalCalendar utc("UTC");

core::Date plus(core::Date date, double seconds) {
  return core::dateFromReference(core::referenceSeconds(date) + seconds);
}

// A history written as the recorder writes it, one snapshot at a time with
// the clock moving on, so the older minutes roll up into quarters and hours
// and the windows read different tiers: forty days of a snapshot every six
// hours, two of one every half hour, then the last six hours of one a
// minute with a burst of writing in the last forty minutes, and an app in
// front for ten minutes at each snapshot of the older days.
class WindowTotalsOverARecordedHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<core::Date>(now);
    struct Minute {
      core::Date at;
      double writeRate;
      double inRate;
    };
    std::vector<Minute> written;
    for (double t = -40 * 86'400; t < -2 * 86'400; t += 6 * 3'600) written.push_back({plus(now, t), 1'000, 10});
    for (double t = -2 * 86'400; t < -6 * 3'600; t += 1'800) written.push_back({plus(now, t), 3'000, 30});
    for (double t = -6 * 3'600; t < 0; t += 60) written.push_back({plus(now, t), t >= -2'400 ? 1e6 : 2'000.0, 20});
    *clock_ = written.front().at;
    auto opened = history::SQLiteHistoryStore::create(
        std::nullopt, 365, [clock = clock_] { return *clock; }, utc);
    ASSERT_TRUE(opened.has_value());
    store_ = std::move(*opened);
    core::AppIdentity editor;
    editor.id = editor.name = "editor";
    editor.kind = core::AppIdentity::Kind::app;
    for (const auto& minute : written) {
      *clock_ = minute.at;
      core::SystemSample system;
      system.cpu.totalPercent = 10;
      system.disk.writeBPS = minute.writeRate;
      system.network.inBPS = minute.inRate;
      ASSERT_TRUE(store_->record(core::Snapshot(minute.at, std::chrono::seconds(1), system, {}, {})));
      if (minute.at < plus(now, -2 * 86'400)) {
        ASSERT_TRUE(store_->saveSpan(editor, minute.at, plus(minute.at, 600)));
      }
    }
    *clock_ = now;
    ASSERT_TRUE(store_->record(core::Snapshot(now, std::chrono::seconds(1), {}, {}, {})));
  }

  // Monday 2 March 2026, ten minutes before an hour closes.
  const core::Date now = utc.date(2026, 3, 2, 12, 50);
  std::shared_ptr<core::Date> clock_;
  std::shared_ptr<history::SQLiteHistoryStore> store_;
};

TEST_F(WindowTotalsOverARecordedHistory, AWindowNeverHoldsMoreThanALongerOneThatHoldsIt) {
  WindowTotals shorter;
  shorter.activeSeconds = 0;
  for (const double days : {1.0, 7.0, 30.0, 61.0, 365.0}) {
    SCOPED_TRACE(days);
    const auto window = WindowTotals::load(store_, plus(now, -days * 86'400), now, {.apps = 5, .bytes = true});
    ASSERT_TRUE(window.activeSeconds);
    EXPECT_GE(window.writtenBytes, shorter.writtenBytes);
    EXPECT_GE(window.networkBytes, shorter.networkBytes);
    EXPECT_GE(*window.activeSeconds, *shorter.activeSeconds);
    shorter = window;
  }
  EXPECT_GT(shorter.writtenBytes, 0);
  EXPECT_GT(*shorter.activeSeconds, 0);
  ASSERT_EQ(shorter.inFront.size(), 1u);
  EXPECT_DOUBLE_EQ(shorter.inFront.front().value, *shorter.activeSeconds);
  // Only the totals are read where no more is asked.
  const auto bare = WindowTotals::load(store_, plus(now, -7 * 86'400), now, {});
  EXPECT_TRUE(bare.inFront.empty());
  EXPECT_EQ(bare.writtenBytes, 0);
}

TEST_F(WindowTotalsOverARecordedHistory, TheUsageReportsWeekNeverExceedsTheYearsRecap) {
  DayStorySources sources;
  sources.history = store_;
  sources.versions = nullptr;
  const auto week = UsageReportLoader::load(sources, core::UsageReport::Period::week, std::nullopt, now, utc);
  const auto month = UsageReportLoader::load(sources, core::UsageReport::Period::month, std::nullopt, now, utc);
  const auto year = RecapLoader::load(sources, core::PeriodRecap::Span::year, now, now, utc);
  EXPECT_GT(week.writtenBytes, 0);
  EXPECT_LE(week.writtenBytes, month.writtenBytes);
  EXPECT_LE(month.writtenBytes, year.writtenBytes);
  EXPECT_LE(week.networkBytes, month.networkBytes);
  EXPECT_LE(month.networkBytes, year.dataBytes);
  EXPECT_LE(week.activeSeconds, month.activeSeconds);
  EXPECT_LE(month.activeSeconds, year.activeSeconds);
  // The year begins before the recording did: it holds all forty days.
  const auto all = WindowTotals::load(store_, plus(now, -365 * 86'400), now, {.bytes = true});
  EXPECT_DOUBLE_EQ(year.writtenBytes, all.writtenBytes);
  EXPECT_DOUBLE_EQ(year.activeSeconds, *all.activeSeconds);
}

}  // namespace window_totals_tests
}  // namespace ombrelith::ui
