/*
 * Runs the bulk scanner on small real folder trees and checks the resulting tree, counts and
 * errors. Most tests build a temporary folder, scan it through one helper and look nodes up by
 * path. Expected sizes are read back from the file system, because allocation differs between file
 * systems. Failures that are hard to provoke are injected through the tuning's read hook, and the
 * progress callback is used to change the tree in the middle of a scan.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Core/Foundation/UniqueFd.h"
#include "Storage/BulkScanEngine.h"
#include "Storage/LiveStorageScanner.h"
#include "Testing/TestFolder.h"

namespace ombrelith::storage {
namespace bulk_scan_engine_tests {

namespace fs = std::filesystem;
using testing::TestFolder;
using K = StorageNode::Kind;

// Disk usage in bytes: st_blocks counts units of 512 bytes whatever the file system's block size.
// lstat measures a symbolic link itself, and the zeroed struct makes a path that cannot be
// examined count as 0.
std::uint64_t allocated(const fs::path& p) {
  struct stat s {};
  ::lstat(p.c_str(), &s);
  return static_cast<std::uint64_t>(s.st_blocks) * 512;
}

// A file of `bytes` real (not sparse) bytes.
fs::path writeBytes(const TestFolder& t, const std::string& relative, std::size_t bytes) {
  return t.write(relative, std::string(bytes, 'x'));
}

// Runs one scan that is never cancelled. The default threshold of 1'000'000 bytes is far above the
// small files written here, so they are folded unless a test lowers it.
std::expected<StorageScan, StorageScanError> scan(const std::string& root, std::uint64_t threshold = 1'000'000,
                                                  int workers = 4, BulkScanTuning tuning = {},
                                                  BulkScanEngine::ProgressHandler progress = nullptr) {
  BulkScanEngine engine(
      root, StorageScanOptions{"/home/nobody", threshold, workers}, std::move(progress), [] { return false; },
      std::move(tuning));
  return engine.run();
}

// The pool: the processors the process may run on, fewer under a control
// group's quota (its own or one above it, the tightest), rounded up.
TEST(BulkScanEngine, WorkersFollowAffinityAndTheCPUQuota) {
  // Each cpuMax entry is the text of one group's limit, quota then period in microseconds: "650000
  // 100000" is 6.5 processors, rounded up to 7. The last case shows that malformed, negative or
  // zero-period entries are ignored instead of shrinking the pool, and the one before it that the
  // result is at least 1.
  struct Case {
    int runnable;
    std::vector<std::string> cpuMax;
    int workers;
  } cases[] = {
      {15, {}, 15},
      {7, {"max 100000"}, 7},
      {15, {"700000 100000"}, 7},
      {15, {"650000 100000"}, 7},  // 6.5 processors' worth
      {4, {"700000 100000"}, 4},
      {15, {"max 100000", "300000 100000", "500000 100000"}, 3},
      {15, {"50000 100000"}, 1},
      {0, {}, 1},
      {15, {"", "garbage", "-5 100000", "100000 0", "12x 100000"}, 15},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StorageScanOptions::workersFor(c.runnable, c.cpuMax), c.workers)
        << c.runnable << " runnable, " << c.cpuMax.size() << " quotas";
  // From here on the real process is measured. A quota on the test machine may lower the count, so
  // only bounds are checked and not an exact number.
  cpu_set_t cores;
  CPU_ZERO(&cores);
  ASSERT_EQ(::sched_getaffinity(0, sizeof cores, &cores), 0);
  const int workers = StorageScanOptions::defaultWorkers();
  EXPECT_GE(workers, 1);
  EXPECT_LE(workers, CPU_COUNT(&cores));
  // Allowed fewer cores than the machine has, the pool follows.
  if (CPU_COUNT(&cores) < 2) GTEST_SKIP() << "only one core allowed here";
  cpu_set_t two;
  CPU_ZERO(&two);
  // Takes the first two processors from the allowed set, since numbers 0 and 1 may not be in it.
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &cores)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
  const int onTwo = StorageScanOptions::defaultWorkers();
  // The full set is restored before the checks below, so the tests that follow do not run on two
  // cores.
  ASSERT_EQ(::sched_setaffinity(0, sizeof cores, &cores), 0);
  EXPECT_GE(onTwo, 1);
  EXPECT_LE(onTwo, 2);
}

TEST(BulkScanEngine, SizesSmallFilesAndThreshold) {
  TestFolder t;
  fs::create_directories(t / "empty");
  writeBytes(t, "a/one.txt", 100);
  writeBytes(t, "a/two.txt", 100);
  auto big = writeBytes(t, "big.bin", 64 * 1024);
  // Taken from the disk rather than written as 64 KiB, so that the scan below sits exactly on the
  // threshold.
  const std::uint64_t bigSize = allocated(big);
  auto result = scan(t.path(), bigSize, 3);
  ASSERT_TRUE(result);
  const auto& root = result->root;
  EXPECT_EQ(root->path, t.path().string());
  auto empty = StorageNode::descendant(root, (t / "empty").string());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0u);
  EXPECT_TRUE(empty->children().empty());
  auto a = StorageNode::descendant(root, (t / "a").string());
  ASSERT_EQ(a->children().size(), 1u);
  EXPECT_EQ(a->children()[0]->kind, K::smallFiles);
  EXPECT_EQ(a->children()[0]->name, "2 smaller files");
  // The group node carries its folder's path, so a path alone does not tell the two apart.
  EXPECT_EQ(a->children()[0]->path, a->path);
  EXPECT_FALSE(a->children()[0]->category);
  // At the threshold a file has a node; one byte more of threshold and it is folded.
  EXPECT_EQ(StorageNode::descendant(root, big.string())->kind, K::file);
  auto folded = scan(t.path(), bigSize + 1);
  EXPECT_EQ(StorageNode::descendant(folded->root, big.string()), nullptr);
  // Folded files still count: one.txt, two.txt and big.bin make three. The three directories are
  // the root, "empty" and "a".
  EXPECT_EQ(result->fileCount, 3);
  EXPECT_EQ(result->directoryCount, 3);
  EXPECT_EQ(result->categories.size(), 8u);
  EXPECT_TRUE(std::is_sorted(result->categories.begin(), result->categories.end(),
                             [](auto& x, auto& y) { return x.bytes > y.bytes; }));
  // No file reaches this threshold, so the tree holds totals but no file nodes.
  auto measureOnly = scan(t.path(), UINT64_MAX);
  EXPECT_TRUE(StorageNode::largestFiles(measureOnly->root, 10).empty());
  // Only both ends are compared, which leaves room for a digit separator between "1" and "234".
  const auto many = BulkScanEngine::smallFilesName(1234);
  EXPECT_TRUE(many.starts_with("1") && many.ends_with("234 smaller files")) << many;
}

TEST(BulkScanEngine, HardLinksCountOnceSparseFilesByAllocation) {
  TestFolder t;
  auto original = writeBytes(t, "one/data.bin", 256 * 1024);
  fs::create_directories(t / "two");
  fs::create_hard_link(original, t / "two/link.bin");
  {
    // ftruncate sets a length of 50 MiB without allocating it, and the single byte written at
    // offset 0 gives the file some real storage. The length and the disk usage are therefore far
    // apart.
    const core::UniqueFd fd(::open((t / "sparse.img").c_str(), O_CREAT | O_WRONLY, 0600));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::ftruncate(fd.get(), 50 * 1024 * 1024), 0);
    ASSERT_EQ(::pwrite(fd.get(), "x", 1, 0), 1);
  }
  // Threshold 1 gives each file with allocated bytes its own node, which the lookups by path below
  // rely on.
  auto result = scan(t.path(), 1);
  ASSERT_TRUE(result);
  // data.bin under its two names counts as one file, the sparse image as the other.
  EXPECT_EQ(result->fileCount, 2);
  EXPECT_EQ(result->root->size, allocated(original) + allocated(t / "sparse.img"));
  EXPECT_LT(allocated(t / "sparse.img"), 50u * 1024 * 1024);
  // Exactly one of the two names carries the file.
  const bool inOne = StorageNode::descendant(result->root, original.string()) != nullptr;
  // The test does not fix which folder is read first, so it accepts either name but not both or
  // neither.
  const bool inTwo = StorageNode::descendant(result->root, (t / "two/link.bin").string()) != nullptr;
  EXPECT_NE(inOne, inTwo);
}

// Following "self" would recurse without end, "a" and "b" point at each other, and "root" would
// pull in the whole file system. Unfollowed they are four files in two directories, the test
// folder and "loop".
TEST(BulkScanEngine, SymbolicLinksAreFilesNeverFollowed) {
  TestFolder t;
  fs::create_directories(t / "loop");
  fs::create_directory_symlink(".", t / "loop/self");
  fs::create_symlink("b", t / "loop/a");
  fs::create_symlink("a", t / "loop/b");
  fs::create_directory_symlink("/", t / "loop/root");
  auto result = scan(t.path());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->fileCount, 4);
  EXPECT_EQ(result->directoryCount, 2);

  // A root that is a link to a folder is examined but cannot be opened without following it.
  auto linked = scan((t / "loop/self").string());
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->root->kind, K::unreadable);
}

// A root that is missing or is not a folder fails the whole scan with the system's error number,
// unlike a bad folder further down. A trailing slash is dropped from the root's path.
TEST(BulkScanEngine, RootErrors) {
  TestFolder t;
  auto f = t.write("file", "x");
  EXPECT_EQ(scan((t / "missing").string()).error(), StorageScanError::unreadableRoot((t / "missing").string(), ENOENT));
  EXPECT_EQ(scan(f.string()).error(), StorageScanError::unreadableRoot(f.string(), ENOTDIR));
  auto trailing = scan(t.path().string() + "/");
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->root->path, t.path().string());
}

TEST(BulkScanEngine, UnreadableFolderIsListedAndTheScanGoesOn) {
  TestFolder t;
  writeBytes(t, "ok/f", 10);
  fs::create_directories(t / "closed");
  // The hook gets a folder path and a read number, where -1 stands for opening the folder and 0
  // for its first read. A nonzero result is the errno to fail with; 0 lets the call go ahead.
  auto failOpen = [&](std::string_view path, int read) {
    return read == -1 && path == (t / "closed").string() ? EACCES : 0;
  };
  auto result = scan(t.path(), 1'000'000, 2, {.failRead = failOpen});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->unreadable, std::vector<std::string>{(t / "closed").string()});
  EXPECT_EQ(StorageNode::descendant(result->root, (t / "closed").string())->kind, K::unreadable);
  EXPECT_EQ(result->fileCount, 1);
}

TEST(BulkScanEngine, UnreadableFolderByPermissions) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: folder permissions do not stop root";
  TestFolder t;
  fs::create_directories(t / "closed");
  ::chmod((t / "closed").c_str(), 0);
  // The mode is put back straight after the scan, before an assertion can leave the test early
  // with the folder still closed.
  auto result = scan(t.path());
  ::chmod((t / "closed").c_str(), 0700);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->unreadable, std::vector<std::string>{(t / "closed").string()});
}

TEST(BulkScanEngine, ListingThatFailsMidwayKeepsWhatWasReadAndSaysSo) {
  TestFolder t;
  for (int i = 0; i < 400; ++i) writeBytes(t, "many/f" + std::to_string(i), 10);
  const std::string many = (t / "many").string();
  // A small buffer needs several reads for this folder; the third fails.
  auto failThird = [&](std::string_view path, int read) { return path == many && read == 2 ? EIO : 0; };
  auto result = scan(t.path(), 1'000'000, 1, {.bufferSize = 4096, .failRead = failThird});
  ASSERT_TRUE(result);
  auto node = StorageNode::descendant(result->root, many);
  ASSERT_TRUE(node);
  // A partly read folder stays a directory with the entries it has, yet is also listed as
  // unreadable, which tells a caller that its total is incomplete.
  EXPECT_EQ(node->kind, K::directory);
  // How many names fit in a buffer is not fixed, so the count is only bounded: the first two reads
  // delivered something, the rest is lost.
  EXPECT_GT(node->fileCount, 0);
  EXPECT_LT(node->fileCount, 400);
  EXPECT_EQ(result->unreadable, std::vector<std::string>{many});

  // Failing before anything was read makes the folder unreadable.
  auto failFirst = [&](std::string_view path, int read) { return path == many && read == 0 ? EIO : 0; };
  auto nothing = scan(t.path(), 1'000'000, 1, {.failRead = failFirst});
  EXPECT_EQ(StorageNode::descendant(nothing->root, many)->kind, K::unreadable);
}

TEST(BulkScanEngine, FolderThatVanishesDuringTheScanIsLeftOut) {
  TestFolder t;
  writeBytes(t, "gone/f", 10);
  writeBytes(t, "kept/f", 10);
  // The flag limits the removal to the first report and later proves that the handler ran at all.
  // One worker keeps another thread from reading "gone" before it is deleted.
  bool removed = false;
  // The first progress report comes right after the root was listed and
  // before its subfolders are read: the moment to pull one away.
  auto result = scan(t.path(), 1'000'000, 1, {}, [&](const StorageScanProgress&) {
    if (!removed) fs::remove_all(t / "gone");
    removed = true;
  });
  ASSERT_TRUE(result);
  ASSERT_TRUE(removed);
  EXPECT_EQ(StorageNode::descendant(result->root, (t / "gone").string()), nullptr);
  // A vanished folder is no error, in contrast to one that exists but cannot be opened.
  EXPECT_TRUE(result->unreadable.empty());
  EXPECT_EQ(result->fileCount, 1);
}

TEST(BulkScanEngine, MountPointInsideTheTreeIsNotCrossed) {
  TestFolder t;
  fs::create_directories(t / "mnt");
  writeBytes(t, "f", 10);
  // Mounting needs privileges that an ordinary test run lacks, so the test is skipped then.
  if (::mount("tmpfs", (t / "mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
  { std::ofstream(t / "mnt/inside") << "data"; }
  auto result = scan(t.path());
  ::umount2((t / "mnt").c_str(), MNT_DETACH);
  ASSERT_TRUE(result);
  // The mount point is reported as skipped, not unreadable, and has no node. The one counted file
  // is "f"; "inside" lies on the other file system.
  EXPECT_EQ(result->skipped, std::vector<std::string>{(t / "mnt").string()});
  EXPECT_EQ(StorageNode::descendant(result->root, (t / "mnt").string()), nullptr);
  EXPECT_EQ(result->fileCount, 1);
}

TEST(BulkScanEngine, CancelledScanDeliversNothing) {
  TestFolder t;
  writeBytes(t, "a/f", 10);
  // The callback asks for cancellation from the start, and the run must return an error rather
  // than a partial tree.
  BulkScanEngine engine(t.path(), StorageScanOptions{"/home/x", 1, 2}, nullptr, [] { return true; });
  EXPECT_EQ(engine.run().error(), StorageScanError::cancelled());
}

TEST(PathMeasurement, FilesByAllocationFoldersByTotal) {
  TestFolder t;
  auto f = writeBytes(t, "d/f", 5000);
  fs::create_hard_link(f, t / "d/g");
  EXPECT_EQ(LiveStorageScanner::measure(f.string(), "/"), allocated(f));
  // "g" is a second name for the same file, so the folder's total equals one allocation and not
  // two.
  EXPECT_EQ(LiveStorageScanner::measure((t / "d").string(), "/"), allocated(f));
  EXPECT_EQ(LiveStorageScanner::measure((t / "none").string(), "/"), std::nullopt);
}

}  // namespace bulk_scan_engine_tests
}  // namespace ombrelith::storage
