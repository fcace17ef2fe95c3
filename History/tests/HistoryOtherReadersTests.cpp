// Other programs on the history file while the app records into it: one that
// opens, reads and closes it every few moments (as the sqlite3 shell does),
// and one that writes and checkpoints it. Closing any descriptor of a file
// drops every POSIX lock the process holds on it; were the store's own look
// at the file to open one, the other program would take itself for the
// file's last user and delete the log the store still writes into.

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "HistoryTestSupport.h"
#include "Testing/ProcessLocks.h"

namespace ombrelith::history::testing {
namespace {

// Names under /proc/<pid>/fd that lead to one of the history's files since
// deleted.
std::vector<std::string> deletedHistoryFiles(pid_t pid) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid), error)) {
    std::error_code unreadable;
    const auto target = std::filesystem::read_symlink(entry.path(), unreadable).string();
    if (target.find("history.sqlite") != std::string::npos && target.ends_with(" (deleted)")) found.push_back(target);
  }
  return found;
}

// A look as the sqlite3 shell takes one: opened for writing as well, read,
// closed. Its answer, or -1.
long long shellLook(const std::filesystem::path& file, const char* query) {
  sqlite3* db = nullptr;
  long long answer = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
      answer = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return answer;
}

// Records minute after minute (three snapshots each) until killed; after each
// minute is written it reports the minute on the pipe. `go` is read once
// before it starts.
[[noreturn]] void minuteWriter(const std::filesystem::path& file, long long firstMinute, int go, int report) {
  char start = 0;
  if (::read(go, &start, 1) != 1) _exit(5);
  double now = static_cast<double>(firstMinute);
  auto opened = SQLiteHistoryStore::create(
      file, 365, [&] { return unixDate(now); }, core::LocalCalendar("UTC"));
  if (!opened) _exit(2);
  std::vector<core::AppAggregate> apps;
  for (int i = 0; i < 20; ++i) apps.push_back(testAggregate(testApp(fmt::format("app{}", i)), i));
  for (long long minute = firstMinute;; minute += 60) {
    for (int second = 0; second < 60; second += 20) {
      now = static_cast<double>(minute + second);
      if (!(*opened)->record(testSnapshot(now, 10, apps))) _exit(3);
      if (second == 0 && minute > firstMinute) {
        const long long written = minute - 60;
        if (::write(report, &written, sizeof written) != sizeof written) _exit(4);
        // A minute every 50 ms: the reader looks between most of them.
        ::usleep(50'000);
      }
    }
  }
}

// The store's minute look at the file keeps the process's locks on the
// database and its shared memory, and nothing of it is opened but through
// SQLite.
TEST_F(HistoryStoreTest, TheMinuteLookAtTheFileKeepsTheProcesssLocks) {
  auto& running = openStore();
  for (int minute = 0; minute < 4; ++minute) {
    const double t = testNoon + minute * 60.0;
    setNow(t);
    ASSERT_TRUE(running.record(testSnapshot(t, 10, {testAggregate(testApp("editor"), 5)})));
  }
  EXPECT_GE(ombrelith::testing::posixLocksHeld(::getpid(), file()), 1) << "the database's lock was dropped";
  EXPECT_GE(ombrelith::testing::posixLocksHeld(::getpid(), file().string() + "-shm"), 1)
      << "the shared memory's lock was dropped";
  for (const char* suffix : {"", "-wal", "-shm"})
    EXPECT_TRUE(core::HeldFiles::isHeld(file().string() + suffix)) << suffix;
}

// Another program opens, reads and closes the file every few moments while
// minutes are written; then the writer is killed. The log is never deleted
// under the writer, each look sees the newest minute written before it, and
// every minute written is in the file.
TEST_F(HistoryStoreTest, AnotherProgramLookingInLeavesTheLogAndEveryMinuteInPlace) {
  int go[2], channel[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(channel), 0);
  const long long first = 1'772'452'800;
  // Forked before this process has the file open, so the writer's SQLite
  // inherits nothing of it.
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ::close(go[1]);
    ::close(channel[0]);
    minuteWriter(file(), first, go[0], channel[1]);
  }
  ::close(go[0]);
  ::close(channel[1]);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  std::set<long long> written;
  long long newest = -1;
  int looks = 0;
  std::vector<std::string> deleted;
  bool logMissing = false;
  while (written.size() < 60) {
    long long minute = 0;
    if (::read(channel[0], &minute, sizeof minute) != sizeof minute) break;
    written.insert(minute);
    newest = std::max(newest, minute);
    if (written.size() % 3 != 0) continue;
    // The newest minute reported is committed: a look now must see it.
    const auto seen = shellLook(file(), "SELECT MAX(t) FROM minute WHERE app = 0");
    ++looks;
    EXPECT_GE(seen, newest) << "a look after minute " << newest << " saw only " << seen;
    logMissing = logMissing || !std::filesystem::exists(file().string() + "-wal") ||
                 !std::filesystem::exists(file().string() + "-shm");
    for (auto& name : deletedHistoryFiles(writer)) deleted.push_back(std::move(name));
  }
  ::kill(writer, SIGKILL);
  int status = 0;
  ::waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own with " << WEXITSTATUS(status);
  long long minute = 0;
  while (::read(channel[0], &minute, sizeof minute) == sizeof minute) written.insert(minute);
  ::close(channel[0]);
  ::close(go[1]);

  ASSERT_GE(written.size(), 30u);
  EXPECT_GE(looks, 10);
  EXPECT_FALSE(logMissing) << "the log or the shared memory was deleted while the writer ran";
  EXPECT_TRUE(deleted.empty()) << "the writer wrote into " << deleted.front();
  SQLite::Database db(file().string(), SQLite::OPEN_READWRITE);
  EXPECT_EQ(db.execAndGet("PRAGMA quick_check").getString(), "ok");
  for (const long long key : written) {
    SQLite::Statement row(db, "SELECT COUNT(*) FROM minute WHERE app = 0 AND t = ?");
    row.bind(1, static_cast<std::int64_t>(key));
    ASSERT_TRUE(row.executeStep());
    EXPECT_EQ(row.getColumn(0).getInt(), 1) << "minute " << key << " was written but is missing";
  }
}

// Another program writes into the file and checkpoints it over and over,
// growing it, while minutes are written and the file looked at before each:
// its checkpoints leave the file shorter than its new header says for a
// moment, which is no damage.
TEST_F(HistoryStoreTest, AnotherProgramsWritesAndCheckpointsAreNoDamage) {
  {
    auto& made = openStore();
    ASSERT_TRUE(made.record(testSnapshot(testNoon, 10)));
    store_.reset();
  }
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::close(go[1]);
    char start = 0;
    if (::read(go[0], &start, 1) != 1) _exit(5);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) _exit(2);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS scratch (b BLOB)", nullptr, nullptr, nullptr);
    for (int round = 0;; ++round) {
      sqlite3_exec(db, "INSERT INTO scratch VALUES (randomblob(60000))", nullptr, nullptr, nullptr);
      if (round % 3 == 0) sqlite3_exec(db, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
      if (round % 40 == 39) sqlite3_exec(db, "DELETE FROM scratch", nullptr, nullptr, nullptr);
      ::usleep(2000);  // room for the store's own writes
    }
  }
  ::close(go[0]);
  auto opened = SQLiteHistoryStore::open(
      file(), 365, [this] { return clock_.now(); }, core::LocalCalendar("UTC"));
  ASSERT_TRUE(opened) << opened.error().message;
  auto& running = **opened;
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  int writtenMinutes = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  for (int minute = 1; std::chrono::steady_clock::now() < until; ++minute) {
    const double t = testNoon + minute * 60.0;
    setNow(t);
    // The other program's write lock may refuse a minute now and then.
    if (running.record(testSnapshot(t, 10, {testAggregate(testApp("editor"), 5)}))) ++writtenMinutes;
  }
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  ::close(go[1]);
  EXPECT_GT(writtenMinutes, 20);
  const auto notices = running.takeNotices();
  EXPECT_TRUE(notices.empty()) << "a notice of kind " << static_cast<int>(notices.front().kind);
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("history-damaged-")) << entry.path();
}

}  // namespace
}  // namespace ombrelith::history::testing
