/*
 * Checks page navigation with a back and a forward history, the page and tab remembered in
 * preferences, and the requests that open a page from an alert or a cleanup target. Restoring from
 * preferences sets the starting page, and later changes are written back to the same store.
 * Several tests skip the restore and use a navigation object on its own, which then starts at the
 * overview. Signal spies are attached after the setup so that they count only the changes under
 * test.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/Navigation/AppNavigation.h"

namespace ombrelith::ui {
namespace navigation_tests {

using S = SidebarItem;

TEST(Navigation, BackAndForwardStacks) {
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  AppNavigation nav;
  nav.restore(prefs);
  QSignalSpy selections(&nav, &AppNavigation::selectionChanged);

  nav.setSelection(S::overview);  // already selected: nothing at all
  EXPECT_EQ(selections.count(), 0);
  EXPECT_FALSE(prefs.contains(PreferenceKey::lastSidebarItem));

  nav.setSelection(S::cpu);
  nav.setSelection(S::memory);
  nav.goBack();
  EXPECT_EQ(nav.selection(), S::cpu);
  // Visiting cpu and memory left overview and cpu on the back stack. Going back takes cpu off it
  // and puts memory on the forward stack; the remembered page follows this step too.
  EXPECT_EQ(nav.backStack(), std::vector<S>{S::overview});
  EXPECT_EQ(nav.forwardStack(), std::vector<S>{S::memory});
  EXPECT_TRUE(nav.canGoBack() && nav.canGoForward());
  EXPECT_EQ(*prefs.text(PreferenceKey::lastSidebarItem), "cpu");

  nav.setSelection(S::disk);  // a new page empties the forward stack
  EXPECT_FALSE(nav.canGoForward());
  nav.goBack();
  nav.goForward();
  EXPECT_EQ(nav.selection(), S::disk);

  AppNavigation empty;
  // With empty stacks both calls do nothing, and the page stays where it was.
  empty.goBack();
  empty.goForward();
  EXPECT_EQ(empty.selection(), S::overview);
}

TEST(Navigation, BackStackKeepsTheLastFifty) {
  AppNavigation nav;
  std::vector<S> visited;
  // The pages alternate because selecting the current page again would not be recorded. All 60
  // steps are thus real changes, and visited holds the page left at each one.
  for (int i = 0; i < 60; ++i) {
    visited.push_back(nav.selection());
    nav.setSelection(i % 2 == 0 ? S::cpu : S::gpu);
  }
  ASSERT_EQ(nav.backStack().size(), 50u);
  EXPECT_TRUE(std::equal(nav.backStack().begin(), nav.backStack().end(), visited.end() - 50));
  for (int i = 0; i < 50; ++i) nav.goBack();
  // Each step back moves one entry across to the forward stack, so the sum stays at 50.
  EXPECT_EQ(nav.backStack().size() + nav.forwardStack().size(), 50u);
}

TEST(Navigation, RestoreReadsRememberedPageAndTab) {
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  ASSERT_TRUE(prefs.setText(PreferenceKey::lastSidebarItem, "history"));
  ASSERT_TRUE(prefs.setText(PreferenceKey::lastProjectsTab, "simulators"));
  AppNavigation nav;
  nav.restore(prefs);
  EXPECT_EQ(nav.selection(), S::history);
  // Restoring is not a visit: the default page it replaces does not become a step back.
  EXPECT_FALSE(nav.canGoBack());
  EXPECT_EQ(nav.projectsTab(), ProjectsTab::simulators);

  // The stored tab is changed behind the object's back, so the rewrite can be seen although the
  // tab in memory stays the same.
  ASSERT_TRUE(prefs.setText(PreferenceKey::lastProjectsTab, "space"));
  QSignalSpy tabs(&nav, &AppNavigation::projectsTabChanged);
  nav.setProjectsTab(ProjectsTab::simulators);  // unchanged: written again, not notified
  EXPECT_EQ(*prefs.text(PreferenceKey::lastProjectsTab), "simulators");
  EXPECT_EQ(tabs.count(), 0);

  // Names must match exactly, including case, so History is as unknown as nowhere and the overview
  // is used.
  for (const char* bad : {"History", "nowhere"}) {
    ASSERT_TRUE(prefs.setText(PreferenceKey::lastSidebarItem, bad));
    AppNavigation other;
    other.restore(prefs);
    EXPECT_EQ(other.selection(), S::overview) << bad;
  }
}

TEST(Navigation, RulesOpenTheirPageOrHistorySection) {
  struct Case {
    core::AlertRule rule;
    S page;
    std::optional<HistorySection> section;
  };
  const std::vector<Case> cases{
      {core::AlertRule::overheating, S::history, HistorySection::temperature},
      {core::AlertRule::appCrashing, S::history, HistorySection::crashes},
      {core::AlertRule::highCPU, S::cpu, std::nullopt},
      {core::AlertRule::hotspotData, S::network, std::nullopt},
      {core::AlertRule::diskLow, S::storage, std::nullopt},
      {core::AlertRule::vulnerableSoftware, S::checkup, std::nullopt},
  };
  for (const auto& c : cases) {
    AppNavigation nav;
    nav.open(c.rule, "com.example.app");
    EXPECT_EQ(nav.selection(), c.page) << core::toString(c.rule);
    EXPECT_EQ(nav.historySection(), c.section);
    // The app is highlighted only on pages outside the history; a rule that opens a history
    // section leaves the highlight empty.
    EXPECT_EQ(nav.highlightedAppID().has_value(), !c.section.has_value());
    EXPECT_EQ(nav.openMainWindowRequest(), 1);
  }
}

TEST(Navigation, OneShotTargetsNotifyOnlyOnChangeWhileTheCounterAlwaysCounts) {
  AppNavigation nav;
  // Set beforehand so that the last check can show the cleanup request clearing it.
  nav.setHighlightedAppID("a");
  QSignalSpy cleanups(&nav, &AppNavigation::storageCleanupChanged);
  nav.showStorageCleanup(StorageCleanupTarget::messages);
  nav.showStorageCleanup(StorageCleanupTarget::messages);
  EXPECT_EQ(cleanups.count(), 1);
  // The repeated target raised no second signal, but the window is still asked for again, so the
  // counter reaches 2.
  EXPECT_EQ(nav.openMainWindowRequest(), 2);
  EXPECT_EQ(nav.selection(), S::storage);
  EXPECT_FALSE(nav.highlightedAppID());
}

}  // namespace navigation_tests
}  // namespace ombrelith::ui
