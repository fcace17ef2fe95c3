/*
 * Asks the app's intents questions by name and checks the sentences or error kinds that come back,
 * using fake sources and a real SQLite file in a temporary folder. The history tests write rows
 * through a store of their own, flush it and let it go, and only then ask, so the answer comes
 * from a separate opening of the same file. Writer and reader share one fixed moment and the UTC
 * calendar, which keeps "today" and "yesterday" the same for both. The process source is tested
 * apart from the fixture, with two scripted sides standing for the helper and the local reader.
 */
#include <gtest/gtest.h>

#include "History/SQLiteHistoryStore.h"
#include "Ombrelith/Intents.h"
#include "Testing/TestFolder.h"

namespace ombrelith::shell {
namespace intents_tests {

constexpr double intentsDay = 86'400;
// A Wednesday noon, UTC.
const core::Date intentsNow = core::ReferenceClock::fromUnixSeconds(1'750'000'000);

// Counts back in spans of 86'400 seconds, fractions allowed: one day ago is 1'749'913'600.
core::Date intentsDaysAgo(double days) { return intentsNow - core::ReferenceClock::duration(days * intentsDay); }

class IntentsTest : public ::testing::Test {
 protected:
  testing::TestFolder folder;
  // Only a path: nothing exists there until a test writes it. It is built from `folder`, so it
  // must stay declared after it, since members are initialised in declaration order.
  std::filesystem::path file = folder / "history.sqlite";
  // Goes up when an intent asks for the history, even if the opening then fails, so zero proves
  // that nothing tried to read it.
  int historyOpens = 0;
  IntentSources sources{
      .snapshot = [] { return core::Snapshot{}; },
      .projects = [] { return std::vector<core::Project>{}; },
      .history =
          [this] {
            ++historyOpens;
            return openIntentHistory(file);
          },
      .crashes = [](core::Date) { return std::vector<core::CrashReport>{}; },
      .hasBattery = [] { return false; },
      .now = [] { return intentsNow; },
      .calendar = core::LocalCalendar("UTC"),
  };

  // Gives null after noting a failure, so callers must assert on the result before using it.
  // ASSERT_TRUE cannot stand in here because it returns nothing, and this method returns a value.
  std::unique_ptr<history::SQLiteHistoryStore> writer() {
    auto store = history::SQLiteHistoryStore::create(
        file, 365, [] { return intentsNow; }, core::LocalCalendar("UTC"));
    EXPECT_TRUE(store);
    return store ? std::move(*store) : nullptr;
  }

  std::expected<std::string, IntentError> ask(std::string_view name, std::vector<std::string> arguments = {}) {
    return runIntent(name, arguments, sources);
  }
};

TEST_F(IntentsTest, EveryHistoryIntentFailsAloneWithoutHistoryAndCreatesNoFile) {
  for (const char* name : {"your-day", "unusual", "build-times", "agent-time"}) {
    const auto answer = ask(name);
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error().kind, IntentError::Kind::noHistory);
    EXPECT_EQ(answer.error().message, "Ombrelith hasn't recorded any history yet.");
  }
  // Must come before the write below, which creates this very file.
  EXPECT_FALSE(std::filesystem::exists(file));
  // A file that is not a database cannot be opened read-only: the same answer.
  folder.write("history.sqlite", "not a database");
  EXPECT_EQ(ask("agent-time").error().kind, IntentError::Kind::noHistory);
}

TEST_F(IntentsTest, HistoryIntentsReadTheRecordedWeek) {
  {
    auto store = writer();
    ASSERT_TRUE(store);
    core::BuildRun recent;
    recent.start = intentsDaysAgo(1);
    recent.end = recent.start + core::ReferenceClock::duration(90);
    recent.project = "/src/kiln";
    recent.tool = "cargo";
    ASSERT_TRUE(store->saveRun(recent));
    // The copy keeps the tool but gets another project, so if it leaked into the week both counts
    // in the answer would change, to 2 builds in 2 projects.
    core::BuildRun old = recent;
    // Built 20 days ago only: left out of the week's answer.
    old.start = intentsDaysAgo(20);
    old.end = old.start + core::ReferenceClock::duration(60);
    old.project = "/src/quarry";
    ASSERT_TRUE(store->saveRun(old));
    core::AgentUsage usage;
    usage.start = intentsDaysAgo(2);
    usage.agent = "claude";
    usage.minutes = 15;
    // Two rows of 15 minutes for one agent, the second starting 900 seconds after the first, so
    // they touch without overlapping and add up to the 30 looked for below.
    ASSERT_TRUE(store->saveAgentUsage({usage, [&] {
                                         auto again = usage;
                                         again.start = usage.start + core::ReferenceClock::duration(900);
                                         return again;
                                       }()}));
    ASSERT_TRUE(store->flush());
  }
  const auto builds = ask("build-times");
  ASSERT_TRUE(builds);
  EXPECT_EQ(*builds, "This week: 1 build in 1 project.");
  const auto agents = ask("agent-time");
  ASSERT_TRUE(agents);
  EXPECT_NE(agents->find("30"), std::string::npos) << *agents;
  // Fewer than five days recorded: still learning rather than naming apps.
  const auto unusual = ask("unusual");
  ASSERT_TRUE(unusual);
  // All five days are still wanted: the builds and agent rows above do not count as days, as no
  // snapshot was recorded.
  EXPECT_EQ(*unusual, "Still learning this computer's usual day: 5 more days of history.");
  // A build yesterday but no recorded minute: no history for that day.
  const auto yesterday = ask("your-day", {"yesterday"});
  ASSERT_FALSE(yesterday);
  EXPECT_EQ(yesterday.error().message, "Ombrelith has no history for yesterday yet.");
}

// Twelve minutes of use this afternoon, written as the recorders write them
// while the app runs (the minutes' rows, and the span in front as it stands).
TEST_F(IntentsTest, YourDayCountsTodaysRecordedMinutesAndSaysWhenADayHasNone) {
  const auto minutesAgo = [](double minutes) { return intentsNow - core::ReferenceClock::duration(minutes * 60); };
  {
    auto store = writer();
    ASSERT_TRUE(store);
    // Both ends are included: 0 to 720 in steps of 5 gives 145 snapshots, the last exactly at the
    // fixed now, where the span below ends too.
    for (int second = 0; second <= 12 * 60; second += 5) {
      core::Snapshot snapshot;
      snapshot.at = minutesAgo(12) + core::ReferenceClock::duration(second);
      snapshot.system.cpu.totalPercent = 20;
      ASSERT_TRUE(store->record(snapshot));
    }
    core::AppIdentity terminal{"org.gnome.Terminal", "Terminal", "org.gnome.Terminal", "other",
                               core::AppIdentity::Kind::terminal};
    ASSERT_TRUE(store->saveSpan(terminal, minutesAgo(12), intentsNow));
    ASSERT_TRUE(store->flush());
  }
  const auto today = ask("your-day", {"today"});
  ASSERT_TRUE(today) << today.error().message;
  EXPECT_TRUE(today->starts_with("Today: 12m in use.")) << *today;
  const auto yesterday = ask("your-day", {"yesterday"});
  ASSERT_FALSE(yesterday);
  // The file exists and holds today, yet the kind is the same as for a missing file: it is decided
  // for the day asked about.
  EXPECT_EQ(yesterday.error().kind, IntentError::Kind::noHistory);
  EXPECT_EQ(yesterday.error().message, "Ombrelith has no history for yesterday yet.");
}

TEST_F(IntentsTest, ArgumentsAreCheckedBeforeAnythingIsRead) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    IntentError::Kind kind;
  };
  // 0 and 21 lie just outside the accepted counts; 20 is accepted further down. The your-day and
  // agent-time rows matter most for the open counter, since those intents do read the history when
  // their arguments are good.
  const Case cases[] = {
      {"bogus", {}, IntentError::Kind::unknownIntent},
      {"top-apps", {"21"}, IntentError::Kind::badArgument},
      {"top-apps", {"0"}, IntentError::Kind::badArgument},
      {"top-apps", {"CPU"}, IntentError::Kind::badArgument},
      {"your-day", {"tomorrow"}, IntentError::Kind::badArgument},
      {"agent-time", {"extra"}, IntentError::Kind::badArgument},
  };
  for (const auto& c : cases) {
    const auto answer = ask(c.name, c.arguments);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error().kind, c.kind) << c.name;
  }
  EXPECT_EQ(historyOpens, 0);
  EXPECT_TRUE(ask("top-apps", {"memory", "20"}));
  EXPECT_TRUE(ask("system-stats"));
  EXPECT_TRUE(ask("dev-servers"));
}

// One side of the intent's process source: fails its first `refusals`
// passes (the helper turning this user away), then answers one process
// named after it, and 5 bytes a footprint.
class IntentsSide final : public core::ProcessSource {
 public:
  IntentsSide(std::string name, int refusals) : name_(std::move(name)), refusals_(refusals) {}
  int calls = 0;
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override {
    // Refused calls count too: with 2 refusals, calls 1 and 2 fail and call 3 answers.
    if (++calls <= refusals_) return std::unexpected(core::SamplingError::kernel(0));
    core::ProcessReading reading;
    reading.pid = 1;
    reading.name = name_;
    return std::vector{reading};
  }
  void proportionalFootprints(std::span<const std::int32_t> pids,
                              std::vector<std::optional<std::uint64_t>>& bytes) override {
    // The size is the length of the name, 6 for "helper" and 5 for "local", so a footprint shows
    // which side gave it.
    bytes.assign(pids.size(), name_.size());
  }

 private:
  std::string name_;
  int refusals_;
};

// Intents run three or four at a time find the helper busy: they wait for
// it a little, and past that read here, every pass of the sample alike, and
// say so.
TEST(IntentProcesses, WaitForTheHelperThenReadHereAndSaySo) {
  struct Case {
    const char* what;
    bool helperOn;
    int refusals;
    std::string read;  // by both passes
    int helperCalls;
    int waits;
    bool othersUnread;
  };
  // Calls and waits are totals over two passes with 4 attempts allowed. Busy twice: two refusals,
  // each followed by a wait, an answer on the third call, then one call for the second pass,
  // making 4 calls and 2 waits. Busy past the wait: 4 refusals with 3 waits between them, then the
  // local side, and the second pass does not ask the helper again. A helper that is off is not
  // asked and does not count as others unread.
  const Case cases[] = {
      {"the helper off", false, 0, "local", 0, 0, false},
      {"the helper answers", true, 0, "helper", 2, 0, false},
      {"busy twice, then room", true, 2, "helper", 4, 2, false},
      {"busy past the wait", true, 100, "local", 4, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Shared, so the test can still read the call count once the source holds it.
    auto helper = std::make_shared<IntentsSide>("helper", c.refusals);
    auto local = std::make_unique<IntentsSide>("local", 0);
    int waits = 0;
    // The sleep is replaced by a counter, so no case really waits the 250 ms. A new source for
    // each case keeps one case's fallback out of the next.
    IntentProcessSource source(
        helper, [&] { return c.helperOn; }, std::move(local),
        {.attempts = 4, .wait = std::chrono::milliseconds(250), .sleep = [&](core::Duration) { ++waits; }});
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<core::ProcessReading> readings;
      ASSERT_TRUE(source.sampleSkippingUsageInto({}, readings));
      ASSERT_EQ(readings.size(), 1u);
      EXPECT_EQ(readings[0].name, c.read) << pass;
      std::vector<std::optional<std::uint64_t>> bytes;
      const std::int32_t pid = 1;
      // Footprints must come from the side that gave the readings, or one sample would mix the
      // two.
      source.proportionalFootprints(std::span(&pid, 1), bytes);
      EXPECT_EQ(bytes, (std::vector<std::optional<std::uint64_t>>{c.read.size()}));
    }
    EXPECT_EQ(helper->calls, c.helperCalls);
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(source.othersUnread(), c.othersUnread);
  }
}

TEST_F(IntentsTest, TopAppsSaysWhenOtherUsersAppsWereReadOnlyInPart) {
  bool unread = false;
  // Captured by reference, so flipping the flag between the two questions changes the answer
  // without rebuilding the sources.
  sources.othersUnread = [&] { return unread; };
  const auto whole = ask("top-apps");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->find("helper"), std::string::npos);
  unread = true;
  const auto part = ask("top-apps");
  ASSERT_TRUE(part);
  EXPECT_TRUE(part->ends_with("Ombrelith's helper didn't answer, so other users' apps were read only in part."))
      << *part;
}

}  // namespace intents_tests
}  // namespace ombrelith::shell
