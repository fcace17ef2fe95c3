#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Sensors/MountReader.h"

namespace ombrelith::sensors {
namespace mount_reader_tests {

using Outcome = MountReader::Outcome;
using std::chrono::milliseconds;

// A read that blocks on the paths it is told to until opened, like statvfs
// on a share whose server went away; it counts its calls.
struct StuckVolume {
  std::mutex mutex;
  std::condition_variable opened;
  bool isOpen = false;
  std::string stuckPath;
  std::atomic<int> calls{0};

  void open() {
    {
      std::lock_guard lock(mutex);
      isOpen = true;
    }
    opened.notify_all();
  }

  static MountReader::ReadFunction readOf(const std::shared_ptr<StuckVolume>& volume) {
    return [volume](const std::string& path) -> std::optional<core::DriveSpace> {
      ++volume->calls;
      if (path == volume->stuckPath) {
        std::unique_lock lock(volume->mutex);
        volume->opened.wait(lock, [&] { return volume->isOpen; });
      }
      return core::DriveSpace{4'096'000'000, 1'024'000'000};
    };
  }
};

// Waits (bounded) until the reader has let go of a path.
bool settlesWithin(const MountReader& reader, const std::string& path, milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (reader.isWaiting(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

TEST(MountReader, AnswersWhatTheReadGives) {
  struct Case {
    const char* name;
    std::optional<core::DriveSpace> read;
    Outcome expected;
  };
  const Case cases[] = {
      {"figures", core::DriveSpace{500, 200}, Outcome::figuresOf({500, 200})},
      {"nothing", std::nullopt, Outcome::gone()},
  };
  for (const auto& c : cases) {
    MountReader reader([c](const std::string&) { return c.read; });
    EXPECT_EQ(reader.read("/media/me/Disk"), c.expected) << c.name;
    EXPECT_TRUE(settlesWithin(reader, "/media/me/Disk", milliseconds(2000))) << c.name;
  }
}

// The caller is never held past the limit, a stuck path is not asked again
// while its read is out, and it is asked again once that read came back.
TEST(MountReader, AHangingReadAnswersNotRespondingAtTheLimit) {
  auto volume = std::make_shared<StuckVolume>();
  volume->stuckPath = "/mnt/share";
  MountReader reader(StuckVolume::readOf(volume));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(reader.read("/mnt/share"), Outcome::notResponding());
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, milliseconds(2900));
  EXPECT_LT(waited, milliseconds(4500));

  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(reader.read("/mnt/share"), Outcome::notResponding());
  EXPECT_LT(std::chrono::steady_clock::now() - again, milliseconds(500));
  EXPECT_EQ(volume->calls.load(), 1) << "no second thread for a path that is still out";

  volume->open();
  ASSERT_TRUE(settlesWithin(reader, "/mnt/share", milliseconds(2000)));
  EXPECT_EQ(reader.read("/mnt/share"), Outcome::figuresOf({4'096'000'000, 1'024'000'000}));
  EXPECT_EQ(volume->calls.load(), 2);
}

TEST(MountReader, OneStuckPathDoesNotHoldAnother) {
  auto volume = std::make_shared<StuckVolume>();
  volume->stuckPath = "/mnt/share";
  MountReader reader(StuckVolume::readOf(volume), milliseconds(150));
  EXPECT_EQ(reader.read("/mnt/share"), Outcome::notResponding());
  EXPECT_EQ(reader.read("/media/me/Disk"), Outcome::figuresOf({4'096'000'000, 1'024'000'000}));
  volume->open();
  EXPECT_TRUE(settlesWithin(reader, "/mnt/share", milliseconds(2000)));
}

TEST(MountReader, AReadThatReturnsAfterTheReaderIsGoneChangesNothing) {
  auto volume = std::make_shared<StuckVolume>();
  volume->stuckPath = "/mnt/share";
  {
    MountReader reader(StuckVolume::readOf(volume), milliseconds(50));
    EXPECT_EQ(reader.read("/mnt/share"), Outcome::notResponding());
  }
  volume->open();
  // The stuck thread finishes against a released reader; give it time to do so.
  for (int i = 0; i < 200 && volume.use_count() > 1; ++i) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(volume.use_count(), 1) << "the read thread ended and let go of its function";
}

TEST(MountReaderLive, ReadsTheRealRootVolume) {
  MountReader reader;
  const auto outcome = reader.read("/");
  ASSERT_EQ(outcome.kind, Outcome::Kind::figures);
  EXPECT_GT(outcome.space.totalBytes, 0u);
  EXPECT_LE(outcome.space.availableBytes, outcome.space.totalBytes);
}

}  // namespace mount_reader_tests
}  // namespace ombrelith::sensors
