/*
 * Drives ProjectSpaceModel, ProjectSpaceView and DockerDiskCard through scans, moves to the Trash
 * and timed messages without touching the disk, a Docker engine or the real clock. Fixture wires
 * the model to scripted fakes, and its runner and timer only store callbacks, so a test decides
 * when a scan, a move or a timeout happens. The usual path is to set the scanner's answer, start a
 * scan, then run the stored jobs; each job is followed by event processing, which lets its results
 * reach the model. Moves take one more step: a request waits in the model's trash step until it is
 * confirmed.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <deque>
#include <map>

#include "Core/Foundation/Formatters.h"
#include "UI/Pages/Projects/DockerDiskCard.h"
#include "UI/Pages/Projects/ProjectSpaceModel.h"
#include "UI/Pages/Projects/ProjectSpaceView.h"

namespace ombrelith::ui {
namespace project_space_tests {

using storage::ProjectArtifact;
using storage::ProjectSpace;
using Kind = ProjectArtifact::Kind;
using Phase = ProjectSpaceModel::Phase;

// A fixed moment shared by the fixture's clock and the ages built with daysAgo, so limits can be
// tested to the second.
const core::Date now = core::dateFromReference(800'000'000);
constexpr double day = 86'400;

core::Date daysAgo(double days) { return now - core::ReferenceClock::duration(days * day); }

// Pairs each size with the folder at the same index: the first is node_modules, the second .next,
// the third .venv. At most three sizes fit, and an empty list makes a project without build
// folders. The move tests rely on this order when they pick artifacts[1].
ProjectSpace space(const std::string& name, std::vector<std::uint64_t> sizes, std::optional<core::Date> touched) {
  std::vector<ProjectArtifact> artifacts;
  const std::string root = "/home/ana/code/" + name;
  const std::vector<std::pair<Kind, std::string>> folders{
      {Kind::nodeModules, "node_modules"}, {Kind::frameworkCache, ".next"}, {Kind::pythonEnvironment, ".venv"}};
  for (std::size_t i = 0; i < sizes.size(); ++i)
    artifacts.push_back({folders[i].first, root + "/" + folders[i].second, sizes[i]});
  return ProjectSpace(root, name, std::move(artifacts), touched);
}

void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Holds each blocking job until the test runs it.
struct ManualRunner {
  std::deque<std::function<void()>> jobs;
  ProjectSpaceModel::Runner runner() {
    // Captures this, so the runner has to stay at the same address for as long as the model may
    // start jobs.
    return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
  }
  void runAll() {
    // The job leaves the queue before it runs, because it may add another one. Settling after each
    // job also lets its posted results queue further work, which the same loop then picks up.
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
      settle();
    }
  }
};

// Keeps each delay and callback in the order they were asked for and fires none itself. Tests call
// an entry by its index, so they can let an old timeout arrive after a newer one was started.
struct ManualTimer {
  std::vector<std::pair<core::Duration, std::function<void()>>> calls;
  ProjectSpaceModel::Timer timer() {
    return [this](core::Duration delay, std::function<void()> fire) { calls.emplace_back(delay, std::move(fire)); };
  }
};

// Reports what the test scripts, from the runner's thread.
class ScriptedScanner final : public storage::ProjectSpaceScanning {
 public:
  std::vector<ProjectSpace> scan(const std::function<void(int, int)>& progress,
                                 const std::function<void(const ProjectSpace&)>& found) const override {
    ++scans;
    for (const auto& [done, total] : reports) progress(done, total);
    for (const auto& space : arrivals) found(space);
    // Runs after the reports and arrivals have been handed over but before the scan returns, which
    // is the only point where a test can see the model halfway through a scan.
    if (during) during();
    return answer;
  }
  std::vector<std::pair<int, int>> reports;
  std::vector<ProjectSpace> arrivals;
  // Separate from arrivals, so a test can tell whether the list came from the running scan or from
  // its final result.
  std::vector<ProjectSpace> answer;
  std::function<void()> during;
  // Mutable because scan is const in the interface.
  mutable int scans = 0;
};

class FakeDocker final : public docker::DockerDiskSource {
 public:
  // Without usage this acts as an engine that is found but fails, which is a different path from
  // Fixture's engineThere, where there is no source at all.
  std::expected<docker::DockerDiskUsage, docker::EngineError> diskUsage() override {
    if (!usage) return std::unexpected(docker::EngineError(docker::DockerError::noEngine()));
    return *usage;
  }
  std::optional<docker::DockerDiskUsage> usage;
};

// Moves nothing: answers each path as the test says (success by default).
class FakeTrasher final : public storage::StorageTrashing {
 public:
  std::expected<std::optional<std::filesystem::path>, storage::StorageTrashError> trash(
      const storage::TrashConfirmation& confirmation) const override {
    // Recorded before the failure lookup, so refused paths are listed too.
    asked.push_back(confirmation.path);
    if (auto failure = failures.find(confirmation.path); failure != failures.end())
      return std::unexpected(failure->second);
    // Success with no path: the move worked, but no place in the Trash is given.
    return std::optional<std::filesystem::path>{};
  }
  std::map<std::string, storage::StorageTrashError> failures;
  mutable std::vector<std::string> asked;
};

// The sizes add up to 10.6 GB and the reclaimable parts to 3.02 GB, shown as 3.0 GB. Volumes have
// a count of 0 and the build cache has nothing to reclaim, which the card test uses to check for a
// missing row and a missing command. The last, empty list holds the projects.
docker::DockerDiskUsage demoUsage() {
  using P = docker::DockerDiskUsage::Part;
  return {{{P::images, 12, 8'000'000'000, 3'000'000'000},
           {P::volumes, 0, 500'000'000, 0},
           {P::buildCache, 40, 2'000'000'000, 0},
           {P::containers, 3, 100'000'000, 20'000'000}},
          {}};
}

// The model is declared last, so it is destroyed before the runner and timer that its callbacks
// point to. Those callbacks hold the fixture's own address, so a fixture must not be copied or
// moved.
struct Fixture {
  std::shared_ptr<ScriptedScanner> scanner = std::make_shared<ScriptedScanner>();
  std::shared_ptr<FakeTrasher> trasher = std::make_shared<FakeTrasher>();
  std::shared_ptr<FakeDocker> engine = std::make_shared<FakeDocker>();
  bool engineThere = true;
  ManualRunner runner;
  ManualTimer timer;
  std::shared_ptr<ProjectSpaceModel> model;

  Fixture() {
    model = std::make_shared<ProjectSpaceModel>(
        scanner, trasher,
        [this]() -> std::shared_ptr<docker::DockerDiskSource> { return engineThere ? engine : nullptr; });
    model->setRunner(runner.runner());
    model->setTimer(timer.timer());
    model->setClock([] { return now; });
  }
  // Replaces only the answer. Reports, arrivals, the during hook and the engine stay as the test
  // last set them, so a later scan repeats them unless they are reset.
  void scanTo(std::vector<ProjectSpace> answer) {
    scanner->answer = std::move(answer);
    model->scan();
    runner.runAll();
  }
  // Confirms the waiting request and runs its moves.
  void confirm() {
    model->trashStep().confirm(model->trasher());
    runner.runAll();
  }
};

TEST(ProjectSpaceModel, AFirstScanFillsLargestFirstThenTakesTheScannersList) {
  Fixture f;
  f.engine->usage = demoUsage();
  f.scanner->reports = {{1, 3}, {2, 3}};
  f.scanner->arrivals = {space("small", {10}, {}), space("big", {500}, {}), space("tie", {10}, {})};
  std::vector<std::string> duringFill;
  f.scanner->during = [&] {
    // Processes events from inside the running job, since the job's own settle comes only after it
    // has returned.
    settle();  // the arrivals land while the scanner still works
    for (const auto& s : f.model->spaces()) duringFill.push_back(s.name);
    EXPECT_EQ(f.model->phase(), Phase::scanning(2, 3));
  };
  f.model->scan();
  // Nothing has been reported yet, because the job is still held; the counts start at zero of
  // zero.
  EXPECT_EQ(f.model->phase(), Phase::scanning(0, 0));
  f.model->scan();  // one scan at a time
  // Setting the answer after scan() is fine here, since the scanner is not called until runAll.
  f.scanner->answer = {space("big", {500}, {}), space("final", {300}, {})};
  f.runner.runAll();
  EXPECT_EQ(f.scanner->scans, 1);
  EXPECT_EQ(duringFill, (std::vector<std::string>{"big", "small", "tie"})) << "equal totals keep their arrival order";
  // The final answer replaces the list built from arrivals: "small" and "tie" are gone although
  // they had been shown.
  ASSERT_EQ(f.model->spaces().size(), 2u);
  EXPECT_EQ(f.model->spaces()[1].name, "final");
  EXPECT_EQ(f.model->phase(), Phase::finished());
  EXPECT_EQ(f.model->scannedAt(), now);
  EXPECT_EQ(f.model->docker(), demoUsage());
}

TEST(ProjectSpaceModel, ARescanKeepsTheOldListAndDropsTheEngineItNoLongerHas) {
  Fixture f;
  f.engine->usage = demoUsage();
  f.scanTo({space("web", {100}, {})});
  ASSERT_TRUE(f.model->docker());

  // The engine is looked up again for each scan, so this takes effect without building a new
  // model.
  f.engineThere = false;
  f.scanner->arrivals = {space("late", {900}, {})};
  f.scanner->reports = {{1, 1}};
  f.scanner->during = [&] {
    settle();
    // A failed ASSERT leaves only this lambda, not the whole test. "late" is the larger project
    // and has already arrived, so a list that filled during a rescan would show it first.
    ASSERT_EQ(f.model->spaces().size(), 1u);
    EXPECT_EQ(f.model->spaces()[0].name, "web") << "the list stays until the new one is in";
  };
  f.scanTo({space("api", {50}, {})});
  EXPECT_EQ(f.model->spaces()[0].name, "api");
  EXPECT_FALSE(f.model->docker()) << "no engine this time";

  // A failing engine counts as none.
  f.engineThere = true;
  f.engine->usage.reset();
  // The hook expects "web" in the list, which no longer holds for this third scan.
  f.scanner->during = {};
  f.scanTo({});
  EXPECT_FALSE(f.model->docker());
  EXPECT_TRUE(f.model->spaces().empty());
  EXPECT_EQ(f.model->phase(), Phase::finished());
}

// The limit is inclusive: 60 days are 5,184,000 seconds, so an age of 5,183,999 seconds is not yet
// untouched. A project without a date is never counted as untouched, which keeps it out of both
// the filter and the bulk move.
TEST(ProjectSpaceModel, UntouchedMeansSixtyDaysOrMoreAndNeverWithoutADate) {
  struct Case {
    std::optional<core::Date> touched;
    bool untouched;
  } cases[] = {{daysAgo(59), false},
               {now - core::ReferenceClock::duration(5'184'000 - 1), false},
               {daysAgo(60), true},
               {daysAgo(400), true},
               {std::nullopt, false}};
  for (const auto& c : cases) EXPECT_EQ(ProjectSpaceModel::isUntouched(space("p", {1}, c.touched), now), c.untouched);

  Fixture f;
  f.scanTo({space("fresh", {300}, daysAgo(2)), space("old", {200}, daysAgo(90)), space("undated", {100}, {})});
  EXPECT_EQ(f.model->shownSpaces(now).size(), 3u);
  // The filter changes shownSpaces and needs no new scan.
  f.model->setStaleOnly(true);
  ASSERT_EQ(f.model->shownSpaces(now).size(), 1u);
  EXPECT_EQ(f.model->shownSpaces(now)[0].name, "old");
}

TEST(ProjectSpaceModel, MovesOneFolderAndSaysWhatHappened) {
  Fixture f;
  auto web = space("storefront", {4'800'000'000, 200'000'000}, {});
  f.scanTo({web, space("api", {3'000'000'000}, {}), space("docs", {100}, {})});

  // Only prepares the request. The trasher is not called until confirm, so the title and message
  // can be checked first.
  f.model->trash(web.artifacts[1], web);
  ASSERT_TRUE(f.model->trashStep().pending());
  EXPECT_EQ(f.model->trashStep().pending()->title, "Move “storefront/.next” (200 MB) to the Trash?");
  EXPECT_EQ(f.model->trashStep().pending()->message,
            "You can put it back from the Trash.\n\n" + ProjectArtifact::note(Kind::frameworkCache));
  f.confirm();
  EXPECT_EQ(f.trasher->asked, (std::vector<std::string>{web.artifacts[1].path}));
  // The project stays with its remaining node_modules folder, because only one of its two folders
  // was moved.
  ASSERT_EQ(f.model->spaces().size(), 3u);
  EXPECT_EQ(f.model->spaces()[0].artifacts.size(), 1u);
  EXPECT_EQ(f.model->toast(), "Moved “storefront/.next” to the Trash. Empty the Trash to get the space back.");

  // Failures keep the folder and say why.
  const auto api = f.model->spaces()[1];
  struct Case {
    storage::StorageTrashError error;
    std::string reason;
  } cases[] = {
      {storage::StorageTrashError::protectedLocation(api.artifacts[0].path), "Ombrelith doesn't move that folder."},
      {storage::StorageTrashError::failed("The disk is read-only."), "The disk is read-only."}};
  for (const auto& c : cases) {
    // Assigns the whole map, so the previous case's error is gone. A protected location gets the
    // app's own wording, while a plain failure passes its text through.
    f.trasher->failures = {{api.artifacts[0].path, c.error}};
    f.model->trash(api.artifacts[0], api);
    f.confirm();
    EXPECT_EQ(f.model->toast(), "Couldn't move “api/node_modules” to the Trash. " + c.reason);
    EXPECT_EQ(f.model->spaces().size(), 3u);
  }

  // The project's last folder takes the project with it; the smaller project
  // that lost a folder keeps its place.
  f.trasher->failures.clear();
  f.model->trash(api.artifacts[0], api);
  f.confirm();
  ASSERT_EQ(f.model->spaces().size(), 2u);
  EXPECT_EQ(f.model->spaces()[0].name, "storefront");
  EXPECT_EQ(f.model->spaces()[1].name, "docs");

  // A folder outside its root is named by its last component.
  const ProjectArtifact outside{Kind::derivedData, "/home/ana/.cache/xcode/Storefront-abc", 10};
  EXPECT_EQ(ProjectSpaceModel::label(outside, web), "storefront/Storefront-abc");
}

// The dialog names up to six projects and sums up the rest: six give no extra line, seven give
// "and 1 more", ten give "and 4 more". The title's size and the paths still cover all the
// untouched projects, not just the six named.
TEST(ProjectSpaceModel, MovesTheUntouchedProjectsFoldersWithAListOfSixAtMost) {
  struct Case {
    int untouched;
    bool more;
    std::string moreLine;
  } cases[] = {{6, false, ""}, {7, true, "and 1 more"}, {10, true, "and 4 more"}};
  for (const auto& c : cases) {
    Fixture f;
    // The recently touched project is the largest, so its 5,000 bytes would show in the title if
    // it were included by mistake.
    std::vector<ProjectSpace> spaces{space("fresh", {5'000}, daysAgo(1))};
    for (int i = 0; i < c.untouched; ++i) spaces.push_back(space("old" + std::to_string(i), {1'000}, daysAgo(100)));
    f.scanTo(spaces);
    f.model->trashUntouched(now);
    ASSERT_TRUE(f.model->trashStep().pending());
    const auto& request = *f.model->trashStep().pending();
    EXPECT_EQ(request.paths.size(), static_cast<std::size_t>(c.untouched));
    EXPECT_EQ(request.title, "Move " + core::Formatters::bytes(1'000 * c.untouched) +
                                 " of build folders from untouched projects to the Trash?");
    std::string lines;
    // Equal sizes keep their order from the scan, so the names come out as old0, old1 and so on.
    for (int i = 0; i < std::min(c.untouched, 6); ++i) lines += "old" + std::to_string(i) + ": 1.0 kB\n";
    if (c.more) lines += c.moreLine + "\n";
    EXPECT_EQ(request.message, "You can put it back from the Trash.\n\n" + lines +
                                   "\nEach project's tools make them again the next time you work on it.");
  }

  Fixture none;
  // Two different reasons to have nothing to move: one project is too recent, the other is old
  // enough but has no folders.
  none.scanTo({space("fresh", {5'000}, daysAgo(1)), space("empty-old", {}, daysAgo(100))});
  none.model->trashUntouched(now);
  EXPECT_FALSE(none.model->trashStep().pending()) << "nothing untouched to move: no dialog";
}

// A bulk move carries on past a failure. Here 2,000,000 and 500,000 bytes are moved and 1,000,000
// stays, which gives "2.5 MB" and one failure.
TEST(ProjectSpaceModel, CountsWhatTheBulkMoveMovedAndWhatFailed) {
  Fixture f;
  auto a = space("a", {2'000'000, 1'000'000}, daysAgo(100));
  auto b = space("b", {500'000}, daysAgo(100));
  f.scanTo({a, b, space("fresh", {1}, daysAgo(1))});
  f.trasher->failures = {{a.artifacts[1].path, storage::StorageTrashError::failed("busy")}};
  f.model->trashUntouched(now);
  f.confirm();
  EXPECT_EQ(f.model->toast(), "Moved 2.5 MB to the Trash; 1 couldn't be moved.");
  // Project b lost its only folder and is gone; a stays with the folder that failed, next to the
  // fresh one.
  ASSERT_EQ(f.model->spaces().size(), 2u);
  EXPECT_EQ(f.model->spaces()[0].artifacts, (std::vector<ProjectArtifact>{a.artifacts[1]}));

  Fixture all;
  all.scanTo({a, b});
  for (const auto& path : {a.artifacts[0].path, a.artifacts[1].path, b.artifacts[0].path})
    all.trasher->failures.emplace(path, storage::StorageTrashError::failed("busy"));
  all.model->trashUntouched(now);
  all.confirm();
  // Even when nothing moved, the message keeps the same form, with a size of zero and the count of
  // failures.
  EXPECT_EQ(all.model->toast(), "Moved " + core::Formatters::bytes(0) + " to the Trash; 3 couldn't be moved.");
  EXPECT_EQ(all.model->spaces().size(), 2u);

  Fixture clean;
  clean.scanTo({b});
  clean.model->trashUntouched(now);
  clean.confirm();
  // The hint about emptying the Trash appears when no move failed; with failures, their count
  // takes its place.
  EXPECT_EQ(clean.model->toast(), "Moved 500 kB to the Trash. Empty the Trash to get the space back.");
  EXPECT_TRUE(clean.model->spaces().empty());
}

TEST(ProjectSpaceModel, ANewerToastGetsItsOwnFiveSeconds) {
  Fixture f;
  f.model->showToast("first");
  f.model->showToast("second");
  ASSERT_EQ(f.timer.calls.size(), 2u);
  EXPECT_EQ(f.timer.calls[0].first, std::chrono::seconds(5));
  // Fires the first message's timeout while the second is showing, the order in which real timers
  // would end.
  f.timer.calls[0].second();
  EXPECT_EQ(f.model->toast(), "second") << "the first toast's timer leaves the second alone";
  f.timer.calls[1].second();
  EXPECT_FALSE(f.model->toast());
}

TEST(DockerDiskCard, ShowsCountedPartsCommandsForWhatCanBeFreedAndFourProjects) {
  using P = docker::DockerDiskUsage::Part;
  EXPECT_EQ(DockerDiskCard::partTitle(P::buildCache, 40), "Build cache (40)");
  EXPECT_EQ(DockerDiskCard::reclaimableText(P::volumes, 0), "0 B no container uses");
  EXPECT_EQ(DockerDiskCard::reclaimableText(P::containers, 20'000'000), "20.0 MB in stopped ones");
  // Counts reclaimable space from both parts that have some: 3,000,000,000 plus 20,000,000 bytes,
  // rounded to one decimal.
  EXPECT_EQ(DockerDiskCard::headline(demoUsage()), "10.6 GB, 3.0 GB could be freed");

  auto usage = demoUsage();
  EXPECT_FALSE(DockerDiskCard::projectsLine(usage));
  // Seven projects, of which the line names the first four and leaves out the others without
  // saying so.
  for (int i = 0; i < 7; ++i) usage.projects.push_back({"p" + std::to_string(i), 1'000'000'000});
  EXPECT_EQ(DockerDiskCard::projectsLine(usage), "By project: p0 1.0 GB, p1 1.0 GB, p2 1.0 GB, and p3 1.0 GB");

  ManualTimer timer;
  // The card keeps a callback into timer, so timer is declared first and outlives it.
  DockerDiskCard card(demoUsage(), timer.timer());
  std::vector<QString> titles;
  for (const auto* label : card.findChildren<QLabel*>())
    if (label->text().contains('(')) titles.push_back(label->text());
  EXPECT_EQ(titles, (std::vector<QString>{"Images (12)", "Build cache (40)", "Containers (3)"}))
      << "volumes count 0: no row";
  EXPECT_EQ(card.findChildren<QToolButton*>().size(), 2) << "a command for images and containers only";

  card.copy(P::images);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "docker image prune -a");
  card.copy(P::containers);
  EXPECT_EQ(card.copied(), P::containers);
  // Each copy starts a timer: entry 0 belongs to images, 1 to the first containers copy, 2 to the
  // second. A timeout clears the mark only if it still shows the same part, so entry 0 changes
  // nothing here.
  timer.calls[0].second();  // the images mark's end
  EXPECT_EQ(card.copied(), P::containers);
  card.copy(P::containers);
  // The timeout compares parts and not separate copies, so the older containers timer ends the
  // newer mark as well. This differs from the toast, where an old timer leaves a newer message
  // alone.
  timer.calls[1].second();  // the first containers copy's end clears the mark
  EXPECT_FALSE(card.copied());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "docker container prune");
}

TEST(ProjectSpaceView, TextsOfTheHeaderProgressAndLocations) {
  EXPECT_EQ(ProjectSpaceView::summary({}), "Space per project");
  EXPECT_EQ(ProjectSpaceView::summary({space("storefront", {4'800'000'000}, {})}),
            "4.8 GB of build folders in storefront");
  EXPECT_EQ(ProjectSpaceView::summary({space("a", {1'000'000'000}, {}), space("b", {1'000'000'000}, {})}),
            "2.0 GB of build folders in 2 projects");
  // Only project a counts: it is exactly 60 days old, while the single byte of b was touched three
  // days ago.
  EXPECT_EQ(
      ProjectSpaceView::untouchedSummary({space("a", {7'000'000}, daysAgo(60)), space("b", {1}, daysAgo(3))}, now),
      "7.0 MB in projects untouched for two months");
  EXPECT_FALSE(ProjectSpaceView::untouchedSummary({space("a", {0}, daysAgo(90))}, now)) << "zero bytes: nothing";
  EXPECT_EQ(ProjectSpaceView::progressText(Phase::scanning(0, 0)), "Looking for projects…");
  EXPECT_EQ(ProjectSpaceView::progressText(Phase::scanning(2, 5)), "Sizing project 2 of 5…");

  const auto web = space("web", {1}, {});
  // A path inside the project is shown relative to its root, and others get the home folder
  // shortened to a tilde. The root itself counts as outside. "website" begins with the same
  // letters as "web" but is not inside it, so comparing plain text prefixes without the slash
  // would give a wrong result.
  struct Case {
    std::string path;
    std::string shown;
  } cases[] = {{"/home/ana/code/web/packages/ui/node_modules", "packages/ui/node_modules"},
               {"/home/ana/.cache/derived/Web-x", "~/.cache/derived/Web-x"},
               {"/home/ana/code/web", "~/code/web"},
               {"/home/ana/code/website/node_modules", "~/code/website/node_modules"}};
  for (const auto& c : cases)
    EXPECT_EQ(ProjectSpaceView::location({Kind::nodeModules, c.path, 1}, web, "/home/ana"), c.shown) << c.path;
}

TEST(ProjectSpaceView, ShowsProgressThenTheListAndKeepsItDuringARescan) {
  Fixture f;
  f.engine->usage = demoUsage();
  ProjectSpaceView view(f.model, "/home/ana");
  // The view has a clock of its own, apart from the model's; both must agree for the ages to
  // match.
  view.setClock([] { return now; });
  EXPECT_EQ(view.content(), ProjectSpaceView::Content::empty) << "idle before it is first shown";
  view.show();  // coming on screen starts the first scan
  // The scan has started but its job is held, so the progress state stays until runAll.
  EXPECT_EQ(f.model->phase(), Phase::scanning(0, 0));
  EXPECT_EQ(view.content(), ProjectSpaceView::Content::progress);
  EXPECT_FALSE(view.dockerCard());

  f.scanner->answer = {space("old", {3'000'000}, daysAgo(70)), space("new", {1'000'000}, daysAgo(1))};
  f.runner.runAll();
  EXPECT_EQ(view.content(), ProjectSpaceView::Content::list);
  EXPECT_EQ(view.summaryLabel()->text(), "4.0 MB of build folders in 2 projects");
  // Visible because "old" was touched 70 days ago. isVisibleTo asks about the button relative to
  // the view, so the result does not depend on the window being on screen.
  EXPECT_TRUE(view.trashUntouchedButton()->isVisibleTo(&view));
  ASSERT_TRUE(view.dockerCard()) << "the engine's figures sit above the list";

  view.rescanButton()->click();
  EXPECT_EQ(view.content(), ProjectSpaceView::Content::list);
  // Both buttons are off while the rescan runs, although the old list is still shown.
  EXPECT_FALSE(view.rescanButton()->isEnabled());
  EXPECT_FALSE(view.trashUntouchedButton()->isEnabled());

  f.engine->usage.reset();
  f.scanner->answer = {space("new", {1'000'000}, daysAgo(1))};
  f.runner.runAll();
  EXPECT_FALSE(view.dockerCard()) << "no engine reading: no card";
  // The only project left was touched a day ago, so there is nothing for the bulk move to take.
  EXPECT_FALSE(view.trashUntouchedButton()->isVisibleTo(&view));
  f.model->setStaleOnly(true);
  // A finished scan with projects can still show the empty state, when the filter hides them all.
  EXPECT_EQ(view.content(), ProjectSpaceView::Content::empty);
  EXPECT_EQ(view.summaryLabel()->text(), "1.0 MB of build folders in new") << "the filter leaves the summary alone";

  // A move asked from the list waits in the model's step for the dialog.
  f.model->setStaleOnly(false);
  auto* trash = view.list()->findChild<QToolButton*>(QStringLiteral("trashArtifact"));
  ASSERT_TRUE(trash);
  trash->click();
  EXPECT_TRUE(f.model->trashStep().pending());
  f.model->trashStep().setPresented(false);
}

}  // namespace project_space_tests
}  // namespace ombrelith::ui
