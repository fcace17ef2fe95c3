/*
 * Forks a process that records history into a file, kills it with SIGKILL at a random moment, then
 * checks the file from the parent. The writer sends each finished minute's key through a pipe, so
 * the parent knows which rows must have survived. One file serves all rounds, so each new writer
 * opens what the killed one left.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "HistoryTestSupport.h"

namespace ombrelith::history {
namespace history_crash_tests {

using testing::testAggregate;
using testing::testApp;
using testing::testSnapshot;

// Records minute after minute until killed; after each minute is written it
// reports that minute's key on the pipe.
[[noreturn]] void crashWriter(const std::filesystem::path& file, long long firstMinute, int report) {
  // The store's clock reads this variable by reference, so it is set before the store is created
  // and moved on before each sample.
  double now = static_cast<double>(firstMinute);
  auto opened = SQLiteHistoryStore::create(
      file, 365, [&] { return testing::unixDate(now); }, core::LocalCalendar("UTC"));
  if (!opened) _exit(2);
  std::vector<core::AppAggregate> apps;
  for (int i = 0; i < 40; ++i) apps.push_back(testAggregate(testApp(fmt::format("app{}", i)), i));
  for (long long minute = firstMinute;; minute += 60) {
    for (int second = 0; second < 60; second += 20) {
      now = static_cast<double>(minute + second);
      if (!(*opened)->record(testSnapshot(now, 10, apps))) _exit(3);
      if (second == 0 && minute > firstMinute) {
        // A minute is written once the next one begins: the sample at 1'772'452'860 completes
        // minute 1'772'452'800, whose key is reported only after record succeeds.
        const long long written = minute - 60;
        if (::write(report, &written, sizeof written) != sizeof written) _exit(4);
      }
    }
  }
}

TEST(HistoryCrashSafety, AKilledWriterLeavesASoundFileWithEveryWrittenMinute) {
  ombrelith::testing::TestFolder folder;
  const auto file = folder / "history.sqlite";
  std::mt19937 random(20260302);
  std::uniform_int_distribution<int> pause(0, 80'000);
  std::set<long long> written;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const long long first = 1'772'452'800 + round * 3600;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(channel[0]);
      // Never returns, so the child can't run on into the parent's checks or remove the shared
      // folder.
      crashWriter(file, first, channel[1]);
    }
    ::close(channel[1]);
    // Once the writer is under way, kill it at a random moment.
    long long minute = 0;
    if (::read(channel[0], &minute, sizeof minute) == sizeof minute) written.insert(minute);
    ::usleep(static_cast<useconds_t>(pause(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // An early exit gives 2, 3 or 4 for a failed open, record or report. With the child gone, the
    // read loop below drains the leftover keys and then meets end of file.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own with " << WEXITSTATUS(status);
    while (::read(channel[0], &minute, sizeof minute) == sizeof minute) written.insert(minute);
    ::close(channel[0]);

    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
    EXPECT_EQ(db.execAndGet("PRAGMA quick_check").getString(), "ok");
    // Keys from earlier rounds are checked again, so a later crash must not lose them either.
    for (const long long key : written) {
      SQLite::Statement row(db, "SELECT samples FROM minute WHERE app = 0 AND t = ?");
      row.bind(1, static_cast<std::int64_t>(key));
      ASSERT_TRUE(row.executeStep()) << "minute " << key << " was reported written but is missing";
      // Samples at seconds 0, 20 and 40 make three.
      EXPECT_EQ(row.getColumn(0).getInt(), 3);
    }
  }
  EXPECT_GE(written.size(), 16u);  // every writer got minutes written before its kill
}

}  // namespace history_crash_tests
}  // namespace ombrelith::history
