/*
 * Drives the flow that asks before ending processes, without ending real ones. request() holds a
 * request, accept() takes it out, and run() passes its targets to the terminator one by one, then
 * reports a single outcome to the request's completion. The scripted terminator records what it is
 * asked and fails chosen pids. The work runs inside run(), but the completion is queued, so a test
 * must call settle() before it looks at outcomes or expects the flow to be idle.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QWidget>

#include "DialogKeys.h"
#include "Testing/LogCapture.h"
#include "UI/Foundation/ConfirmedAction.h"

namespace ombrelith::ui {
namespace confirmed_action_tests {

using core::TerminationTarget;

// Ends process targets by answering their pid; pids listed in `failing`
// fail as an engine error would.
class ScriptedTerminator final : public docker::ContainerTerminator {
 public:
  std::vector<std::int32_t> failing;
  std::vector<core::ConfirmedTermination> calls;
  std::expected<core::TerminationResult, docker::DockerError> terminate(
      const core::ConfirmedTermination& request) override {
    // Recorded before the failure is decided, so calls also holds the requests that fail.
    calls.push_back(request);
    // std::get throws for a target that isn't a process, so requests in these tests must name
    // processes only.
    auto pid = std::get<TerminationTarget::Process>(request.target.value).pid;
    if (std::ranges::find(failing, pid) != failing.end()) return std::unexpected(docker::DockerError::timedOut());
    return core::TerminationResult{{pid}, {}};
  }
};

struct ConfirmFlowFixture : ::testing::Test {
  // Shared with the flow, so a test can still script failures and read the calls afterwards. It is
  // declared before flow because flow is constructed from it.
  std::shared_ptr<ScriptedTerminator> terminator = std::make_shared<ScriptedTerminator>();
  ConfirmedAction flow{terminator};
  std::vector<TerminationOutcome> outcomes;

  ConfirmFlowFixture() {
    // Inline: each termination runs at once; the completion still arrives
    // as a queued call on the interface thread.
    flow.setRunner([](std::function<void()> work) { work(); });
  }

  ConfirmedAction::Request stopRequest(std::vector<std::int32_t> pids, std::string title = "Quit?") {
    ConfirmedAction::Request r;
    r.title = std::move(title);
    for (auto pid : pids) r.targets.push_back(TerminationTarget::process(pid));
    // The outcome is copied into the fixture, so it can be checked after the completion has
    // returned.
    r.completion = [this](const TerminationOutcome& outcome) { outcomes.push_back(outcome); };
    return r;
  }

  // Delivers the queued completion. Without this call the outcomes stay empty and the flow still
  // counts as running.
  void settle() { QCoreApplication::processEvents(); }
};

TEST_F(ConfirmFlowFixture, ConfirmRunsEveryTargetAndReportsResults) {
  QSignalSpy running(&flow, &ConfirmedAction::runningChanged);
  ASSERT_TRUE(flow.request(stopRequest({10, 11})));
  // Accepting empties the waiting slot, so the request now belongs to the caller, who moves it
  // into run().
  auto accepted = flow.accept();
  ASSERT_TRUE(accepted);
  EXPECT_FALSE(flow.pending());
  flow.run(std::move(*accepted));
  // The inline runner has already ended both targets here, yet the flow stays running until the
  // queued completion is delivered.
  EXPECT_TRUE(flow.isRunning());
  settle();
  EXPECT_FALSE(flow.isRunning());
  // One signal for the start and one for the end, however many targets there are.
  EXPECT_EQ(running.count(), 2);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].results.size(), 2u);
  ASSERT_EQ(terminator->calls.size(), 2u);
  EXPECT_EQ(terminator->calls[0].mode, core::TerminationMode::quit);
}

TEST_F(ConfirmFlowFixture, ReturnOnTheBoxCancelsAQuitOrForceQuit) {
  QWidget window;
  window.show();
  for (const auto mode : {core::TerminationMode::quit, core::TerminationMode::forceQuit}) {
    const std::string action = mode == core::TerminationMode::quit ? "Quit" : "Force Quit";
    auto request = stopRequest({10, 11});
    request.mode = mode;
    request.confirmTitle = action;
    ASSERT_TRUE(flow.request(std::move(request)));
    // A QPointer turns null if the box deletes itself on closing, so the check below accepts a box
    // that is either gone or hidden.
    QPointer<QMessageBox> box = openConfirmationBox(flow, window);
    ASSERT_TRUE(box);
    dialog_keys::pressReturn(*box);
    settle();
    EXPECT_TRUE(!box || !box->isVisible()) << action;
    EXPECT_FALSE(flow.pending());
    EXPECT_TRUE(terminator->calls.empty()) << action;  // nothing ended
    EXPECT_TRUE(outcomes.empty());
  }
}

// The box is wide enough for its sentences to read as sentences, not a
// column of a few words each.
TEST_F(ConfirmFlowFixture, TheBoxIsWideEnoughForItsMessage) {
  QWidget window;
  window.show();
  auto request = stopRequest({10, 11});
  request.title = "Quit python3?";
  request.message = "2 processes will close. python3 may ask to save changes first.";
  ASSERT_TRUE(flow.request(std::move(request)));
  QPointer<QMessageBox> box = openConfirmationBox(flow, window);
  ASSERT_TRUE(box);
  // Lets the box be laid out before its width is measured.
  QCoreApplication::processEvents();
  EXPECT_GE(box->width(), 330);
  // Closes the box while the window and the flow it was opened with still exist.
  box->reject();
  settle();
}

TEST_F(ConfirmFlowFixture, CancelAndReplacementDropTheWaitingRequest) {
  ASSERT_TRUE(flow.request(stopRequest({10}, "first")));
  // A waiting request doesn't block a new one: the second takes its place and the first is dropped
  // without a completion.
  ASSERT_TRUE(flow.request(stopRequest({11}, "second")));
  EXPECT_EQ(flow.pending()->title, "second");
  flow.cancel();
  EXPECT_FALSE(flow.accept());

  ASSERT_TRUE(flow.request(stopRequest({12})));
  // Changing the terminator also drops the waiting request. The fixture's own pointer still names
  // the first terminator, so the last check shows that it was never called.
  flow.replaceTerminator(std::make_shared<ScriptedTerminator>());
  EXPECT_FALSE(flow.pending());
  settle();
  EXPECT_TRUE(outcomes.empty());
  EXPECT_TRUE(terminator->calls.empty());
}

TEST_F(ConfirmFlowFixture, NoTargetsCompletesWithAnEmptyOutcome) {
  ASSERT_TRUE(flow.request(stopRequest({})));
  flow.run(*flow.accept());
  // Even with nothing to end, the completion takes the queued route, so callers see the same order
  // of events as for a real stop.
  EXPECT_TRUE(flow.isRunning());
  settle();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].results.empty() && outcomes[0].failures.empty());
  EXPECT_FALSE(flow.isRunning());
}

TEST_F(ConfirmFlowFixture, ARequestWhileRunningIsRefusedAndLogged) {
  ombrelith::testing::LogCapture log("ui", "terminate");
  ASSERT_TRUE(flow.request(stopRequest({10})));
  flow.run(*flow.accept());
  // The first stop has done its work but its completion is still queued, so the flow counts as
  // running. The late request is refused and isn't kept for later.
  EXPECT_FALSE(flow.request(stopRequest({11}, "late")));
  EXPECT_FALSE(flow.pending());
  settle();
  EXPECT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(log.count("A stop was asked for while another runs"), 1u);
}

TEST_F(ConfirmFlowFixture, AFailureIsLoggedAndHandedToTheRequester) {
  ombrelith::testing::LogCapture log("ui", "terminate");
  terminator->failing = {11};
  ASSERT_TRUE(flow.request(stopRequest({10, 11, 12})));
  flow.run(*flow.accept());
  settle();
  ASSERT_EQ(outcomes.size(), 1u);
  // The failure of 11 doesn't stop the run: 10 and 12 still end and give two results, and 11 is
  // reported as the one failure.
  EXPECT_EQ(outcomes[0].results.size(), 2u);
  ASSERT_EQ(outcomes[0].failures.size(), 1u);
  EXPECT_EQ(outcomes[0].failures[0].target, TerminationTarget::process(11));
  EXPECT_FALSE(outcomes[0].failures[0].message.empty());
  EXPECT_EQ(log.count("Couldn't end process 11"), 1u);
}

}  // namespace confirmed_action_tests
}  // namespace ombrelith::ui
