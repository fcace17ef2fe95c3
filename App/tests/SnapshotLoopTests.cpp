/*
 * Checks the order in which the snapshot loop runs its steps and what it does when a step fails or
 * is absent. Each fake step appends its name to one shared journal, so a single call to process
 * leaves a list that can be compared with the expected order. The tests start from the full set of
 * fakes and replace single steps, or start from an empty set and fill one.
 */
#include <gtest/gtest.h>

#include "App/SnapshotLoop.h"
#include "Testing/LogCapture.h"

namespace ombrelith::app {
namespace snapshot_loop_tests {

class JournalObserver final : public SnapshotObserver {
 public:
  // Keeps a reference to the journal, so the vector must outlive the observer; the tests declare
  // it before the loop for that reason.
  JournalObserver(std::vector<std::string>& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  void observe(const core::Snapshot&) override { journal_.push_back(name_); }

 private:
  std::vector<std::string>& journal_;
  std::string name_;
};

// Every slot filled with a fake that writes its name into the journal.
SnapshotLoopSteps journalSteps(std::vector<std::string>& journal) {
  SnapshotLoopSteps s;
  auto note = [&journal](std::string name) {
    // The name is captured by value because this closure outlives the call to note; the journal is
    // captured by reference so that all the fakes write to the same vector.
    return [&journal, name](const core::Snapshot&) { journal.push_back(name); };
  };
  s.frontmostApp = [&journal] {
    journal.push_back("frontmost");
    return std::optional<std::string>("org.editor");
  };
  s.record = [&journal](const core::Snapshot&) -> std::expected<void, core::StoreError> {
    journal.push_back("record");
    return {};
  };
  s.evaluate = [&journal](const core::Snapshot&, const std::optional<std::string>& frontmost) {
    // Writes the app it was given into the journal, which shows that the value returned by
    // frontmostApp reached this step and not just that the step ran.
    journal.push_back("evaluate:" + frontmost.value_or("none"));
  };
  s.updateProjects = note("projects");
  s.observeHotspot = note("hotspot");
  s.recordActivity = note("recording");
  s.considerWidget = note("widget");
  s.alertSettings = [&journal] {
    journal.push_back("settings");
    return core::AlertSettings{};
  };
  s.evaluateSystemRules = [&journal](const alerts::SystemAlertInputs&, core::Date) { journal.push_back("system"); };
  s.agentRecorder = std::make_shared<JournalObserver>(journal, "agents");
  s.networkRecorder = std::make_shared<JournalObserver>(journal, "network");
  s.observeSensors = [&journal](core::Date) { journal.push_back("sensors"); };
  s.catchUpNotifications = [&journal](core::Date) { journal.push_back("notifications"); };
  s.buildRecorder = std::make_shared<JournalObserver>(journal, "builds");
  s.publishControls = [&journal] { journal.push_back("controls"); };
  s.todayUpdater = std::make_shared<JournalObserver>(journal, "today");
  return s;
}

TEST(SnapshotLoop, RunsEveryStepInItsOrder) {
  std::vector<std::string> journal;
  SnapshotLoop loop(journalSteps(journal));
  loop.process(core::Snapshot{});
  // The settings are asked for twice in one pass, and "system" does not appear although its slot
  // is filled: processing this snapshot does not evaluate the system rules. Adding, dropping or
  // moving a step in the loop means changing this list.
  EXPECT_EQ(journal, (std::vector<std::string>{"frontmost", "record", "evaluate:org.editor", "projects", "hotspot",
                                               "recording", "widget", "settings", "settings", "agents", "network",
                                               "sensors", "notifications", "builds", "controls", "today"}));
}

TEST(SnapshotLoop, AFailedRecordIsLoggedAndTheSnapshotStillEvaluated) {
  testing::LogCapture log("app", "model");
  std::vector<std::string> journal;
  auto steps = journalSteps(journal);
  steps.record = [](const core::Snapshot&) -> std::expected<void, core::StoreError> {
    return std::unexpected(core::StoreError{core::StoreError::Kind::database, 13, "database or disk is full"});
  };
  // Neither this fake nor the failing record above writes to the journal, so the evaluation
  // becomes the first entry. The empty optional is what turns it into "evaluate:none".
  steps.frontmostApp = [] { return std::optional<std::string>(); };
  SnapshotLoop loop(std::move(steps));
  loop.process(core::Snapshot{});
  EXPECT_EQ(log.count("History record failed: "), 1u);
  EXPECT_EQ(journal.at(0), "evaluate:none");
  // The last step of the normal order is still last, so the failed record did not cut the pass
  // short.
  EXPECT_EQ(journal.back(), "today");
}

TEST(SnapshotLoop, EmptySlotsAreSkipped) {
  std::vector<std::string> journal;
  // Default-made steps hold empty functions, and calling an empty std::function throws. The loop
  // therefore has to test each slot before it uses it.
  SnapshotLoopSteps steps;
  steps.publishControls = [&journal] { journal.push_back("controls"); };
  SnapshotLoop loop(std::move(steps));
  loop.process(core::Snapshot{});
  EXPECT_EQ(journal, std::vector<std::string>{"controls"});
}

}  // namespace snapshot_loop_tests
}  // namespace ombrelith::app
