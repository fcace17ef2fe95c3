#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "Platform/DeviceUse.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace device_use_tests {

SystemRoots deviceUseRoots(const char* name) { return SystemRoots::under(testing::fixtures / "device-use" / name); }

TEST(DeviceUse, AProcessHoldingAVideoNodeMeansTheCameraIsInUse) {
  EXPECT_TRUE(anyProcessHoldsDevice("/dev/video", deviceUseRoots("camera")));
  EXPECT_FALSE(anyProcessHoldsDevice("/dev/video", deviceUseRoots("quiet"))) << "/dev/videoless is no video node";
  EXPECT_FALSE(anyProcessHoldsDevice("/dev/video", SystemRoots::under("/nonexistent")));
}

TEST(DeviceUse, OnlyARunningCaptureStreamMeansTheMicrophoneIsInUse) {
  EXPECT_TRUE(anyCaptureStreamRunning(deviceUseRoots("camera"))) << "the second card's second substream";
  EXPECT_FALSE(anyCaptureStreamRunning(deviceUseRoots("quiet")))
      << "a running playback stream and a prepared capture stream do not count";
  EXPECT_FALSE(anyCaptureStreamRunning(SystemRoots::under("/nonexistent")));
}

TEST(DeviceUse, TheHoldersOfAVideoNodeAndTheAppsTheyBelongTo) {
  EXPECT_FALSE(processesHoldingDevice("/dev/video", deviceUseRoots("camera")).empty());
  EXPECT_TRUE(processesHoldingDevice("/dev/video", deviceUseRoots("quiet")).empty());

  testing::TestFolder folder;
  folder.write("proc/42/cgroup",
               "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Cheese-42.scope\n");
  folder.write("proc/42/comm", "cheese\n");
  folder.write("proc/43/cgroup", "0::/user.slice/user-1000.slice/session-2.scope\n");
  folder.write("proc/43/comm", "arecord\n");
  const auto roots = SystemRoots::under(folder.path());
  EXPECT_EQ(processAppIdentity(42, roots), "org.gnome.Cheese");
  EXPECT_EQ(processAppIdentity(43, roots), "other:arecord");
  EXPECT_EQ(processAppIdentity(44, roots), std::nullopt);
}


// A fixture /proc whose descriptors link to nodes in the fixture's own dev
// folder, so that opening a node there is the kernel's notice of an open.
class DeviceHolderFixture {
 public:
  DeviceHolderFixture() {
    folder.write("dev/null", "");
    folder.write("dev/video0", "");
    for (int pid : {10, 11, 12}) addProcess(pid, {"/dev/null", "/dev/null"});
    link(10, 3, "/dev/video0");
  }
  std::string prefix() const { return (folder / "dev/video").string(); }
  SystemRoots roots() const { return SystemRoots::under(folder.path()); }
  // A descriptor `fd` of `pid` now on `target` ("/dev/video0" means the
  // fixture's node), without any open of the node.
  void link(int pid, int fd, const std::string& target, const std::string& folderName = {}) {
    const auto descriptors = folder / "proc" / (folderName.empty() ? std::to_string(pid) : folderName) / "fd";
    std::filesystem::create_directories(descriptors);
    const auto entry = descriptors / std::to_string(fd);
    std::filesystem::remove(entry);
    std::filesystem::create_symlink(target.starts_with("/dev/") ? (folder.path() / target.substr(1)).string() : target,
                                    entry);
  }
  void addProcess(int pid, const std::vector<std::string>& targets, const std::string& folderName = {}) {
    for (std::size_t fd = 0; fd < targets.size(); ++fd) link(pid, static_cast<int>(fd), targets[fd], folderName);
  }
  // What a camera app does: opens the node (and keeps it, or closes it).
  void openNode(const char* name) const {
    const int fd = ::open((folder / "dev" / name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }

  testing::TestFolder folder;
};

// /proc lists in its own order.
std::vector<pid_t> sortedPIDs(std::vector<pid_t> pids) {
  std::sort(pids.begin(), pids.end());
  return pids;
}

TEST(DeviceHolderWatch, ReadsAgainOnlyWhatCanHaveChangedBetweenFullPasses) {
  DeviceHolderFixture fixture;
  auto now = std::chrono::steady_clock::time_point{};
  DeviceHolderWatch watch(fixture.prefix(), fixture.roots(), std::chrono::seconds(60), [&] { return now; });
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{10}));
  EXPECT_TRUE(watch.lastWasFullPass()) << "the first check reads everything";
  now += std::chrono::seconds(10);
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{10}));
  EXPECT_FALSE(watch.lastWasFullPass());

  // A known process whose link changes with no open of the node (only a
  // descriptor handed over a socket does that) waits for a full pass...
  fixture.link(11, 1, "/dev/video0");
  now += std::chrono::seconds(10);
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{10}));
  // ...which the node's next open brings at once.
  fixture.openNode("video0");
  now += std::chrono::seconds(10);
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{10, 11}));
  EXPECT_TRUE(watch.lastWasFullPass());

  // Holders are read again every time: one that let go is dropped even
  // when its close was not the node's last.
  fixture.link(10, 3, "/dev/null");
  now += std::chrono::seconds(10);
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{11}));
  EXPECT_FALSE(watch.lastWasFullPass());

  // A new process (a child inheriting the node) and a pid used again by
  // a new process are read at once, without any notice.
  fixture.addProcess(13, {"/dev/null", "/dev/video0"});
  fixture.addProcess(12, {"/dev/video0"}, "12.new");
  std::filesystem::remove_all(fixture.folder / "proc/12");
  std::filesystem::rename(fixture.folder / "proc/12.new", fixture.folder / "proc/12");
  now += std::chrono::seconds(10);
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{11, 12, 13}));
  EXPECT_FALSE(watch.lastWasFullPass());

  // A silent change in a known process shows at the next full pass.
  fixture.link(10, 4, "/dev/video0");
  now += std::chrono::seconds(10);
  EXPECT_EQ(watch.holders().size(), 3u);
  now += std::chrono::seconds(30);
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{10, 11, 12, 13}));
  EXPECT_TRUE(watch.lastWasFullPass()) << "60 seconds after the last full pass";
  // A process that ended is gone from the answer.
  std::filesystem::remove_all(fixture.folder / "proc/11");
  now += std::chrono::seconds(10);
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{10, 12, 13}));
}

TEST(DeviceHolderWatch, ANodeThatAppearsLaterIsWatchedToo) {
  DeviceHolderFixture fixture;
  std::filesystem::remove(fixture.folder / "dev/video0");
  fixture.link(10, 3, "/dev/null");
  auto now = std::chrono::steady_clock::time_point{};
  DeviceHolderWatch watch(fixture.prefix(), fixture.roots(), std::chrono::hours(1), [&] { return now; });
  EXPECT_TRUE(watch.holders().empty());
  fixture.folder.write("dev/video1", "");  // plugged in
  fixture.folder.write("dev/videoless", "");
  fixture.link(11, 1, "/dev/video1");
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{11}));
  EXPECT_TRUE(watch.lastWasFullPass());
  fixture.link(12, 0, "/dev/video1");
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{11}));
  EXPECT_FALSE(watch.lastWasFullPass());
  fixture.openNode("video1");
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{11, 12}));
  EXPECT_TRUE(watch.lastWasFullPass());
  fixture.openNode("videoless");  // no numbered node: nothing to read again
  fixture.openNode("null");
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{11, 12}));
  EXPECT_FALSE(watch.lastWasFullPass());
}

// Without any node in the watched folder no descriptor can name one, so no
// process is read; a node that comes is read for at once, and one that
// goes (unplugged: held copies read "(deleted)") ends the reads again.
TEST(DeviceHolderWatch, WithoutANodeNoProcessIsRead) {
  DeviceHolderFixture fixture;
  auto now = std::chrono::steady_clock::time_point{};
  DeviceHolderWatch watch(fixture.prefix(), fixture.roots(), std::chrono::seconds(60), [&] { return now; });
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{10}));
  std::filesystem::remove(fixture.folder / "dev/video0");
  // A link left naming the old path stands for what a fixture cannot make
  // (a held node's "(deleted)" link): it must not be read.
  now += std::chrono::seconds(10);
  EXPECT_TRUE(watch.holders().empty());
  EXPECT_FALSE(watch.lastWasFullPass());
  now += std::chrono::seconds(120);
  EXPECT_TRUE(watch.holders().empty()) << "no full pass is due without a node";

  fixture.folder.write("dev/video2", "");
  fixture.link(12, 1, "/dev/video2");
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{10, 12})) << "pid 10 still links video0's path";
  EXPECT_TRUE(watch.lastWasFullPass());
}

TEST(DeviceHolderWatch, WithoutAFolderToWatchEveryCheckReadsEverything) {
  DeviceHolderFixture fixture;
  const auto prefix = (fixture.folder / "nowhere/video").string();
  fixture.link(11, 1, prefix + "0");
  DeviceHolderWatch watch(prefix, fixture.roots());
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{11}));
  fixture.link(12, 1, prefix + "3");
  EXPECT_EQ(sortedPIDs(watch.holders()), (std::vector<pid_t>{11, 12}));
  EXPECT_TRUE(watch.lastWasFullPass());
  EXPECT_EQ(sortedPIDs(processesHoldingDevice(prefix, fixture.roots())), (std::vector<pid_t>{11, 12}))
      << "the same answer as one read of everything";
}

}  // namespace device_use_tests
}  // namespace ombrelith::platform
