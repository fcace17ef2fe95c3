/*
 * Turns log output, given as ndjson text, into notification events and checks the result. A
 * delivery record supplies the time and the app, and an outcome with the same uuid and the flag
 * true makes that record count. The first tests hand text straight to the parser, next comes the
 * reading of a single record message, and the last three go through the log tool: a fake one that
 * serves the fixture, a path that doesn't exist and the machine's own. An empty list means a
 * reading in which nothing counts, while nullopt means no answer, and the cases keep the two
 * apart.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Testing/LogCapture.h"
#include "LogFixtures.h"
#include "PrivateAPIs/NotificationLog.h"

namespace ombrelith::privateapis {
namespace notification_log_tests {

using core::NotificationEvent;
using testing::ndjson;
using testing::utc;

// The format string is judged apart from the message: in the cases below a delivery format that
// lacks its ending, or has an unknown one, makes the whole parse nullopt, even though the message
// itself is well formed.
const std::string deliveryAsk = "Delivering %{public}s to %{public}s: askBeforePresenting: %{bool}d";
const std::string deliveryQuiet = "Delivering %{public}s to %{public}s without presenting.";
const std::string outcomeFormat = "actually deliver %{public}s: deliveredChanged: %{bool}d";

// The line of a delivery record at 09:00:<second> UTC.
std::string delivered(int second, const std::string& app, const std::string& uuid,
                      const std::string& format = deliveryAsk) {
  // Seconds below 10 get a zero in front so that the time keeps its width: 5 gives
  // 09:00:05.000000+0000. Nothing carries over into the minute, so the second must stay within 0
  // to 59.
  return ndjson("2026-03-14 09:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) + ".000000+0000",
                format, "Delivering <NotificationRecord app:\"" + app + "\" uuid:\"" + uuid + "\" open:0> to <x>");
}

// The line of an outcome at 09:01:<second> UTC, a minute after the delivery records, so an event
// that wrongly took its time from the outcome would not equal at(). The flag is free text, which
// lets a case pass a wording such as YES.
std::string outcome(int second, const std::string& uuid, const std::string& flag) {
  return ndjson("2026-03-14 09:01:" + std::string(second < 10 ? "0" : "") + std::to_string(second) + ".000000+0000",
                outcomeFormat, "actually deliver " + uuid + ": deliveredChanged: " + flag);
}

// The time of a record that delivered() makes for the same second; the two must agree on day, hour
// and minute.
core::Date at(int second) { return utc(2026, 3, 14, 9, 0, second); }

TEST(NotificationLog, ParsesTheDaemonsOutput) {
  // The late-confirmed website notification sorts by its delivery record;
  // the Music record was not delivered, the Mail record never settled, and
  // the record delivered twice counts once with its later record.
  const std::vector<NotificationEvent> expected{
      {utc(2026, 3, 14, 8, 0, 0, 250000), std::string(NotificationEvent::website)},
      {utc(2026, 3, 14, 8, 0, 1, 100000), "com.apple.iCal"},
      {utc(2026, 3, 14, 8, 5, 9), "com.tinyspeck.slackmacgap"},
  };
  // A nullopt from parse() fails here just as a different list does, and the order of the events
  // counts.
  EXPECT_EQ(NotificationLog::parse(testing::readFixture("log/notifications-ndjson.txt")), expected);
}

// Several rows pin down a threshold of three: three delivery records without an outcome, three
// outcomes without a record, or three true outcomes of which none finds its record give nullopt.
// Two records alone, or two unmatched true outcomes, still give an empty list.
TEST(NotificationLog, ParseCases) {
  using Events = std::vector<NotificationEvent>;
  struct Case {
    const char* name;
    // The order of the joined lines can matter. In the row with equal times the records come as
    // b.app, then a.app, but the outcome of U2 precedes that of U1, so a.app is expected first.
    std::string output;
    // Events{} and nullopt are different claims: the first accepts the output and finds nothing
    // that counts, the second refuses the output as a whole.
    std::optional<Events> events;
  } cases[] = {
      {"empty output", "", Events{}},
      {"delivered", delivered(1, "com.apple.iCal", "U1") + outcome(30, "U1", "true"),
       Events{{at(1), "com.apple.iCal"}}},
      {"not delivered", delivered(1, "com.apple.iCal", "U1") + outcome(30, "U1", "false"), Events{}},
      {"no outcome in the window", delivered(1, "com.apple.iCal", "U1"), Events{}},
      {"false, then true", delivered(1, "a.b", "U1") + outcome(1, "U1", "false") + outcome(2, "U1", "true"),
       Events{{at(1), "a.b"}}},
      {"the later record of a uuid counts",
       delivered(1, "com.old", "U1") + delivered(5, "com.new", "U1", deliveryQuiet) + outcome(1, "U1", "true"),
       Events{{at(5), "com.new"}}},
      {"two outcomes, one event",
       delivered(1, "a.b", "U1") + outcome(1, "U1", "true") + outcome(2, "U1", "true"), Events{{at(1), "a.b"}}},
      {"an outcome whose record lies before the window", outcome(1, "U0", "true"), Events{}},
      {"system centre", delivered(1, "_SYSTEM_CENTER_:com.apple.Music", "U1") + outcome(1, "U1", "true"),
       Events{{at(1), "com.apple.Music"}}},
      {"system centre alone", delivered(1, "_SYSTEM_CENTER_:", "U1") + outcome(1, "U1", "true"), std::nullopt},
      {"empty app", delivered(1, "", "U1"), std::nullopt},
      {"website", delivered(1, "_WEB_CENTER_:https://news.example", "U1") + outcome(1, "U1", "true"),
       Events{{at(1), "_website"}}},
      {"website, nothing after the prefix", delivered(1, "_WEB_CENTER_:", "U1") + outcome(1, "U1", "true"),
       Events{{at(1), "_website"}}},
      {"events sorted by delivery, not outcome",
       delivered(9, "late.app", "U1") + delivered(2, "early.app", "U2") + outcome(1, "U1", "true") +
           outcome(2, "U2", "true"),
       Events{{at(2), "early.app"}, {at(9), "late.app"}}},
      {"equal times keep the outcome order",
       delivered(3, "b.app", "U1") + delivered(3, "a.app", "U2") + outcome(1, "U2", "true") +
           outcome(2, "U1", "true"),
       Events{{at(3), "a.app"}, {at(3), "b.app"}}},
      {"two records, no outcome", delivered(1, "a.b", "U1") + delivered(2, "a.b", "U2"), Events{}},
      {"three records, no outcome", delivered(1, "a.b", "U1") + delivered(2, "a.b", "U2") + delivered(3, "a.b", "U3"),
       std::nullopt},
      {"three outcomes, no record", outcome(1, "U1", "false") + outcome(2, "U2", "true") + outcome(3, "U3", "true"),
       std::nullopt},
      {"three delivered outcomes matching nothing",
       delivered(1, "a.b", "U9") + outcome(1, "U1", "true") + outcome(2, "U2", "true") + outcome(3, "U3", "true"),
       std::nullopt},
      {"two delivered outcomes matching nothing",
       delivered(1, "a.b", "U9") + outcome(1, "U1", "true") + outcome(2, "U2", "true"), Events{}},
      {"a delivery format without its ending", delivered(1, "a.b", "U1", "Delivering %{public}s to %{public}s"),
       std::nullopt},
      {"a delivery format with an unknown ending",
       delivered(1, "a.b", "U1", "Delivering %{public}s to %{public}s, and then some"), std::nullopt},
      {"a delivery record without a uuid",
       ndjson("2026-03-14 09:00:01.000000+0000", deliveryAsk, "Delivering <NotificationRecord app:\"a.b\">"),
       std::nullopt},
      {"an outcome without its separator",
       ndjson("2026-03-14 09:00:01.000000+0000", outcomeFormat, "actually deliver U1 deliveredChanged: true"),
       std::nullopt},
      {"an outcome of another wording",
       ndjson("2026-03-14 09:00:01.000000+0000", outcomeFormat, "will deliver U1: deliveredChanged: true"),
       std::nullopt},
      {"an outcome flag of another wording", delivered(1, "a.b", "U1") + outcome(1, "U1", "YES"), std::nullopt},
      {"lines without a format string or time are skipped",
       ndjson("2026-03-14 09:00:01.000000+0000", std::nullopt, "Delivering nonsense") +
           ndjson("2026-03-14 09:00:01+0000", deliveryAsk, "Delivering nonsense") + "{\"formatString\":1}\n" +
           ndjson("2026-03-14 09:00:01.000000+0000", "Presenting %{public}@", "Presenting x"),
       Events{}},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and the name tells which row it was.
  for (const auto& c : cases) EXPECT_EQ(NotificationLog::parse(c.output), c.events) << c.name;
}

// Takes one message apart without its ndjson line or format string. The centre prefixes are
// resolved here already, so a Delivery holds the app name that the events use. An empty app or
// uuid gives nullopt, but a uuid without a closing quote runs to the end of the message.
TEST(NotificationLog, DeliveryRecordMessages) {
  using D = NotificationLog::Delivery;
  struct Case {
    std::string message;
    std::optional<D> delivery;
  } cases[] = {
      {"Delivering <NotificationRecord app:\"com.apple.iCal\" ident:\"x\" uuid:\"4F5E\" open:0>", D{"com.apple.iCal", "4F5E"}},
      {"Delivering <NotificationRecord app:\"a.b\" uuid:\"4F5E-no-closing-quote", D{"a.b", "4F5E-no-closing-quote"}},
      {"Delivering <NotificationRecord app:\"_SYSTEM_CENTER_:com.apple.Music\" uuid:\"U\"", D{"com.apple.Music", "U"}},
      {"Delivering <NotificationRecord app:\"_WEB_CENTER_:https://x.example\" uuid:\"U\"", D{"_website", "U"}},
      {"Delivering <NotificationRecord app:\"_SYSTEM_CENTER_:\" uuid:\"U\"", std::nullopt},
      {"Delivering <NotificationRecord app:\"\" uuid:\"U\"", std::nullopt},
      {"Delivering <NotificationRecord app:\"a.b\" uuid:\"\"", std::nullopt},
      {"Delivering <NotificationRecord app:\"a.b\" uuid:U", std::nullopt},  // no quote after the marker
      // The app ends at its first quote, and the uuid marker is found from the
      // app's start: here they share that quote.
      {"Delivering <NotificationRecord app:\"a.b uuid:\"U\"", D{"a.b uuid:", "U"}},
      {"Delivering <NotificationRecord app:\"a.b", std::nullopt},
      {"Delivering <NotificationRecord app:a.b uuid:\"U\"", std::nullopt},
      {"delivering <NotificationRecord app:\"a.b\" uuid:\"U\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NotificationLog::delivery(c.message), c.delivery) << c.message;
}

TEST(NotificationLog, RunsTheToolWithItsPredicate) {
  testing::TestFolder folder;
  const auto tool = testing::fakeLogTool(folder, "log/notifications-ndjson.txt");

  // The window spans the fixture's three events, at 08:00:00.25, 08:00:01.1 and 08:05:09.
  const auto from = utc(2026, 3, 14, 8, 0, 0), to = utc(2026, 3, 14, 9, 0, 0);
  auto events = NotificationLog::events(from, to, tool.native());
  // Must stop the test on failure, because the next line dereferences the optional.
  ASSERT_TRUE(events);
  EXPECT_EQ(events->size(), 3u);

  // Both sides rest on logShowArguments(), so this shows that the window and the predicate are
  // handed on unchanged; the text of the predicate is pinned separately below.
  EXPECT_EQ(testing::passedArguments(folder), logShowArguments(from, to, NotificationLog::predicate));
  EXPECT_EQ(NotificationLog::predicate,
            "subsystem == \"com.apple.unc\" AND category == \"application\" AND process == \"usernoted\" AND "
            "(eventMessage BEGINSWITH \"Delivering <NotificationRecord\" OR eventMessage BEGINSWITH \"actually "
            "deliver \")");
}

TEST(NotificationLog, WithoutTheToolNothingSaidOnce) {
  // The line about a missing tool is expected under the category sensor-indicators for the
  // notification log too.
  testing::LogCapture log{"privateapis", "sensor-indicators"};
  // Each path is said once per process: a fresh one for each run of the test.
  static int run = 0;
  const std::string tool = "/nonexistent/notification-log-" + std::to_string(++run) + "/log";
  auto now = core::ReferenceClock::now();
  EXPECT_EQ(NotificationLog::events(now - std::chrono::hours(1), now, tool), std::nullopt);
  // The second call must still answer nullopt, but may add no line: the check below compares the
  // complete list of lines.
  EXPECT_EQ(NotificationLog::events(now - std::chrono::hours(1), now, tool), std::nullopt);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"The log tool " + tool +
                                                  " is unavailable (No such file or directory); the system log "
                                                  "can't be read"});
}

TEST(NotificationLog, ThisMachinesLog) {
  // Where the tool is missing the live read answers nothing; where it is
  // there it answers.
  auto now = core::ReferenceClock::now();
  auto answer = NotificationLog::events(now - std::chrono::minutes(5), now);
  // Only the presence of an answer is compared, since the events of the last five minutes depend
  // on the machine; an empty list counts as an answer.
  EXPECT_EQ(answer.has_value(), std::filesystem::exists(logToolPath)) << logToolPath;
}

}  // namespace notification_log_tests
}  // namespace ombrelith::privateapis
