/*
 * Checks disk throughput and volume free space, from the arithmetic up to a sampler reading a
 * made-up /proc and /sys. DiskMath holds the rules: kernel counters to bytes, rates between two
 * readings, which disks count, and free space estimated between full reads. The sampler combines
 * them with state kept across reads: the previous counters, the disk and volume lists, and a
 * baseline for each volume. Most sampler tests run against a fake system that counts calls, with a
 * clock moved by hand, so that both the figures and the moments of fresh lookups can be asserted.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <unistd.h>

#include "Core/Foundation/JsonCoding.h"
#include "Sampling/DiskMath.h"
#include "Sampling/DiskSampler.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sampling {
namespace disk_sampler_tests {

namespace fs = std::filesystem;
using platform::DiskStatsLine;
using platform::FileSystemFigures;
using platform::MountInfoEntry;
using Resources = DiskSampler::VolumeResources;

// Decimal gigabytes, not 2^30 bytes.
constexpr std::uint64_t GB = 1'000'000'000;

// A /proc/diskstats line with the four counters the sampler reads.
DiskStatsLine line(std::string name, std::uint64_t reads, std::uint64_t sectorsRead, std::uint64_t writes,
                   std::uint64_t sectorsWritten) {
  // The counters sit at positions 0, 2, 4 and 6 of the kernel's fields: reads, sectors read,
  // writes, sectors written. The fields between and after them are left at zero.
  return {std::move(name), {reads, 0, sectorsRead, 0, writes, 0, sectorsWritten, 0, 0, 0, 0}};
}

// The ids, device numbers and root are the same for each entry built here, so volumes are told
// apart by their mount point.
MountInfoEntry mount(std::string path, std::string type = "ext4", std::string source = "/dev/sda1") {
  return {1, 0, 8, 1, "/", std::move(path), std::move(type), std::move(source)};
}

// ---- Rules ----------------------------------------------------------------------

TEST(DiskMath, CountersFromAKernelLine) {
  // Sectors in diskstats are units of 512 bytes whatever the disk's own sector size. The result
  // lists both byte counts first, then reads and writes. Position 6 is the last one needed, so
  // seven fields are enough and six are not.
  EXPECT_EQ(DiskMath::counters({10, 1, 20, 2, 30, 3, 40}), (BlockCounters{20 * 512, 40 * 512, 10, 30}));
  EXPECT_EQ(DiskMath::counters({10, 1, 20, 2, 30, 3}), std::nullopt);  // no sectors written
  EXPECT_EQ(DiskMath::counters({}), std::nullopt);
  // Sector counts near the top wrap like the counters they come from.
  const std::uint64_t huge = std::uint64_t{1} << 62;
  // 2^62 * 512 is 2^71, which is 0 modulo 2^64. Unsigned arithmetic makes that a defined result.
  EXPECT_EQ(DiskMath::counters({0, 0, huge, 0, 0, 0, 1})->bytesRead, huge * 512);
}

TEST(DiskMath, RatesOverDisksInBothReadings) {
  DiskCounterMap before{{"sda", {1000, 500, 10, 5}}, {"nvme0n1", {4000, 100, 40, 1}}};
  DiskCounterMap after{{"sda", {3000, 900, 30, 9}},
                       {"nvme0n1", {100, 50, 1, 0}},  // reset: adds nothing
                       {"sdb", {9000, 9000, 90, 90}}};  // new: adds nothing until the next reading

  // Only sda contributes: (3000 - 1000) / 2 = 1000 bytes read per second and (900 - 500) / 2 = 200
  // written.
  EXPECT_EQ(DiskMath::byteRates(before, after, 2), (std::pair<double, double>{1000, 200}));
  EXPECT_EQ(DiskMath::byteRates(std::nullopt, after, 2), (std::pair<double, double>{0, 0}));
  EXPECT_EQ(DiskMath::byteRates(before, after, 0), (std::pair<double, double>{0, 0}));
  // The member pointer picks the counter, so one function serves both reads and writes. Mind the
  // argument order: current before previous, the reverse of byteRates. Here sda gives (30 - 10) /
  // 2 = 10.
  EXPECT_EQ(DiskMath::operationRate(&BlockCounters::reads, after, before, 2), 10.0);
  EXPECT_EQ(DiskMath::operationRate(&BlockCounters::writes, after, before, 2), 2.0);
  EXPECT_EQ(DiskMath::operationRate(&BlockCounters::reads, after, std::nullopt, 2), 0.0);

  // A current disk without the count makes the figure unknown; a previous
  // entry without it only drops out.
  after["sdb"].reads.reset();
  // sdb has no previous entry and would add nothing, yet its missing count still makes the whole
  // figure unknown.
  EXPECT_EQ(DiskMath::operationRate(&BlockCounters::reads, after, before, 2), std::nullopt);
  before["sda"].writes.reset();
  // With sda dropped, nvme0n1 reset and sdb new, nothing is left to add, and that sum is zero, not
  // unknown.
  EXPECT_EQ(DiskMath::operationRate(&BlockCounters::writes, after, before, 2), 0.0);
  EXPECT_EQ(DiskMath::operationRate(&BlockCounters::writes, {}, before, 2), 0.0);
}

TEST(DiskMath, Totals) {
  // No disks means no totals at all, whereas a rate over no disks is 0.
  EXPECT_EQ(DiskMath::totals({}), std::nullopt);
  DiskCounterMap counters{{"sda", {1000, 500, 10, 5}}, {"sdb", {1, 2, 3, 4}}};
  EXPECT_EQ(DiskMath::totals(counters), (core::DiskTotals{1001, 502, 13, 9}));
  // One missing count costs only its own sum; the bytes and reads still add up.
  counters["sdb"].writes.reset();
  EXPECT_EQ(DiskMath::totals(counters), (core::DiskTotals{1001, 502, 13, std::nullopt}));
}

TEST(DiskMath, WhichDisksAreVirtual) {
  struct Case {
    const char* disk;
    bool hardware;
    bool isVirtual;
  };
  // Either sign is enough to call a disk virtual: nbd0 is virtual by name although it has a
  // device, and sdz for lack of one although its name looks like a real disk.
  for (auto [disk, hardware, isVirtual] :
       {Case{"nvme0n1", true, false}, Case{"sda", true, false}, Case{"mmcblk0", true, false},
        Case{"vda", true, false}, Case{"loop0", false, true}, Case{"dm-0", false, true}, Case{"md127", false, true},
        Case{"zram0", false, true}, Case{"ram0", false, true}, Case{"nbd0", true, true}, Case{"sdz", false, true}})
    EXPECT_EQ(DiskMath::isVirtual(disk, hardware), isVirtual) << disk;
}

TEST(DiskMath, EstimatedFreeBetweenFullReads) {
  constexpr auto none = std::nullopt;
  // In the last case below, the important figure and the current available bytes are both capped
  // at 2^63 - 1. Their sum is 2^64 - 2, hence top - 1.
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::optional<std::uint64_t> important, then, now;
    std::uint64_t total;
    std::uint64_t free;
  };
  // With all three figures the estimate is important + now - then, held between 0 and total. 100 +
  // 70 - 80 gives 90; 100 + 200 - 80 gives 220, cut to the total of 150; 10 + 60 - 80 would be -10
  // and becomes 0. Without the important figure it is now, else then, else 0, cut to the total as
  // well.
  for (const auto& c : {
           // Without the important-use figure: the plain available bytes.
           Case{none, 80 * GB, 70 * GB, 500 * GB, 70 * GB},
           Case{none, 80 * GB, none, 500 * GB, 80 * GB},
           Case{none, none, 200 * GB, 150 * GB, 150 * GB},
           Case{none, none, none, 150 * GB, 0},
           // The important-use figure moved by the change in available bytes.
           Case{100 * GB, 80 * GB, 70 * GB, 500 * GB, 90 * GB},
           Case{100 * GB, 80 * GB, 200 * GB, 150 * GB, 150 * GB},
           Case{10 * GB, 80 * GB, 60 * GB, 500 * GB, 0},
           Case{10 * GB, 80 * GB, 70 * GB, 500 * GB, 0},  // exactly 0 left
           // Without both available figures there is nothing to move it by.
           Case{100 * GB, none, none, 50 * GB, 50 * GB},
           Case{100 * GB, 80 * GB, none, 500 * GB, 100 * GB},
           // Figures past the signed range are capped, never overflowed.
           Case{top, 0, top, top, top - 1},
       })
    EXPECT_EQ(DiskMath::estimatedFree(c.important, c.then, c.now, c.total), c.free)
        << c.important.value_or(0) << " " << c.then.value_or(0) << " " << c.now.value_or(0) << " " << c.total;
}

TEST(DiskMath, BootVolumeFirstThenByName) {
  // Names chosen to catch a plain text sort, which would put "Disk 10" before "Disk 2" and the
  // lower-case "disk 3" last. Numbers compare by value and case is ignored. The two called "Same"
  // check that ties keep their listing order.
  std::vector<core::VolumeStats> volumes{
      {"u10", "Disk 10", 1, 1}, {"root", "Zeta", 1, 1}, {"u2", "Disk 2", 1, 1}, {"a", "Same", 1, 1},
      {"b", "Same", 1, 1},      {"c", "disk 3", 1, 1}};
  auto ids = [](const std::vector<core::VolumeStats>& sorted) {
    std::vector<std::string> out;
    for (const auto& v : sorted) out.push_back(v.id);
    return out;
  };
  // "Zeta" sorts last by name, so its place at the front comes from the boot id alone.
  EXPECT_EQ(ids(DiskMath::sortedVolumes(volumes, "root")),
            (std::vector<std::string>{"root", "u2", "c", "u10", "a", "b"}));
  // No boot id: by name alone, equal names in listing order.
  EXPECT_EQ(ids(DiskMath::sortedVolumes(volumes, std::nullopt)),
            (std::vector<std::string>{"u2", "c", "u10", "a", "b", "root"}));
}

TEST(DiskMath, LocalVolumesAndNames) {
  std::vector<MountInfoEntry> volumes{mount("/"), mount("/mnt/nas", "nfs4", "nas:/x"), mount("/home")};
  auto kept = DiskMath::localVolumes(volumes, {"/mnt/nas"});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].mountPoint, "/home");
  // The given set decides, not the file system type: with an empty set even the nfs4 entry stays.
  EXPECT_EQ(DiskMath::localVolumes(volumes, {}), volumes);

  // Slashes at the end are ignored, and a path made of nothing but slashes gives "/", so a volume
  // never ends up with an empty name here.
  for (auto [path, name] : std::vector<std::pair<std::string, std::string>>{
           {"/", "/"}, {"/home", "home"}, {"/media/ana/My Disk", "My Disk"}, {"/mnt/usb/", "usb"}, {"//", "/"}})
    EXPECT_EQ(DiskMath::lastPathComponent(path), name) << path;
}

TEST(DiskMath, BlockCountersCoding) {
  // An unknown count leaves its key out instead of writing null.
  EXPECT_EQ(core::json::encodeText(BlockCounters{1, 2, std::nullopt, 4}), R"({"bytesRead":1,"bytesWritten":2,"writes":4})");
  EXPECT_EQ(core::json::decodeText<BlockCounters>(R"({"bytesRead":1,"bytesWritten":2,"reads":3,"writes":4})"),
            (BlockCounters{1, 2, 3, 4}));
  // Both byte counts are required, and a negative number is refused instead of turning into a huge
  // unsigned one.
  EXPECT_FALSE(core::json::decodeText<BlockCounters>(R"({"bytesRead":1})"));
  EXPECT_FALSE(core::json::decodeText<BlockCounters>(R"({"bytesRead":-1,"bytesWritten":2})"));
}

// ---- The sampler over a stand-in system ------------------------------------------

struct FakeSystem {
  // An empty list is a table that could be read but has no lines; nullopt is a table that could
  // not be read. The same goes for volumes below.
  std::optional<std::vector<DiskStatsLine>> statistics = std::vector<DiskStatsLine>{};
  std::vector<std::string> disks;
  // Disks for which hasHardwareDevice answers true. One that is in disks but not here is treated
  // as virtual.
  std::set<std::string> hardware;
  std::optional<std::vector<MountInfoEntry>> volumes = std::vector<MountInfoEntry>{};
  std::set<std::string> nonLocal;
  std::map<std::string, FileSystemFigures> figures;  // statvfs answers; a missing path fails
  std::map<std::string, Resources> resources;        // full reads; a missing path fails

  // Call counts and recorded paths make caching visible: the tests assert how often the sampler
  // asked, not just what it returned.
  int diskListings = 0;
  int hardwareLookups = 0;
  int volumeListings = 0;
  std::vector<std::string> statfsCalls;
  std::vector<std::string> resourceReads;
};

// The sampler owns the facility, while the test keeps the FakeSystem behind it. Through the shared
// reference a test can change the answers between two reads and look at the recorded calls
// afterwards.
class FakeDiskFacility final : public DiskSampler::Facility {
 public:
  explicit FakeDiskFacility(FakeSystem& system) : s_(system) {}
  std::optional<std::vector<DiskStatsLine>> diskStatistics() override { return s_.statistics; }
  std::vector<std::string> wholeDisks() override {
    ++s_.diskListings;
    return s_.disks;
  }
  bool hasHardwareDevice(const std::string& disk) override {
    ++s_.hardwareLookups;
    return s_.hardware.contains(disk);
  }
  std::optional<std::vector<MountInfoEntry>> mountedVolumes() override {
    ++s_.volumeListings;
    return s_.volumes;
  }
  std::set<std::string> nonLocalMountPoints() override { return s_.nonLocal; }
  std::optional<FileSystemFigures> statfsFigures(const std::string& path) override {
    // Recorded before the lookup, so a call that fails counts too.
    s_.statfsCalls.push_back(path);
    auto it = s_.figures.find(path);
    return it == s_.figures.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<Resources> volumeResources(const MountInfoEntry& volume) override {
    // Failed full reads are recorded as well, which is why one test below compares the count
    // before and after instead of expecting a fixed number.
    s_.resourceReads.push_back(volume.mountPoint);
    auto it = s_.resources.find(volume.mountPoint);
    return it == s_.resources.end() ? std::nullopt : std::optional(it->second);
  }

 private:
  // Not owned; the system must outlive the facility.
  FakeSystem& s_;
};

class DiskSamplerTest : public ::testing::Test {
 protected:
  FakeSystem system;
  DiskSampler::Instant now{std::chrono::hours(1)};
  // Declared after system and now because it refers to both: members are destroyed in reverse
  // order, so the sampler goes first. The clock function looks at now on each call, so advance()
  // takes effect without telling the sampler.
  DiskSampler sampler{std::make_unique<FakeDiskFacility>(system), [this] { return now; }};

  core::DiskStats read() {
    auto stats = sampler.read();
    // EXPECT and a fallback value, because the ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(stats);
    return stats.value_or(core::DiskStats{});
  }
  void advance(std::chrono::milliseconds by) { now += by; }
};

TEST_F(DiskSamplerTest, CountsWholeHardwareDisksOnly) {
  system.disks = {"loop0", "nvme0n1", "sda", "dm-0"};
  system.hardware = {"nvme0n1", "sda"};
  // nvme0n1p1 is a partition whose traffic is already part of nvme0n1. It is not in the disk list,
  // so it is not counted twice.
  system.statistics = std::vector{line("loop0", 5, 500, 0, 0), line("nvme0n1", 100, 2000, 50, 4000),
                                  line("nvme0n1p1", 90, 1900, 50, 4000), line("sda", 10, 100, 5, 60),
                                  line("dm-0", 99, 9999, 99, 9999)};

  auto first = read();
  // With no earlier reading the rates are zero, but the totals are known at once: 2000 + 100
  // sectors read and 4000 + 60 written.
  EXPECT_EQ(first.readBPS, 0);
  EXPECT_EQ(first.writeBPS, 0);
  EXPECT_EQ(first.readsPerSecond, 0.0);  // every disk reports operation counts
  EXPECT_EQ(first.totals, (core::DiskTotals{2100 * 512, 4060 * 512, 110, 55}));

  advance(std::chrono::seconds(2));
  system.statistics = std::vector{line("loop0", 500, 50000, 0, 0), line("nvme0n1", 140, 2800, 60, 4400),
                                  line("sda", 10, 100, 5, 60), line("dm-0", 999, 99999, 999, 99999)};
  auto second = read();
  // nvme0n1 moved by 800 sectors read, 400 written, 40 reads and 10 writes in 2 seconds, while sda
  // stood still. The far larger jumps of loop0 and dm-0 must not show.
  EXPECT_EQ(second.readBPS, 800 * 512 / 2.0);
  EXPECT_EQ(second.writeBPS, 400 * 512 / 2.0);
  EXPECT_EQ(second.readsPerSecond, 20.0);
  EXPECT_EQ(second.writesPerSecond, 5.0);
}

TEST_F(DiskSamplerTest, NoCountedDisksGivesZeroRatesAndNoTotals) {
  // Neither disk is in hardware, so none is left to count although the table has lines for both.
  system.disks = {"loop0", "zram0"};
  system.statistics = std::vector{line("loop0", 5, 500, 0, 0), line("zram0", 1, 1, 1, 1)};
  read();
  advance(std::chrono::seconds(1));
  auto stats = read();
  EXPECT_EQ(stats.readBPS, 0);
  EXPECT_EQ(stats.readsPerSecond, 0.0);  // zero, not unknown
  EXPECT_EQ(stats.writesPerSecond, 0.0);
  EXPECT_EQ(stats.totals, std::nullopt);
}

TEST_F(DiskSamplerTest, DiskListIsKeptThirtySecondsAndEachDiskLookedUpOnce) {
  system.disks = {"loop0", "sda"};
  system.hardware = {"sda"};
  system.statistics = std::vector{line("loop0", 1, 1, 1, 1), line("sda", 1, 1, 1, 1)};
  read();
  advance(std::chrono::seconds(29));
  read();
  EXPECT_EQ(system.diskListings, 1);
  // 29 + 1 seconds: the list is renewed at exactly 30 seconds, not after them.
  advance(std::chrono::seconds(1));
  read();
  EXPECT_EQ(system.diskListings, 2);
  EXPECT_EQ(system.hardwareLookups, 2);  // not again for known disks

  // A disk image detached and attached again under the same name is looked
  // at afresh: its earlier verdict left with it.
  system.disks = {"sda"};
  advance(std::chrono::seconds(30));
  read();
  system.disks = {"loop0", "sda"};
  advance(std::chrono::seconds(30));
  read();
  // Two lookups from the start plus one for the returned loop0. sda stayed listed throughout, so
  // its verdict was kept.
  EXPECT_EQ(system.hardwareLookups, 3);
}

TEST_F(DiskSamplerTest, DiskWithoutUsableStatisticsIsLeftOutAndTheListRebuilt) {
  system.disks = {"sda", "sdb"};
  system.hardware = {"sda", "sdb"};
  // sdb's line has five fields and ends before sectors written, so no counters can be made from
  // it.
  system.statistics = std::vector{line("sda", 10, 100, 5, 60), DiskStatsLine{"sdb", {1, 0, 8, 0, 2}}};
  auto stats = read();
  EXPECT_EQ(stats.totals, (core::DiskTotals{100 * 512, 60 * 512, 10, 5}));  // sda's alone
  EXPECT_EQ(system.diskListings, 1);

  advance(std::chrono::seconds(1));
  system.statistics = std::vector{line("sda", 10, 100, 5, 60)};  // sdb gone from the table
  read();
  // Each of the three reads in this test misses a disk, and the listing count rises by one with
  // each, though only a second passes between them.
  EXPECT_EQ(system.diskListings, 2);  // rebuilt at once, not after 30 seconds

  advance(std::chrono::seconds(1));
  system.statistics.reset();  // the table unreadable
  stats = read();
  // An unreadable table does not fail the read; the stats come back without totals.
  EXPECT_EQ(stats.totals, std::nullopt);
  EXPECT_EQ(system.diskListings, 3);
}

// ---- Volumes ----------------------------------------------------------------------

TEST_F(DiskSamplerTest, FreeSpaceFollowsAvailableBytesBetweenFullReads) {
  system.volumes = std::vector{mount("/", "ext4", "/dev/nvme0n1p2")};
  // Fields in order: local, label, UUID, total, important-use free, available. The 75 GB available
  // here differs on purpose from the 80 GB that statvfs gives below.
  system.resources["/"] = Resources{true, "Fedora", "9f2c-uuid", 500 * GB, 100 * GB, 75 * GB};
  // Total and available bytes, then the file system's identifier.
  system.figures["/"] = {{500 * GB, 80 * GB}, 7};

  auto first = read();
  ASSERT_EQ(first.volumes.size(), 1u);
  EXPECT_EQ(first.volumes[0], (core::VolumeStats{"9f2c-uuid", "Fedora", 500 * GB, 100 * GB}));
  EXPECT_EQ(first.bootVolume(), first.volumes[0]);

  advance(std::chrono::seconds(60));
  system.figures["/"].space.availableBytes = 70 * GB;
  // 100 + (70 - 80) = 90. The change is taken between two statvfs figures; against the full read's
  // 75 GB it would come out as 95.
  EXPECT_EQ(read().volumes[0].freeBytes, 90 * GB);
  EXPECT_EQ(system.resourceReads.size(), 1u);  // one statvfs call per tick, no full read

  // Another file system now mounted at the same place: a full read at once.
  system.figures["/"].fileSystemID = 8;
  system.resources["/"].importantFreeBytes = 42 * GB;
  advance(std::chrono::seconds(1));
  // The new full read sets a new baseline, so the old 100 GB plays no part any more.
  EXPECT_EQ(read().volumes[0].freeBytes, 42 * GB);
  EXPECT_EQ(system.resourceReads.size(), 2u);

  // The full read is repeated when the baseline is 1,800 seconds old.
  advance(std::chrono::seconds(1799));
  // The age counts from the full read made for the new identifier, not from the first one.
  read();
  EXPECT_EQ(system.resourceReads.size(), 2u);
  advance(std::chrono::seconds(1));
  read();
  EXPECT_EQ(system.resourceReads.size(), 3u);
}

TEST_F(DiskSamplerTest, WithoutImportantUseFigureTheAvailableBytesCount) {
  system.volumes = std::vector{mount("/data")};
  // Available is 1 GB here but 80 GB from statvfs, and the first read shows 80: statvfs wins when
  // it answers.
  system.resources["/data"] = Resources{true, std::nullopt, std::nullopt, 150 * GB, std::nullopt, 1 * GB};
  system.figures["/data"] = {{150 * GB, 80 * GB}, 3};
  auto first = read();
  // No UUID and no label: the mount point and its last component.
  EXPECT_EQ(first.volumes, (std::vector<core::VolumeStats>{{"/data", "data", 150 * GB, 80 * GB}}));
  advance(std::chrono::seconds(5));
  system.figures["/data"].space.availableBytes = 200 * GB;
  EXPECT_EQ(read().volumes[0].freeBytes, 150 * GB);  // capped at the total
}

TEST_F(DiskSamplerTest, FailedStatvfsMeansFullReadsUntilItWorks) {
  // figures has no entry for "/", so each statvfs call fails while the full read works.
  system.volumes = std::vector{mount("/")};
  system.resources["/"] = Resources{true, std::nullopt, std::nullopt, 100 * GB, std::nullopt, 30 * GB};
  auto stats = read();
  EXPECT_EQ(stats.volumes[0].freeBytes, 30 * GB);  // the full read's own figure
  advance(std::chrono::seconds(1));
  read();
  EXPECT_EQ(system.resourceReads.size(), 2u);  // no identifier kept, so no fast path
}

TEST_F(DiskSamplerTest, NetworkSharesCostNoCallAndTheListRefreshesEveryThirtySeconds) {
  system.volumes = std::vector{mount("/"), mount("/mnt/nas", "nfs4", "nas:/export"), mount("/mnt/usb")};
  // Membership here is what keeps the share out. The loops below check that neither kind of call
  // touched it, since a call on a share whose server is gone can block.
  system.nonLocal = {"/mnt/nas"};
  system.resources["/"] = Resources{true, std::nullopt, "root-uuid", 100 * GB, std::nullopt, 10 * GB};
  system.resources["/mnt/usb"] = Resources{true, "Backup", std::nullopt, 50 * GB, std::nullopt, 5 * GB};
  system.figures["/"] = {{100 * GB, 10 * GB}, 1};
  system.figures["/mnt/usb"] = {{50 * GB, 5 * GB}, 2};

  auto stats = read();
  ASSERT_EQ(stats.volumes.size(), 2u);
  EXPECT_EQ(stats.volumes[0].id, "root-uuid");
  EXPECT_EQ(stats.volumes[1].name, "Backup");
  for (const auto& path : system.statfsCalls) EXPECT_NE(path, "/mnt/nas");
  for (const auto& path : system.resourceReads) EXPECT_NE(path, "/mnt/nas");

  advance(std::chrono::seconds(29));
  read();
  EXPECT_EQ(system.volumeListings, 1);

  // The stick unplugged: gone from the next listing, and its baseline with
  // it, so plugging it back in means a full read.
  system.volumes = std::vector{mount("/")};
  advance(std::chrono::seconds(1));
  EXPECT_EQ(read().volumes.size(), 1u);
  EXPECT_EQ(system.volumeListings, 2);
  system.volumes = std::vector{mount("/"), mount("/mnt/usb")};
  advance(std::chrono::seconds(30));
  // Taken just before the read, so the difference counts this read alone. Only the stick adds to
  // it: the root's baseline is 60 seconds old and still good.
  auto reads = system.resourceReads.size();
  EXPECT_EQ(read().volumes.size(), 2u);
  EXPECT_EQ(system.resourceReads.size(), reads + 1);
}

TEST_F(DiskSamplerTest, UnreadableVolumesAreLeftOutAndLoseTheirBaseline) {
  // "/" is listed but has neither resources nor figures. /b comes before /a so that their equal
  // labels show listing order, not order by path.
  system.volumes = std::vector{mount("/"), mount("/b"), mount("/a"), mount("/share", "cifs", "//srv/x")};
  system.resources["/b"] = Resources{true, "Alpha", "b", 10 * GB, std::nullopt, 1 * GB};
  system.resources["/a"] = Resources{true, "Alpha", "a", 10 * GB, std::nullopt, 1 * GB};
  system.resources["/share"] = Resources{false};  // slipped through the listing: not local
  system.figures["/b"] = {{10 * GB, 1 * GB}, 1};
  system.figures["/a"] = {{10 * GB, 1 * GB}, 2};

  // The root unreadable: no boot volume, order by name, equal names as listed.
  auto stats = read();
  ASSERT_EQ(stats.volumes.size(), 2u);
  EXPECT_EQ(stats.volumes[0].id, "b");
  EXPECT_EQ(stats.volumes[1].id, "a");

  // /b can no longer be read in full and its statvfs fails too.
  system.resources.erase("/b");
  system.figures.erase("/b");
  advance(std::chrono::seconds(1));
  EXPECT_EQ(read().volumes.size(), 1u);

  // Readable again within the 1,800 seconds: a full read, as its baseline went.
  system.resources["/b"] = Resources{true, "Alpha", "b", 10 * GB, std::nullopt, 1 * GB};
  system.figures["/b"] = {{10 * GB, 1 * GB}, 1};
  // The failed attempts on /b are in this count too, so only the increase says anything.
  auto before = std::count(system.resourceReads.begin(), system.resourceReads.end(), "/b");
  advance(std::chrono::seconds(1));
  EXPECT_EQ(read().volumes.size(), 2u);
  EXPECT_EQ(std::count(system.resourceReads.begin(), system.resourceReads.end(), "/b"), before + 1);
}

TEST_F(DiskSamplerTest, NoMountTableMeansNoVolumes) {
  system.volumes.reset();
  // read() also expects success, so a missing mount table gives an empty list, not an error.
  EXPECT_TRUE(read().volumes.empty());
}

// ---- The sampler over a /proc and /sys tree ---------------------------------------

class TempTree {
 public:
  TempTree() { fs::create_directories(root_ / "proc"); }
  const fs::path& root() const { return root_; }
  // Replaces the file if it exists, which is how a test moves the kernel counters on between two
  // reads.
  void write(const fs::path& relative, const std::string& text) const {
    fs::create_directories((root_ / relative).parent_path());
    // The stream is a temporary, closed and flushed at the end of the statement, so the next read
    // sees the whole text.
    std::ofstream(root_ / relative) << text;
  }

 private:
  // Must stay above root_, which is initialised from it.
  const ombrelith::testing::TestFolder folder_;
  const fs::path root_ = folder_.path();
};

TEST(DiskSamplerLinux, ReadsTheKernelTablesUnderGivenRoots) {
  TempTree tree;
  // Only nvme0n1 gets a device entry, and only its traffic is counted below.
  tree.write("sys/block/nvme0n1/device", "");
  tree.write("sys/block/loop0/dev", "7:0\n");
  tree.write("sys/block/dm-0/dev", "253:0\n");
  // The partition and dm-0 repeat nvme0n1's figures, so counting either of them would double the
  // totals.
  tree.write("proc/diskstats",
             " 259       0 nvme0n1 100 0 2000 0 50 0 4000 0 0 0 0 0 0 0 0 0 0\n"
             " 259       1 nvme0n1p1 100 0 2000 0 50 0 4000 0 0 0 0 0 0 0 0 0 0\n"
             "   7       0 loop0 9 0 900 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
             " 253       0 dm-0 100 0 2000 0 50 0 4000 0 0 0 0 0 0 0 0 0 0\n");
  // A real folder, because the sampler asks the system for the space of this path. In the table
  // below its space is written as \040, the escape mountinfo uses, and has to be decoded before
  // the folder can be found.
  fs::create_directories(tree.root() / "mnt" / "My Disk");
  tree.write("mountinfo",
             "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
             "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
             "36 22 0:50 / /mnt/nas rw,relatime - nfs4 nas.local:/export rw\n"
             "37 22 259:3 / " + (tree.root() / "mnt" / "My\\040Disk").string() + " rw - ext4 /dev/nvme0n1p3 rw\n");

  DiskSampler::Instant now{};
  // The mount table and the folder of disk links are passed apart from the /proc and /sys roots.
  // The links folder is never created, so volumes fall back to their mount point as id.
  DiskSampler sampler(
      DiskSampler::liveFacility(platform::SystemRoots::under(tree.root()), tree.root() / "mountinfo",
                                tree.root() / "disk-links"),
      [&] { return now; });
  auto first = sampler.read();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->totals, (core::DiskTotals{2000 * 512, 4000 * 512, 100, 50}));

  // Two of the four entries remain: proc has no disk behind it, and the nfs4 share is not local.
  ASSERT_EQ(first->volumes.size(), 2u);
  EXPECT_EQ(first->volumes[0].id, "/");  // no udev links here: the mount point
  EXPECT_EQ(first->volumes[0].name, "/");
  EXPECT_EQ(first->volumes[1].name, "My Disk");
  // "/" is the root of the machine running the test, so its size can only be checked to be above
  // zero.
  EXPECT_GT(first->volumes[0].totalBytes, 0u);

  now += std::chrono::seconds(4);
  tree.write("proc/diskstats",
             " 259       0 nvme0n1 104 0 2400 0 58 0 4800 0 0 0 0 0 0 0 0 0 0\n"
             "   7       0 loop0 9999 0 999999 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
  auto second = sampler.read();
  ASSERT_TRUE(second);
  // Over 4 seconds: 400 sectors read, 800 written, 4 reads and 8 writes, hence 1 and 2 operations
  // per second. The jump in loop0 is ignored, and the missing dm-0 line changes nothing.
  EXPECT_EQ(second->readBPS, 400 * 512 / 4.0);
  EXPECT_EQ(second->writeBPS, 800 * 512 / 4.0);
  EXPECT_EQ(second->readsPerSecond, 1.0);
  EXPECT_EQ(second->writesPerSecond, 2.0);
}

TEST(DiskSamplerLinux, ThisMachine) {
  DiskSampler sampler;
  auto first = sampler.read();
  ASSERT_TRUE(first);
  if (first->volumes.empty()) GTEST_SKIP() << "no local volume on a block device is mounted here";
  const auto& boot = first->volumes.front();
  EXPECT_GT(boot.totalBytes, 0u);
  EXPECT_LE(boot.freeBytes, boot.totalBytes);
  auto second = sampler.read();
  ASSERT_TRUE(second);
  EXPECT_GE(second->readBPS, 0);
  EXPECT_EQ(second->volumes.size(), first->volumes.size());
  // Checked last, so the volume and rate checks above still run on a machine without a hardware
  // disk.
  if (!second->totals) GTEST_SKIP() << "no hardware disk in /sys/block (a container or a virtual root)";
  EXPECT_GT(second->totals->bytesRead, 0u);
}

}  // namespace disk_sampler_tests
}  // namespace ombrelith::sampling
