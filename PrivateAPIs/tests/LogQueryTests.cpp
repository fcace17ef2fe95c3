/*
 * Checks the steps of a log query: the date text, the command line built from it, the run of the
 * tool and the parsing of its ndjson output into LogLine values. The text steps are compared with
 * tables of cases and a fixture file. The RunLog fixture mostly runs /bin/sh in the tool's place
 * and captures the log, so failures can be matched with their messages. The two directions differ
 * on fractions of a second: dates given to the tool carry none, while timestamps read from it must
 * have six digits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "Core/Foundation/Clock.h"
#include "LogFixtures.h"
#include "PrivateAPIs/LogQuery.h"
#include "Testing/LogCapture.h"

namespace ombrelith::privateapis {
namespace log_query_tests {

using namespace std::chrono;

using testing::readFixture;
using testing::utc;

// Fractions are cut off, not rounded: 53.999 seconds gives 53, and the last microsecond of the
// year stays in December. The offset is the one in force on that date, so Berlin has +0100 in
// March and +0200 in July.
TEST(LogQuery, DateTextInTheZoneWithoutFractions) {
  struct Case {
    const char* zone;
    core::Date date;
    const char* text;
  } cases[] = {
      {"Europe/Berlin", utc(2026, 3, 14, 8, 26, 53, 999000), "2026-03-14 09:26:53+0100"},
      {"Europe/Berlin", utc(2026, 7, 1, 12, 0, 0), "2026-07-01 14:00:00+0200"},
      {"America/New_York", utc(2026, 1, 15, 5, 0, 0, 500000), "2026-01-15 00:00:00-0500"},
      {"Asia/Kolkata", utc(2026, 3, 14, 0, 0, 0), "2026-03-14 05:30:00+0530"},
      {"UTC", utc(2026, 12, 31, 23, 59, 59, 999999), "2026-12-31 23:59:59+0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(logDateText(c.date, core::LocalCalendar(c.zone)), c.text) << c.zone;
}

TEST(LogQuery, TheCommandLineEveryReaderBuilds) {
  core::LocalCalendar berlin("Europe/Berlin");
  // Both bounds are written in the calendar's zone, so 08:00 UTC becomes 09:00:00+0100. The
  // predicate stays one argument, with its spaces and quotes.
  auto arguments = logShowArguments(utc(2026, 3, 13, 8, 0, 0), utc(2026, 3, 14, 8, 0, 0),
                                    "subsystem == \"com.apple.loginwindow.logging\"", berlin);
  EXPECT_EQ(arguments, (std::vector<std::string>{"show", "--style", "ndjson", "--start", "2026-03-13 09:00:00+0100",
                                                 "--end", "2026-03-14 09:00:00+0100", "--predicate",
                                                 "subsystem == \"com.apple.loginwindow.logging\""}));
}

// The offset is subtracted to reach UTC and may change the day: 23:59:59 at -0800 is 07:59:59 on
// the next day, and midnight of 29 February at +0530 is 18:30 on the 28th. The whole text has to
// match, so even a trailing space is refused.
TEST(LogQuery, TimestampsInExactlyTheToolsForm) {
  struct Case {
    const char* text;
    std::optional<core::Date> date;
  } cases[] = {
      {"2026-03-14 09:26:53.123456+0100", utc(2026, 3, 14, 8, 26, 53, 123456)},
      {"2026-03-14 23:59:59.999999-0800", utc(2026, 3, 15, 7, 59, 59, 999999)},
      {"2024-02-29 00:00:00.000000+0530", utc(2024, 2, 28, 18, 30, 0)},
      {"2026-02-29 00:00:00.000000+0000", std::nullopt},  // no such day
      {"2026-13-01 00:00:00.000000+0000", std::nullopt},
      {"2026-03-14 24:00:00.000000+0000", std::nullopt},
      {"2026-03-14 09:26:53+0100", std::nullopt},      // no fraction
      {"2026-03-14 09:26:53.123+0100", std::nullopt},  // fraction too short
      {"2026-03-14 09:26:53.123456Z", std::nullopt},
      {"2026-03-14 09:26:53.123456+01:00", std::nullopt},
      {"2026-03-14T09:26:53.123456+0100", std::nullopt},
      {"2026-03-14 09:26:53.12345a+0100", std::nullopt},
      {"2026-03-14 09:26:53.123456+0100 ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLogTimestamp(c.text), c.date) << c.text;
}

TEST(LogQuery, LinesOfTheToolsOutput) {
  // Empty lines, lines that are no JSON object and a line cut short are
  // skipped; the closing summary object is a line without the fields.
  const std::vector<LogLine> expected{
      {utc(2026, 3, 14, 8, 26, 53, 123456), "Unlocked with Touch ID", "Unlocked with %{public}s"},
      {utc(2026, 3, 15, 7, 59, 59, 999999), "Presenting \"Build finished\" for com.example.editor",
       "Presenting %{public}@ for %{public}@"},
      {utc(2026, 3, 15, 8, 0, 0, 1), "Sensor indicator changed: camera on", std::nullopt},
      {std::nullopt, "Unlock attempt failed", "Unlock attempt failed"},  // timestamp without fraction
      {utc(2026, 3, 15, 8, 1, 3, 500000), std::nullopt, std::nullopt},   // null and a number
      {std::nullopt, std::nullopt, std::nullopt},                        // {"count":6,"finished":1}
  };
  // Fields fail one by one: a bad timestamp or a null message leaves that field empty and keeps
  // the line.
  EXPECT_EQ(logLines(readFixture("log/show-ndjson.txt")), expected);
  EXPECT_TRUE(logLines("").empty());
  EXPECT_TRUE(logLines("\n\n\n").empty());
  // An object without any of the fields still makes a line, hence two.
  EXPECT_EQ(logLines("{}\n{\"eventMessage\":\"x\"}").size(), 2u);  // the last line needs no newline
}

class RunLog : public ::testing::Test {
 protected:
  testing::LogCapture log{"privateapis", "sensor-indicators"};
  // The timeout is in seconds. The default is long enough that these short scripts meet a limit
  // just where a test passes a smaller one.
  std::optional<std::string> shell(const std::string& script, double timeout = 10) {
    return runLog("/bin/sh", {"-c", script}, timeout);
  }
};

TEST_F(RunLog, OutputOfAToolThatSucceeded) {
  EXPECT_EQ(shell("printf '{\"a\":1}\\n{\"b\":2}\\n'"), "{\"a\":1}\n{\"b\":2}\n");
  EXPECT_EQ(shell("exit 0"), "");  // empty, not nothing: the readers answer an empty list
  // Far more than a pipe holds by default, so the output has to be read while the tool is still
  // running. The bytes are all NUL, which must not cut the text short.
  EXPECT_EQ(shell("head -c 3000000 /dev/zero")->size(), 3000000u);
  // The limit is on the end of the output: a late exit after it still counts.
  EXPECT_EQ(shell("echo done; exec >&-; sleep 0.6; exit 0", 0.3), "done\n");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(RunLog, FailuresAnswerNothingAndSayWhy) {
  auto start = core::ContinuousClock::now();
  EXPECT_EQ(shell("echo partial; sleep 30", 0.3), std::nullopt);  // partial output is dropped
  // A limit that is not a number must not turn into an endless wait; it ends like one that ran
  // out, with the same message.
  EXPECT_EQ(shell("sleep 30", std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  // Either sleep alone would take 30 seconds, so this bound shows that neither was waited for.
  EXPECT_LT(duration<double>(core::ContinuousClock::now() - start).count(), 8);
  EXPECT_EQ(shell("echo '{}'; exit 3"), std::nullopt);
  EXPECT_EQ(shell("kill -TERM $$"), std::nullopt);
  EXPECT_EQ(runLog("/nonexistent/log", {"show"}, 10), std::nullopt);
  // Messages come in the order of the calls. The number after "failed" is the exit status, 3, or
  // the signal that ended the tool, 15 for SIGTERM. The text says "log show" even though /bin/sh
  // ran.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"log show took too long", "log show took too long", "log show failed: 3",
                                      "log show failed: 15", "Can't run log: No such file or directory"}));
}

TEST_F(RunLog, ThisMachinesLogTool) {
  // The expected failure to start holds just where the tool is absent.
  if (std::filesystem::exists(logToolPath)) GTEST_SKIP() << "this system has a log tool at " << logToolPath;
  auto now = core::ReferenceClock::now();
  EXPECT_EQ(runLog(std::string(logToolPath), logShowArguments(now - hours(1), now, "subsystem == \"x\""), 20),
            std::nullopt);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Can't run log: No such file or directory"});
}

}  // namespace log_query_tests
}  // namespace ombrelith::privateapis
