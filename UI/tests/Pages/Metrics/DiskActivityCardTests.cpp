#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>

#include "Core/Foundation/Formatters.h"
#include "Testing/EmptyDailyHistory.h"
#include "UI/Pages/Metrics/DiskActivityCard.h"
#include "UI/Shared/Live/FigureCards.h"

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

// A history written every ten minutes: what the machine wrote and what
// each app wrote of it (the rest is the system's own), added up as the
// store adds it up: in buckets of a minute for a short recent window, of a
// quarter within 30 days and of an hour further back, each bucket with the
// window its start lies in.
class WrittenDiskHistory final : public ombrelith::testing::EmptyDailyHistory {
 public:
  struct Row {
    core::Date at;
    double machine;
    std::map<std::string, double> apps;
  };
  explicit WrittenDiskHistory(core::Date now) : now_(now) {}
  std::vector<Row> rows;

  // What was written in [from, to), minute by minute.
  double recorded(core::Date from, core::Date to) const {
    double sum = 0;
    for (const auto& row : rows)
      if (row.at >= from && row.at < to) sum += row.machine;
    return sum;
  }
  std::expected<double, core::StoreError> total(const std::vector<core::Metric>&, core::Date from,
                                                core::Date to) override {
    double sum = 0;
    for (const auto& row : rows)
      if (const auto bucket = bucketOf(row.at, from, to); bucket >= from && bucket < to) sum += row.machine;
    return sum;
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> appTotals(const std::vector<core::Metric>&,
                                                                         core::Date from, core::Date to,
                                                                         int limit) override {
    std::map<std::string, double> sums;
    for (const auto& row : rows)
      if (const auto bucket = bucketOf(row.at, from, to); bucket >= from && bucket < to)
        for (const auto& [app, bytes] : row.apps) sums[app] += bytes;
    std::vector<core::AppTotal> top;
    for (const auto& [app, bytes] : sums) top.push_back({{app, app}, bytes});
    std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.value > b.value; });
    if (top.size() > static_cast<std::size_t>(limit)) top.resize(static_cast<std::size_t>(limit));
    return top;
  }
  std::expected<std::optional<core::Date>, core::StoreError> firstRecorded() override {
    if (rows.empty()) return std::optional<core::Date>();
    return std::optional(rows.front().at);
  }

 private:
  core::Date bucketOf(core::Date at, core::Date from, core::Date to) const {
    const double seconds = to - from <= hours(3) && from >= now_ - hours(48) ? 60
                           : from < now_ - hours(24 * 30)                    ? 3600
                                                                             : 900;
    const double unix = core::ReferenceClock::toUnixSeconds(at);
    return core::ReferenceClock::fromUnixSeconds(std::floor(unix / seconds) * seconds);
  }
  core::Date now_;
};

// The disk tab's figures of the day each say where they come from, and
// the spans agree with each other and with the kernel's count: a longer
// span is never less than a shorter one it holds, and one that holds the
// whole time since startup is never less than the count since startup.
TEST(DiskActivityAgreement, FiguresNameTheirSourceAndLongerSpansHoldShorterOnes) {
  const core::LocalCalendar utc{"UTC"};
  const core::Date now = utc.date(2026, 3, 10, 12);
  const core::Date midnight = utc.startOfDay(now);
  WrittenDiskHistory store(now);
  // Forty days of light writing, heavy from twenty to ten this morning on.
  for (auto at = now - hours(24 * 40); at < now; at += minutes(10)) {
    const double machine = at >= utc.date(2026, 3, 10, 9, 40) ? 400e6 : 2e6;
    store.rows.push_back({at, machine, {{"Files", machine * 0.1}, {"Editor", machine * 0.02}}});
  }

  const std::vector<std::pair<std::string, std::string>> named{
      {FigureCards::todayFigures(MetricTab::disk, &store, now, utc).at(1).label, "recorded"},
      {DiskActivity::sinceStartupTitle(), "kernel"},
      {DiskActivity::spansCaption(), "recorded"},
      {DiskActivity::spansCaption(), "kernel"},
      {DiskActivity::writersTitle(), "apps"},
  };
  for (auto [label, source] : named) {
    std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(label.find(source), std::string::npos) << label;
  }
  std::set<std::string> labels{FigureCards::todayFigures(MetricTab::disk, &store, now, utc).at(1).label,
                               DiskActivity::sinceStartupTitle(), DiskActivity::writersTitle()};
  EXPECT_EQ(labels.size(), 3u);  // three figures of the day, three names

  struct Case {
    const char* name;
    double bootHoursAgo;
    std::optional<double> kernelShare;  // the counter against what was recorded since startup
  };
  const Case cases[] = {
      {"booted this morning, the kernel counting more", 2 + 1.0 / 3, 2.6},
      {"booted this morning, the kernel counting less", 2 + 1.0 / 3, 0.5},
      {"booted three days ago", 72, 1.3},
      {"booted ten days ago, the kernel counting less", 240, 0.8},
      {"booted before recording began", 24 * 30, 1.1},
      {"no counter", 4, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::Snapshot snapshot;
    snapshot.system.uptime =
        std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(c.bootHoursAgo * 3600));
    const core::Date boot = now - std::chrono::seconds(static_cast<std::int64_t>(c.bootHoursAgo * 3600));
    std::optional<std::uint64_t> counter;
    if (c.kernelShare) {
      counter = static_cast<std::uint64_t>(store.recorded(boot, now) * *c.kernelShare);
      snapshot.system.disk.totals = core::DiskTotals{*counter, *counter, std::nullopt, std::nullopt};
    }
    const auto load = DiskActivity::load(store, snapshot, now, utc);
    for (const bool written : {false, true}) {
      double shorter = 0;
      for (const auto span : DiskActivity::spans) {
        SCOPED_TRACE(DiskActivity::spanTitle(span));
        const auto& pair = load.spans.at(span);
        const auto& total = written ? pair.written : pair.read;
        ASSERT_TRUE(total);
        EXPECT_GE(total->value, shorter);
        shorter = total->value;
        const auto start = DiskActivity::spanStart(span, now, utc);
        if (counter && start <= boot) {
          EXPECT_GE(total->value, *counter);
        }
        // Beyond today a span holds what was recorded before midnight, and
        // nothing of the day twice: not the writing after startup, which
        // the counter holds.
        const auto& today = written ? load.spans.at(DiskSpan::today).written : load.spans.at(DiskSpan::today).read;
        if (counter && midnight <= boot) {
          EXPECT_NEAR(total->value - today->value, store.recorded(start, midnight), 1);
        }
      }
    }
    // The apps' writes are a part of what the machine wrote since midnight.
    const double apps = std::accumulate(load.writers.begin(), load.writers.end(), 0.0,
                                        [](double sum, const core::AppTotal& app) { return sum + app.value; });
    EXPECT_GT(apps, 0);
    EXPECT_LE(apps, store.recorded(utc.startOfDay(now), now));
  }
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
