/*
 * Checks the typed readers over the preference store and the launch overrides. The store keeps
 * whatever it is given, and the readers replace an absent, mistyped or unusable value with a
 * default, so callers need no checks of their own. Every test has its own temporary folder, so no
 * stored value carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/PreferenceKeys.h"

namespace ombrelith::ui {
namespace preference_keys_tests {

using core::Preferences;

TEST(PreferenceReaders, EmptyStoreGivesEveryDefault) {
  testing::TestFolder folder;
  Preferences prefs(folder / "preferences.json");
  EXPECT_EQ(PreferenceRead::historyRetentionDays(prefs), 365);
  EXPECT_TRUE(PreferenceRead::recordsTimeInFront(prefs));
  EXPECT_TRUE(PreferenceRead::showsWindowAtLaunch(prefs));
  EXPECT_TRUE(PreferenceRead::holdsAlertsWhilePresenting(prefs));
  EXPECT_TRUE(PreferenceRead::weeklyDigest(prefs));
  EXPECT_FALSE(PreferenceRead::flag(prefs, PreferenceKey::dailyDigest, false));
  EXPECT_EQ(PreferenceRead::weeklyDigestDay(prefs), "monday");
  // Here the fallback comes from the caller, unlike the readers above, which carry their own
  // defaults.
  EXPECT_EQ(PreferenceRead::text(prefs, PreferenceKey::menuBarMode, "icon"), "icon");
}

TEST(PreferenceReaders, IntegersAreClampedAndOtherKindsCountAsAbsent) {
  testing::TestFolder folder;
  Preferences prefs(folder / "preferences.json");
  struct Case {
    std::int64_t stored;
    std::int64_t retention;
  };
  // Zero and negative days read as the default 365 and not as the nearest valid number, while 3, 7
  // and 30 come back as stored.
  for (auto c : std::vector<Case>{{0, 365}, {7, 7}, {3, 3}, {-5, 365}, {30, 30}}) {
    ASSERT_TRUE(prefs.setInteger(PreferenceKey::historyRetentionDays, c.stored));
    EXPECT_EQ(PreferenceRead::historyRetentionDays(prefs), c.retention) << c.stored;
  }
  // Text is not converted: "30" counts as absent and gives 365, not 30. In the same way the text
  // "false" below leaves the flag at its default of true, and only a stored Boolean turns it off.
  ASSERT_TRUE(prefs.setText(PreferenceKey::historyRetentionDays, "30"));
  EXPECT_EQ(PreferenceRead::historyRetentionDays(prefs), 365);
  ASSERT_TRUE(prefs.setText(PreferenceKey::recordsTimeInFront, "false"));
  EXPECT_TRUE(PreferenceRead::recordsTimeInFront(prefs));
  ASSERT_TRUE(prefs.setBool(PreferenceKey::recordsTimeInFront, false));
  EXPECT_FALSE(PreferenceRead::recordsTimeInFront(prefs));
}

TEST(PreferenceReaders, WeeklyDigestDayAcceptsOnlyTheEightValues) {
  testing::TestFolder folder;
  Preferences prefs(folder / "preferences.json");
  // The match is exact, so "Friday" with a capital falls back to "monday" just as an unknown word
  // does. Writing such a value still succeeds; only the reader rejects it.
  for (auto [stored, read] : std::vector<std::pair<std::string, std::string>>{
           {"sundayEvening", "sundayEvening"}, {"friday", "friday"}, {"Friday", "monday"}, {"someday", "monday"}}) {
    ASSERT_TRUE(prefs.setText(PreferenceKey::weeklyDigestDay, stored));
    EXPECT_EQ(PreferenceRead::weeklyDigestDay(prefs), read) << stored;
  }
}

TEST(LaunchOverrides, ReadOnceFromLaunchArgumentsOrTheStore) {
  testing::TestFolder folder;
  Preferences prefs(folder / "preferences.json");
  // Names and values alternate, each name with a leading dash. YES, NO, true and 0 are all
  // understood as Booleans.
  std::vector<std::string> arguments{"-MeasureScreenshotMode", "YES", "-MeasureDemoTour", "NO"};
  prefs.setLaunchArguments(arguments);
  LaunchOverrides overrides(prefs);
  EXPECT_TRUE(overrides.screenshotMode());
  EXPECT_FALSE(overrides.demoTour());

  // A change during the run is not seen until the next launch.
  prefs.setLaunchArguments(std::vector<std::string>{"-MeasureDemoTour", "true", "-MeasureScreenshotMode", "0"});
  EXPECT_TRUE(overrides.screenshotMode());
  EXPECT_FALSE(overrides.demoTour());
  // A new object stands for the next launch: it sees the replaced arguments, so both answers are
  // the reverse of those the first object keeps.
  EXPECT_TRUE(LaunchOverrides(prefs).demoTour());
  EXPECT_FALSE(LaunchOverrides(prefs).screenshotMode());

  // Without arguments the stored Boolean counts; absence is false.
  core::Preferences stored(folder / "stored.json");
  ASSERT_TRUE(stored.setBool("MeasureDemoTour", true));
  EXPECT_TRUE(LaunchOverrides(stored).demoTour());
  EXPECT_FALSE(LaunchOverrides(stored).screenshotMode());
}

}  // namespace preference_keys_tests
}  // namespace ombrelith::ui
