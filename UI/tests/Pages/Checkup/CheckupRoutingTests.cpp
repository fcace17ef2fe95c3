/*
 * Checks where each checkup finding leads when it is opened. Most areas select a page of the main
 * window, some with a History section; others call an opener, ask for the settings or present a
 * sheet. One Hub serves all the cases, so later checks start from the state earlier ones left
 * behind.
 */
#include <gtest/gtest.h>

#include "../../Shared/Checkup/CheckupFakes.h"
#include "UI/Pages/Checkup/CheckupView.h"
#include "UI/Shared/Checkup/UnusedAppsModel.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace checkup_routing_tests {

using namespace checkup_fakes;

TEST(CheckupRouting, EachFindingOpensItsPlace) {
  using A = core::CheckupItem::Area;
  Hub hub(true, std::make_shared<PlainHistory>());
  int trash = 0, updates = 0;
  // Counters stand in for opening the trash and the updater, so nothing outside the test is
  // launched.
  const CheckupPage::Openers openers{[&] { ++trash; }, [&] { ++updates; }};
  auto& navigation = hub->navigation();
  const struct {
    A area;
    SidebarItem page;
    std::optional<HistorySection> section;
  } pages[] = {
      {A::disk, SidebarItem::storage, {}},
      {A::battery, SidebarItem::battery, {}},
      {A::heat, SidebarItem::cpu, {}},
      {A::notifications, SidebarItem::alerts, {}},
      {A::unusual, SidebarItem::overview, {}},
      {A::security, SidebarItem::security, {}},
      {A::sleep, SidebarItem::history, HistorySection::sleep},
      {A::launches, SidebarItem::history, HistorySection::launches},
      {A::afterUpdates, SidebarItem::history, HistorySection::updates},
  };
  for (const auto& c : pages) {
    // Set anew before each case, so that the check below proves that opening a finding clears an
    // old highlight.
    navigation.setHighlightedAppID("org.example.Highlighted");
    // The request is a running count, and one finding must raise it by exactly 1.
    const auto before = navigation.openMainWindowRequest();
    CheckupPage::open(checkupPageServices(*hub), c.area, openers);
    EXPECT_EQ(navigation.selection(), c.page) << core::toString(c.area);
    if (c.section) {
      EXPECT_EQ(navigation.historySection(), c.section);
    }
    EXPECT_FALSE(navigation.highlightedAppID());
    EXPECT_EQ(navigation.openMainWindowRequest(), before + 1);
  }
  CheckupPage::open(checkupPageServices(*hub), A::messages, openers);
  EXPECT_EQ(navigation.storageCleanup(), StorageCleanupTarget::messages);
  // Trash, updates and timeMachine have to leave this selection alone.
  const auto page = navigation.selection();
  CheckupPage::open(checkupPageServices(*hub), A::trash, openers);
  CheckupPage::open(checkupPageServices(*hub), A::updates, openers);
  CheckupPage::open(checkupPageServices(*hub), A::timeMachine, openers);
  EXPECT_EQ(trash, 1);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(navigation.selection(), page);  // the window stays as it was
  // Starts on another tab, so that "general" afterwards can only come from opening the login
  // finding.
  hub.prefs.setText("settingsTab", "customize");
  int settingsAsked = 0;
  QObject::connect(&navigation, &AppNavigation::openSettingsRequested, [&] { ++settingsAsked; });
  CheckupPage::open(checkupPageServices(*hub), A::login, openers);
  EXPECT_EQ(hub.prefs.text("settingsTab"), "general");
  EXPECT_EQ(settingsAsked, 1);
  // These two findings present a sheet through its shared model.
  CheckupPage::open(checkupPageServices(*hub), A::unusedApps, openers);
  EXPECT_TRUE(hub->models().unusedApps().isPresented());
  CheckupPage::open(checkupPageServices(*hub), A::software, openers);
  EXPECT_TRUE(hub->models().software().isPresented());
}

}  // namespace checkup_routing_tests
}  // namespace ombrelith::ui
