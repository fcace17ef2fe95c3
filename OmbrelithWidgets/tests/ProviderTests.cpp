/*
 * Checks which state the system widget shows for a given group folder, setup and moment. Each test
 * writes a snapshot file or leaves it out, builds a provider over that folder and passes the
 * moment in, so no result depends on the real clock. A timeline holds one entry when there is only
 * a hint to show, and two when there are figures: the figures now, then the open-the-app hint at
 * the moment they go stale. Previews fall back to the built-in sample.
 */
#include <gtest/gtest.h>

#include "OmbrelithWidgets/SystemWidgetProvider.h"
#include "WidgetFixture.h"

namespace ombrelith::widgets {
namespace {

using test::GroupFolder;

core::Date at(double seconds) { return core::dateFromReference(seconds); }
// Every age below is an offset in seconds from this moment; whole numbers keep the sums exact in a
// double, so entries can be compared with ==.
constexpr double now = 820'000'000;

readouts::WidgetSnapshot snapshotAt(double updatedAt) {
  readouts::WidgetSnapshot s;
  s.updatedAt = at(updatedAt);
  s.cpuPercent = 12;
  s.cpuHistory = {1, 2, 3};
  s.memoryUsedBytes = 1;
  s.memoryTotalBytes = 2;
  return s;
}

TEST(SystemWidgetProvider, WithoutTeamOrFolderNeedsSignedBuildAndPreviewsTheSample) {
  GroupFolder group;
  // Usable figures lie in the folder, so for the two setups without a team the hint can only come
  // from the setup, not from an absent file.
  group.writeSnapshot(snapshotAt(now));
  const WidgetSetup noFolder{std::string("Ombrelith"), [](const std::string&) { return std::nullopt; }};
  for (const auto& setup : {group.setup(std::nullopt), group.setup(std::string()), noFolder}) {
    const SystemWidgetProvider provider(setup);
    const auto timeline = provider.timeline(at(now));
    ASSERT_EQ(timeline.size(), 1u);
    EXPECT_EQ(timeline[0], (SystemEntry{at(now), SystemEntry::NeedsSignedBuild{}}));
    EXPECT_EQ(provider.snapshot(at(now), false).state, SystemEntry::State(SystemEntry::NeedsSignedBuild{}));
    const auto preview = provider.snapshot(at(now), true);
    // figures() is null for any state other than Figures, so this has to stop the test before the
    // dereference below.
    ASSERT_NE(preview.figures(), nullptr);
    EXPECT_EQ(*preview.figures(), SystemWidgetProvider::sampleSnapshot());
  }
}

TEST(SystemWidgetProvider, FilesThatCannotServeGiveTheOpenAppHint) {
  const auto version2 = [] {
    auto bytes = *snapshotAt(now).encoded();
    const auto p = bytes.find("\"version\":1");
    // 11 is the length of "version":1 with its quotes, so only the digit changes and the text
    // stays valid JSON. Were the key not found, replace would throw.
    bytes.replace(p, 11, "\"version\":2");
    return bytes;
  }();
  // An absent text means no file is written. The last case is aged exactly 5400 seconds, which
  // already counts as stale.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"absent", std::nullopt},
      {"undecodable", std::string("{\"updatedAt\":")},
      {"missing field", std::string("{\"version\":1}")},
      {"version 2", version2},
      {"exactly stale", *snapshotAt(now - 5400).encoded()},
  };
  for (const auto& [name, bytes] : cases) {
    // A new folder for each case keeps one case's file from serving the next.
    GroupFolder group;
    if (bytes) group.writeSnapshot(*bytes);
    const SystemWidgetProvider provider(group.setup());
    const auto timeline = provider.timeline(at(now));
    ASSERT_EQ(timeline.size(), 1u) << name;
    EXPECT_EQ(timeline[0], (SystemEntry{at(now), SystemEntry::OpenApp{}})) << name;
    // A preview shows the sample where there are no figures.
    EXPECT_EQ(*provider.snapshot(at(now), true).figures(), SystemWidgetProvider::sampleSnapshot()) << name;
  }
}

TEST(SystemWidgetProvider, FreshFiguresTurnStaleAtTheLimit) {
  GroupFolder group;
  // One second short of the limit: now - 5399 + 5400 gives the change at now + 1.
  const auto fresh = snapshotAt(now - 5399);
  group.writeSnapshot(fresh);
  const SystemWidgetProvider provider(group.setup());
  const auto timeline = provider.timeline(at(now));
  ASSERT_EQ(timeline.size(), 2u);
  EXPECT_EQ(timeline[0], (SystemEntry{at(now), SystemEntry::Figures{fresh}}));
  EXPECT_EQ(timeline[1], (SystemEntry{at(now + 1), SystemEntry::OpenApp{}}));
  // A preview with real figures shows them, not the sample.
  EXPECT_EQ(*provider.snapshot(at(now), true).figures(), fresh);
}

// The app writes only what changed, so the file keeps its last figures after
// it quits: those are not this computer's now.
TEST(SystemWidgetProvider, FiguresOfAnAppThatIsNotRunningGiveTheOpenAppHint) {
  GroupFolder group;
  const auto fresh = snapshotAt(now - 60);
  group.writeSnapshot(fresh);
  auto setup = group.setup();
  bool running = true;
  // Captured by reference, so the flip below reaches the same provider with file and moment
  // unchanged; at 60 seconds old, the figures' age cannot cause the hint.
  setup.appRunning = [&running] { return running; };
  const SystemWidgetProvider provider(setup);
  EXPECT_EQ(provider.snapshot(at(now), false).state, SystemEntry::State(SystemEntry::Figures{fresh}));
  running = false;
  EXPECT_EQ(provider.snapshot(at(now), false).state, SystemEntry::State(SystemEntry::OpenApp{}));
}

TEST(SystemWidgetProvider, AStampFromTheFutureStaysOnlyUntilTheLimitCountedFromNow) {
  GroupFolder group;
  const auto ahead = snapshotAt(now + 600);
  group.writeSnapshot(ahead);
  const auto timeline = SystemWidgetProvider(group.setup()).timeline(at(now));
  ASSERT_EQ(timeline.size(), 2u);
  EXPECT_EQ(timeline[0].state, SystemEntry::State(SystemEntry::Figures{ahead}));
  // Counted from the stamp, the figures would last until now + 6000; the limit runs from now
  // instead.
  EXPECT_EQ(timeline[1], (SystemEntry{at(now + 5400), SystemEntry::OpenApp{}}));
}

TEST(SystemWidgetProvider, PlaceholderIsTheSampleReadOnce) {
  const auto& sample = SystemWidgetProvider::sampleSnapshot();
  // Equal addresses show that both calls return the same object, not two equal ones.
  EXPECT_EQ(&sample, &SystemWidgetProvider::sampleSnapshot());
  EXPECT_EQ(sample.cpuHistory.size(), 18u);
  EXPECT_EQ(sample.memoryUsedBytes, 19327352832ull);
  ASSERT_EQ(sample.topApps.size(), 3u);
  // 3.1 GiB is 3328599654.4 bytes, with the fraction dropped; the used memory above is exactly 18
  // GiB.
  EXPECT_EQ(sample.topApps[1].memoryBytes, 3328599654ull);
  EXPECT_FALSE(sample.today);
  GroupFolder group;  // an empty folder: the placeholder reads nothing
  const auto entry = SystemWidgetProvider(group.setup()).placeholder(at(now));
  EXPECT_EQ(entry, (SystemEntry{at(now), SystemEntry::Figures{sample}}));
}

}  // namespace
}  // namespace ombrelith::widgets
