// The drive reader as the helper forks it, with stand-ins for the drives.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "OmbrelithHelper/DriveLogReader.h"

namespace ombrelith::helper {
namespace drive_log_reader_tests {

using namespace std::chrono_literals;
using sampling::HelperDriveLog;

// Each test hands a read function to DriveLogReader::start and judges the reader by what read()
// then returns. That function runs in the reader's process, so it can report that process's own
// state through a log page, or exit and hang there without taking the test program along. The two
// pages here differ in position and value, so swapped drives compare unequal.
std::vector<HelperDriveLog> twoDrives() {
  platform::NvmeHealthLog first{}, second{};
  first[5] = 7;
  second[0] = 1;
  return {{"nvme0", first}, {"nvme2", second}};
}

TEST(DriveLogReader, AnswersEveryRequestWithWhatItReads) {
  auto reader = DriveLogReader::start(twoDrives);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ((*reader)->read(), twoDrives());
  // A second request shows that the reader goes on serving after its first answer.
  EXPECT_EQ((*reader)->read(), twoDrives());
}

// The reader's own descriptors and capabilities, written into a log page:
// byte 0 counts its open descriptors above the standard three, bytes 8-15
// hold its effective capabilities.
std::vector<HelperDriveLog> whatTheReaderHolds() {
  platform::NvmeHealthLog page{};
  for (int fd = 3; fd < 4096; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) ++page[0];
  // Opened only after the count, so this file's own descriptor is not in it.
  std::ifstream status("/proc/self/status");
  std::uint64_t effective = 0;
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("CapEff:")) effective = std::stoull(line.substr(7), nullptr, 16);
  // Lowest byte first, as the test reassembles it: bit 21 alone (0x200000) puts 0x20 in byte 10.
  for (int i = 0; i < 8; ++i) page[8 + i] = static_cast<std::uint8_t>(effective >> (8 * i));
  return {{"nvme0", page}};
}

TEST(DriveLogReader, HoldsOnlyItsEndOfThePairAndAtMostTheAdminCapability) {
  // Descriptors of the serving process (a client, the listening socket) must not reach it.
  const int unrelated = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(unrelated, 0);
  // The extra descriptor is still open here, so a forked reader inherits it and must close it
  // itself; closing it below affects only this process.
  auto reader = DriveLogReader::start(whatTheReaderHolds);
  ::close(unrelated);
  ASSERT_TRUE(reader) << reader.error();
  const auto held = (*reader)->read();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].log[0], 1) << "descriptors beyond its end of the pair";
  std::uint64_t effective = 0;
  for (int i = 0; i < 8; ++i) effective |= std::uint64_t{held[0].log[8 + i]} << (8 * i);
  constexpr std::uint64_t admin = std::uint64_t{1} << 21;  // CAP_SYS_ADMIN
  // No capabilities at all passes too, so the test also holds without root.
  EXPECT_EQ(effective & ~admin, 0u) << std::hex << effective;
  if (::geteuid() == 0) {
    EXPECT_EQ(effective, admin) << "run as root, it keeps the one it needs";
  }
}

TEST(DriveLogReader, AFailingReaderIsEndedAndGivesNoLogsFromThenOn) {
  struct Case {
    const char* what;
    DriveLogReader::Read read;
  };
  const Case cases[] = {
      {"ends", []() -> std::vector<HelperDriveLog> { ::_exit(3); }},
      {"names a device outside sysfs's controllers",
       [] {
         return std::vector<HelperDriveLog>{{"../sda", platform::NvmeHealthLog{}}};
       }},
      {"hangs",
       [] {
         // Far beyond the 500 ms limit given to start below.
         std::this_thread::sleep_for(1h);
         return twoDrives();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reader = DriveLogReader::start(c.read, 500ms);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_TRUE((*reader)->read().empty());
    // The second read checks that the failure lasts.
    EXPECT_TRUE((*reader)->read().empty());
  }
}

}  // namespace drive_log_reader_tests
}  // namespace ombrelith::helper
