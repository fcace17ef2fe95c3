/*
 * Checks how crash and hang reports are gathered from report folders and from the journal's core
 * dumps, then merged into one list. The fixture builds a home folder with a system folder inside
 * it, and reader() makes a LiveCrashReports over both, with a journal passed in as a function.
 * Parsing of file names, headers and journal fields is tested on plain values first; the scanning
 * tests then write files with chosen modification times and compare what reports() returns. The
 * last test runs on the machine's real reports, so it checks only what must hold whatever is
 * found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "Sampling/LiveCrashReports.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sampling {
namespace live_crash_reports_tests {

using core::CrashReport;
using Kind = CrashReport::Kind;

// A fixed zone, built once on first use, keeps the times in file names independent of the
// machine's own zone. On 1 March Berlin is at +0100, the offset written in the headers.
const core::LocalCalendar& berlin() {
  static const core::LocalCalendar calendar("Europe/Berlin");
  return calendar;
}

// A crash report's first line.
std::string crashHeader(const std::string& fields) {
  // Extra fields are pasted in right after the timestamp, so a non-empty argument must begin with
  // a comma.
  return "{\"bug_type\":\"309\",\"timestamp\":\"2025-03-01 09:30:15.00 +0100\"" + fields + "}";
}
// A whole crash report file.
std::string crashFile(const std::string& fields) { return crashHeader(fields) + "\n{\"body\":1}\n"; }

class LiveCrashReportsFolders : public ::testing::Test {
 protected:
  std::filesystem::path user(const std::string& name) { return home / "Library/Logs/DiagnosticReports" / name; }
  // Takes a full path inside home and turns it into a relative one for the folder's own write. The
  // default modification time is 2 March 2025, 07:20 UTC, later than the start times the tests ask
  // for.
  std::filesystem::path write(const std::filesystem::path& path, const std::string& contents,
                              core::Date modified = core::ReferenceClock::fromUnixSeconds(1'740'900'000)) {
    std::filesystem::create_directories(path.parent_path());
    home.write(std::filesystem::relative(path, home.path()), contents);
    const double unix = core::ReferenceClock::toUnixSeconds(modified);
    // Has to follow the write, which would itself set the time to now. Fractions of a second are
    // dropped by the cast.
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::from_sys(
                  std::chrono::sys_time<std::chrono::seconds>(std::chrono::seconds(static_cast<long long>(unix)))));
    return path;
  }
  // Without an argument the journal function is empty, so such a reader works from the folders
  // alone.
  LiveCrashReports reader(LiveCrashReports::CoredumpReader coredumps = {}) {
    return LiveCrashReports(home.path(), home / "system", berlin(), std::move(coredumps));
  }

  ombrelith::testing::TestFolder home;
};

TEST_F(LiveCrashReportsFolders, ParsesNamesAndHeaders) {
  const auto crashes = reader();
  const auto at = berlin().date(2025, 3, 1, 9, 30, 15);
  // The path serves as the report's id too. App name and time come from the file name, since a
  // hang's header is empty here.
  EXPECT_EQ(crashes.parse("Notes_2025-03-01-093015_Studio.hang", "", "/r/n.hang"),
            (CrashReport{"/r/n.hang", at, "Notes", std::nullopt, Kind::hang, "/r/n.hang", std::nullopt}));
  // A .spin counts as a hang, the host part of the name may be missing, and an unreadable header
  // does no harm.
  EXPECT_EQ(crashes.parse("Notes_2025-03-01-093015.spin", "junk", "/r/n.spin")->kind, Kind::hang);
  // Turned down in order: no time, a word for a time, an underscore within the app name, a day
  // that February lacks, an upper-case extension, and no extension at all.
  for (const char* nothing : {"Notes.hang", "Notes_yesterday.hang", "My_App_2025-03-01-093015_Studio.hang",
                              "Notes_2025-02-30-093015.hang", "Notes_2025-03-01-093015.HANG", "Notes"})
    EXPECT_FALSE(crashes.parse(nothing, "", "/r/x")) << nothing;

  const auto full = crashes.parse("Mail-2025.ips",
                                  crashHeader(",\"app_name\":\"Mail\",\"name\":\"mail\","
                                              "\"bundleID\":\"org.mail\",\"app_version\":\"2.1\""),
                                  "/r/m.ips");
  EXPECT_EQ(full, (CrashReport{"/r/m.ips", at, "Mail", "org.mail", Kind::crash, "/r/m.ips", "2.1"}));
  const auto named = crashes.parse("x.ips", crashHeader(",\"name\":\"mail\",\"bundleID\":7"), "/r/x.ips");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->appName, "mail") << "\"name\" stands in for a missing \"app_name\"";
  EXPECT_FALSE(named->bundleID) << "a bundle id that is not a text is left out";
  struct Case {
    const char* why;
    std::string fileName;
    std::string header;
  };
  // Each case spoils one thing and keeps the rest valid, so a report that gets through points at
  // the rule that was lost.
  for (const auto& c : {
           Case{"no app name", "x.ips", crashHeader("")},
           Case{"bug type as a number", "x.ips",
                "{\"bug_type\":309,\"app_name\":\"A\",\"timestamp\":\"2025-03-01 09:30:15.00 +0100\"}"},
           Case{"another bug type", "x.ips",
                "{\"bug_type\":\"288\",\"app_name\":\"A\",\"timestamp\":\"2025-03-01 09:30:15.00 +0100\"}"},
           Case{"a time that does not read", "x.ips",
                "{\"bug_type\":\"309\",\"app_name\":\"A\",\"timestamp\":\"yesterday\"}"},
           Case{"user faults are no crashes", "ExcUserFault_A.ips", crashHeader(",\"app_name\":\"A\"")},
           Case{"not an object", "x.ips", "[\"309\"]"},
           Case{"upper-case extension", "x.IPS", crashHeader(",\"app_name\":\"A\"")},
       })
    EXPECT_FALSE(crashes.parse(c.fileName, c.header, "/r/x")) << c.why;
}

TEST_F(LiveCrashReportsFolders, ScansFoldersNewestFirstWithoutDuplicates) {
  // The start time is inclusive: Early, at 08:59:59, falls out and Edge, at 09:00:00 sharp, stays.
  const auto since = berlin().date(2025, 3, 1, 9, 0, 0);
  const auto before = berlin().date(2025, 2, 1);
  write(user("Mail_1.ips"), crashFile(",\"app_name\":\"Mail\""));
  write(user("Retired/Mail_1.ips"), crashFile(",\"app_name\":\"Mail\""));
  write(user("Notes_2025-03-01-100000_Studio.hang"), "");
  // The header's time, 2 March, is recent enough; it is the modification time of 1 February that
  // rules the file out.
  write(user("Old.ips"), "{\"bug_type\":\"309\",\"app_name\":\"Old\",\"timestamp\":\"2025-03-02 09:30:15.00 +0100\"}\n",
        before);
  write(user("Early_2025-03-01-085959_Studio.hang"), "");
  write(user("Edge_2025-03-01-090000_Studio.hang"), "");
  write(home / "system/Pages_2025-03-01-110000_Studio.spin", "");
  write(home / "system/Retired/Crash.ips", crashFile(",\"app_name\":\"Keynote\""));
  // The header is valid JSON, but with a name of 5000 letters it is longer than the reader takes
  // in, and a cut object does not parse.
  write(user("Long.ips"), "{\"bug_type\":\"309\",\"app_name\":\"" + std::string(5000, 'x') +
                              "\",\"timestamp\":\"2025-03-01 09:30:15.00 +0100\"}\n");
  write(user(".Hidden_2025-03-01-100000_S.hang"), "");
  // The name alone would pass as a hang at 10:05. Opening a FIFO for reading waits for a writer,
  // and none comes, so a reader that opened it would hang the test. The folder must exist by now;
  // the writes above have created it.
  ASSERT_EQ(::mkfifo(user("Stuck_2025-03-01-100500_S.hang").c_str(), 0600), 0);

  const auto reports = reader().reports(since);
  std::vector<std::string> seen;
  for (const auto& r : reports) seen.push_back(r.appName + "@" + r.path.substr(r.path.rfind('/') + 1));
  // Newest first by the time of the report: 11:00, 10:00, 09:30:15, 09:00. The files' modification
  // times are all alike and can't give this order.
  EXPECT_EQ(seen, (std::vector<std::string>{"Pages@Pages_2025-03-01-110000_Studio.spin",
                                            "Notes@Notes_2025-03-01-100000_Studio.hang", "Mail@Mail_1.ips",
                                            "Edge@Edge_2025-03-01-090000_Studio.hang"}))
      << "the retired copy, the old file, the early hang, the cut header, the hidden file, the FIFO and the "
         "system folder's crash are all left out";
  EXPECT_EQ(reports[2].path, user("Mail_1.ips").native()) << "the copy of the earlier folder stays";
}

TEST(LiveCrashReports, CoredumpFields) {
  const platform::JournalFields full = {
      {"COREDUMP_EXE", "/usr/lib/firefox-esr/firefox-esr (deleted)"},
      {"COREDUMP_COMM", "firefox-esr"},
      {"COREDUMP_TIMESTAMP", "1740817815000000"},
      {"COREDUMP_PID", "4242"},
      {"_BOOT_ID", "0b1d"},
      {"COREDUMP_CGROUP",
       "/user.slice/user-1000.slice/user@1000.service/app.slice/"
       "app-gnome-firefox\\x2desr-4242.scope"},
      {"COREDUMP_FILENAME", "/var/lib/systemd/coredump/core.firefox-esr.1000.0b1d.4242.1740817815000000.zst"},
      {"COREDUMP_PACKAGE_VERSION", "115.8.0esr-1"},
  };
  // The id joins boot id, process id and time, as process ids are reused. The time is in
  // microseconds, so 1740817815000000 becomes second 1740817815. The bundle id comes from the
  // cgroup's last part: "app-gnome-" and "-4242.scope" go, and the escape \x2d turns back into a
  // hyphen.
  EXPECT_EQ(LiveCrashReports::fromCoredump(full),
            (CrashReport{"coredump:0b1d:4242:1740817815000000", core::ReferenceClock::fromUnixSeconds(1'740'817'815),
                         "firefox-esr", "firefox-esr", Kind::crash, full.at("COREDUMP_FILENAME"), "115.8.0esr-1"}));

  // The kernel keeps 15 characters of a command name, hence the cut "nam"; with no executable path
  // the short name is used as it stands. The unit here names no launcher, so the whole middle part
  // is the bundle id.
  const auto commOnly = LiveCrashReports::fromCoredump({{"COREDUMP_COMM", "a-very-long-nam"},
                                                        {"COREDUMP_TIMESTAMP", "1740817815000000"},
                                                        {"COREDUMP_USER_UNIT", "app-org.gnome.Terminal-99.scope"}});
  ASSERT_TRUE(commOnly);
  EXPECT_EQ(commOnly->appName, "a-very-long-nam");
  EXPECT_EQ(commOnly->bundleID, "org.gnome.Terminal");
  EXPECT_EQ(commOnly->path, "");
  EXPECT_FALSE(commOnly->appVersion);

  // No time, a negative time, a time too large for 64 bits, a path without a last part, and a name
  // that is not valid UTF-8: each gives no report.
  for (const platform::JournalFields& broken : {
           platform::JournalFields{{"COREDUMP_COMM", "a"}},
           platform::JournalFields{{"COREDUMP_COMM", "a"}, {"COREDUMP_TIMESTAMP", "-5"}},
           platform::JournalFields{{"COREDUMP_COMM", "a"}, {"COREDUMP_TIMESTAMP", "99999999999999999999"}},
           platform::JournalFields{{"COREDUMP_EXE", "/"}, {"COREDUMP_TIMESTAMP", "1"}},
           platform::JournalFields{{"COREDUMP_COMM", "\xff\xfe"}, {"COREDUMP_TIMESTAMP", "1"}},
       })
    EXPECT_FALSE(LiveCrashReports::fromCoredump(broken));
}

TEST_F(LiveCrashReportsFolders, JoinsTheJournalsCrashesAndLogsAMissingJournalOnce) {
  const auto since = berlin().date(2025, 3, 1, 9, 0, 0);
  write(user("Mail_1.ips"), crashFile(",\"app_name\":\"Mail\""));
  std::optional<core::Date> asked;
  auto journal = reader([&](core::Date from) -> std::optional<std::vector<platform::JournalFields>> {
    asked = from;
    // The first entry is the same app at the same second as the file, 08:30:15 UTC, and must be
    // merged with it. The third dates from one second into 1970 and must be dropped even though
    // the journal function returned it.
    return std::vector<platform::JournalFields>{
        {{"COREDUMP_COMM", "Mail"}, {"COREDUMP_TIMESTAMP", "1740817815000000"}},  // the same crash as the file
        {{"COREDUMP_COMM", "vim"}, {"COREDUMP_TIMESTAMP", "1740820000000000"}},
        {{"COREDUMP_COMM", "old"}, {"COREDUMP_TIMESTAMP", "1000000"}},
    };
  });
  const auto reports = journal.reports(since);
  EXPECT_EQ(asked, since);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].appName, "vim");
  EXPECT_EQ(reports[1].path, user("Mail_1.ips").native()) << "the file's copy comes first and stays";

  ombrelith::testing::LogCapture log("sampling", "crashes");
  // No value means the journal can't be read, unlike an empty list, which would mean no crashes.
  // The file's report must still come through, and asking the same reader twice may log only one
  // line.
  auto missing = reader([](core::Date) { return std::nullopt; });
  EXPECT_EQ(missing.reports(since).size(), 1u);
  EXPECT_EQ(missing.reports(since).size(), 1u);
  EXPECT_EQ(log.count("The journal can't be read"), 1u);
}

TEST(LiveCrashReportsLive, AnswersOnThisMachine) {
  LiveCrashReports reader;
  const auto reports = reader.reports(core::ReferenceClock::now() - std::chrono::hours(24 * 30));
  std::printf("  %zu crash reports in the last 30 days\n", reports.size());
  // The number of reports depends on the machine, so it is printed and not checked.
  for (const auto& r : reports) EXPECT_FALSE(r.appName.empty());
}

}  // namespace live_crash_reports_tests
}  // namespace ombrelith::sampling
