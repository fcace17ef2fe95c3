/*
 * Checks the list of external drives and network shares against a scripted machine, where table,
 * disk descriptions, free space, clock and health reports are all set by the test. Each
 * external-drive test plugs volumes in or out by editing the table, asks again, and compares both
 * the answer and the file that remembers drives between runs. Call counters show which lookups
 * were cached or skipped. The share tests add a volume that hangs, and the last test runs against
 * the real machine.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Sensors/DiskTools.h"
#include "Sensors/LiveMountedDrives.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sensors {
namespace live_mounted_drives_tests {

using namespace std::chrono_literals;
using Health = core::ExternalDrive::Health;

// Answers with whatever the test put in reports and counts the questions, so a test can show that
// health was read once or not at all.
struct CountingHealth final : core::DriveHealthSource {
  std::vector<core::DriveHealth> reports;
  std::atomic<int> calls{0};
  std::vector<core::DriveHealth> health() override {
    ++calls;
    return reports;
  }
};

// A quarter of the total is available: 64,000,000,000 gives 16,000,000,000. Tests give volumes
// other figures, which tells a live reading from the table's fallback.
core::MountEntry mediaVolume(std::string path, std::string source, std::uint64_t total = 64'000'000'000) {
  return {std::move(path), "exfat", std::move(source), true, true, total, total / 4};
}

// Without a UUID the source has to build an id from other fields, and without a name it falls back
// to the mount point.
core::DiskInfo usbStick(std::optional<std::string> uuid, std::optional<std::string> name,
                        std::optional<std::string> model = "Portable SSD T7") {
  return {std::move(uuid), std::move(name), "exfat", std::move(model), "USB", false, std::nullopt, std::nullopt};
}

// A drive source over a scripted machine: its mount table, the disk
// descriptions by device, and volumes that answer with fixed figures.
struct DrivesBench {
  testing::TestFolder folder;
  std::vector<core::MountEntry> table;
  std::map<std::string, core::DiskInfo> disks;                     // by device
  std::map<std::string, int> infoCalls;                            // by device
  std::map<std::string, std::optional<core::DriveSpace>> volumes;  // by path; absent: gone
  // Shared with the source under test, so calls can still be read and reports still set after the
  // source is built.
  std::shared_ptr<CountingHealth> health = std::make_shared<CountingHealth>();
  core::ManualClock clock{core::dateFromReference(796'000'000)};
  std::atomic<int> nfsCalls{0};

  std::filesystem::path file() const { return folder / "Ombrelith" / "external-drives.json"; }

  // The lambdas capture this, so the bench must outlive the source built from these parts; tests
  // declare the bench first. They look at the members on each call, which is why a later change to
  // table or disks takes effect.
  LiveMountedDrives::Parts parts(core::Duration readLimit = 2s) {
    LiveMountedDrives::Parts parts;
    parts.memory = file();
    parts.health = health;
    parts.table = [this] { return table; };
    parts.info = [this](const core::MountEntry& entry) -> std::optional<core::DiskInfo> {
      // Counted before the lookup, so a question about an unknown device counts too.
      ++infoCalls[entry.source];
      auto found = disks.find(entry.source);
      if (found == disks.end()) return std::nullopt;
      return found->second;
    };
    parts.reader = std::make_shared<MountReader>(
        [this](const std::string& path) -> std::optional<core::DriveSpace> {
          // A path that is not in the map gives no figures at once, without waiting for the read
          // limit.
          auto found = volumes.find(path);
          return found == volumes.end() ? std::nullopt : found->second;
        },
        readLimit);
    parts.now = [this] { return clock.now(); };
    parts.nfs = [this] {
      ++nfsCalls;
      return std::optional(core::NFSCounters{12, 5});
    };
    parts.externalPrefixes = {"/media/ana/", "/run/media/ana/"};
    return parts;
  }

  // Goes through the product's own decoder, so a comparison with it also proves that the written
  // file can be read back.
  std::vector<core::ExternalDrive> saved() const {
    return core::ExternalDrives::decodeRemembered(testing::TestFolder::read(file()));
  }
};

TEST(LiveMountedDrives, NothingPluggedInAndNothingRememberedWritesNothing) {
  DrivesBench bench;
  // The root volume lies outside the media prefixes, so it is no external drive even though it is
  // local and mounted.
  bench.table = {{"/", "ext4", "/dev/nvme0n1p2", true, true, 1000, 500}};
  LiveMountedDrives drives(bench.parts());
  EXPECT_TRUE(drives.externalDrives().empty());
  EXPECT_FALSE(std::filesystem::exists(bench.file()));
  EXPECT_EQ(bench.health->calls, 0) << "no drive, no health reading";
}

TEST(LiveMountedDrives, ADriveIsRememberedSeenAgainAndListedWhenUnplugged) {
  DrivesBench bench;
  const auto stick = mediaVolume("/media/ana/T7", "/dev/sdb1");
  bench.table = {{"/", "ext4", "/dev/nvme0n1p2", true, true, 1000, 500}, stick};
  bench.disks["/dev/sdb1"] = usbStick("6A1B-2C3D", "T7");
  // 10,000,000,000 bytes available, against 16,000,000,000 in the table, so the expected record
  // below shows that the volume's own answer wins.
  bench.volumes["/media/ana/T7"] = core::DriveSpace{64'000'000'000, 10'000'000'000};
  LiveMountedDrives drives(bench.parts());

  auto first = drives.externalDrives();
  ASSERT_EQ(first.size(), 1u);
  // The health is notReported because the description has no SMART status and the health source no
  // report for this model.
  const core::ExternalDrive expected{"6A1B-2C3D",
                                     "T7",
                                     "exfat",
                                     "Portable SSD T7",
                                     "USB",
                                     {64'000'000'000, 10'000'000'000},
                                     Health::notReported,
                                     std::nullopt,
                                     bench.clock.now(),
                                     true};
  EXPECT_EQ(first[0], expected);
  EXPECT_EQ(bench.saved(), first);

  // A second later: a new last-seen time, so the file is written again; the
  // description comes from the cache.
  bench.clock.advance(1s);
  auto second = drives.externalDrives();
  EXPECT_EQ(second[0].lastSeen, bench.clock.now());
  EXPECT_EQ(bench.saved(), second);
  EXPECT_EQ(bench.infoCalls["/dev/sdb1"], 1);
  EXPECT_EQ(bench.infoCalls["/dev/nvme0n1p2"], 0) << "not under a media folder: never a candidate";

  // Unplugged: listed from memory, disconnected, with what was seen last.
  bench.table.pop_back();
  // The clock moves on, but the last-seen time below must stay that of the second call, when the
  // drive was still there.
  bench.clock.advance(60s);
  auto third = drives.externalDrives();
  ASSERT_EQ(third.size(), 1u);
  EXPECT_FALSE(third[0].isConnected);
  EXPECT_EQ(third[0].lastSeen, second[0].lastSeen);
  EXPECT_EQ(third[0].space, second[0].space);

  // Plugged in again: the description is looked up afresh.
  bench.table.push_back(stick);
  drives.externalDrives();
  // Unplugging drops the cached description, since another disk could appear under the same device
  // name.
  EXPECT_EQ(bench.infoCalls["/dev/sdb1"], 2);
}

TEST(LiveMountedDrives, IdentityFiguresAndHealthOfEachDrive) {
  DrivesBench bench;
  // No UUID: name and total bytes; the volume answers nothing in time, so
  // the table's figures stand.
  bench.table = {mediaVolume("/run/media/ana/Backup", "/dev/sdc1", 1'000'000'000),
                 // Two volumes of one NVMe enclosure: no report can be matched.
                 mediaVolume("/media/ana/Fast", "/dev/sdd1"), mediaVolume("/media/ana/Fast2", "/dev/sdd2"),
                 // A disk image and an internal disk mounted under media: not listed.
                 mediaVolume("/media/ana/Installer", "/dev/loop3p1"), mediaVolume("/media/ana/Old", "/dev/sda3")};
  // Has neither UUID, model nor an entry in volumes: its id, health and space must come from the
  // name, the SMART status and the table.
  bench.disks["/dev/sdc1"] = usbStick(std::nullopt, "Backup", std::nullopt);
  bench.disks["/dev/sdc1"].smartStatus = "Verified";
  bench.disks["/dev/sdd1"] = usbStick("AAAA", "Fast", "Enclosure NVMe");
  bench.disks["/dev/sdd2"] = usbStick("BBBB", std::nullopt, "Enclosure NVMe");
  // Overrides nothing in the enclosure's report; it is the volume's own status that makes it
  // failing below.
  bench.disks["/dev/sdd2"].smartStatus = "About To Fail";
  bench.disks["/dev/loop3p1"] = usbStick("CCCC", "Installer");
  // Differs from a real stick only in its connection, and that alone must keep it off the list.
  bench.disks["/dev/loop3p1"].connection = "Disk Image";
  bench.disks["/dev/sda3"] = usbStick("DDDD", "Old");
  bench.disks["/dev/sda3"].isInternal = true;
  // Both volumes on the enclosure carry this model, so the report could belong to either. The 90
  // percent must not appear on them.
  core::DriveHealth enclosure;
  enclosure.model = "Enclosure NVMe";
  enclosure.percentUsed = 90;
  bench.health->reports = {enclosure};
  bench.volumes["/media/ana/Fast"] = core::DriveSpace{10, 5};
  bench.volumes["/media/ana/Fast2"] = core::DriveSpace{20, 5};

  LiveMountedDrives drives(bench.parts(100ms));
  auto list = drives.externalDrives();
  ASSERT_EQ(list.size(), 3u);
  // Name and total bytes joined by #, so the same volume is recognised the next time it is plugged
  // in.
  EXPECT_EQ(list[0].id, "Backup#1000000000");
  // A quarter of 1,000,000,000 is 250,000,000, the figure mediaVolume put in the table.
  EXPECT_EQ(list[0].space, (core::DriveSpace{1'000'000'000, 250'000'000})) << "gone: the table's figures";
  EXPECT_EQ(list[0].health, Health::good);
  EXPECT_EQ(list[1].name, "Fast");
  EXPECT_EQ(list[1].health, Health::notReported);
  EXPECT_FALSE(list[1].percentUsed) << "two mounted volumes share the model";
  EXPECT_EQ(list[2].name, "Fast2") << "no volume name: the mount point's";
  EXPECT_EQ(list[2].health, Health::failing);
  // One reading serves all three listed drives.
  EXPECT_EQ(bench.health->calls, 1);

  // Volumes that are not external drives are asked again on every call.
  drives.externalDrives();
  // Two calls, two questions each for the image and the internal disk; the accepted volume was
  // described once and then served from the cache.
  EXPECT_EQ(bench.infoCalls["/dev/loop3p1"], 2);
  EXPECT_EQ(bench.infoCalls["/dev/sda3"], 2);
  EXPECT_EQ(bench.infoCalls["/dev/sdd1"], 1);
}

TEST(LiveMountedDrives, RememberedListIsCutButConnectedDrivesNeverAre) {
  DrivesBench bench;
  std::vector<core::ExternalDrive> old;
  // The last-seen time grows with i, so old44 is the most recent and old0 the oldest.
  for (int i = 0; i < 45; ++i)
    old.push_back({"old" + std::to_string(i),
                   "Old " + std::to_string(i),
                   "exfat",
                   std::nullopt,
                   std::nullopt,
                   {1, 1},
                   Health::good,
                   std::nullopt,
                   core::dateFromReference(700'000'000 + i),
                   false});
  // Written before the source is built, so that it finds the list as if left by an earlier run.
  ASSERT_TRUE(core::ExternalDrives::saveRemembered(bench.file(), old));
  for (const char* name : {"A", "B"}) {
    bench.table.push_back(mediaVolume(std::string("/media/ana/") + name, std::string("/dev/sd") + name));
    bench.disks[std::string("/dev/sd") + name] = usbStick(name, name);
  }
  LiveMountedDrives drives(bench.parts(100ms));
  auto list = drives.externalDrives();
  // 45 remembered and 2 connected make 47. The two connected drives stay, which leaves 38 places
  // for the remembered ones, old44 down to old7.
  ASSERT_EQ(list.size(), 40u);
  EXPECT_TRUE(list[0].isConnected && list[1].isConnected);
  EXPECT_EQ(list[2].id, "old44") << "most recently seen first";
}

TEST(LiveMountedDrives, ARememberedFileThatCannotBeReadIsKeptAside) {
  DrivesBench bench;
  bench.table = {mediaVolume("/media/ana/T7", "/dev/sdb1")};
  bench.disks["/dev/sdb1"] = usbStick("6A1B-2C3D", "T7");
  // Well-formed JSON, but an object with a version number, unlike the plain array of drives used
  // in the next test. It must count as unreadable rather than as an empty list.
  const std::string newer = R"({"version": 2, "drives": [{"id": "kept"}]})";
  bench.folder.write("Ombrelith/external-drives.json", newer);

  // Set up before the source exists, so a message from its very first look at the file is caught
  // as well.
  testing::LogCapture log("sensors", "external-drives");
  LiveMountedDrives drives(bench.parts(100ms));
  auto list = drives.externalDrives();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(bench.saved(), list) << "the new list is saved";
  // ...and what the file held is still there beside it, byte for byte.
  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(bench.file().parent_path()))
    if (entry.path().filename().string().starts_with("external-drives.json.unreadable-")) aside.push_back(entry);
  // One copy and no more: the list saved afterwards can be read and is not moved aside.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(testing::TestFolder::read(aside[0]), newer);
  EXPECT_EQ(log.count("Moved unreadable remembered external drives aside"), 1u);
}

TEST(LiveMountedDrives, OneDamagedRememberedDriveDoesNotCostTheOthers) {
  DrivesBench bench;
  // The second drive's health "brandNew" is not a known value. It drops that one drive, while the
  // first is still read.
  bench.folder.write("Ombrelith/external-drives.json",
                     R"([{"id":"a","name":"A","format":"exfat","space":{"totalBytes":1,"availableBytes":1},)"
                     R"("health":"good","lastSeen":700000000,"isConnected":false},)"
                     R"({"id":"b","name":"B","format":"exfat","space":{"totalBytes":1,"availableBytes":1},)"
                     R"("health":"brandNew","lastSeen":700000001,"isConnected":false}])");
  LiveMountedDrives drives(bench.parts(100ms));
  auto list = drives.externalDrives();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "a");
  // forget with an id that is not remembered saves the unchanged list.
  drives.forget("nobody");
  EXPECT_EQ(bench.saved(), list);
  drives.forget("a");
  // forget writes the file itself; no call to externalDrives comes in between.
  EXPECT_TRUE(bench.saved().empty());
  EXPECT_TRUE(drives.externalDrives().empty());
}

TEST(LiveMountedDrives, AFolderThatCannotBeMadeKeepsTheListInMemory) {
  DrivesBench bench;
  // A regular file in the place of a folder makes creating anything below it fail, even for root,
  // which a folder without write permission would not.
  bench.folder.write("blocker", "a file where the folder should be");
  auto parts = bench.parts(100ms);
  parts.memory = bench.folder / "blocker" / "Ombrelith" / "external-drives.json";
  bench.table = {mediaVolume("/media/ana/T7", "/dev/sdb1")};
  bench.disks["/dev/sdb1"] = usbStick("6A1B-2C3D", "T7");

  testing::LogCapture log("sensors", "drives");
  LiveMountedDrives drives(std::move(parts));
  ASSERT_EQ(drives.externalDrives().size(), 1u);
  EXPECT_EQ(log.count("Couldn't keep external drives: "), 1u);
  // With the table empty and no file written, the drive can only come from the list held in
  // memory.
  bench.table.clear();
  auto later = drives.externalDrives();
  ASSERT_EQ(later.size(), 1u) << "remembered in memory for the run";
  EXPECT_FALSE(later[0].isConnected);
}

TEST(LiveMountedDrives, NetworkSharesBySortedNameAndWhetherTheyAnswer) {
  DrivesBench bench;
  // One entry for each outcome: an SMB share with a user name in its source, an NFS share that
  // will hang, one that is gone, an automount point, and a share of another kind.
  bench.table = {
      {"/mnt/zeta", "cifs", "//ana@files.local/zeta", false, true, 0, 0},
      {"/mnt/Media", "nfs4", "nas.local:/export/media", false, true, 8000, 2000},
      {"/mnt/gone", "nfs", "old.local:/x", false, true, 0, 0},
      {"/net", "autofs", "/etc/auto.net", false, true, 0, 0},
      {"/mnt/box", "fuse.sshfs", "ana@box:/home/ana", false, true, 0, 0},
  };
  // /mnt/gone gets no figures and is left out, which is not the same as a share that fails to
  // answer in time.
  bench.volumes["/mnt/box"] = core::DriveSpace{100, 50};
  bench.volumes["/mnt/zeta"] = core::DriveSpace{300, 100};

  // /mnt/Media hangs: it is answered as not responding with the table's figures.
  auto parts = bench.parts(100ms);
  // Held by shared pointer for the same reason as the copied volumes: the stuck thread still reads
  // it after this test has returned.
  auto release = std::make_shared<std::atomic<bool>>(false);
  parts.reader = std::make_shared<MountReader>(
      // A copy of the volumes: the stuck thread may outlive the bench.
      [volumes = bench.volumes, release](const std::string& path) -> std::optional<core::DriveSpace> {
        // Blocks until the test sets release, well past the 200 ms limit given to the reader
        // below.
        if (path == "/mnt/Media")
          while (!*release) std::this_thread::sleep_for(5ms);
        auto found = volumes.find(path);
        return found == volumes.end() ? std::nullopt : found->second;
      },
      200ms);
  LiveMountedDrives hanging(std::move(parts));
  const auto start = std::chrono::steady_clock::now();
  auto shares = hanging.networkDrives();
  // Far above the 200 ms limit to allow for a slow machine, but a source that waited for the stuck
  // share would never get here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  *release = true;

  ASSERT_EQ(shares.size(), 3u) << "the gone share and autofs are left out";
  // "Media" comes before "box" because names are sorted by character code, where capitals precede
  // small letters; ignoring case would put "box" first.
  EXPECT_EQ(shares[0].name, "Media");
  EXPECT_EQ(shares[0].kind, core::NetworkDrive::Kind::nfs);
  // The part of the source before the colon; for the SMB share below, the user name in front of
  // the @ is dropped.
  EXPECT_EQ(shares[0].server, "nas.local");
  EXPECT_EQ(shares[0].status,
            core::NetworkDrive::Status(core::NetworkDrive::NotResponding{core::DriveSpace{8000, 2000}}));
  EXPECT_EQ(shares[1].name, "box");
  EXPECT_EQ(shares[1].kind, core::NetworkDrive::Kind::other);
  EXPECT_EQ(shares[2].name, "zeta");
  EXPECT_EQ(shares[2].kind, core::NetworkDrive::Kind::smb);
  EXPECT_EQ(shares[2].server, "files.local");
  EXPECT_EQ(shares[2].status, core::NetworkDrive::Status(core::NetworkDrive::Responding{{300, 100}}));
}

TEST(LiveMountedDrives, NfsCountersOnlyWithAnNfsShare) {
  DrivesBench bench;
  bench.table = {{"/mnt/zeta", "cifs", "//files.local/zeta", false, true, 0, 0}};
  LiveMountedDrives drives(bench.parts(100ms));
  EXPECT_FALSE(drives.nfsCounters());
  // A CIFS share alone must not cause the NFS counters to be read at all.
  EXPECT_EQ(bench.nfsCalls, 0);
  bench.table.push_back({"/mnt/nas", "nfs4", "nas:/x", false, true, 0, 0});
  EXPECT_EQ(drives.nfsCounters(), (core::NFSCounters{12, 5}));

  testing::TestFolder folder;
  // A missing file means no counters, not counters of zero.
  EXPECT_FALSE(LiveMountedDrives::kernelNfsCounters(folder / "missing"));
  // The 3 says how many counters follow. They are 0, 8 and 9, and the result holds the second and
  // third, the reads and writes.
  EXPECT_EQ(LiveMountedDrives::kernelNfsCounters(folder.write("nfs", "proc4 3 0 8 9\n")), (core::NFSCounters{8, 9}));
}

// The machine's own mount table, lsblk and NFS table; the remembered list
// goes to a test folder, never the user's.
TEST(LiveMountedDrivesLive, AnswersOnThisMachineWithinItsLimits) {
  testing::TestFolder folder;
  // The counting source stands in for the real one, so this test doesn't query the drives for
  // their health.
  auto parts = LiveMountedDrives::liveParts(std::make_shared<CountingHealth>());
  // Must be replaced before the parts are handed over, or the source would use the user's own
  // list.
  parts.memory = folder / "external-drives.json";
  LiveMountedDrives drives(std::move(parts));
  const auto start = std::chrono::steady_clock::now();
  const auto external = drives.externalDrives();
  const auto shares = drives.networkDrives();
  const auto nfs = drives.nfsCounters();
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The drives, shares and time are printed and not compared, since they differ from machine to
  // machine.
  std::cout << "external drives: " << external.size() << ", network drives: " << shares.size()
            << ", NFS counters: " << (nfs ? "read" : "none") << ", " << took << " s\n";
  const auto root = DiskTools::entries();
  EXPECT_FALSE(root.empty()) << "this process has a mount table";
  for (const auto& entry : root)
    if (entry.path == "/" && entry.source.starts_with("/dev/")) {
      auto info = DiskTools::diskInfo(entry.source);
      std::cout << "root device " << entry.source << ": " << (info ? "described" : "no description")
                << (info && info->connection ? ", bus " + *info->connection : std::string()) << "\n";
    }
}

}  // namespace live_mounted_drives_tests
}  // namespace ombrelith::sensors
