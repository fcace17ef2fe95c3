// The built program recording for real: started offscreen with a home of its
// own, stopped by SIGTERM once its history holds a snapshot, its history file
// then checked read-only; and recording while another program reads its
// history every few seconds, then killed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "History/SQLiteHistoryStore.h"
#include "Ombrelith/Intents.h"
#include "ProgramEnvironment.h"
#include "Testing/ProcessLocks.h"
#include "Testing/TestFolder.h"

namespace ombrelith::shell {
namespace recording_run_tests {

// One read-only look into a history file; nothing when the file is not
// there or cannot be read (yet).
std::optional<std::string> historyAnswer(const std::filesystem::path& file, const char* query) {
  if (!std::filesystem::exists(file)) return std::nullopt;
  sqlite3* db = nullptr;
  std::optional<std::string> answer;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(statement, 0);
      answer = text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return answer;
}

std::int64_t historyCount(const std::filesystem::path& file, const char* query) {
  auto answer = historyAnswer(file, query);
  return answer ? std::stoll(*answer) : -1;
}

class OmbrelithRecordingRun : public ::testing::Test {
 protected:
  testing::TestFolder home;
  std::filesystem::path runtime = home / "run";
  std::filesystem::path historyFile = home / "data" / "Ombrelith" / "history.sqlite";

  void SetUp() override {
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
  }

  QProcessEnvironment environment() const {
    return testing_support::programEnvironment(home.path(), runtime);
  }

  static bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
      if (deadline.hasExpired()) return false;
      QThread::msleep(200);
    }
    return true;
  }

  // Starts the app in the mode asked, waits for `ready`, then ends it with
  // SIGTERM; its exit code, or -1 when it did not end by itself.
  int runUntil(bool demonstration, const std::function<bool()>& ready, bool* becameReady) {
    QProcess app;
    app.setProcessEnvironment(environment());
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(OMBRELITH_PROGRAM, {"--background", "-simulatedData", demonstration ? "true" : "false"});
    if (!app.waitForStarted()) return -1;
    // A minute is written when it ends: allow for a whole one and a slow
    // sanitized start.
    *becameReady = waitFor([&] { return app.state() == QProcess::Running && ready(); }, 150'000);
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    if (!app.waitForFinished(60'000)) {
      app.kill();
      app.waitForFinished();
      return -1;
    }
    return app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
  }
};

TEST_F(OmbrelithRecordingRun, RecordsLiveThenRunsTheDemonstrationInMemoryAndQuitsCleanlyOnSigterm) {
  const char* minutes = "SELECT count(*) FROM minute";
  bool recorded = false;
  EXPECT_EQ(runUntil(
                false, [&] { return historyCount(historyFile, minutes) > 0; }, &recorded),
            0);
  ASSERT_TRUE(recorded) << "no minute reached " << historyFile;
  // Closed cleanly: the file opens, is whole, and keeps what was written.
  EXPECT_EQ(historyAnswer(historyFile, "PRAGMA quick_check"), "ok");
  const auto liveMinutes = historyCount(historyFile, minutes);
  EXPECT_GT(liveMinutes, 0);
  EXPECT_EQ(historyCount(historyFile, "SELECT count(*) FROM network_change WHERE kind = 'asleep'"), 1);

  // The demonstration records in memory: its simulated minutes never reach
  // the file, and it quits as cleanly.
  bool demonstrated = false;
  const auto controls = home / "data" / "Ombrelith" / "Group" / "controls.json";
  std::filesystem::remove(controls);
  EXPECT_EQ(runUntil(
                true, [&] { return std::filesystem::exists(controls); }, &demonstrated),
            0);
  EXPECT_TRUE(demonstrated);
  QThread::msleep(3000);
  EXPECT_EQ(historyAnswer(historyFile, "PRAGMA quick_check"), "ok");
  EXPECT_EQ(historyCount(historyFile, minutes), liveMinutes);
}

// The newest minute of the whole machine, as the sqlite3 shell reads it:
// opened for writing as well, read, closed (a connection that closes as the
// file's last user checkpoints and deletes the log). -1 when there is none.
std::int64_t shellNewestMinute(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return -1;
  sqlite3* db = nullptr;
  std::int64_t newest = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT MAX(t) FROM minute WHERE app = 0", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
      newest = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return newest;
}

// The newest minute as the intents read it, on a read-only store of their
// own opened for the look.
std::int64_t intentNewestMinute(const std::filesystem::path& file, std::int64_t after) {
  auto store = openIntentHistory(file);
  if (!store) return -1;
  const auto now = core::ReferenceClock::now();
  auto rows = store->tierRows(history::Tier::minute, core::Metric::cpu, "*",
                              core::ReferenceClock::fromUnixSeconds(static_cast<double>(after)), now);
  if (!rows || rows->empty()) return -1;
  return static_cast<std::int64_t>(std::llround(core::ReferenceClock::toUnixSeconds(rows->back().start)));
}

// What of the history's files a process has open though they were deleted.
std::vector<std::string> deletedHistoryFiles(pid_t pid) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    const auto target = std::filesystem::read_symlink(entry.path(), unreadable).string();
    if (target.find("history.sqlite") != std::string::npos && target.ends_with(" (deleted)")) found.push_back(target);
  }
  return found;
}

// Another program reads the history every few seconds, as the sqlite3 shell
// does, while the app records; then the app is killed. The log and shared
// memory are never deleted under it, the app keeps its lock on the file, a
// second reader (the intents' own) sees each newest minute as the first
// does, each minute is there within a minute and a little after the one
// before, and every minute seen is in the file after the kill. Real minutes:
// about two and a half of them.
TEST_F(OmbrelithRecordingRun, AnotherProgramReadingTheHistoryLosesNoMinuteWhenTheAppIsKilled) {
  QProcess app;
  app.setProcessEnvironment(environment());
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(OMBRELITH_PROGRAM, {"--background", "-simulatedData", "false"});
  ASSERT_TRUE(app.waitForStarted());
  const auto pid = static_cast<pid_t>(app.processId());
  const std::string wal = historyFile.string() + "-wal", shm = historyFile.string() + "-shm";

  std::set<std::int64_t> seen;
  std::set<std::string> problems;  // each told once
  int intentLooks = 0;
  auto lastNew = std::chrono::steady_clock::now();
  const auto deadline = lastNew + std::chrono::seconds(200);
  // A minute is written as the next begins, at the app's next snapshot:
  // a new one every minute, give or take the app's ticks.
  constexpr auto newMinuteWithin = std::chrono::seconds(80);
  while (app.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline) {
    QThread::msleep(3000);
    const auto newest = shellNewestMinute(historyFile);
    if (newest < 0) continue;
    if (!std::filesystem::exists(wal) || !std::filesystem::exists(shm))
      problems.insert("the log or the shared memory was deleted while the app ran");
    for (auto& name : deletedHistoryFiles(pid)) problems.insert("the app writes into " + name);
    if (ombrelith::testing::posixLocksHeld(pid, historyFile) == 0)
      problems.insert("the app holds no lock on the history");
    const auto byIntents = intentNewestMinute(historyFile, newest - 3600);
    // (A look the intents' store could not take at all is no stale one.)
    if (byIntents >= 0) ++intentLooks;
    if (byIntents >= 0 && byIntents < newest)
      problems.insert("the intents saw minute " + std::to_string(byIntents) + " after " + std::to_string(newest));
    const bool fresh = seen.insert(newest).second;
    const auto now = std::chrono::steady_clock::now();
    if (fresh) {
      lastNew = now;
    } else if (now - lastNew > newMinuteWithin) {
      problems.insert("no minute after " + std::to_string(newest) + " reached the readers");
      break;
    }
    // Two minutes written after the app's first look at its file.
    if (seen.size() >= 2 && *seen.rbegin() - *seen.begin() >= 60) break;
  }
  ::kill(pid, SIGKILL);
  app.waitForFinished(30'000);
  for (const auto& problem : problems) ADD_FAILURE() << problem;
  ASSERT_GE(seen.size(), 2u) << "the app did not record two minutes in time";
  EXPECT_GE(intentLooks, 2) << "the intents' store never answered";

  EXPECT_EQ(historyAnswer(historyFile, "PRAGMA quick_check"), "ok");
  for (const auto minute : seen) {
    const auto query = "SELECT count(*) FROM minute WHERE app = 0 AND t = " + std::to_string(minute);
    EXPECT_EQ(historyCount(historyFile, query.c_str()), 1) << "minute " << minute << " was seen but is lost";
  }
}

}  // namespace recording_run_tests
}  // namespace ombrelith::shell
