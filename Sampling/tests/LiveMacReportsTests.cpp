/*
 * Checks how diagnostic files on disk become MacReport values and which of them a listing returns.
 * The fixture owns a temporary folder; tests write files under its Reports directory with a chosen
 * name, content and modification time, then point a LiveMacReports at that directory. A file's
 * name, header line and body each decide part of the outcome, so the cases vary them separately.
 * The last test instead runs a default-built reader on the real machine and asserts nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Sampling/LiveMacReports.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sampling {
namespace live_mac_reports_tests {

using core::MacReport;

// One fixed zone serves both the reader and the expected dates, so the results do not depend on
// the machine's own time zone.
const core::LocalCalendar& macReportsZone() {
  static const core::LocalCalendar calendar("Europe/Berlin");
  return calendar;
}

class LiveMacReportsFolder : public ::testing::Test {
 protected:
  // The default time is 2025-03-02 07:20 UTC, later than the 1 March times inside the files, so
  // age excludes a file only when a test passes an older date.
  std::filesystem::path write(const std::string& name, const std::string& contents,
                              core::Date modified = core::ReferenceClock::fromUnixSeconds(1'740'900'000)) {
    const auto path = folder.write("Reports/" + name, contents);
    const auto unix = static_cast<long long>(core::ReferenceClock::toUnixSeconds(modified));
    // The file clock may count from another epoch than the system clock, so the Unix seconds go
    // through from_sys.
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::from_sys(
                                         std::chrono::sys_time<std::chrono::seconds>(std::chrono::seconds(unix))));
    return path;
  }
  LiveMacReports reader() { return LiveMacReports(folder / "Reports", macReportsZone()); }
  // Both processes carry the reason, but only Safari has a priority above 0, so a memory reason
  // gives exactly one kill.
  static std::string memoryKill(const std::string& reason) {
    return "{\"bug_type\":\"298\",\"timestamp\":\"2025-03-01 10:00:00.00 +0100\"}\n"
           "{\"processes\":[{\"name\":\"Safari\",\"pid\":77,\"priority\":3,\"reason\":\"" +
           reason + "\"},{\"name\":\"idle\",\"priority\":0,\"reason\":\"" + reason + "\"}]}";
  }

  ombrelith::testing::TestFolder folder;
};

TEST_F(LiveMacReportsFolder, ReadsEachKindOfFile) {
  const auto reports = reader();
  const auto stall = write("shutdown_stall_2025-03-01-093015_Studio.shutdownStall", "");
  std::filesystem::permissions(stall, std::filesystem::perms::none);
  EXPECT_EQ(reports.reportsIn(stall),
            (std::vector{MacReport{stall.native(), macReportsZone().date(2025, 3, 1, 9, 30, 15),
                                   MacReport::ShutdownStall{}, std::nullopt, std::nullopt, stall.native(), 1}}))
      << "read from the name, even when the file cannot be opened";
  EXPECT_TRUE(reports.reportsIn(write("stall_2025-03-01-093015.shutdownStall", "")).empty());

  const auto kills = reports.reportsIn(write("JetsamEvent.ips", memoryKill("vm-compressor-space-shortage")));
  ASSERT_EQ(kills.size(), 1u) << "a priority of 0 does not count";
  EXPECT_EQ(kills[0].id, (folder / "Reports/JetsamEvent.ips").native() + "#77");
  EXPECT_TRUE(reports.reportsIn(write("Quiet.ips", memoryKill("per-process-limit"))).empty())
      << "no memory reason: nothing, and no try as a panic";

  const auto panic = reports.reportsIn(
      write("Kernel.panic", "{\"timestamp\":\"2025-03-01 10:00:00.00 +0100\"}\npanic(cpu 0 caller 0x1): boom\n"));
  ASSERT_EQ(panic.size(), 1u) << "a .panic file needs no bug type";
  EXPECT_EQ(std::get<MacReport::Panic>(panic[0].kind).summary, "panic(cpu 0 caller 0x1): boom");
  EXPECT_EQ(reports.reportsIn(write("Header.panic", "{\"timestamp\":\"2025-03-01 10:00:00.00 +0100\"}")).size(), 1u)
      << "without a line feed the whole text is the header";
  EXPECT_TRUE(reports
                  .reportsIn(write("App.ips",
                                   "{\"bug_type\":\"309\",\"timestamp\":\"2025-03-01 10:00:00.00 "
                                   "+0100\"}\n{}"))
                  .empty())
      << "an app crash is not the machine's";
  // The bytes FF and FE never occur in UTF-8, so the file is refused although its header is sound.
  EXPECT_TRUE(
      reports.reportsIn(write("Bad.panic", "{\"timestamp\":\"2025-03-01 10:00:00.00 +0100\"}\n\xff\xfe panic(x)\n"))
          .empty());
  for (const char* ignored : {"Upper.IPS", "App.hang", "App.spin", "notes.txt"})
    EXPECT_TRUE(reports.reportsIn(write(ignored, memoryKill("vnode-limit"))).empty()) << ignored;
}

TEST_F(LiveMacReportsFolder, TextDropsACharacterCutByTheLimit) {
  const auto file = write("cut.diag", "ab\xc3\xa9");  // "abé"
  // The é takes two bytes, C3 A9. A limit of 3 keeps only C3, which is dropped as a cut character;
  // a limit of 4 keeps both.
  EXPECT_EQ(LiveMacReports::text(file, 3), "ab");
  EXPECT_EQ(LiveMacReports::text(file, 4), "ab\xc3\xa9");
  // A cut can leave at most three bytes of a character, so a tail of five bad bytes is an error
  // and not something to trim.
  EXPECT_FALSE(LiveMacReports::text(write("bad.diag", "ab\xff\xff\xff\xff\xff"), 100));
  EXPECT_FALSE(LiveMacReports::text(folder / "Reports/missing.diag", 100));
  EXPECT_FALSE(LiveMacReports::text(folder / "Reports", 100)) << "a folder is no report";
}

TEST_F(LiveMacReportsFolder, ListsNewestFirstFromBothFolders) {
  const auto since = macReportsZone().date(2025, 3, 1, 9, 30, 15);
  write("shutdown_stall_2025-03-01-093015_Studio.shutdownStall", "");
  write("Retired/shutdown_stall_2025-03-01-093015_Studio.shutdownStall", "");
  write("shutdown_stall_2025-03-01-093014_Studio.shutdownStall", "");
  write("JetsamEvent.ips", memoryKill("vm-pageshortage"));
  // Its header still says 1 March, so it is the modification time of 1 February that leaves this
  // file out.
  write("Old.ips", memoryKill("vm-pageshortage"), macReportsZone().date(2025, 2, 1));
  const auto reports = reader().reports(since);
  ASSERT_EQ(reports.size(), 3u) << "the stall before `since` and the old file are left out";
  EXPECT_TRUE(std::holds_alternative<MacReport::MemoryKill>(reports[0].kind));
  EXPECT_EQ(reports[1].at, since) << "a report at `since` counts";
  EXPECT_EQ(reports[2].path,
            (folder / "Reports/Retired/shutdown_stall_2025-03-01-093015_Studio.shutdownStall").native())
      << "the retired copy is listed as well, after the first";
  EXPECT_TRUE(LiveMacReports(folder / "absent", macReportsZone()).reports(since).empty());
}

TEST(LiveMacReportsLive, AnswersOnThisMachine) {
  LiveMacReports reader;
  const auto reports = reader.reports(core::ReferenceClock::now() - std::chrono::hours(24 * 30));
  std::printf("  %zu system reports in the last 30 days\n", reports.size());
}

}  // namespace live_mac_reports_tests
}  // namespace ombrelith::sampling
