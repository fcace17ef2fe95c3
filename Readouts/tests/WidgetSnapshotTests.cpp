/*
 * Takes the widget's record through its whole life: built from a live snapshot or a day story,
 * encoded to JSON, then decoded or loaded and compared with the original. Writing refuses figures
 * that are not finite, while reading refuses a wrong version, missing keys and values of the wrong
 * type but lets unknown keys pass. Times lose their fraction of a second in the file, so a round
 * trip is exact only for whole seconds. One full record serves as the baseline for several tests,
 * and the expected JSON text is tied to its values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/DayEvent.h"
#include "Core/Foundation/JsonCoding.h"
#include "Readouts/WidgetSnapshot.h"
#include "Testing/RecordChecks.h"
#include "Testing/TestFolder.h"

namespace ombrelith::readouts {
namespace widget_snapshot_tests {

using core::Date;

// The result is dereferenced unchecked, so the text has to be a well-formed ISO 8601 date.
Date widgetDate(const char* text) { return *core::json::parseISO8601(text); }

// Memory is the same for every app made here, so only the CPU figure can decide their order in the
// top list.
core::AppAggregate widgetApp(std::string id, std::string name, double cpu, std::optional<std::string> bundle = {},
                             core::AppIdentity::Kind kind = core::AppIdentity::Kind::app) {
  core::AppAggregate a;
  a.app = core::AppIdentity{std::move(id), std::move(name), std::move(bundle), "app", kind};
  a.cpuPercent = cpu;
  a.memoryBytes = 1000;
  return a;
}

// A full record: every optional part present, two marks (one without an end).
WidgetSnapshot fullWidgetRecord() {
  WidgetSnapshot r;
  r.updatedAt = widgetDate("2026-12-16T19:54:15Z");
  r.cpuPercent = 12.5;
  r.cpuHistory = {10, 20.25};
  // 8 GiB of 16 GiB: both counts are beyond 32 bits, so a narrowing anywhere on the way to the
  // file or back would show.
  r.memoryUsedBytes = 8589934592;
  r.memoryTotalBytes = 17179869184;
  r.memoryPressure = core::MemoryPressure::warning;
  r.battery = WidgetSnapshot::Battery{80.5, true, true};
  // The second app has no bundle, which lets the JSON test show that an absent value leaves out
  // its key.
  r.topApps = {{"Firefox", "org.mozilla.firefox", 30, 1000}, {"make", std::nullopt, 5.5, 2}};
  WidgetSnapshot::Today today;
  today.dayStart = widgetDate("2026-12-16T00:00:00Z");
  today.activeSeconds = 3600;
  today.marks = {{widgetDate("2026-12-16T08:00:00Z"), widgetDate("2026-12-16T08:05:00Z"), "busy"},
                 {widgetDate("2026-12-16T09:00:00Z"), std::nullopt, "wake"}};
  today.alertCount = 2;
  today.agentSeconds = 120;
  r.today = today;
  return r;
}

// The nested records are handed over one by one as well as inside the whole. The first mark and
// the first app are the ones used because their optional end and bundle are filled in.
TEST(WidgetSnapshot, RecordsCompareAndHashEveryField) {
  const auto r = fullWidgetRecord();
  testing::expectEveryFieldCounts(r);
  testing::expectEveryFieldCounts(*r.today);
  testing::expectEveryFieldCounts(r.today->marks[0]);
  testing::expectEveryFieldCounts(r.topApps[0]);
  testing::expectEveryFieldCounts(*r.battery);
}

TEST(WidgetSnapshot, FileHasSortedKeysAndReadsBack) {
  const auto record = fullWidgetRecord();
  const auto bytes = record.encoded();
  ASSERT_TRUE(bytes.has_value());
  // The text is compared byte for byte, so it pins the format: keys in alphabetical order at each
  // level, absent values left out instead of written as null (the second mark has no end, the
  // second app no bundleID), and whole figures without a decimal point, as in 30 and 3600.
  EXPECT_EQ(*bytes,
            R"({"battery":{"isCharging":true,"onAC":true,"percent":80.5},"cpuHistory":[10,20.25],"cpuPercent":12.5,)"
            R"("memoryPressure":"warning","memoryTotalBytes":17179869184,"memoryUsedBytes":8589934592,)"
            R"("today":{"activeSeconds":3600,"agentSeconds":120,"alertCount":2,"dayStart":"2026-12-16T00:00:00Z",)"
            R"("marks":[{"end":"2026-12-16T08:05:00Z","kind":"busy","start":"2026-12-16T08:00:00Z"},)"
            R"({"kind":"wake","start":"2026-12-16T09:00:00Z"}]},)"
            R"("topApps":[{"bundleID":"org.mozilla.firefox","cpuPercent":30,"memoryBytes":1000,"name":"Firefox"},)"
            R"({"cpuPercent":5.5,"memoryBytes":2,"name":"make"}],"updatedAt":"2026-12-16T19:54:15Z","version":1})");
  EXPECT_EQ(WidgetSnapshot::decode(*bytes), record);
}

TEST(WidgetSnapshot, DesktopWithoutGraphicsKeepsWholeSeconds) {
  core::Snapshot snapshot;
  // The 700 ms tell cutting off from rounding: 54:15.7 has to come back as 54:15, where rounding
  // would give 54:16.
  snapshot.at = widgetDate("2026-12-16T19:54:15Z") + std::chrono::milliseconds(700);
  snapshot.system.cpu.totalPercent = 33.3;
  snapshot.system.memory.usedBytes = 5;
  snapshot.system.memory.totalBytes = 10;
  const auto record = WidgetSnapshot::fromSnapshot(snapshot, {});
  const auto bytes = record.encoded();
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->find("\"battery\""), std::string::npos);
  EXPECT_EQ(bytes->find("\"gpuPercent\""), std::string::npos);
  // An empty history is still written, as an empty array, unlike the battery and GPU figures,
  // whose keys vanish when they are absent.
  EXPECT_NE(bytes->find("\"cpuHistory\":[]"), std::string::npos);
  auto back = WidgetSnapshot::decode(*bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->updatedAt, widgetDate("2026-12-16T19:54:15Z"));
  // The time is the one field that loses something in the file. Putting the original back lets the
  // next line compare all the rest.
  back->updatedAt = record.updatedAt;
  EXPECT_EQ(*back, record);
  EXPECT_DOUBLE_EQ(record.memoryUsedPercent(), 50);
}

TEST(WidgetSnapshot, BuiltFromALiveSample) {
  core::Snapshot snapshot;
  snapshot.at = widgetDate("2026-12-16T10:00:00Z");
  snapshot.system.memory.usedBytes = 7;  // total 0: used percent 0
  snapshot.system.gpu = core::GPUStats{"amdgpu", 42, std::nullopt};
  snapshot.system.battery = core::BatteryStats{};
  snapshot.system.battery->percent = 55;
  snapshot.system.battery->source = core::BatteryStats::PowerSource::ac;
  // The apps are out of CPU order on purpose. The system entry has the highest figure, 99, so it
  // would lead the list if it were not filtered out; the other two must come back as 40, then 3.
  snapshot.apps = {widgetApp("system", "Debian", 99, std::nullopt, core::AppIdentity::Kind::system),
                   widgetApp("org.gnome.Nautilus", "Files", 3, "org.gnome.Nautilus"),
                   widgetApp("other:cc1plus", "cc1plus", 40)};

  std::vector<double> history;
  // 45 readings against a limit of 30: the oldest 15 go, so the history starts at 16 and ends at
  // 45.
  for (int i = 1; i <= 45; ++i) history.push_back(i);
  const auto record = WidgetSnapshot::fromSnapshot(snapshot, history);
  ASSERT_EQ(record.cpuHistory.size(), 30u);
  EXPECT_EQ(record.cpuHistory.front(), 16);
  EXPECT_EQ(record.cpuHistory.back(), 45);
  // A history below the limit is kept as it is, without padding.
  EXPECT_EQ(WidgetSnapshot::fromSnapshot(snapshot, {1, 2, 3, 4, 5}).cpuHistory, (std::vector<double>{1, 2, 3, 4, 5}));

  // 7 bytes used of a total of 0: the percentage is defined as 0 here, which avoids a division by
  // zero.
  EXPECT_EQ(record.memoryUsedPercent(), 0);
  EXPECT_EQ(record.gpuPercent, 42);
  // The last flag follows from the power source being the adapter, independently of charging: this
  // battery is plugged in but not charging.
  EXPECT_EQ(record.battery, (WidgetSnapshot::Battery{55, false, true}));
  ASSERT_EQ(record.topApps.size(), 2u);  // the system identity never appears
  EXPECT_EQ(record.topApps[0], (WidgetSnapshot::TopApp{"cc1plus", std::nullopt, 40, 1000}));
  EXPECT_EQ(record.topApps[1].bundleID, "org.gnome.Nautilus");
  // A snapshot knows nothing of the day's figures; they reach the record separately, through the
  // feed's updateToday.
  EXPECT_EQ(record.today, std::nullopt);
  EXPECT_EQ(record.version, 1);
}

TEST(WidgetSnapshot, TodayFromADayStory) {
  const Date dayStart = widgetDate("2026-12-16T00:00:00Z");
  core::DayStoryResult quiet;
  quiet.activeSeconds = 60;
  const auto empty = WidgetSnapshot::Today::fromDayStory(quiet, dayStart);
  EXPECT_TRUE(empty.marks.empty());
  // A quiet day gives counts of 0, not absent ones. Absent is what a decoded file without these
  // keys yields, so the two cases stay distinguishable.
  EXPECT_EQ(empty.alertCount, 0);
  EXPECT_EQ(empty.agentSeconds, 0);

  core::DayStoryResult story;
  story.agentSeconds = 90;
  const Date t = widgetDate("2026-12-16T09:00:00Z");
  story.events = {
      {t, t + std::chrono::minutes(1), core::DayEvent::AlertFired{"CPU", {}, 2}},
      {t + std::chrono::minutes(5), std::nullopt, core::DayEvent::PluggedIn{80.0}},
      {t + std::chrono::minutes(9), std::nullopt, core::DayEvent::AlertFired{"Memory", {}, 3}},
  };
  const auto today = WidgetSnapshot::Today::fromDayStory(story, dayStart);
  // The two alert events carry counts of 2 and 3, and these are added up: 5, where counting events
  // would give 2.
  EXPECT_EQ(today.alertCount, 5);
  EXPECT_EQ(today.agentSeconds, 90);
  // Each event becomes a mark, in the story's order, including the plug event that adds nothing to
  // the alert count.
  ASSERT_EQ(today.marks.size(), 3u);
  EXPECT_EQ(today.marks[0], (WidgetDayMark{t, t + std::chrono::minutes(1), "alert"}));
  EXPECT_EQ(today.marks[1].kind, "plugged_in");
  EXPECT_EQ(today.marks[2].end, std::nullopt);
}

TEST(WidgetSnapshot, ReadingIsStrict) {
  // The keys a record needs apart from version, without the braces, so that a case can append its
  // own version or extra keys. Cases that alter one of these keys spell out the whole object
  // instead.
  const std::string base =
      R"("cpuHistory":[1],"cpuPercent":2,"memoryPressure":"normal","memoryTotalBytes":4,"memoryUsedBytes":3,)"
      R"("topApps":[],"updatedAt":"2026-12-16T19:54:15Z")";
  struct Case {
    std::string name;
    std::string text;
    bool readable;
  };
  // Apart from the cases about version and extra keys, each refused text has one defect. Null and
  // quoted figures are not converted to numbers, 1e999 exceeds the largest double (about 1.8e308)
  // and must not turn into infinity, a byte count cannot be negative, and a fraction of a second
  // is refused because the encoder never writes one.
  const std::vector<Case> cases{
      {"version 1", "{" + base + R"(,"version":1})", true},
      {"version 2", "{" + base + R"(,"version":2})", false},
      {"no version", "{" + base + "}", false},
      {"unknown key", "{" + base + R"(,"version":1,"moon":"full"})", true},
      {"today without optional counts",
       "{" + base + R"(,"version":1,"today":{"activeSeconds":1,"dayStart":"2026-12-16T00:00:00Z","marks":[]}})", true},
      {"unknown pressure",
       R"({"cpuHistory":[],"cpuPercent":2,"memoryPressure":"high","memoryTotalBytes":4,"memoryUsedBytes":3,)"
       R"("topApps":[],"updatedAt":"2026-12-16T19:54:15Z","version":1})",
       false},
      {"fractional date",
       R"({"cpuHistory":[],"cpuPercent":2,"memoryPressure":"normal","memoryTotalBytes":4,"memoryUsedBytes":3,)"
       R"("topApps":[],"updatedAt":"2026-12-16T19:54:15.5Z","version":1})",
       false},
      {"date not a date",
       R"({"cpuHistory":[],"cpuPercent":2,"memoryPressure":"normal","memoryTotalBytes":4,"memoryUsedBytes":3,)"
       R"("topApps":[],"updatedAt":"yesterday","version":1})",
       false},
      {"null figure",
       R"({"cpuHistory":[],"cpuPercent":null,"memoryPressure":"normal","memoryTotalBytes":4,"memoryUsedBytes":3,)"
       R"("topApps":[],"updatedAt":"2026-12-16T19:54:15Z","version":1})",
       false},
      {"figure as text",
       R"({"cpuHistory":[],"cpuPercent":"2","memoryPressure":"normal","memoryTotalBytes":4,"memoryUsedBytes":3,)"
       R"("topApps":[],"updatedAt":"2026-12-16T19:54:15Z","version":1})",
       false},
      {"figure beyond a double",
       R"({"cpuHistory":[1e999],"cpuPercent":2,"memoryPressure":"normal","memoryTotalBytes":4,"memoryUsedBytes":3,)"
       R"("topApps":[],"updatedAt":"2026-12-16T19:54:15Z","version":1})",
       false},
      {"negative byte count",
       R"({"cpuHistory":[],"cpuPercent":2,"memoryPressure":"normal","memoryTotalBytes":-4,"memoryUsedBytes":3,)"
       R"("topApps":[],"updatedAt":"2026-12-16T19:54:15Z","version":1})",
       false},
      {"missing topApps",
       R"({"cpuHistory":[],"cpuPercent":2,"memoryPressure":"normal","memoryTotalBytes":4,"memoryUsedBytes":3,)"
       R"("updatedAt":"2026-12-16T19:54:15Z","version":1})",
       false},
      {"not JSON", "{\"version\":1", false},
      {"an array", "[]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = WidgetSnapshot::decode(c.text);
    EXPECT_EQ(record.has_value(), c.readable);
    // The one readable case with a day part leaves out both counts, which must stay absent and not
    // become 0.
    if (record && record->today) {
      EXPECT_EQ(record->today->alertCount, std::nullopt);
      EXPECT_EQ(record->today->agentSeconds, std::nullopt);
    }
  }
}

// Each figure is spoiled in a fresh copy of the full record, so every refusal has a single cause:
// a top-level figure, an element of the history, then an optional figure inside the day part.
TEST(WidgetSnapshot, FiguresThatAreNotNumbersCannotBeWritten) {
  auto record = fullWidgetRecord();
  record.cpuPercent = std::nan("");
  ASSERT_FALSE(record.encoded().has_value());
  // The error names the key that could not be written, which tells the caller which figure was at
  // fault.
  EXPECT_EQ(record.encoded().error().field, "cpuPercent");
  record = fullWidgetRecord();
  record.cpuHistory.push_back(std::numeric_limits<double>::infinity());
  EXPECT_FALSE(record.encoded().has_value());
  record = fullWidgetRecord();
  record.today->agentSeconds = std::nan("");
  EXPECT_FALSE(record.encoded().has_value());
}

TEST(WidgetSnapshot, StalenessAndGroup) {
  WidgetSnapshot record;
  record.updatedAt = widgetDate("2026-12-16T10:00:00Z");
  // The limit is 5400 s, or 90 minutes, and belongs to the stale side: 5399 s is still fresh. That
  // is the length of three of the standard policy's 1800 s heartbeats.
  EXPECT_FALSE(record.isStale(record.updatedAt + std::chrono::seconds(5399)));
  EXPECT_TRUE(record.isStale(record.updatedAt + std::chrono::seconds(5400)));
  // The age is negative here, -10800 s, and so stays below the limit; a clock set back does not
  // make a record stale.
  EXPECT_FALSE(record.isStale(record.updatedAt - std::chrono::hours(3)));  // from the future

  EXPECT_EQ(WidgetSnapshot::appGroupIdentifier(std::string()), std::nullopt);
  EXPECT_EQ(WidgetSnapshot::appGroupIdentifier(std::nullopt), std::nullopt);
  EXPECT_EQ(WidgetSnapshot::appGroupIdentifier(std::string("K7Q2")), "K7Q2.app.ombrelith");
}

TEST(WidgetSnapshot, LoadsFromAFile) {
  testing::TestFolder folder;
  const auto record = fullWidgetRecord();
  const auto file = folder.write("widget-snapshot.json", *record.encoded());
  EXPECT_EQ(WidgetSnapshot::load(file), record);
  // A missing file is an ordinary outcome that gives no record, the same answer a caller gets
  // before the first write.
  EXPECT_EQ(WidgetSnapshot::load(folder / "missing.json"), std::nullopt);
}

}  // namespace widget_snapshot_tests
}  // namespace ombrelith::readouts
