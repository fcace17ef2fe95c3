/*
 * Checks the demonstration source, which lists a fixed set of startup items and switches them in
 * memory. One test pins down the list: its kinds, flags, owners and states. The other disables and
 * enables items, reads items() again after each step and compares with the first listing, so each
 * change has to be undone before the lists can match. The switching methods work on a const
 * source, yet later reads show their effect.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Startup/SimulatedStartupSource.h"

namespace ombrelith::startup {
namespace simulated_startup_source_tests {

// Matches the label or the display name and returns the first hit. The reference points into the
// given vector, so callers that pass a temporary copy the item or use it within the same
// statement.
const StartupItem& demoItem(const std::vector<StartupItem>& items, const std::string& label) {
  for (const auto& item : items)
    if (item.label == label || item.name == label) return item;
  static const StartupItem none;
  ADD_FAILURE() << "no demo item " << label;
  return none;
}

TEST(SimulatedStartupSource, ListsEveryKindWithItsFlagsAndStates) {
  const SimulatedStartupSource source;
  const auto items = source.items();
  ASSERT_EQ(items.size(), 15u);
  std::map<StartupKind, int> kinds;
  int userItems = 0;
  for (const auto& item : items) {
    // A missing kind starts at zero when first indexed. The three counts expected below, 6 + 5 +
    // 4, add up to the 15 items.
    kinds[item.kind] += 1;
    if (item.location == StartupLocation::userLaunchAgents) userItems += 1;
  }
  EXPECT_EQ(kinds[StartupKind::loginItem], 6);
  EXPECT_EQ(kinds[StartupKind::agent], 5);
  EXPECT_EQ(kinds[StartupKind::daemon], 4);
  EXPECT_EQ(userItems, 8);

  std::map<std::string, std::vector<StartupFlag::Kind>> flagged;
  for (const auto& item : items)
    for (const auto& flag : item.flags) flagged[item.label].push_back(flag.kind);
  using F = StartupFlag::Kind;
  // Only items with at least one flag get an entry, so comparing the whole map also proves that
  // the others have none. The order within an item counts as well: broken comes before
  // unusualLocation.
  EXPECT_EQ(flagged, (std::map<std::string, std::vector<F>>{
                         {"backup-notes", {F::unusualLocation}},
                         {"com.browserco.oldupdater", {F::broken, F::unusualLocation}},
                         {"sync-daemon.service", {F::unusualLocation}},
                         {"com.browserco.WebBrowser.updater.service", {F::unusualLocation}},
                         {"oldvpn-helper.service", {F::broken}},
                         {"legacy-agent.service", {F::broken}},
                     }));
  EXPECT_EQ(demoItem(items, "Window Tiler").state, StartupState::disabledInPlist);
  EXPECT_EQ(demoItem(items, "Notes sync").state, StartupState::notRegistered);
  EXPECT_EQ(demoItem(items, "Meetings daemon").state, StartupState::on);
  EXPECT_EQ(demoItem(items, "Web Browser updater").schedule, StartupSchedule::interval(3600, true));
  EXPECT_EQ(demoItem(items, "Web Browser updater").owner.name, "Web Browser");
  EXPECT_EQ(demoItem(items, "FileSync").owner.name, "FileSync");
  EXPECT_EQ(demoItem(items, "Example database server").isRunning, true);
  EXPECT_EQ(demoItem(items, "Old VPN helper").isRunning, false);
  // Nothing of the demonstration reads as another system's.
  for (const auto& item : items) EXPECT_EQ(item.plistPath->find("/Users/"), std::string::npos) << *item.plistPath;
}

TEST(SimulatedStartupSource, SwitchesTheUsersOwnFilesInMemory) {
  const SimulatedStartupSource source;
  const auto before = source.items();

  // A copy taken before the switch; the last line of this test uses it again as an outdated
  // description.
  const StartupItem entry = demoItem(before, "FileSync");
  ASSERT_TRUE(source.disable(entry));
  const StartupItem parked = demoItem(source.items(), "FileSync");
  // Only the folder changes; the file keeps its name.
  EXPECT_EQ(parked.plistPath, "/home/demo/.config/autostart (Disabled by Ombrelith)/org.syncco.FileSync.desktop");
  EXPECT_EQ(parked.location, StartupLocation::disabledByOmbrelith);
  EXPECT_EQ(parked.state, StartupState::disabledByOmbrelith);
  ASSERT_TRUE(source.enable(parked));
  // The whole list is compared, so the entry also has to return to its old position.
  EXPECT_EQ(source.items(), before);

  // A unit switched off stays in its folder, no longer linked by a target;
  // the one the table starts off switches on.
  const StartupItem unit = demoItem(before, "Example database server");
  ASSERT_TRUE(source.disable(unit));
  EXPECT_EQ(demoItem(source.items(), "Example database server").state, StartupState::notRegistered);
  ASSERT_TRUE(source.enable(demoItem(source.items(), "Example database server")));
  // The item from the first listing still describes this unit, because nothing has touched it so
  // far.
  ASSERT_TRUE(source.enable(demoItem(before, "Notes sync")));
  EXPECT_EQ(demoItem(source.items(), "Notes sync").state, StartupState::on);
  // The unit started switched off, so it is switched off again to make the full comparison below
  // hold.
  ASSERT_TRUE(source.disable(demoItem(source.items(), "Notes sync")));
  EXPECT_EQ(source.items(), before);

  // None of these three belongs to the user's own files. The refusal carries the item's display
  // name, and the comparison after the loop shows that it changed nothing.
  for (const char* other : {"Containers network daemon", "Meetings Updater", "Office updates"}) {
    const auto refused = source.disable(demoItem(before, other));
    ASSERT_FALSE(refused) << other;
    EXPECT_EQ(refused.error(), (ToggleError{ToggleError::Kind::notInFolder, demoItem(before, other).name}));
  }
  EXPECT_EQ(source.items(), before);
  EXPECT_FALSE(source.enable(entry));  // not parked
}

}  // namespace simulated_startup_source_tests
}  // namespace ombrelith::startup
