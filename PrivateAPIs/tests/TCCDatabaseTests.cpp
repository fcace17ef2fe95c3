/*
 * Checks how the access tables of two SQLite databases, the user's and the system's, become one
 * list of app permissions. rows() reads the table of one file, merge() combines the rows of both
 * sides with the user's first, and permissions() does both for given paths. Most tests build real
 * database files from SQL in a test folder, while MergeRules passes rows directly. A side that
 * can't be read is nullopt, not an empty list, and that difference decides which permission kinds
 * are reported as unreadable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sqlite3.h>

#include "Testing/LogCapture.h"
#include "LogFixtures.h"
#include "Testing/TestFolder.h"
#include "PrivateAPIs/TCCDatabase.h"

namespace ombrelith::privateapis {
namespace tcc_database_tests {

namespace fs = std::filesystem;
using core::AppPermission;
using core::PermissionKind;
using Row = TCCDatabase::Row;

// The change time in a row counts Unix seconds: merge() turns a 1 there into unix(1).
core::Date unix(double seconds) { return core::ReferenceClock::fromUnixSeconds(seconds); }

// GoogleTest makes a new fixture object for each TEST_F, so folder_ isn't shared between tests,
// and a database exists only where the test has called one of these helpers.
class TCCDatabaseTest : public ::testing::Test {
 protected:
  // A database made of the given SQL.
  fs::path database(const fs::path& relative, const std::string& sql) {
    const fs::path file = folder_.path() / relative;
    // SQLite creates a missing file but not missing directories, so these have to exist before the
    // open.
    fs::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // The message is allocated by SQLite and belongs to the caller; without an error the pointer
    // is still null, which sqlite3_free() accepts.
    sqlite3_free(error);
    // Closed before the path is handed out, so no connection from here is open when the code under
    // test reads the file.
    sqlite3_close(db);
    return file;
  }
  // Lies below home at the relative path that permissions() adds to the home it is given, so a
  // test can call this for its effect alone and ignore the returned path.
  fs::path userDatabase() {
    return database(fs::path("home") / TCCDatabase::userDatabase,
                    testing::readFixture("tcc/schema.sql") + testing::readFixture("tcc/user.sql"));
  }
  // permissions() takes this path as it is, so the place within the folder is free. One test names
  // the same path without building the file.
  fs::path systemDatabase() {
    return database("system/TCC.db", testing::readFixture("tcc/schema.sql") + testing::readFixture("tcc/system.sql"));
  }

  testing::TestFolder folder_;
};

// The third field is true for a client given by its path (client_type 1), the fourth is true for a
// grant (auth_value 2) and false for a refusal (0). Lists are compared as a whole, so the order
// counts as well.
const std::vector<AppPermission> userPermissions{
    {PermissionKind::camera, "us.zoom.xos", false, true, unix(1741600000), std::nullopt},
    {PermissionKind::microphone, "us.zoom.xos", false, true, unix(1741600010), std::nullopt},
    {PermissionKind::camera, "com.example.streamer", false, true, unix(1741600030), std::nullopt},  // target dropped
    {PermissionKind::microphone, "com.example.recorder", false, false, unix(1741000000), std::nullopt},
    {PermissionKind::automation, "com.googlecode.iterm2", false, true, unix(1741700000), "com.apple.finder"},
    {PermissionKind::automation, "com.googlecode.iterm2", false, false, unix(1741700100), "com.apple.systemevents"},
    // Desktop and then Documents: one files permission, the first row's.
    {PermissionKind::files, "/usr/local/bin/backup-tool", true, true, unix(1741500000), std::nullopt},
    // Downloads with auth_value 1, Bluetooth and an unknown service: dropped.
};

// The camera entry has to stay last, because BothDatabases removes it with pop_back(), while
// OneDatabaseUnreadable expects it when the system's side stands alone. A change time of 0 is a
// date like any other, not a missing one.
const std::vector<AppPermission> systemPermissions{
    {PermissionKind::screenRecording, "us.zoom.xos", false, true, unix(1741600020), std::nullopt},
    {PermissionKind::fullDiskAccess, "/usr/libexec/sshd-keygen-wrapper", true, true, unix(0), std::nullopt},
    {PermissionKind::accessibility, "com.example.windowmanager", false, true, unix(1741400000), std::nullopt},
    {PermissionKind::accessibility, "com.example.keyboardtool", false, false, unix(1741400001), std::nullopt},
    // Input monitoring with auth_value 3: dropped.
    {PermissionKind::inputMonitoring, "com.example.hotkeys", false, true, unix(1741400003), std::nullopt},
    {PermissionKind::camera, "us.zoom.xos", false, false, unix(1741000000), std::nullopt},
};

std::vector<AppPermission> joined(std::vector<AppPermission> a, const std::vector<AppPermission>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(TCCDatabaseTest, BothDatabases) {
  userDatabase();
  auto reading = TCCDatabase::permissions(folder_ / "home", systemDatabase());
  ASSERT_TRUE(reading);
  // The system's camera refusal for zoom loses to the user's grant.
  auto expected = joined(userPermissions, systemPermissions);
  // Both lists have a camera entry for us.zoom.xos without a target, which makes them the same
  // permission, and only the first is kept. Of 7 user and 6 system entries 12 remain.
  expected.pop_back();
  EXPECT_EQ(reading->permissions, expected);
  EXPECT_TRUE(reading->unreadable.empty());
}

TEST_F(TCCDatabaseTest, OneDatabaseUnreadable) {
  userDatabase();
  auto reading = TCCDatabase::permissions(folder_ / "home", folder_ / "no-system" / "TCC.db");
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->permissions, userPermissions);
  // Camera is not named, although the system database can hold camera rows too: each kind here is
  // reported for one side only, and camera belongs to the user's.
  EXPECT_EQ(reading->unreadable, (std::vector<PermissionKind>{PermissionKind::screenRecording,
                                                               PermissionKind::fullDiskAccess,
                                                               PermissionKind::accessibility,
                                                               PermissionKind::inputMonitoring}));

  // No database was made below other-home, so now the user's side is the missing one.
  reading = TCCDatabase::permissions(folder_ / "other-home", systemDatabase());
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->permissions, systemPermissions);
  // Camera is named although systemPermissions has a camera entry: what was found is still
  // returned, and the kind counts as not fully read.
  EXPECT_EQ(reading->unreadable, (std::vector<PermissionKind>{PermissionKind::camera, PermissionKind::microphone,
                                                               PermissionKind::automation, PermissionKind::files}));
}

TEST_F(TCCDatabaseTest, NeitherDatabaseIsNoResultAndNoLogLine) {
  testing::LogCapture log{"privateapis", "tcc"};
  // With both sides missing there is no reading at all, rather than one that names every kind as
  // unreadable.
  EXPECT_EQ(TCCDatabase::permissions(folder_ / "home", folder_ / "system" / "TCC.db"), std::nullopt);
  // Opening read-only never creates the file.
  EXPECT_FALSE(fs::exists(folder_ / "system" / "TCC.db"));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(TCCDatabaseTest, AnAccessTableNotAsExpected) {
  testing::LogCapture log{"privateapis", "tcc"};
  EXPECT_EQ(TCCDatabase::rows(database("no-table.db", "CREATE TABLE admin (key TEXT, value INTEGER);")),
            std::nullopt);
  EXPECT_EQ(TCCDatabase::rows(database("no-column.db",
                                       "CREATE TABLE access (service TEXT, client TEXT, client_type INTEGER, "
                                       "auth_value INTEGER, last_modified INTEGER);")),
            std::nullopt);
  const fs::path notADatabase = folder_ / "text.db";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // rows() opens it.
  std::ofstream(notADatabase) << "this is no database, just text that is long enough to hold a header";
  EXPECT_EQ(TCCDatabase::rows(notADatabase), std::nullopt);
  // One line for each file, in the order of the calls. The part after the colon is SQLite's own
  // message, so its wording comes from the library.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "TCC's access table isn't as expected: no such table: access",
                             "TCC's access table isn't as expected: no such column: indirect_object_identifier",
                             "TCC's access table isn't as expected: file is not a database",
                         }));
}

TEST_F(TCCDatabaseTest, RowsAsRead) {
  // A looser table than the system's, to hold the NULLs its own forbids.
  auto file = database("loose.db",
                       "CREATE TABLE access (service TEXT, client TEXT, client_type INTEGER, auth_value INTEGER, "
                       "last_modified INTEGER, indirect_object_identifier TEXT);"
                       "INSERT INTO access VALUES ('kTCCServiceCamera', 'a', 0, 2, NULL, NULL),"
                       "(NULL, 'b', 0, 2, 1, 'x'), ('kTCCServiceCamera', NULL, 0, 2, 1, 'x'),"
                       "('kTCCServiceAppleEvents', '/Applications/C.app', 1, 0, 0, ''),"
                       "('kTCCServiceAppleEvents', 'd', 7, 2, 1741700000, 'UNUSED'),"
                       "('kTCCServiceAppleEvents', 'e', 0, 2, -1, 'com.apple.finder');");
  // Of the six rows inserted four remain: a NULL service or client drops the row, while a NULL
  // date only leaves the date out. An empty target and the text UNUSED both become nullopt. The
  // client type 7 and the date -1 pass through unchanged, as rows() doesn't judge them.
  EXPECT_EQ(TCCDatabase::rows(file), (std::vector<Row>{
                                         {"kTCCServiceCamera", "a", 0, 2, std::nullopt, std::nullopt},
                                         {"kTCCServiceAppleEvents", "/Applications/C.app", 1, 0, 0, std::nullopt},
                                         {"kTCCServiceAppleEvents", "d", 7, 2, 1741700000, std::nullopt},
                                         {"kTCCServiceAppleEvents", "e", 0, 2, -1, "com.apple.finder"},
                                     }));
  // A table without rows is a successful reading, so the answer is an empty list and not nullopt.
  auto empty = database("empty.db", testing::readFixture("tcc/schema.sql"));
  EXPECT_EQ(TCCDatabase::rows(empty), std::vector<Row>{});
}

TEST(TCCDatabase, MergeRules) {
  // A permission is told apart by kind, client and target, and its first row wins: camera for a
  // occurs twice here and once on the system's side, and the undated grant stays. The parts must
  // be compared separately, since joined with ":" both /Apps/A:B.app with x and /Apps/A with
  // B.app:x would read /Apps/A:B.app:x.
  const std::vector<Row> user{
      {"kTCCServiceCamera", "a", 0, 2, std::nullopt, std::nullopt},                // no change date
      {"kTCCServiceCamera", "a", 0, 0, 5, std::nullopt},                           // the same permission again
      {"kTCCServiceAppleEvents", "/Apps/A:B.app", 1, 2, 1, "x"},                   // a ":" in a path
      {"kTCCServiceAppleEvents", "/Apps/A", 1, 2, 2, "B.app:x"},                   // the same id text, not the same
      {"kTCCServiceAppleEvents", "c", 0, 2, 3, std::nullopt},                      // automation without a target
      {"kTCCServicePostEvent", "d", 2, 2, 4, std::nullopt},                        // client type 2: not a path
  };
  auto merged = TCCDatabase::merge(user, std::vector<Row>{{"kTCCServiceCamera", "a", 0, 0, 9, std::nullopt}});
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->permissions, (std::vector<AppPermission>{
                                     {PermissionKind::camera, "a", false, true, std::nullopt, std::nullopt},
                                     {PermissionKind::automation, "/Apps/A:B.app", true, true, unix(1), "x"},
                                     {PermissionKind::automation, "/Apps/A", true, true, unix(2), "B.app:x"},
                                     {PermissionKind::automation, "c", false, true, unix(3), std::nullopt},
                                     {PermissionKind::accessibility, "d", false, true, unix(4), std::nullopt},
                                 }));
  EXPECT_EQ(TCCDatabase::merge(std::nullopt, std::nullopt), std::nullopt);
  // Two empty sides were both read, so there is a result, and no kind is unreadable.
  auto onlyEmpty = TCCDatabase::merge(std::vector<Row>{}, std::vector<Row>{});
  ASSERT_TRUE(onlyEmpty);
  EXPECT_TRUE(onlyEmpty->permissions.empty() && onlyEmpty->unreadable.empty());
}

// Binary mode keeps line ends from being translated, and istreambuf_iterator doesn't skip white
// space, so the strings compare byte for byte. A file that can't be opened gives an empty string.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(TCCDatabaseTest, ReadingLeavesTheFileAsItWas) {
  auto file = userDatabase();
  const auto before = contents(file);
  ASSERT_TRUE(TCCDatabase::rows(file));
  EXPECT_EQ(contents(file), before);
  // SQLite puts its -journal and -wal files next to the database, so a leftover would show here
  // even if the database itself were unchanged.
  EXPECT_FALSE(fs::exists(file.native() + "-journal"));
  EXPECT_FALSE(fs::exists(file.native() + "-wal"));
}

TEST(TCCDatabase, ThisMachinesDatabases) {
  const char* home = std::getenv("HOME");
  // HOME may be unset, so home is tested before a path is made from it; building one from a null
  // pointer is undefined behaviour.
  if (fs::exists(TCCDatabase::systemDatabase) || (home && fs::exists(fs::path(home) / TCCDatabase::userDatabase)))
    GTEST_SKIP() << "this system has a privacy database; what it answers depends on this machine";
  // Reached only where neither file exists. The system's path is left to the default argument, and
  // without HOME a directory that doesn't exist takes its place.
  EXPECT_EQ(TCCDatabase::permissions(home ? home : "/nonexistent"), std::nullopt);
}

}  // namespace tcc_database_tests
}  // namespace ombrelith::privateapis
