/*
 * Checks how mount tables become entries, how external tools are run under a time limit, and how a
 * block device's description is read from a tool's JSON. The table and JSON tests feed fixed text
 * through injected functions, so they don't depend on the disks of the machine. The run tests
 * start real shells and measure elapsed time, because giving the caller its thread back is part of
 * what they check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Sensors/DiskTools.h"

namespace ombrelith::sensors {
namespace disk_tools_tests {

using namespace std::chrono_literals;

TEST(DiskTools, EntriesTellLocalVolumesFromSharesAndSystemMounts) {
  // The mount table writes a space in a path as \040, which must come back as a space in
  // "/media/ana/My Disk". The /srv line repeats device 259:2 with a root other than /, which is
  // how a bind mount shows.
  const auto mounts = platform::parseMountInfo(
      "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
      "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
      "35 34 8:17 / /media/ana/My\\040Disk rw,nosuid shared:410 - exfat /dev/sdb1 rw\n"
      "36 22 0:50 / /mnt/nas rw,relatime shared:420 - nfs4 nas.local:/export/media rw,vers=4.2\n"
      "37 22 259:2 /srv /srv rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n");
  std::vector<std::string> asked;
  auto entries = DiskTools::entries(mounts, [&](const std::string& path) -> std::optional<core::DriveSpace> {
    asked.push_back(path);
    if (path == "/") return std::nullopt;  // statvfs failed: figures stay 0
    return core::DriveSpace{4'096'000'000, 1'024'000'000};
  });
  // Entries keep the table's order. Space is asked only where both flags are true, so /proc, the
  // share and the bind mount keep zeros.
  const std::vector<core::MountEntry> expected = {
      {"/", "ext4", "/dev/nvme0n1p2", true, true, 0, 0},
      {"/proc", "proc", "proc", true, false, 0, 0},
      {"/media/ana/My Disk", "exfat", "/dev/sdb1", true, true, 4'096'000'000, 1'024'000'000},
      {"/mnt/nas", "nfs4", "nas.local:/export/media", false, true, 0, 0},
      {"/srv", "ext4", "/dev/nvme0n1p2", true, false, 0, 0},  // a bind mount
  };
  EXPECT_EQ(entries, expected);
  // The share is never asked here: its server may not answer.
  EXPECT_EQ(asked, (std::vector<std::string>{"/", "/media/ana/My Disk"}));

  EXPECT_TRUE(DiskTools::entries("/nonexistent/mountinfo").empty());
}

struct TimedToolRun {
  std::optional<std::string> output;
  double seconds = 0;
};

// The time covers the whole call, including any wait after the limit has passed.
TimedToolRun runShell(const std::string& script, core::Duration timeout = 5s) {
  const auto start = core::ContinuousClock::now();
  auto output = DiskTools::run("/bin/sh", {"-c", script}, timeout);
  return {std::move(output), std::chrono::duration<double>(core::ContinuousClock::now() - start).count()};
}

TEST(DiskTools, RunAnswersOnlyACleanExit) {
  EXPECT_EQ(runShell("printf '<plist/>'").output, "<plist/>");
  EXPECT_EQ(runShell("printf '{\"blockdevices\": []}'; exit 1").output, std::nullopt)
      << "a full answer with status 1 is no answer";
  EXPECT_FALSE(DiskTools::run("/nonexistent/tool", {}, 1s)) << "cannot start";
  EXPECT_FALSE(runShell("head -c 2000000 /dev/zero").output) << "more than the output limit";
}

// A tool that ignores SIGTERM, and one whose descendant keeps the output
// open, still give the caller back its thread soon after the limit.
TEST(DiskTools, AHungToolIsKilledAndTheCallerGetsItsThreadBack) {
  // The loop never ends by itself and the shell ignores SIGTERM, so only SIGKILL can stop it. What
  // it printed before the limit is not returned.
  const auto stubborn = runShell("trap '' TERM; printf partial; while :; do sleep 1; done", 500ms);
  EXPECT_FALSE(stubborn.output);
  EXPECT_LT(stubborn.seconds, 0.5 + 1.0 + 1.5) << "limit, then SIGKILL after the grace";

  // setsid moves the sleeper into a session of its own, out of reach of a signal to the tool's
  // process group. The 3 second bound lies below both the 5 second limit and the 6 second sleep,
  // so waiting for either would fail the test.
  const auto escaped = runShell("setsid sh -c 'trap \"\" TERM; sleep 6' & printf done", 5s);
  EXPECT_LT(escaped.seconds, 1.0 + 2.0) << "a descendant holding the pipe is not waited for";
}

TEST(DiskTools, DiskInfoAsksTheBlockDeviceToolWithItsLimit) {
  std::vector<std::string> arguments;
  core::Duration limit{};
  auto info = DiskTools::diskInfo(
      "/dev/sdb1",
      [&](const std::string& tool, const std::vector<std::string>& args,
          core::Duration timeout) -> std::optional<std::string> {
        EXPECT_EQ(tool, DiskTools::blockDeviceTool);
        arguments = args;
        limit = timeout;
        // The partition is on the outside and its disk is nested under it, so model and bus have
        // to be taken from the child.
        return R"({"blockdevices": [{"name": "sdb1", "uuid": "6A1B", "fstype": "exfat", "type": "part",
               "children": [{"name": "sdb", "model": "T7", "tran": "usb", "hotplug": true, "type": "disk"}]}]})";
      });
  ASSERT_TRUE(info);
  EXPECT_EQ(info->model, "T7");
  EXPECT_TRUE(info->isExternalDrive());
  EXPECT_EQ(arguments.back(), "/dev/sdb1");
  EXPECT_EQ(limit, DiskTools::toolTimeout);

  auto failing = [](const std::string&, const std::vector<std::string>&, core::Duration) {
    return std::optional<std::string>();
  };
  EXPECT_FALSE(DiskTools::diskInfo("/dev/sdb1", failing));
}

TEST(DiskTools, ExternalPrefixesAreTheUsersMediaFolders) {
  EXPECT_EQ(DiskTools::externalPrefixes("ana"), (std::vector<std::string>{"/media/ana/", "/run/media/ana/"}));
  // As a folder name these would not lead to one user's folder: ".." would turn /media/../ into
  // the root, and an empty name would cover all of /media.
  for (const char* odd : {"", ".", "..", "a/b"}) EXPECT_TRUE(DiskTools::externalPrefixes(odd).empty()) << odd;
}

}  // namespace disk_tools_tests
}  // namespace ombrelith::sensors
