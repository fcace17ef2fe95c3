/*
 * Checks how logind's inhibitor locks become the list of sleep blockers. The first two tests pass
 * hand-built locks to LiveSleepBlockers::records along with name and identity functions of their
 * own, so filtering, ids and order need neither a bus nor /proc. The third resolves pids against a
 * fixture tree laid out as a system's roots. The last two go through listInhibitors, once with an
 * address that has no socket and once with the machine's own bus.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Grouping/LiveSleepBlockers.h"
#include "Testing/PrivateBus.h"

namespace ombrelith::grouping {
namespace sleep_blockers_tests {

namespace fs = std::filesystem;
using core::AppIdentity;
using core::SleepBlocker;
using Keeps = SleepBlocker::Keeps;

const fs::path desktopSession = fs::path(OMBRELITH_FIXTURES_DIR) / "desktop-session";

// Holders named after their pid ("p<pid>"), each its own app of that name
// unless a test says otherwise.
std::optional<std::string> nameOf(std::int32_t pid) {
  if (pid == 999) return std::nullopt;
  return "p" + std::to_string(pid);
}

AppIdentity appOf(std::int32_t, const std::string& name) { return AppIdentity::other(name); }

// Here why comes before who, but the Inhibitor takes who first. Both are strings, so a swap would
// still compile.
Inhibitor lock(const char* what, const char* why, std::uint32_t pid, const char* mode = "block",
               const char* who = "Holder") {
  return {what, who, why, mode, 1000, pid};
}

TEST(SleepBlockers, WhichLocksCountAndWhatTheyKeep) {
  struct Case {
    Inhibitor inhibitor;
    std::optional<Keeps> keeps;  // absent: left out
    const char* reason = "";
  };
  // The what field is a colon-separated list. "sleep:idle" gives system, since sleep outranks
  // idle, and "idle:handle-lid-switch" gives display, since the handle- parts do not count. Our
  // own lock is known by the exact text in why or who, so the one ending in "(copy)" stays. The
  // last pid, 3,000,000,000, is above 2,147,483,647, the most that the std::int32_t taken by
  // nameOf can hold.
  const Case cases[] = {
      {lock("sleep", "Downloading", 10), Keeps::system, "Downloading"},
      {lock("shutdown", "Installing updates", 10), Keeps::system, "Installing updates"},
      {lock("idle", "Playing video", 10), Keeps::display, "Playing video"},
      {lock("sleep:idle", "Presenting", 10), Keeps::system, "Presenting"},
      {lock("idle:handle-lid-switch", "Docked", 10), Keeps::display, "Docked"},
      {lock("sleep", "", 10), Keeps::system, "sleep"},  // no reason given: what it holds off
      {lock("sleep", "Syncing", 10, "block-weak"), Keeps::system, "Syncing"},
      {lock("sleep", "Saving state", 10, "delay"), std::nullopt},  // only postpones a suspend
      {lock("sleep", "Odd", 10, "unknown"), std::nullopt},
      {lock("handle-power-key:handle-suspend-key:handle-lid-switch", "Handles keys", 10), std::nullopt},
      {lock("", "Nothing", 10), std::nullopt},
      {lock("sleep", "Ombrelith: Stay Awake", 10), std::nullopt},  // our own
      {lock("idle", "Ombrelith: Stay Awake", 10), std::nullopt},
      {lock("sleep", "Keeping awake", 10, "block", "Ombrelith: Stay Awake"), std::nullopt},
      {lock("sleep", "Ombrelith: Stay Awake (copy)", 10), Keeps::system, "Ombrelith: Stay Awake (copy)"},
      {lock("sleep", "Huge pid", 3'000'000'000u), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inhibitor.what + " / " + c.inhibitor.why + " / " + c.inhibitor.mode);
    auto records = LiveSleepBlockers::records({c.inhibitor}, nameOf, appOf);
    if (!c.keeps) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    // An assertion, as the lines below index records[0]; a failure here ends the test and leaves
    // the later cases unchecked.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].keeps, *c.keeps);
    EXPECT_EQ(records[0].reason, c.reason);
    EXPECT_EQ(records[0].pid, 10);
    // With an empty why, the id is built from the what text as well, giving "10-sleep".
    EXPECT_EQ(records[0].id, std::string("10-") + c.reason);
    EXPECT_EQ(records[0].app, AppIdentity::other("p10"));
    EXPECT_EQ(records[0].since, std::nullopt);
  }
}

TEST(SleepBlockers, NamesIdsAndOrder) {
  std::vector<std::string> askedFor;
  auto identity = [&](std::int32_t pid, const std::string& name) {
    askedFor.push_back(name);
    const char* app = pid == 1 ? "Zoom" : pid == 2 ? "Music" : pid == 3 ? "zoom" : pid == 4 ? "Ärzte" : "Zoom";
    return AppIdentity{app, app, std::nullopt, "other", AppIdentity::Kind::app};
  };
  // One lock of pid 1 is passed twice: the second copy gets "-2" on its id, which keeps the ids
  // distinct.
  auto records = LiveSleepBlockers::records(
      {lock("sleep", "b reason", 1), lock("idle", "a reason", 1), lock("sleep", "Playing", 2),
       lock("sleep", "x", 3), lock("sleep", "x", 4), lock("sleep", "x", 999), lock("idle", "a reason", 1)},
      nameOf, identity);
  std::vector<std::string> order;
  for (const auto& r : records) order.push_back(r.app.name + "/" + r.reason + "/" + r.id);
  // Names sort by bytes, not by alphabet or case: 'Z' is 0x5A, 'z' is 0x7A and the UTF-8 "Ä"
  // starts with 0xC3. Equal names then sort by reason.
  EXPECT_EQ(order, (std::vector<std::string>{"Music/Playing/2-Playing", "Zoom/a reason/1-a reason",
                                             "Zoom/a reason/1-a reason-2", "Zoom/b reason/1-b reason",
                                             "Zoom/x/999-x", "zoom/x/3-x", "Ärzte/x/4-x"}));
  // A holder whose name cannot be read is named by its pid.
  EXPECT_NE(std::find(askedFor.begin(), askedFor.end(), "pid 999"), askedFor.end());
}

TEST(SleepBlockers, HoldersIdentities) {
  LiveSleepBlockers blockers(
      {.roots = platform::SystemRoots::under(desktopSession),
       .dataFolders = std::vector<fs::path>{desktopSession / "local-share", desktopSession / "usr-share"}});
  EXPECT_EQ(blockers.processName(400), "cron");
  EXPECT_EQ(blockers.processName(4242), std::nullopt);

  EXPECT_EQ(blockers.identity(400, "cron"),
            (AppIdentity{"system:cron", "cron", std::nullopt, "system", AppIdentity::Kind::system}));
  EXPECT_EQ(blockers.identity(7500, "backupd").id, "system:backupd");
  // Linux cuts a process name to 15 characters, as in "Isolated Web Co" here and "gnome-terminal-"
  // below, so the app has to be found from the process, not from the name.
  EXPECT_EQ(blockers.identity(2101, "Isolated Web Co"),
            (AppIdentity{"firefox-esr", "Firefox (work)", "firefox-esr",
                         (desktopSession / "local-share" / "applications" / "firefox-esr.desktop").string(),
                         AppIdentity::Kind::app}));
  EXPECT_EQ(blockers.identity(2200, "gnome-terminal-").kind, AppIdentity::Kind::app);
  EXPECT_EQ(blockers.identity(7030, "python3"), AppIdentity::other("python3"));
  EXPECT_EQ(blockers.identity(8100, "gone-app"), AppIdentity::other("gone-app"));  // hidden entry
  EXPECT_EQ(blockers.identity(4242, "pid 4242"), AppIdentity::other("pid 4242"));  // gone
}

using ombrelith::testing::SystemBusAddress;

// listInhibitors reports the failure as an error with a text, while blockers() turns it into an
// empty list.
TEST(SleepBlockers, NoBusGivesAnEmptyList) {
  SystemBusAddress address("unix:path=/nonexistent/ombrelith/system_bus_socket");
  auto listed = LiveSleepBlockers::listInhibitors();
  ASSERT_FALSE(listed);
  EXPECT_FALSE(listed.error().describe().empty());
  EXPECT_TRUE(LiveSleepBlockers().blockers().empty());
}

TEST(SleepBlockers, AsksLogind) {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (!address && !fs::exists("/run/dbus/system_bus_socket")) GTEST_SKIP() << "no system bus here";
  // Asked directly first, because blockers() answers an empty list on failure and the loop below
  // would then pass without checking anything.
  auto listed = LiveSleepBlockers::listInhibitors();
  if (!listed) GTEST_SKIP() << "logind cannot be asked here: " << listed.error().describe();
  for (const auto& blocker : LiveSleepBlockers().blockers()) {
    EXPECT_NE(blocker.reason, LiveSleepBlockers::stayAwakeReason);
    EXPECT_FALSE(blocker.app.id.empty());
  }
}

}  // namespace sleep_blockers_tests
}  // namespace ombrelith::grouping
