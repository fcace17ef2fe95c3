/*
 * Feeds snapshots to a WidgetFeed and compares the decision it returns with what reached the disk,
 * how often the reload callback ran and what the throttle recorded. All snapshot times are seconds
 * after one fixed base, so the 60 s write spacing can be hit exactly. The steps inside a test
 * build on one another, because each decision depends on the writes and attempts before it. The
 * later tests cover where the shared file lives, its permissions, and how a leftover temporary
 * file is tolerated.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Paths.h"
#include "Readouts/ControlLink.h"
#include "Readouts/WidgetFeed.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::readouts {
namespace widget_feed_tests {

namespace fs = std::filesystem;
using Decision = WidgetThrottle::Decision;

// On a minute's start, so that snapshots 0 to 59 s after it share a minute.
core::Date feedTime(double seconds) { return core::dateFromReference(820'000'020 + seconds); }

// Memory stays at 4 of 8 bytes, and battery, GPU and apps are left unset, so between two of these
// snapshots only the time and the CPU figure can change the throttle's decision.
core::Snapshot feedSnapshot(double at, double cpu) {
  core::Snapshot snapshot;
  snapshot.at = feedTime(at);
  snapshot.system.cpu.totalPercent = cpu;
  snapshot.system.memory.usedBytes = 4;
  snapshot.system.memory.totalBytes = 8;
  return snapshot;
}

// The start of day is fixed and both optional counts are 0, so two results are equal exactly when
// their active seconds are.
WidgetSnapshot::Today feedToday(double activeSeconds) {
  WidgetSnapshot::Today today;
  today.dayStart = feedTime(-3600);
  today.activeSeconds = activeSeconds;
  today.alertCount = 0;
  today.agentSeconds = 0;
  return today;
}

// The mask drops the file type bits and keeps the permissions together with setuid, setgid and
// sticky. A failed stat gives 0, which matches none of the modes expected below, so a missing file
// fails the check.
mode_t feedFileMode(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Member order matters: the file path is built from the folder and the feed from the path, and
// destruction runs the other way round. The reload callback captures this, so an instance must
// stay where it was created.
struct FeedUnderTest {
  testing::TestFolder folder;
  fs::path file = folder / "Group/Library/Application Support/widget-snapshot.json";
  int reloads = 0;
  WidgetFeed feed{file, WidgetPublishPolicy::standard(), [this] { ++reloads; }};
};

TEST(WidgetFeed, FirstSnapshotIsWrittenThenThrottled) {
  FeedUnderTest t;
  EXPECT_EQ(t.feed.consider(feedSnapshot(0, 10)), Decision::writeAndReload);
  EXPECT_EQ(t.reloads, 1);
  auto written = WidgetSnapshot::load(t.file);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->cpuPercent, 10);
  // The copy in memory equals the one read back because the snapshot time is a whole second; the
  // file keeps no fractions.
  EXPECT_EQ(t.feed.lastWritten(), written);

  // 30 s later: skipped without a record, yet the reading counts in the minute.
  EXPECT_EQ(t.feed.consider(feedSnapshot(30, 30)), Decision::skip);
  EXPECT_EQ(t.reloads, 1);
  EXPECT_EQ(WidgetSnapshot::load(t.file), written);
  // The mean of the minute's two readings: (10 + 30) / 2 = 20.
  EXPECT_EQ(t.feed.history().withCurrent(), std::vector<double>{20});

  // A minute on, with CPU 40 points up: written, reload held back.
  EXPECT_EQ(t.feed.consider(feedSnapshot(60, 50)), Decision::write);
  // The last reload was at 0 s and the standard policy wants 900 s between reloads, so the file
  // changes without one.
  EXPECT_EQ(t.reloads, 1);
  written = WidgetSnapshot::load(t.file);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->cpuHistory, (std::vector<double>{20, 50}));
}

TEST(WidgetFeed, AFailedWriteIsNotCountedAsDone) {
  testing::TestFolder folder;
  // A plain file in place of a parent folder makes creating the path fail even for root, which
  // removed permissions would not.
  const auto blocker = folder.write("blocker", "a file where the folder should be");
  const auto file = blocker / "Library/Application Support/widget-snapshot.json";
  int reloads = 0;
  WidgetFeed feed(file, WidgetPublishPolicy::standard(), [&] { ++reloads; });
  testing::LogCapture log("readouts", "widget-feed");

  EXPECT_EQ(feed.consider(feedSnapshot(0, 10)), Decision::writeAndReload);
  // The returned decision is what the throttle chose, not what came of it, so the reload count has
  // to be checked separately.
  EXPECT_EQ(reloads, 0);
  EXPECT_EQ(log.count("Widget file write failed: "), 1u);
  // A write is recorded only once it has succeeded. Recording this one would start the 900 s
  // reload interval at 0 s and hold back the reload expected at 120 s.
  EXPECT_EQ(feed.throttle().lastWritten(), std::nullopt);
  EXPECT_EQ(feed.throttle().lastWriteAt(), std::nullopt);
  EXPECT_EQ(feed.throttle().lastReloadAt(), std::nullopt);
  EXPECT_EQ(feed.lastWritten(), std::nullopt);

  // No new attempt within the minute; the next one fails without a second line.
  EXPECT_EQ(feed.consider(feedSnapshot(30, 10)), Decision::skip);
  // With no write recorded, the throttle alone would have allowed one at 30 s, so the wait until
  // 60 s comes from the feed remembering its failed attempt.
  EXPECT_EQ(feed.consider(feedSnapshot(60, 10)), Decision::writeAndReload);
  EXPECT_EQ(log.count("Widget file write failed: "), 1u);
  EXPECT_EQ(reloads, 0);

  // Once the folder can be made, the next attempt writes and reloads at once,
  // not fifteen minutes later.
  fs::remove(blocker);
  EXPECT_EQ(feed.consider(feedSnapshot(120, 10)), Decision::writeAndReload);
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(WidgetSnapshot::load(file).has_value());
  EXPECT_EQ(feed.throttle().lastReloadAt(), feedTime(120));
}

TEST(WidgetFeed, UnwritableFiguresAreReportedAndNotReloaded) {
  FeedUnderTest t;
  testing::LogCapture log("readouts", "widget-feed");
  // JSON has no form for NaN, so encoding fails before there are bytes to store; the feed reports
  // it with the same log line as a failed write.
  EXPECT_EQ(t.feed.consider(feedSnapshot(0, std::nan(""))), Decision::writeAndReload);
  EXPECT_EQ(t.reloads, 0);
  EXPECT_FALSE(fs::exists(t.file));
  EXPECT_EQ(log.count("Widget file write failed: "), 1u);
}

TEST(WidgetFeed, TodaysFiguresGoOutAtOnce) {
  FeedUnderTest t;
  // Before any write: kept for the first record, nothing written.
  t.feed.updateToday(feedToday(60));
  EXPECT_FALSE(fs::exists(t.file));
  EXPECT_EQ(t.reloads, 0);
  t.feed.consider(feedSnapshot(0, 10));
  ASSERT_TRUE(WidgetSnapshot::load(t.file).has_value());
  EXPECT_EQ(WidgetSnapshot::load(t.file)->today, feedToday(60));
  // One reload covers both the first record and the day's figures that were waiting for it.
  EXPECT_EQ(t.reloads, 1);

  // The same figures again: nothing happens.
  t.feed.updateToday(feedToday(60));
  EXPECT_EQ(t.reloads, 1);

  // New figures 5 s after a write: rewritten at once with the old figures.
  t.feed.consider(feedSnapshot(5, 90));  // throttled, not written
  t.feed.updateToday(feedToday(120));
  EXPECT_EQ(t.reloads, 2);
  const auto written = WidgetSnapshot::load(t.file);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->today, feedToday(120));
  // Still 10, not the 90 of the throttled snapshot: the rewrite takes the last written record and
  // replaces only its day part. The old updatedAt stays as well, so the age of the figures is not
  // hidden.
  EXPECT_EQ(written->cpuPercent, 10);
  EXPECT_EQ(written->updatedAt, feedTime(0));
  // The throttle was neither asked nor moved.
  EXPECT_EQ(t.feed.throttle().lastWriteAt(), feedTime(0));
}

TEST(WidgetFeed, FileLocation) {
  int asked = 0;
  const WidgetFeed::ContainerLookup lookup = [&](const std::string& group) -> std::optional<fs::path> {
    ++asked;
    if (group == "T3AM.app.ombrelith") return fs::path("/shared");
    return std::nullopt;
  };
  EXPECT_EQ(WidgetFeed::fileURL(std::string(), lookup), std::nullopt);
  EXPECT_EQ(WidgetFeed::fileURL(std::nullopt, lookup), std::nullopt);
  // An empty or absent prefix is turned down before the container lookup is asked.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(WidgetFeed::fileURL(std::string("OTHER"), lookup), std::nullopt);
  EXPECT_EQ(WidgetFeed::fileURL(std::string("T3AM"), lookup),
            fs::path("/shared/widget-snapshot.json"));

  const core::EnvironmentLookup env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_DATA_HOME") return "/data";
    return std::nullopt;
  };
  // The group's identifier does not appear in this path; the folder depends on the data directory
  // alone.
  EXPECT_EQ(WidgetFeed::fileURL(std::string("T3AM"), WidgetFeed::groupContainerLookup(env)),
            fs::path("/data/Ombrelith/Group/widget-snapshot.json"));
}

TEST(WidgetFeed, SharedFilesArePrivateAndReplacedWhole) {
  testing::TestFolder data;
  const core::EnvironmentLookup env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_DATA_HOME") return data.path().string();
    return std::nullopt;
  };
  const auto file = WidgetFeed::fileURL(std::string("T3AM"), WidgetFeed::groupContainerLookup(env));
  ASSERT_TRUE(file.has_value());
  WidgetFeed feed(*file, WidgetPublishPolicy::standard(), [] {});
  ASSERT_EQ(feed.consider(feedSnapshot(0, 10)), Decision::writeAndReload);
  ControlPublisher controls(ControlState::fileURL(*file), [] {});
  ASSERT_TRUE(controls.publish(true));

  const auto group = core::groupContainer(env);
  EXPECT_EQ(feedFileMode(group), 0700u);
  EXPECT_EQ(feedFileMode(*file), 0600u);
  EXPECT_EQ(feedFileMode(ControlState::fileURL(*file)), 0600u);

  // A writer that died between writing its temporary file and renaming it
  // leaves the old file whole, and the next write goes through.
  const auto before = WidgetSnapshot::load(*file);
  ASSERT_TRUE(before.has_value());
  auto newer = *before;
  newer.cpuPercent = 77;
  const auto bytes = *newer.encoded();
  // The name imitates a leftover temporary file beside the real one. Loading must ignore it, and
  // the next write must not stumble over it.
  const auto temporary = file->parent_path() / ".widget-snapshot.json.tmp-123456";
  {
    std::ofstream partial(temporary, std::ios::binary);
    partial << bytes.substr(0, bytes.size() / 2);
  }
  EXPECT_EQ(WidgetSnapshot::load(*file), before);
  // 61 s is past the write interval and CPU went from 10 to 77, but the reload at 0 s is under 900
  // s old, hence a write alone.
  ASSERT_EQ(feed.consider(feedSnapshot(61, 77)), Decision::write);
  const auto after = WidgetSnapshot::load(*file);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->cpuPercent, 77);
}

}  // namespace widget_feed_tests
}  // namespace ombrelith::readouts
