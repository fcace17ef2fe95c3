// The built program recording for real: started offscreen with a home of its
// own, stopped by SIGTERM once its history holds a snapshot, its history file
// then checked read-only.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ProgramEnvironment.h"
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

}  // namespace recording_run_tests
}  // namespace ombrelith::shell
