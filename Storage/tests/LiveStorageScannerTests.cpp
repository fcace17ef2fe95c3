/*
 * Checks the storage scanner through its event stream, and the volume figures against those of the
 * system. scan returns a stream that the caller reads with next until it gives nothing. Progress
 * comes as events and so does the finished scan, while a scan that fails or is cancelled leaves
 * its reason in error.
 */
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <filesystem>

#include "Storage/LiveStorageScanner.h"
#include "Testing/TestFolder.h"

namespace ombrelith::storage {
namespace live_storage_scanner_tests {

namespace fs = std::filesystem;
using testing::TestFolder;

TEST(LiveStorageScanner, StreamEndsWithTheFinishedScan) {
  TestFolder t;
  t.write("a/b/c.txt", std::string(5000, 'x'));
  LiveStorageScanner scanner(t.path(), 1'000'000);
  // The path is tidied before the scan: b/.. cancels out, and the root reported is a.
  auto stream = scanner.scan(t.path() / "a/./b/..");
  int progress = 0;
  std::optional<StorageScan> finished;
  while (auto event = stream->next()) {
    if (std::holds_alternative<StorageScanProgress>(*event))
      ++progress;
    else
      finished = std::get<StorageScan>(*event);
  }
  // Asked after next has run dry, when the outcome is settled.
  EXPECT_FALSE(stream->error());
  ASSERT_TRUE(finished);
  EXPECT_GE(progress, 1);  // the first folder reports at once
  EXPECT_EQ(finished->root->path, (t / "a").string());
  EXPECT_EQ(finished->fileCount, 1);
}

TEST(LiveStorageScanner, MissingRootEndsWithAnError) {
  TestFolder t;
  LiveStorageScanner scanner(t.path(), 1'000'000);
  // The folder named missing doesn't exist either, but it drops out when the path is tidied as
  // text. The error therefore names the shorter path.
  auto stream = scanner.scan(t / "missing/../nothing");
  EXPECT_FALSE(stream->next());
  EXPECT_EQ(stream->error(), StorageScanError::unreadableRoot((t / "nothing").string(), ENOENT));
}

TEST(LiveStorageScanner, DroppingTheStreamStopsTheScan) {
  TestFolder t;
  for (int i = 0; i < 50; ++i) t.write("d" + std::to_string(i) + "/f", "x");
  LiveStorageScanner scanner(t.path(), 1'000'000);
  auto stream = scanner.scan(t.path());
  stream->cancel();
  std::optional<StorageScan> finished;
  // The stream is still read to its end after cancel, since a finished scan may already be waiting
  // in it.
  while (auto event = stream->next())
    if (auto* s = std::get_if<StorageScan>(&*event)) finished = *s;
  // Cancelled before the end, or done before the flag was seen: never both.
  EXPECT_TRUE(finished.has_value() != (stream->error() == StorageScanError::cancelled()));
}

TEST(LiveStorageScanner, AnswersForThisSystem) {
  TestFolder t;
  LiveStorageScanner scanner(t.path(), 1'000'000);
  EXPECT_GE(scanner.options().workers, 1);
  EXPECT_EQ(scanner.fullDiskAccess(), FullDiskAccessStatus::granted);
  EXPECT_FALSE(scanner.timeMachine());
  auto volume = scanner.volume(t.path());
  ASSERT_TRUE(volume);
  EXPECT_GT(volume->capacity, 0u);
  EXPECT_EQ(volume->availableForImportantUsage, volume->available);
  EXPECT_FALSE(volume->format.empty());
  // Works on the text alone, so these paths needn't exist. A trailing slash is dropped, and going
  // up from the root stays there.
  EXPECT_EQ(LiveStorageScanner::standardized("/a/./b/../c/"), "/a/c");
  EXPECT_EQ(LiveStorageScanner::standardized("/.."), "/");
}

// Used and available as df shows them: the blocks kept back for root are in
// neither, but apart.
TEST(VolumeInfo, FiguresAsDfShowsThem) {
  TestFolder t;
  struct statvfs figures {};
  ASSERT_EQ(::statvfs(t.path().c_str(), &figures), 0);
  const auto volume = VolumeInfo::summary(t.path());
  ASSERT_TRUE(volume);
  // statvfs counts its blocks in units of f_frsize, so the figures below are multiplied by it.
  const std::uint64_t unit = figures.f_frsize;
  // Another writer on the same disk moves the free figures by a few blocks.
  const auto near = [unit](std::uint64_t a, std::uint64_t b) { return (a > b ? a - b : b - a) <= 4096 * unit; };
  EXPECT_EQ(volume->capacity, figures.f_blocks * unit);
  EXPECT_PRED2(near, volume->available, figures.f_bavail * unit);
  // Used space is taken from the free blocks and not from the available ones. With 100 blocks, 30
  // free and 25 available, 70 are used and 5 reserved. Otherwise the reserved 5 would pass as
  // used.
  EXPECT_PRED2(near, volume->used(), (figures.f_blocks - figures.f_bfree) * unit);
  EXPECT_PRED2(near, volume->reserved, (figures.f_bfree - figures.f_bavail) * unit);
}

TEST(VolumeInfo, ProbeAnswers) {
  TestFolder t;
  // Without Library/Mail there is nothing to try, so the answer stays open until the next line
  // creates it.
  EXPECT_EQ(VolumeInfo::fullDiskAccess(t.path()), FullDiskAccessStatus::unknown);
  t.write("Library/Mail", "");
  EXPECT_EQ(VolumeInfo::fullDiskAccess(t.path()), FullDiskAccessStatus::granted);
}

}  // namespace live_storage_scanner_tests
}  // namespace ombrelith::storage
