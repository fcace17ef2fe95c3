#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Startup/SimulatedStartupSource.h"

namespace ombrelith::startup {
namespace simulated_startup_source_tests {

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
  ASSERT_EQ(items.size(), 16u);
  EXPECT_EQ(source.macOSItemCount(), 911);
  std::map<StartupKind, int> kinds;
  int userAgents = 0;
  for (const auto& item : items) {
    kinds[item.kind] += 1;
    if (item.location == StartupLocation::userLaunchAgents) userAgents += 1;
  }
  EXPECT_EQ(kinds[StartupKind::agent], 8);
  EXPECT_EQ(kinds[StartupKind::daemon], 3);
  EXPECT_EQ(kinds[StartupKind::appHelper], 2);
  EXPECT_EQ(kinds[StartupKind::loginItem], 3);
  EXPECT_EQ(userAgents, 5);

  std::map<std::string, std::vector<StartupFlag::Kind>> flagged;
  for (const auto& item : items)
    for (const auto& flag : item.flags) flagged[item.id].push_back(flag.kind);
  using F = StartupFlag::Kind;
  const std::string agents = "/Users/demo/Library/LaunchAgents/";
  EXPECT_EQ(flagged,
            (std::map<std::string, std::vector<F>>{{agents + "com.browserco.updater.wake.plist", {F::unusualLocation}},
                                                   {agents + "com.browserco.oldupdater.agent.plist", {F::empty}},
                                                   {agents + "local.sync-daemon.plist", {F::unusualLocation}},
                                                   {agents + "com.example.backup-notes.plist", {F::unusualLocation}},
                                                   {"/Library/LaunchDaemons/com.oldvpn.helper.plist", {F::broken}}}));
  for (const auto& item : items) {
    const bool approval = item.label == "com.meetco.updater";
    EXPECT_EQ(item.state == StartupState::turnedOffInSettings, approval) << item.id;
    const bool unknownState = item.name == "FileSyncHelper" || item.name == "TilerLauncher";
    EXPECT_EQ(item.state == StartupState::unknown, unknownState) << item.id;
  }
  EXPECT_EQ(demoItem(items, "com.browserco.updater.wake").owner.name, "Web Browser");
  EXPECT_EQ(demoItem(items, "com.officeco.update.agent").owner.name, "AutoUpdate");
  EXPECT_EQ(demoItem(items, "com.containerco.netd").owner.name, "Containers");
  EXPECT_EQ(demoItem(items, "local.exampledb").isRunning, true);
  EXPECT_EQ(demoItem(items, "com.oldvpn.helper").isRunning, false);
}

TEST(SimulatedStartupSource, SwitchesUserAgentsInMemory) {
  const SimulatedStartupSource source;
  const auto before = source.items();
  const StartupItem database = demoItem(before, "local.exampledb");
  ASSERT_TRUE(source.disable(database));
  const auto off = source.items();
  const StartupItem& moved = demoItem(off, "local.exampledb");
  EXPECT_EQ(moved.plistPath, "/Users/demo/Library/LaunchAgents (Disabled by Ombrelith)/local.exampledb.plist");
  EXPECT_EQ(moved.location, StartupLocation::disabledByOmbrelith);
  EXPECT_EQ(moved.state, StartupState::disabledByOmbrelith);
  ASSERT_TRUE(source.enable(moved));
  EXPECT_EQ(source.items(), before);

  for (const char* other : {"com.containerco.netd", "FileSyncHelper"}) {
    const auto refused = source.disable(demoItem(before, other));
    ASSERT_FALSE(refused) << other;
    EXPECT_EQ(refused.error(), (ToggleError{ToggleError::Kind::notInFolder, demoItem(before, other).name}));
  }
  EXPECT_EQ(source.items(), before);
  EXPECT_FALSE(source.enable(database));  // not in the disabled folder
}

}  // namespace simulated_startup_source_tests
}  // namespace ombrelith::startup
