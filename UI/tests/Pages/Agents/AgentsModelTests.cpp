/*
 * Checks the agents page's session model and its week card without real processes, threads or
 * delays. A scripted source supplies the session lists, a hand-fired timer replaces waiting, and a
 * manual clock replaces the time of day; the fixture wires all of these into one model. Answers
 * arrive through the Qt event loop, so a test triggers a read and then calls settle() before
 * looking at the result. The stop tests pass a request from the model to a ConfirmedAction and on
 * to a fake terminator. The week card tests read made-up usage quarters from an in-memory store.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <deque>

#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Developer/AgentSource.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Pages/Agents/AgentWeekCard.h"
#include "UI/Pages/Agents/AgentsModel.h"

namespace ombrelith::ui {
namespace agents_model_tests {

// Queued answers may queue further ones (a stop, then its reload, then its toast).
void settle() {
  for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
}

core::AgentSession session(std::int32_t pid, std::string agent, std::optional<std::string> project,
                           std::vector<std::string> children = {}, std::uint64_t memory = 100 * 1024 * 1024) {
  core::AgentSession s;
  s.pid = pid;
  s.agent = std::move(agent);
  s.project = std::move(project);
  s.startedAt = core::dateFromReference(800'000'000);
  // The agent itself counts as one process, so a session with the single child "node" has 2, the
  // number the stop dialog shows.
  s.processCount = 1 + static_cast<std::int64_t>(children.size());
  s.memoryBytes = memory;
  s.busiestChildren = std::move(children);
  s.stopTargets = {core::TerminationTarget::processGroup(pid)};
  return s;
}

// Answers the scripted lists in turn (the last one again once they run out);
// an empty optional is a failed read.
class ScriptedAgents final : public core::AgentSource {
 public:
  using Answer = std::optional<std::vector<core::AgentSession>>;
  // Needs at least one answer, because sessions() reads the front of the queue without checking
  // for an empty one.
  explicit ScriptedAgents(std::deque<Answer> answers) : answers_(std::move(answers)) {}
  std::expected<std::vector<core::AgentSession>, core::SamplingError> sessions() override {
    ++reads;
    Answer answer = answers_.front();
    // The last answer stays in the queue, which keeps front() valid for later reads.
    if (answers_.size() > 1) answers_.pop_front();
    if (!answer) return std::unexpected(core::SamplingError::kernel(1));
    return *answer;
  }
  // Counts failed reads too, as it goes up before the answer is looked at.
  int reads = 0;

 private:
  std::deque<Answer> answers_;
};

struct ManualTimer {
  std::vector<std::function<void()>> pending;
  // The requested delay is ignored: a callback waits until fireAll(). The returned function points
  // back at this object, so the object must stay in place while the model can still arm timers.
  AgentsModel::Timer timer() {
    return [this](core::Duration, std::function<void()> fire) { pending.push_back(std::move(fire)); };
  }
  void fireAll() {
    // The due callbacks are taken out first because firing one may arm the next. That new one
    // lands in the emptied list and waits for the next fireAll(), instead of growing the vector
    // being looped over.
    auto due = std::move(pending);
    pending.clear();
    for (auto& fire : due) fire();
  }
};

// Member order matters here. The source is set before the model that is built from it, and the
// model comes last so that it is destroyed first, while the timer and clock its hooks point to
// still exist.
struct Fixture {
  explicit Fixture(std::shared_ptr<ScriptedAgents> s) : source(std::move(s)), model(source) {
    // Work runs inline on the calling thread, so no test depends on thread timing.
    model.setRunner([](std::function<void()> work) { work(); });
    model.setTimer(timer.timer());
    model.setClock([this] { return clock.now(); });
  }
  std::shared_ptr<ScriptedAgents> source;
  ManualTimer timer;
  // Ten minutes after the start time that session() gives its sessions.
  core::ManualClock clock{core::dateFromReference(800'000'600)};
  AgentsModel model;
};

// Two views raise the count to 2 but cause one read. After one leaves, the loop goes on and the
// fired timer brings the second read. After the other leaves, firing whatever is still pending
// must not bring a third.
TEST(AgentsModel, ViewersShareOneLoopThatStopsWithTheLast) {
  Fixture f(std::make_shared<ScriptedAgents>(std::deque<ScriptedAgents::Answer>{std::vector{session(10, "Codex", "api")}}));
  // Before the first scan an empty list means "not known yet", so the text differs from the one
  // for a finished scan that found nothing.
  EXPECT_EQ(AgentsModel::subtitle(f.model.sessions(), f.model.hasScanned()), "Looking for AI agents\u2026");
  f.model.viewAppeared();
  f.model.viewAppeared();
  settle();
  EXPECT_EQ(f.source->reads, 1);  // the second view starts no second loop
  EXPECT_TRUE(f.model.hasScanned());
  f.model.viewDisappeared();
  EXPECT_TRUE(f.model.isPolling());
  f.timer.fireAll();
  settle();
  EXPECT_EQ(f.source->reads, 2);
  f.model.viewDisappeared();
  f.model.viewDisappeared();  // an extra one never goes below 0
  EXPECT_EQ(f.model.visibleViews(), 0);
  EXPECT_FALSE(f.model.isPolling());
  f.timer.fireAll();
  settle();
  EXPECT_EQ(f.source->reads, 2);
}

// A failed read still counts as a scan. Otherwise the page would stay on its "Looking for" text
// for as long as the source fails.
TEST(AgentsModel, AFailingSourceReadsAsNoAgents) {
  Fixture f(std::make_shared<ScriptedAgents>(std::deque<ScriptedAgents::Answer>{std::nullopt}));
  f.model.refresh();
  settle();
  EXPECT_TRUE(f.model.hasScanned());
  EXPECT_TRUE(f.model.sessions().empty());
  EXPECT_EQ(AgentsModel::subtitle(f.model.sessions(), true), "Agent sessions: 0 \u00b7 0 B");
}

TEST(AgentsModel, AReplacedSourcesLateAnswerIsDropped) {
  auto old = std::make_shared<ScriptedAgents>(std::deque<ScriptedAgents::Answer>{std::vector{session(10, "Aider", {})}});
  Fixture f(old);
  std::vector<std::function<void()>> held;
  // Holds each read back instead of running it, so the test decides that the old source answers
  // after the switch.
  f.model.setRunner([&held](std::function<void()> work) { held.push_back(std::move(work)); });
  f.model.viewAppeared();
  ASSERT_EQ(held.size(), 1u);  // the old source's read is under way
  auto fresh =
      std::make_shared<ScriptedAgents>(std::deque<ScriptedAgents::Answer>{std::vector{session(20, "Codex", "api")}});
  f.model.useSource(fresh);
  // Switching sources also resets the scanned state, so the page is back to looking until the new
  // source answers.
  EXPECT_FALSE(f.model.hasScanned());
  held[0]();  // the old answer lands after the switch
  settle();
  EXPECT_FALSE(f.model.hasScanned());
  EXPECT_TRUE(f.model.sessions().empty());
  ASSERT_EQ(held.size(), 2u);  // the new source was asked at once
  held[1]();
  settle();
  ASSERT_EQ(f.model.sessions().size(), 1u);
  EXPECT_EQ(f.model.sessions()[0].agent, "Codex");
}

// A session without a project uses the agent's name in its place, hence "Stop Aider in Aider?".
TEST(AgentsModel, StopTextsAndToasts) {
  const auto withProject = session(10, "Claude Code", "shop", {"node"});
  const auto without = session(11, "Aider", {});
  auto request = AgentsModel::stopRequest(withProject);
  EXPECT_EQ(request.title, "Stop Claude Code in shop?");
  EXPECT_EQ(request.message,
            "Processes it started: 2. They're asked to stop, and stopped after 5 seconds if they don't. Work it hasn't "
            "saved is lost.");
  EXPECT_EQ(request.confirmTitle, "Stop");
  EXPECT_EQ(request.targets, withProject.stopTargets);
  EXPECT_EQ(AgentsModel::stopRequest(without).title, "Stop Aider in Aider?");

  // The first list holds the processes that ended and the second those still running. With {10}
  // and {12, 13} the toast reports 2 survivors; an outcome without any result reads as a stop that
  // failed.
  TerminationOutcome clean{{core::TerminationResult{{10, 12}, {}}}, {}};
  TerminationOutcome survived{{core::TerminationResult{{10}, {12, 13}}}, {}};
  TerminationOutcome none{};
  EXPECT_EQ(AgentsModel::finishingToast(withProject, clean), "Stopped Claude Code in shop.");
  EXPECT_EQ(AgentsModel::finishingToast(without, clean), "Stopped Aider in Aider.");
  EXPECT_EQ(AgentsModel::finishingToast(withProject, survived),
            "Claude Code stopped, but 2 processes are still running.");
  EXPECT_EQ(AgentsModel::finishingToast(without, none), "Aider couldn't be stopped.");
}

// The read happens at 800'000'600 and the stop is accepted 30 seconds later, yet the request must
// carry the time of the read. The second scripted answer is an empty list, so an empty model at
// the end proves that the stop led to a new read.
TEST(AgentsModel, StopRunsThroughTheFlowBoundByTheReadAndReloads) {
  Fixture f(std::make_shared<ScriptedAgents>(
      std::deque<ScriptedAgents::Answer>{std::vector{session(10, "Codex", "api")}, std::vector<core::AgentSession>{}}));
  f.model.refresh();
  settle();
  const auto readAt = f.clock.now();
  f.clock.advance(std::chrono::seconds(30));  // the dialog stays open a while

  struct Recording final : docker::ContainerTerminator {
    std::vector<core::ConfirmedTermination> seen;
    std::expected<core::TerminationResult, docker::DockerError> terminate(
        const core::ConfirmedTermination& request) override {
      seen.push_back(request);
      return core::TerminationResult{{10}, {}};
    }
  };
  auto terminator = std::make_shared<Recording>();
  ConfirmedAction flow(terminator);
  flow.setRunner([](std::function<void()> work) { work(); });
  flow.setClock([this_clock = &f.clock] { return this_clock->now(); });
  std::vector<std::string> toasts;
  ASSERT_TRUE(f.model.requestStop(f.model.sessions()[0], flow, [&](const std::string& t) { toasts.push_back(t); }));
  // accept() hands over the pending request, which exists because requestStop() has just returned
  // true, and run() carries it out.
  flow.run(*flow.accept());
  settle();
  ASSERT_EQ(terminator->seen.size(), 1u);
  // Stamped with the read, so a process that began since is refused.
  EXPECT_EQ(terminator->seen[0].confirmedAt, readAt);
  EXPECT_EQ(toasts, std::vector<std::string>{"Stopped Codex in api."});
  EXPECT_TRUE(f.model.sessions().empty());  // read again at once

  // A session without targets: nothing answers.
  auto empty = session(12, "Aider", {});
  // Without targets the outcome has no result, so the toast is the one for a failed stop.
  empty.stopTargets.clear();
  ASSERT_TRUE(f.model.requestStop(empty, flow, [&](const std::string& t) { toasts.push_back(t); }));
  flow.run(*flow.accept());
  settle();
  EXPECT_EQ(toasts.back(), "Aider couldn't be stopped.");
}

TEST(AgentsModel, AStopAskedWhileAnotherRunsIsDropped) {
  Fixture f(std::make_shared<ScriptedAgents>(std::deque<ScriptedAgents::Answer>{std::vector<core::AgentSession>{}}));
  struct Holding final : docker::ContainerTerminator {
    std::expected<core::TerminationResult, docker::DockerError> terminate(const core::ConfirmedTermination&) override {
      return core::TerminationResult{};
    }
  };
  ConfirmedAction flow(std::make_shared<Holding>());
  std::vector<std::function<void()>> held;
  // Keeping the work unrun leaves the first stop in progress while the second is asked for.
  flow.setRunner([&held](std::function<void()> work) { held.push_back(std::move(work)); });
  ASSERT_TRUE(f.model.requestStop(session(10, "Codex", "api"), flow, {}));
  flow.run(*flow.accept());
  ASSERT_TRUE(flow.isRunning());
  EXPECT_FALSE(f.model.requestStop(session(11, "Aider", {}), flow, {}));
  // The refused request must not stay behind as a pending question either.
  EXPECT_FALSE(flow.pending());
  for (auto& work : held) work();
  settle();
}

// An empty table is 42 high. A session without children adds 26 and one with children adds 43, so
// these two rows give 111.
TEST(AgentsModel, TableHeightFollowsItsRows) {
  EXPECT_EQ(AgentsModel::tableHeight({}), 42);
  EXPECT_EQ(AgentsModel::tableHeight({session(1, "A", {}), session(2, "B", {}, {"node"})}), 42 + 26 + 43);
}

// ---- The week card's figures ----------------------------------------------------------

class Usage final : public core::AgentHistoryStore {
 public:
  std::vector<core::AgentUsage> rows;
  bool fails = false;
  // The range of the latest query, recorded even when the query then fails.
  std::optional<std::pair<core::Date, core::Date>> asked;
  std::expected<std::vector<core::AgentUsage>, core::StoreError> agentUsage(core::Date from, core::Date to) override {
    asked = {from, to};
    if (fails) return std::unexpected(core::StoreError{});
    std::vector<core::AgentUsage> in;
    // A quarter belongs to the range by its start: one starting exactly at the lower bound is in,
    // one starting at the upper bound is out.
    for (const auto& row : rows)
      if (row.start >= from && row.start < to) in.push_back(row);
    return in;
  }
  std::expected<void, core::StoreError> saveAgentUsage(const std::vector<core::AgentUsage>&) override { return {}; }
  std::expected<void, core::StoreError> mergeAgentUsage(const std::vector<core::AgentUsage>&) override { return {}; }
};

core::AgentUsage quarter(core::Date start, std::string agent, std::string project, std::int64_t minutes,
                         double cpu = 0, std::uint64_t peak = 0) {
  return {start, std::move(agent), std::move(project), minutes, cpu, peak};
}

TEST(AgentWeekCard, SummaryForms) {
  const core::LocalCalendar zone("Europe/Berlin");
  const auto now = zone.date(2026, 3, 11, 15, 0);
  const auto at = zone.date(2026, 3, 11, 9, 0);
  struct Case {
    std::vector<core::AgentUsage> rows;
    std::string summary;
  };
  // Quarters at 9:00 and 9:15 add up to 30m, while two agents within the 9:00 quarter give 15m
  // across 2 projects. An empty project name leaves the place out, and no rows give an empty text.
  const Case cases[] = {
      {{quarter(at, "Codex", "api", 15), quarter(at + std::chrono::minutes(15), "Codex", "api", 15)},
       "30m of agent time, all in api"},
      // Two agents in one quarter count it once in the summary.
      {{quarter(at, "Codex", "api", 15), quarter(at, "Aider", "web", 15)}, "15m of agent time across 2 projects"},
      {{quarter(at, "Codex", "", 15)}, "15m of agent time"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    Usage store;
    store.rows = c.rows;
    EXPECT_EQ(AgentWeekCard::summary(AgentWeekCard::read(store, now, zone)), c.summary);
  }
}

TEST(AgentWeekCard, RowsCapAtEightAndZeroMinutesShowNoProcessor) {
  std::vector<core::AgentWeek::Total> totals;
  // The processor share is the summed figure divided by the minutes: 600 over 60 minutes gives
  // 10.0%. The empty project shows as a dash.
  for (int i = 0; i < 10; ++i) totals.push_back({"Agent " + std::to_string(i), "", 60 - i, 600, 1024 * 1024, 1});
  totals.push_back({"Idle", "p", 0, 50, 0, 1});
  const auto rows = AgentWeekCard::rows(totals);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0], (AgentWeekCard::Row{"Agent 0", "\u2013", "1h", "10.0%", "1.0 MB"}));
  // "Idle" is the eleventh total and falls outside the cap, so it is asked for alone. Its 0
  // minutes must not become a division by zero.
  EXPECT_EQ(AgentWeekCard::rows({totals.back()})[0].processor, "0.0%");
}

// Read exactly at midnight on March 11, the week is March 4 to 10, as the new day has no time in
// it yet. New York's clocks go forward on March 8, so stepping back seven times 24 hours would
// land at 23:00 on March 3; the days have to be counted on the calendar.
TEST(AgentWeekCard, SevenLocalDaysAndAFailedQuery) {
  const core::LocalCalendar zone("America/New_York");
  const auto midnight = zone.date(2026, 3, 11);
  Usage store;
  // The quarter just before midnight belongs to the day that just ended, the last of the seven.
  store.rows = {quarter(midnight - std::chrono::minutes(15), "Codex", "api", 15),
                quarter(zone.date(2026, 3, 4, 12), "Codex", "api", 15)};
  auto figures = AgentWeekCard::read(store, midnight, zone);
  ASSERT_EQ(figures.days.size(), 7u);
  EXPECT_EQ(figures.days.front().day, zone.date(2026, 3, 4));
  EXPECT_EQ(figures.days.back().day, zone.date(2026, 3, 10));
  EXPECT_EQ(figures.days.back().seconds, 900);
  EXPECT_EQ(figures.days.front().seconds, 900);
  ASSERT_TRUE(store.asked);
  EXPECT_EQ(store.asked->first, zone.date(2026, 3, 4));

  // A failed query keeps the seven days, each with zero seconds, so the chart has the same shape
  // as in a week without agents.
  store.fails = true;
  figures = AgentWeekCard::read(store, midnight, zone);
  EXPECT_TRUE(figures.totals.empty());
  ASSERT_EQ(figures.days.size(), 7u);
  for (const auto& day : figures.days) EXPECT_EQ(day.seconds, 0);
}

}  // namespace agents_model_tests
}  // namespace ombrelith::ui
