/*
 * Tests that the widget feed and the control publisher keep their files under the home folder, and
 * that the updater refreshes the feed's day at the right moments. The publisher's token is read
 * back from its file by the next publisher, and replaced once that file is damaged.
 */
#include <gtest/gtest.h>

#include "FakeHistory.h"
#include "Recorders/WidgetHookup.h"
#include "Testing/TestFolder.h"

namespace ombrelith::recorders {
namespace widget_hookup_tests {

// Only HOME is set. Any other variable reads as missing, so the real environment cannot leak into
// the paths.
core::EnvironmentLookup widgetHome(const std::filesystem::path& home) {
  return [home](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return home.string();
    return std::nullopt;
  };
}

TEST(WidgetHookup, FeedAndControlsLiveInTheGroupFolderAndTheTokenSurvives) {
  ombrelith::testing::TestFolder home;
  const auto feed = openWidgetFeed(widgetHome(home.path()));
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->fileURL().filename(), "widget-snapshot.json");
  EXPECT_TRUE(feed->fileURL().string().starts_with(home.path().string()));

  auto first = openControlPublisher(*feed);
  ASSERT_TRUE(first->publish(true));
  const std::string token = first->token();
  EXPECT_EQ(token.size(), 36u);
  EXPECT_EQ(openControlPublisher(*feed)->token(), token);  // the next launch keeps it

  // The folder's write takes a path relative to its root, hence the conversion of the publisher's
  // file.
  home.write(std::filesystem::relative(first->file(), home.path()), "{not json");
  auto afterDamage = openControlPublisher(*feed);
  EXPECT_NE(afterDamage->token(), token);
  EXPECT_TRUE(afterDamage->publish(false));
  // A link carrying the old token must give no action when checked against the new one.
  EXPECT_FALSE(readouts::ControlLink::action("ombrelith://control/your-day?token=" + token, afterDamage->token()));
}

TEST(TodayWidgetUpdater, RefreshesEveryQuarterHourAndAtEachNewDay) {
  ombrelith::testing::TestFolder folder;
  readouts::WidgetFeed feed(folder / "widget-snapshot.json", readouts::WidgetPublishPolicy::standard(), [] {});
  const core::LocalCalendar calendar("Europe/Berlin");
  int crashReads = 0;
  TodayWidgetUpdater updater(feed,
                             {[&](core::Date since) {
                                // Runs once for each refresh, so the count of 3 below stands for
                                // noon, 900 seconds later, and the step back to 10 seconds, while
                                // 899 seconds reads nothing.
                                ++crashReads;
                                EXPECT_EQ(calendar.parts(since).hour, 0);
                                return std::vector<core::CrashReport>{};
                              },
                              [] { return false; }, nullptr},
                             calendar);
  testing::FakeHistory history;
  const auto tick = [&](core::Date at) {
    core::Snapshot snapshot;
    snapshot.at = at;
    return updater.update(snapshot, history);
  };
  const core::Date noon = calendar.date(2026, 3, 2, 12);
  const auto later = [&](double seconds) { return noon + std::chrono::duration<double>(seconds); };
  EXPECT_TRUE(tick(noon));  // the first snapshot always reads
  EXPECT_FALSE(tick(later(899)));
  EXPECT_TRUE(tick(later(900)));
  EXPECT_TRUE(tick(later(10)));  // the clock went back
  EXPECT_EQ(crashReads, 3);
  ASSERT_TRUE(feed.today());
  EXPECT_EQ(feed.today()->dayStart, calendar.date(2026, 3, 2));

  // Almost twelve hours after the last refresh, so it is due by time alone and sets up the
  // midnight case.
  EXPECT_TRUE(tick(calendar.date(2026, 3, 2, 23, 59, 50)));
  EXPECT_TRUE(tick(calendar.date(2026, 3, 3, 0, 0, 10)));  // 20 seconds later, but a new day
  EXPECT_EQ(feed.today()->dayStart, calendar.date(2026, 3, 3));
}

}  // namespace widget_hookup_tests
}  // namespace ombrelith::recorders
