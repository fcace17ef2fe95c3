/*
 * Checks the projects view from its texts up to a confirmed stop: port and summary wording,
 * polling while viewers are present, reads from a source, stop plans, and the toast that closes a
 * stop. Nothing here depends on real time or background threads, because the source, runner, timer
 * and clock are replaced by scripted ones. A read goes through the runner to the source, and its
 * result is looked at after the event queue has been run. The stop test joins the parts: a read
 * supplies the servers, the confirmation flow passes a request to a recording terminator, and a
 * later read decides what the toast says.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <deque>

#include "Core/Developer/ProjectSource.h"
#include "Core/Foundation/Clock.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Shared/Projects/ProjectText.h"
#include "UI/Shared/Projects/ProjectsModel.h"

namespace ombrelith::ui {
namespace projects_model_tests {

using core::DevServer;
using core::Project;
using core::ProjectActivity;

// The pid also serves as the process group to stop, so servers with different pids have different
// stop targets unless a test overrides one. The default of 100 MiB is 104,857,600 bytes, which the
// texts show as 105 MB.
DevServer server(std::int32_t pid, std::vector<std::uint16_t> ports, ProjectActivity activity,
                 std::uint64_t memory = 100 * 1024 * 1024, std::string command = "node dev") {
  DevServer s;
  s.pid = pid;
  s.name = "node";
  s.command = std::move(command);
  s.runtime = core::DevRuntime::node;
  s.ports = std::move(ports);
  s.memoryBytes = memory;
  s.activity = std::move(activity);
  s.stopTarget = core::TerminationTarget::processGroup(pid);
  return s;
}

// Answers the scripted lists in turn (the last one again once they run out).
class ScriptedSource final : public core::ProjectSource {
 public:
  using Answer = std::expected<std::vector<Project>, core::ProjectSourceError>;
  // At least one answer is required, since a read takes the front of the queue without checking
  // for an empty one.
  explicit ScriptedSource(std::deque<Answer> answers) : answers_(std::move(answers)) {}
  Answer projects() override {
    ++reads;
    Answer answer = answers_.front();
    if (answers_.size() > 1) answers_.pop_front();
    return answer;
  }
  int reads = 0;

 private:
  std::deque<Answer> answers_;
};

// Waits that fire only when the test says so.
struct ManualTimer {
  std::vector<std::pair<core::Duration, std::function<void()>>> pending;
  // The returned function keeps a pointer to this object, which must therefore stay in place and
  // outlive whatever holds the function.
  ProjectsModel::Timer timer() {
    return [this](core::Duration delay, std::function<void()> fire) { pending.emplace_back(delay, std::move(fire)); };
  }
  void fireAll() {
    // The list is taken out before anything fires. A callback may ask for a new wait, which must
    // land in the fresh list: added to the one being walked, it could invalidate the loop.
    auto due = std::move(pending);
    pending.clear();
    for (auto& [delay, fire] : due) fire();
  }
};

// Runs the events queued so far and returns. Even with a runner that works inline, the tests call
// this between a read and the checks on its result.
void settle() { QCoreApplication::processEvents(); }

// Runs work inline and hands time to the test. The source must be declared before the model, which
// is built from that member; timer and clock come first as well, so that they outlive the model
// whose callbacks point at them.
struct ModelFixture {
  explicit ModelFixture(std::shared_ptr<ScriptedSource> s) : source(std::move(s)), model(source) {
    model.setRunner([](std::function<void()> work) { work(); });
    model.setTimer(timer.timer());
    model.setClock([this] { return clock.now(); });
  }
  std::shared_ptr<ScriptedSource> source;
  ManualTimer timer;
  core::ManualClock clock{core::dateFromReference(800'000'000)};
  ProjectsModel model;
};

// Lists of three or more take a comma before the last "and". The short form shows as many ports as
// the limit allows and counts the rest, so five ports with a limit of 3 end in +2. Without ports
// only the phrase has words; the other forms are empty.
TEST(ProjectText, PortTexts) {
  struct Case {
    std::vector<std::uint16_t> ports;
    std::string phrase, list, short3, short1, all;
  };
  const std::vector<Case> cases{
      {{}, "no ports", "", "", "", ""},
      {{8080}, "port 8080", "8080", ":8080", ":8080", ":8080"},
      {{3000, 4321}, "ports 3000 and 4321", "3000 and 4321", ":3000 :4321", ":3000 +1", ":3000 :4321"},
      {{3000, 4321, 5173, 6006, 10000},
       "ports 3000, 4321, 5173, 6006, and 10000",
       "3000, 4321, 5173, 6006, and 10000",
       ":3000 :4321 :5173 +2",
       ":3000 +4",
       ":3000 :4321 :5173 :6006 :10000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProjectText::portPhrase(c.ports), c.phrase);
    EXPECT_EQ(ProjectText::portList(c.ports), c.list);
    EXPECT_EQ(ProjectText::shortPorts(c.ports, 3), c.short3);
    EXPECT_EQ(ProjectText::shortPorts(c.ports, 1), c.short1);
    EXPECT_EQ(ProjectText::allPorts(c.ports), c.all);
  }
}

TEST(ProjectText, Summary) {
  const auto mib = 1024ull * 1024;
  struct Case {
    std::vector<Project> projects;
    std::string summary;
  };
  // In the case with two projects, the barely used server counts as idle beside the one idle for
  // 30. Their 200 and 100 MiB make 314,572,800 bytes, shown as 315 MB. Port 5173 is held by both
  // but named once, the ports are sorted, and 3001 is left out because its server is working.
  const std::vector<Case> cases{
      {{}, "No dev servers running"},
      {{Project("/p/a", "a", {})}, "No dev servers running"},
      {{Project("/p/a", "a", {server(1, {3000}, ProjectActivity::working())})}, "1 dev server · working"},
      {{Project("/p/a", "a",
                {server(1, {3000}, ProjectActivity::working()), server(2, {}, ProjectActivity::working())})},
       "2 dev servers · all working"},
      {{Project("/p/a", "a", {server(1, {3000}, ProjectActivity::idle(30), 200 * mib)})},
       "1 dev server · all idle · stop them to get back 210 MB and port 3000."},
      {{Project(
            "/p/a", "a",
            {server(1, {5173}, ProjectActivity::idle(30), 200 * mib), server(2, {3001}, ProjectActivity::working())}),
        Project("/p/b", "b",
                {server(3, {3000, 5173}, ProjectActivity::barelyUsed(), 100 * mib),
                 server(4, {}, ProjectActivity::working()), server(5, {}, ProjectActivity::working())})},
       "5 dev servers · 2 idle · stop the idle ones to get back 315 MB and ports 3000 and 5173."},
      {{Project("/p/a", "a",
                {server(1, {}, ProjectActivity::idle(30), 200 * mib), server(2, {}, ProjectActivity::working())})},
       "2 dev servers · 1 idle · stop it to get back 210 MB and no ports."},
  };
  for (const auto& c : cases) EXPECT_EQ(ProjectText::summary(c.projects), c.summary);
}

TEST(ProjectsModelPolling, CountsViewersAndReadsAtOnceThenAfterEachInterval) {
  ModelFixture f(std::make_shared<ScriptedSource>(std::deque<ScriptedSource::Answer>{std::vector<Project>{}}));
  f.model.viewAppeared();
  f.model.viewAppeared();
  settle();
  // The second viewer only raises the count; a loop of its own would have made a second read and a
  // second wait.
  EXPECT_EQ(f.source->reads, 1);  // one loop for both viewers
  ASSERT_EQ(f.timer.pending.size(), 1u);
  EXPECT_EQ(f.timer.pending.front().first, std::chrono::seconds(5));
  f.model.viewDisappeared();
  // One viewer remains, so the loop goes on and the next wait leads to another read.
  EXPECT_TRUE(f.model.isPolling());
  f.timer.fireAll();
  settle();
  EXPECT_EQ(f.source->reads, 2);

  f.model.viewDisappeared();
  EXPECT_FALSE(f.model.isPolling());
  // Ending the loop does not withdraw a wait already handed to the timer, so the callback itself
  // has to notice that its loop is over.
  f.timer.fireAll();  // the ended loop's wait comes due and reads nothing
  settle();
  EXPECT_EQ(f.source->reads, 2);
  // One disappearance too many leaves the count at zero. A negative count would swallow the next
  // appearance, and polling would not start again.
  f.model.viewDisappeared();
  EXPECT_EQ(f.model.visibleViews(), 0);

  f.model.viewAppeared();  // back on screen: an immediate read
  settle();
  EXPECT_EQ(f.source->reads, 3);
}

TEST(ProjectsModelReading, FailureCountsAsScannedAndAReplacedSourcesLateReadIsDropped) {
  auto failing = std::make_shared<ScriptedSource>(
      std::deque<ScriptedSource::Answer>{std::unexpected(core::ProjectSourceError{"no /proc"})});
  ModelFixture f(failing);
  f.model.refresh();
  settle();
  // A failed read still ends the state of not having looked yet, with an empty list as its result.
  EXPECT_TRUE(f.model.isScanned());
  EXPECT_TRUE(f.model.projects().empty());

  // A read still under way when the source is replaced.
  std::vector<std::function<void()>> held;
  // From here on work is only collected, so the source can be replaced between the start of a read
  // and its end.
  f.model.setRunner([&](std::function<void()> work) { held.push_back(std::move(work)); });
  auto old = std::make_shared<ScriptedSource>(std::deque<ScriptedSource::Answer>{
      std::vector<Project>{Project("/p/a", "a", {server(1, {3000}, ProjectActivity::working())})}});
  f.model.use(old);
  f.model.refresh();
  f.model.use(std::make_shared<ScriptedSource>(std::deque<ScriptedSource::Answer>{std::vector<Project>{}}));
  EXPECT_FALSE(f.model.isScanned());
  // The old source answers only now, with a project in hand. Its result must change neither the
  // list nor the scanned flag, which the replacement had reset.
  for (auto& work : held) work();
  settle();
  EXPECT_TRUE(f.model.projects().empty());
  EXPECT_FALSE(f.model.isScanned());
  // The generation counts replacements: the fixture's own source is 0, and the two calls to use
  // make it 2.
  EXPECT_EQ(f.model.sourceGeneration(), 2u);
}

TEST(ProjectsModelReading, IdleServersAreIdleAndBarelyUsedInOrder) {
  ModelFixture f(std::make_shared<ScriptedSource>(std::deque<ScriptedSource::Answer>{std::vector<Project>{
      Project("/p/a", "a", {server(1, {}, ProjectActivity::working()), server(2, {}, ProjectActivity::idle(20))}),
      Project("/p/b", "b", {server(3, {}, ProjectActivity::barelyUsed())})}}));
  f.model.refresh();
  settle();
  std::vector<std::int32_t> pids;
  // The order follows the projects and then the servers within them, whatever the kind of
  // idleness; the working server 1 is skipped.
  for (const auto& s : f.model.idleServers()) pids.push_back(s.pid);
  EXPECT_EQ(pids, (std::vector<std::int32_t>{2, 3}));
}

TEST(ProjectsModelStop, RequestTexts) {
  std::vector<DevServer> eight;
  for (int i = 0; i < 8; ++i)
    eight.push_back(server(100 + i, {static_cast<std::uint16_t>(3000 + i)}, ProjectActivity::working(), 1024 * 1024,
                           "next dev -p " + std::to_string(3000 + i)));
  // Only six servers are listed by command and the other two are counted, yet the last line names
  // the ports of all eight. Eight times 1 MiB is 8,388,608 bytes, shown as 8.4 MB.
  const auto plan = ProjectsModel::stopPlan(eight, ProjectsModel::StopScope::all(8));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->title, "Stop all 8 dev servers?");
  EXPECT_EQ(plan->confirmTitle, "Stop 8");
  EXPECT_EQ(plan->message,
            "next dev -p 3000 (port 3000)\nnext dev -p 3001 (port 3001)\nnext dev -p 3002 (port 3002)\n"
            "next dev -p 3003 (port 3003)\nnext dev -p 3004 (port 3004)\nnext dev -p 3005 (port 3005)\n"
            "and 2 more\n\nFrees 8.4 MB and ports 3000, 3001, 3002, 3003, 3004, 3005, 3006, and 3007.");
  EXPECT_EQ(plan->targets.size(), 8u);

  // An empty command shows the name; no ports anywhere; two servers of one group.
  auto quiet = server(7, {}, ProjectActivity::idle(40), 2 * 1024 * 1024, "");
  auto sibling = server(8, {}, ProjectActivity::idle(40), 1024 * 1024, "worker");
  // Both servers now belong to one process group. The message still lists each of them, but the
  // plan holds a single target, so the group is not stopped twice.
  sibling.stopTarget = quiet.stopTarget;
  const auto shared = ProjectsModel::stopPlan({quiet, sibling}, ProjectsModel::StopScope::idle(2));
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->message, "node (no ports)\nworker (no ports)\n\nFrees 3.1 MB and no ports.");
  EXPECT_EQ(shared->targets, std::vector<core::TerminationTarget>{quiet.stopTarget});
  EXPECT_EQ(shared->title, "Stop 2 idle dev servers?");

  const auto one = ProjectsModel::stopPlan({quiet}, ProjectsModel::StopScope::named("storefront"));
  // A named scope leaves the number out of the button, unlike the scope for all servers.
  EXPECT_EQ(one->confirmTitle, "Stop");
  EXPECT_EQ(one->title, "Stop storefront?");
  // With no servers there is nothing to confirm, so no plan is made.
  EXPECT_FALSE(ProjectsModel::stopPlan({}, ProjectsModel::StopScope::all(0)));
}

TEST(ProjectsModelStop, FinishingToast) {
  const auto scope = ProjectsModel::StopScope::named("storefront");
  const std::vector<std::uint16_t> stopped{3000, 3001};
  const std::uint64_t memory = 300 * 1024 * 1024;
  // Builds the list read after the stop, in which a different server, pid 9, holds the given
  // ports.
  const auto still = [](std::vector<std::uint16_t> ports) {
    return std::vector<Project>{Project("/p/x", "x", {server(9, std::move(ports), ProjectActivity::working())})};
  };
  TerminationOutcome clean{{core::TerminationResult{{41}, {}}}, {}};
  struct Case {
    std::vector<Project> after;
    TerminationOutcome outcome;
    std::string toast;
  };
  // A port counts as free when no server in the later list holds it. The 300 MiB, shown as 315 MB,
  // are mentioned only together with a freed port, so they vanish when both ports are still held.
  // A survivor or a failed target changes the opening sentence but not the part about ports.
  const std::vector<Case> cases{
      {{}, clean, "Storefront stopped. 315 MB and ports 3000 and 3001 are free."},
      {still({3001}), clean, "Storefront stopped. 315 MB and port 3000 is free. Port 3001 is still in use."},
      {still({3000, 3001}), clean, "Storefront stopped. Ports 3000 and 3001 are still in use."},
      // The terminator reports a survivor, or could not end a target.
      {still({3000, 3001}),
       {{core::TerminationResult{{}, {41}}}, {}},
       "Some dev servers are still running. Ports 3000 and 3001 are still in use."},
      {{},
       {{}, {TerminationFailure{core::TerminationTarget::processGroup(41), "refused"}}},
       "Some dev servers are still running. 315 MB and ports 3000 and 3001 are free."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProjectsModel::finishingToast(scope, stopped, memory, c.after, c.outcome), c.toast);
  // With neither ports nor memory to report, the toast ends after its first sentence.
  EXPECT_EQ(ProjectsModel::finishingToast(ProjectsModel::StopScope::all(2), {}, 0, {}, clean),
            "All 2 dev servers stopped.");
}

TEST(ProjectsModelToast, ANewerToastReplacesTheOlderAndKeepsItsOwnTime) {
  ModelFixture f(std::make_shared<ScriptedSource>(std::deque<ScriptedSource::Answer>{std::vector<Project>{}}));
  f.model.showToast("first");
  // Taking the first wait out leaves the second toast's wait alone in the list, so the two can be
  // fired separately.
  auto firstTimer = std::move(f.timer.pending);
  f.timer.pending.clear();
  f.model.showToast("second");
  ASSERT_EQ(f.timer.pending.size(), 1u);
  EXPECT_EQ(f.timer.pending.front().first, std::chrono::seconds(5));
  // The older callback has to recognise that its toast was replaced; clearing blindly would cut
  // the second one short.
  firstTimer.front().second();  // the first toast's 5 seconds are up
  EXPECT_EQ(f.model.toast(), "second");
  f.timer.fireAll();
  EXPECT_FALSE(f.model.toast());
}

// Records what the flow hands the terminator.
class RecordingTerminator final : public docker::ContainerTerminator {
 public:
  // Reports pid 42 as ended whatever is asked, so what was really requested has to be checked in
  // the recorded list.
  std::expected<core::TerminationResult, docker::DockerError> terminate(
      const core::ConfirmedTermination& request) override {
    requests.push_back(request);
    return core::TerminationResult{{42}, {}};
  }
  std::vector<core::ConfirmedTermination> requests;
};

TEST(ProjectsModelStop, ConfirmedStopIsBoundToTheReadAndEndsInAToast) {
  const auto before = std::vector<Project>{
      Project("/p/a", "storefront",
              {server(42, {3000}, ProjectActivity::idle(30)), server(43, {6006}, ProjectActivity::working())})};
  const auto after =
      std::vector<Project>{Project("/p/a", "storefront", {server(43, {6006}, ProjectActivity::working())})};
  // The first answer feeds the dialog and the second is the read after the stop, in which server
  // 42 and its port 3000 are gone.
  ModelFixture f(std::make_shared<ScriptedSource>(std::deque<ScriptedSource::Answer>{before, after}));
  f.model.refresh();
  settle();
  const core::Date readAt = f.clock.now();

  auto terminator = std::make_shared<RecordingTerminator>();
  ConfirmedAction flow(terminator);
  flow.setRunner([](std::function<void()> work) { work(); });
  // The later clock tells the two times apart: the request must carry the time of the read the
  // user saw, not the moment of accepting.
  flow.setClock([&] { return readAt + std::chrono::seconds(30); });  // the dialog stood 30 s
  ASSERT_TRUE(f.model.confirmStop(f.model.idleServers(), ProjectsModel::StopScope::idle(1), flow));
  ASSERT_TRUE(flow.pending());
  EXPECT_EQ(flow.pending()->presenter, ConfirmedAction::Presenter::window);
  flow.run(*flow.accept());
  settle();
  settle();
  ASSERT_EQ(terminator->requests.size(), 1u);
  EXPECT_EQ(terminator->requests.front().confirmedAt, readAt);
  EXPECT_EQ(terminator->requests.front().mode, core::TerminationMode::quit);
  // Only the idle server was requested, so the text uses the singular and its 100 MiB alone. Port
  // 3000 is called free because the second read no longer shows it.
  EXPECT_EQ(f.model.toast(), "1 idle dev server stopped. 105 MB and port 3000 is free.");

  // While a termination runs, a further stop is dropped.
  ConfirmedAction busy(terminator);
  // Dropping the work keeps this flow running for good, which is the state the second request has
  // to meet.
  busy.setRunner([](std::function<void()>) {});  // never finishes
  ASSERT_TRUE(f.model.confirmStop(f.model.projects().front().servers, ProjectsModel::StopScope::named("x"), busy));
  busy.run(*busy.accept());
  EXPECT_FALSE(f.model.confirmStop(f.model.projects().front().servers, ProjectsModel::StopScope::named("x"), busy));
  // The refused request leaves nothing waiting, so it cannot come up once the running termination
  // ends.
  EXPECT_FALSE(busy.pending());
}

}  // namespace projects_model_tests
}  // namespace ombrelith::ui
