#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Testing/LogCapture.h"
#include "LogFixtures.h"
#include "PrivateAPIs/UnlockLog.h"

namespace ombrelith::privateapis {
namespace unlock_log_tests {

using core::FailedUnlock;
using core::UnlockEvent;
using core::UnlockMethod;
using testing::utc;
using Kind = FailedUnlock::Kind;

// Differs from the next message only in the final digit: 1 records an unlock and uses up the
// pending attempt, 0 records nothing and leaves the attempt waiting.
const std::string unlocked = "-[LWScreenLock unlockTheScreen] entered, lockResult: 1";
const std::string stillLocked = "-[LWScreenLock unlockTheScreen] entered, lockResult: 0";
const std::string passwordAttempt = "-[LWScreenLock unlockWithPassword] | The current user is trying to unlock the screen";
// Raises only the authorized count. It names no method, so an unlock after it alone is still
// unknown.
const std::string authorized = "-[LoginWindowScreenSaverAuth checkAuthorization:] | Screensaver authorization succeeded";
const std::string noMatch = "APEventTouchIDNoMatch";

// Each argument is "1" or "0". LocalAuth is decisive when both are "1": the unlock counts as Touch
// ID and not as the watch.
std::string elsewhere(const std::string& localAuth, const std::string& continuity) {
  return "-[LWScreenLock authenticateUser] | username is provided elsewhere, LocalAuth " + localAuth +
         ", Continuity " + continuity;
}
// The code is text rather than a number so that cases can pass malformed ones, such as "--5" or an
// empty string.
std::string failed(const std::string& code) {
  return "-[LoginWindowScreenSaverAuth checkAuthorization:] | Screensaver authorization failed: " + code;
}

// 10:00:<seconds> on one day.
core::Date t(double seconds) { return utc(2026, 3, 14, 10, 0, 0) + core::ReferenceClock::duration(seconds); }

// An attempt explains an unlock up to and including 30 seconds later: from 0 to 30 gives password,
// from 0 to 31 gives unknown. Rule order matters too: a message holding both the password attempt
// and the unlock text counts as the unlock alone, and leaves no attempt pending.
TEST(UnlockLog, TheTally) {
  struct Entry {
    double second;
    std::string message;
  };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::vector<UnlockEvent> unlocks;
    std::vector<FailedUnlock> failures;
    // Cases that leave out this field and the next still assert them: no authorization counted,
    // and no attempt left over at the end.
    std::int64_t authorized = 0;
    std::optional<UnlockLog::Tally::Attempt> pending;
  } cases[] = {
      {"an unlock without an attempt", {{0, unlocked}}, {{t(0), UnlockMethod::unknown}}, {}},
      {"no unlock result, the attempt stays",
       {{0, passwordAttempt}, {5, stillLocked}},
       {},
       {},
       0,
       UnlockLog::Tally::Attempt{UnlockMethod::password, t(0)}},
      {"password, 30 seconds later", {{0, passwordAttempt}, {30, unlocked}}, {{t(30), UnlockMethod::password}}, {}},
      {"password, 31 seconds later", {{0, passwordAttempt}, {31, unlocked}}, {{t(31), UnlockMethod::unknown}}, {}},
      {"microsecond times, exactly 30 seconds apart",
       {{0.123456, passwordAttempt}, {30.123456, unlocked}},
       {{t(30.123456), UnlockMethod::password}},
       {}},
      {"the attempt is used once",
       {{0, passwordAttempt}, {1, unlocked}, {2, unlocked}},
       {{t(1), UnlockMethod::password}, {t(2), UnlockMethod::unknown}},
       {}},
      {"Touch ID", {{0, elsewhere("1", "0")}, {1, unlocked}}, {{t(1), UnlockMethod::touchID}}, {}},
      {"Touch ID wins over the watch", {{0, elsewhere("1", "1")}, {1, unlocked}}, {{t(1), UnlockMethod::touchID}}, {}},
      {"the watch", {{0, elsewhere("0", "1")}, {1, unlocked}}, {{t(1), UnlockMethod::appleWatch}}, {}},
      {"neither", {{0, elsewhere("0", "0")}, {1, unlocked}}, {{t(1), UnlockMethod::unknown}}, {}},
      {"a later attempt replaces the earlier",
       {{0, passwordAttempt}, {1, elsewhere("1", "0")}, {2, unlocked}},
       {{t(2), UnlockMethod::touchID}},
       {}},
      {"provided elsewhere without the markers sets nothing",
       {{0, passwordAttempt}, {1, "username is provided elsewhere, LocalAuth 1"}, {2, unlocked}},
       {{t(2), UnlockMethod::password}},
       {}},
      {"authorization succeeded counts and keeps the attempt",
       {{0, passwordAttempt}, {1, authorized}, {2, unlocked}},
       {{t(2), UnlockMethod::password}},
       {},
       1},
      {"cancelled: no failure, the attempt is gone",
       {{0, passwordAttempt}, {1, failed("-60006")}, {2, unlocked}},
       {{t(2), UnlockMethod::unknown}},
       {}},
      {"a wrong password", {{0, passwordAttempt}, {1, failed("-25293")}}, {}, {{t(1), Kind::password}}},
      {"a failure without an attempt", {{1, failed("-25293")}}, {}, {{t(1), Kind::other}}},
      {"a failure after Touch ID", {{0, elsewhere("1", "0")}, {1, failed("-25293")}}, {}, {{t(1), Kind::other}}},
      {"a failure with letters for its code", {{1, failed("unknown")}}, {}, {{t(1), Kind::other}}},
      {"Touch ID did not match, the attempt survives",
       {{0, passwordAttempt}, {1, noMatch}, {2, unlocked}},
       {{t(2), UnlockMethod::password}},
       {{t(1), Kind::touchID}}},
      {"the first matching rule wins",
       {{0, passwordAttempt + " " + unlocked}, {1, failed("-1") + " " + noMatch}},
       {{t(0), UnlockMethod::unknown}},
       {{t(1), Kind::other}}},
      {"other messages change nothing",
       {{0, passwordAttempt}, {1, "-[LWScreenLock lockTheScreen] screen locked"}},
       {},
       {},
       0,
       UnlockLog::Tally::Attempt{UnlockMethod::password, t(0)}},
  };
  for (const auto& c : cases) {
    // A fresh tally per case, since a pending attempt or a count carried over would change the
    // next case's result.
    UnlockLog::Tally tally;
    for (const auto& entry : c.entries) tally.record(entry.message, t(entry.second));
    // The tally keeps its lists in the order recorded, oldest first here, whereas parse returns
    // them newest first.
    EXPECT_EQ(tally.unlocks, c.unlocks) << c.name;
    EXPECT_EQ(tally.failures, c.failures) << c.name;
    EXPECT_EQ(tally.authorized, c.authorized) << c.name;
    EXPECT_EQ(tally.pending, c.pending) << c.name;
  }
}

// Zero and nothing mean different things: 0 is a failure message whose code cannot be read as a
// number, including one too large for 64 bits, while nullopt is a message that is no failure at
// all. Text after a space is ignored, so "-25293 (bad password)" gives -25293, but "5-5" gives 0.
TEST(UnlockLog, FailureCodes) {
  struct Case {
    std::string message;
    std::optional<std::int64_t> code;
  } cases[] = {
      {failed("-60006"), -60006},
      {failed("-25293 (bad password)"), -25293},
      {failed("7"), 7},
      {failed("-0"), 0},
      {failed(""), 0},
      {failed("letters"), 0},
      {failed("--5"), 0},
      {failed("5-5"), 0},
      {failed("-"), 0},
      {failed("99999999999999999999"), 0},
      {"Screensaver authorization failed:-60006", std::nullopt},
      {authorized, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(UnlockLog::failureCode(c.message), c.code) << c.message;
}

TEST(UnlockLog, ParsesTheLoginWindowsOutput) {
  // Entries are tallied in time order whatever the output's; the lists come
  // back newest first; a timestamp without its fraction is not read, and
  // does not count for the covered span.
  auto reading = UnlockLog::parse(testing::readFixture("log/unlocks-ndjson.txt"));
  // Stops the test here when there is no reading, because the lines below dereference it.
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->unlocks, (std::vector<UnlockEvent>{
                                  {utc(2026, 3, 12, 17, 0, 4), UnlockMethod::appleWatch},
                                  {utc(2026, 3, 10, 12, 14, 2, 300000), UnlockMethod::touchID},
                                  {utc(2026, 3, 10, 7, 59, 52, 500000), UnlockMethod::password},
                              }));
  EXPECT_EQ(reading->failures, (std::vector<FailedUnlock>{
                                   {utc(2026, 3, 11, 6, 30, 1), Kind::password},
                                   {utc(2026, 3, 10, 12, 14, 0), Kind::touchID},
                               }));
  // This is 2.5 seconds before the oldest unlock listed, so the span starts at an entry that is in
  // neither list.
  EXPECT_EQ(reading->coveredFrom, utc(2026, 3, 10, 7, 59, 50));
}

TEST(UnlockLog, ParseCases) {
  auto line = [](const std::string& time, const std::string& message) {
    return testing::ndjson("2026-03-14 " + time + "+0000", "%{public}s", message);
  };
  // Output with nothing usable gives an empty reading, not nullopt.
  EXPECT_EQ(UnlockLog::parse(""), core::UnlockLogReading{});
  EXPECT_EQ(UnlockLog::parse("not json\n[1]\n{\"eventMessage\":3}\n"), core::UnlockLogReading{});

  // Successful authorizations but no unlock recognised: unreadable.
  EXPECT_EQ(UnlockLog::parse(line("10:00:00.000000", authorized) + line("11:00:00.000000", authorized)), std::nullopt);
  // With one unlock recognised it reads.
  auto reading = UnlockLog::parse(line("10:00:00.000000", authorized) + line("10:00:01.000000", unlocked));
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->unlocks, (std::vector<UnlockEvent>{{utc(2026, 3, 14, 10, 0, 1), UnlockMethod::unknown}}));
  // Lines of other messages still tell how far back the log reaches.
  reading = UnlockLog::parse(line("09:00:00.000000", stillLocked));
  ASSERT_TRUE(reading);
  EXPECT_TRUE(reading->unlocks.empty());
  EXPECT_EQ(reading->coveredFrom, utc(2026, 3, 14, 9, 0, 0));
  // Equal times keep the output's order: the attempt comes first here.
  reading = UnlockLog::parse(line("10:00:00.000000", passwordAttempt) + line("10:00:00.000000", unlocked));
  ASSERT_TRUE(reading);
  // Were the two entries swapped, the unlock would come out as unknown.
  EXPECT_EQ(reading->unlocks, (std::vector<UnlockEvent>{{utc(2026, 3, 14, 10, 0, 0), UnlockMethod::password}}));
}

TEST(UnlockLog, RunsTheToolOverTheDays) {
  // Pins the predicate's length, so an edit that changes it must update this number as well.
  EXPECT_EQ(UnlockLog::predicate.size(), 337u);
  testing::TestFolder folder;
  const auto tool = testing::fakeLogTool(folder, "log/unlocks-ndjson.txt");

  const auto until = utc(2026, 3, 14, 12, 0, 0);
  auto reading = UnlockLog::read(30, until, tool.native());
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->unlocks.size(), 3u);
  // Thirty days before 14 March 2026 is 12 February: 14 days back to 28 February, then 16 more.
  // The time of day stays at 12:00.
  EXPECT_EQ(testing::passedArguments(folder), logShowArguments(utc(2026, 2, 12, 12, 0, 0), until, UnlockLog::predicate));

  // A tool that fails answers nothing.
  std::ofstream(tool, std::ios::trunc) << "#!/bin/sh\nexit 1\n";
  // Truncating the existing script keeps its permission bits, so it can still be run. Its exit
  // status of 1 must give nullopt, which callers can tell from an empty reading.
  EXPECT_EQ(UnlockLog::read(30, until, tool.native()), std::nullopt);
}

TEST(UnlockLog, ThisMachinesLog) {
  // Where the tool is missing the live read answers nothing; where it is
  // there it answers.
  auto now = core::ReferenceClock::now();
  auto answer = UnlockLog::read(1, now);
  // Only the presence of an answer is compared, as the entries depend on the machine. Where the
  // tool exists, a failed run fails this test.
  EXPECT_EQ(answer.has_value(), std::filesystem::exists(logToolPath)) << logToolPath;
}

}  // namespace unlock_log_tests
}  // namespace ombrelith::privateapis
