/*
 * Checks the demo tour from its script up to the caption on screen. The first tests read the step
 * list and the slowdown staged from one snapshot. The fixture then plays whole tours through hooks
 * that replace the timer, file check, clock, diagnosis sheet and quit, and that note what the run
 * asked for. Since a pause continues at once, a tour is over by the time start returns, and the
 * tests read the notes afterwards. The last test puts a run inside the overlay and holds one pause
 * back to look at a caption.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <filesystem>

#include "Core/Foundation/Preferences.h"
#include "Core/Slowdown/Slowdown.h"
#include "Simulated/SimulatedNames.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/DemoTourOverlay.h"

namespace ombrelith::ui {
namespace demo_tour_tests {

using std::chrono::milliseconds;

TEST(DemoTourScript, ClipsAndLength) {
  double total = 0;
  for (const auto& step : DemoTour::allSteps()) total += step.seconds;
  EXPECT_EQ(DemoTour::allSteps().size(), 11u);
  EXPECT_EQ(total, 68);
  // No clip name means the whole tour.
  EXPECT_EQ(DemoTour::steps(std::nullopt).size(), 11u);
  ASSERT_EQ(DemoTour::steps("why-slow").size(), 1u);
  EXPECT_TRUE(DemoTour::steps("why-slow")[0].diagnose);
  // Clip names are compared exactly, so a capital letter matches nothing and gives an empty list
  // instead of the full tour.
  EXPECT_TRUE(DemoTour::steps("Why-slow").empty());
  EXPECT_EQ(DemoTour::allSteps().back().caption, "Ombrelith · ombrelith.org · Free and open source");
  // The tour plays on a Linux desktop: no caption likens a page to another
  // maker's devices.
  for (const auto& step : DemoTour::allSteps())
    for (const char* name : {"iPhone", "iPad", "Mac"})
      EXPECT_EQ(step.caption.find(name), std::string::npos) << step.clip << ": " << step.caption;
}

// Mail comes before the code app on purpose for the staging test: finding the staged app first
// shows that it was moved to the front, not replaced in place. The appBytes value of 5 is a marker
// that shows whether untouched memory fields survive.
core::Snapshot demoTourSnapshot(std::size_t cores) {
  core::Snapshot snapshot;
  snapshot.at = core::Date(std::chrono::seconds(1'000));
  snapshot.system.cpu.perCorePercent.assign(cores, 20);
  snapshot.system.memory.totalBytes = 17'179'869'184;
  snapshot.system.memory.appBytes = 5;
  core::AppAggregate xcode;
  xcode.app.id = "code";
  core::AppAggregate mail;
  mail.app.id = "com.apple.mail";
  snapshot.apps = {mail, xcode};
  snapshot.processes.resize(2);
  snapshot.processCount = 2;
  snapshot.systemPIDs = {1};
  return snapshot;
}

TEST(DemoTourStaging, ThreeStrainedSnapshotsAfterTheInput) {
  const auto staged = DemoTour::stagedSlowdown(demoTourSnapshot(8));
  ASSERT_EQ(staged.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const auto& s = staged[static_cast<std::size_t>(k)];
    // The input is stamped 1,000 s, so the copies fall at 1,001, 1,002 and 1,003 s, in step with
    // their one-second interval.
    EXPECT_EQ(s.at, core::Date(std::chrono::seconds(1'001 + k)));
    EXPECT_EQ(s.interval, std::chrono::seconds(1));
    // The two processes of the input plus the staged one.
    EXPECT_EQ(s.processCount, 3);
  }
  const auto& s = staged[0];
  // The number of cores is kept and each load of 20 is overwritten.
  EXPECT_EQ(s.system.cpu.perCorePercent, std::vector<double>(8, 84));
  EXPECT_EQ(s.system.memory.usedBytes, 15'461'882'262u);
  EXPECT_EQ(s.system.memory.appBytes, 5u);  // the rest kept
  EXPECT_EQ(s.system.memory.pressure, core::MemoryPressure::warning);
  ASSERT_EQ(s.apps.size(), 2u);  // the staged build tool replaces the one there
  EXPECT_EQ(s.apps[0].app.name, "Visual Studio Code");
  // App and process loads are shares of the whole machine: 300% of one core over 8 cores is 37.5,
  // and the 60% of the staged process below is 7.5.
  EXPECT_DOUBLE_EQ(s.apps[0].cpuPercent, 37.5);
  EXPECT_EQ(s.apps[1].app.id, "com.apple.mail");
  EXPECT_DOUBLE_EQ(s.processes.back().cpuPercent, 7.5);
  EXPECT_EQ(s.processes.back().pid, 99001);
  EXPECT_TRUE(s.systemPIDs.contains(99001));
  // The busy system process is this desktop's file indexer, the one the
  // demonstration's system row lists, and the diagnosis names its work.
  EXPECT_EQ(s.processes.back().name, simulated::SimulatedNames::indexer);
  // Diagnosing the staged snapshots with the real rules ties the staging to them: a change to
  // either that loses the indexing cause fails here.
  const auto causes = core::Slowdown::diagnose(staged, false, {});
  EXPECT_TRUE(std::ranges::any_of(causes, [](const core::SlowdownCause& c) {
    return c.kind == core::SlowdownCause::Kind::spotlight && c.title == "File search is indexing";
  }));

  // With no cores listed the loads are divided by one, so 300 and 60 come through whole. Taking
  // element 0 by value copies it before the temporary list is destroyed.
  const auto single = DemoTour::stagedSlowdown(demoTourSnapshot(0))[0];
  EXPECT_DOUBLE_EQ(single.apps[0].cpuPercent, 300);
  EXPECT_DOUBLE_EQ(single.processes.back().cpuPercent, 60);
  EXPECT_TRUE(single.system.cpu.perCorePercent.empty());
}

// Pauses end at once; the fake clock moves by each pause.
struct DemoTourRunFixture : ::testing::Test {
  // Declared before prefs, whose path is built from it.
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  AppNavigation navigation;
  std::vector<milliseconds> pauses;
  std::vector<bool> diagnoses;
  std::vector<QString> captions;
  int quits = 0;
  // Moves only when a pause is requested, so a wait of many seconds passes without real time.
  std::chrono::system_clock::time_point clock{std::chrono::seconds(5'000)};
  // Looked up again at each check, so a test can replace it between runs, even though hooks()
  // wraps it.
  std::function<bool(const std::filesystem::path&)> exists = [](const std::filesystem::path&) { return false; };

  // The hooks are filled by position, so their order here has to match the fields of Hooks.
  // Calling then() inside the pause makes the steps run nested within start().
  DemoTourRun::Hooks hooks() {
    return {[this](milliseconds pause, std::function<void()> then) {
              pauses.push_back(pause);
              clock += pause;
              then();
            },
            [this](const std::filesystem::path& file) { return exists(file); }, [this] { return clock; },
            [this](bool open) { diagnoses.push_back(open); }, [this] { ++quits; }};
  }
  // The run is a local object, which works only because no pause outlasts start(). The caption
  // signal is connected first so that the opening caption is caught too.
  void runTour() {
    DemoTourRun run(navigation, prefs, hooks());
    QObject::connect(&run, &DemoTourRun::captionChanged, [&] { captions.push_back(run.caption()); });
    run.start();
  }
};

TEST_F(DemoTourRunFixture, FullRunWalksThePagesLogsAndQuits) {
  ombrelith::testing::LogCapture log("ui", "demo");
  runTour();
  const auto lines = log.lines();
  // One line for the start, one for each of the 11 steps and one for the end, so index 11 is the
  // last step.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines.front(), "Demo tour starting");
  EXPECT_EQ(lines[1], "Demo tour: overview");
  EXPECT_EQ(lines[3], "Demo tour: cpu");
  EXPECT_EQ(lines[11], "Demo tour: overview");
  EXPECT_EQ(lines.back(), "Demo tour done; quitting");
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(diagnoses, (std::vector<bool>{true, false}));
  // The lead-in before the first step. The steps' own pauses start at index 1, and the final
  // second comes before quitting.
  EXPECT_EQ(pauses.front(), milliseconds(2000));
  EXPECT_EQ(pauses[2], milliseconds(14000));
  EXPECT_EQ(pauses.back(), milliseconds(1000));
  EXPECT_EQ(captions.back(), "");
  // Overview twice in a row leaves one entry, not two.
  EXPECT_EQ(std::count(navigation.backStack().begin(), navigation.backStack().end(), SidebarItem::overview), 1);
}

TEST_F(DemoTourRunFixture, ClipsLengthenTheirStepsAndUnknownClipsJustQuit) {
  prefs.setText(DemoTour::clipKey, "why-slow");
  runTour();
  // Lead-in, the single step of the clip, then the closing second.
  EXPECT_EQ(pauses, (std::vector<milliseconds>{milliseconds(2000), milliseconds(17000), milliseconds(1000)}));
  EXPECT_EQ(diagnoses, (std::vector<bool>{true, false}));

  pauses.clear();
  captions.clear();
  prefs.setText(DemoTour::clipKey, "nothing-like-this");
  runTour();
  EXPECT_EQ(pauses, (std::vector<milliseconds>{milliseconds(2000), milliseconds(1000)}));
  EXPECT_TRUE(captions.empty());
  // The counter is not reset between the two runs, so each of them quit once.
  EXPECT_EQ(quits, 2);
}

TEST_F(DemoTourRunFixture, ReadyFileStartsAtOnceOrAfterThirtySeconds) {
  prefs.setText(DemoTour::clipKey, "outro");
  prefs.setText(DemoTour::readyFileKey, (folder / "ready").string());
  exists = [](const std::filesystem::path&) { return true; };
  runTour();
  EXPECT_EQ(pauses.front(), milliseconds(2000));  // no polling

  pauses.clear();
  exists = [](const std::filesystem::path&) { return false; };
  runTour();
  // 300 checks of 100 ms make up the thirty seconds. The tour then goes ahead without the file, as
  // the second quit shows.
  EXPECT_EQ(std::count(pauses.begin(), pauses.end(), milliseconds(100)), 300);
  EXPECT_EQ(quits, 2);
}

TEST_F(DemoTourRunFixture, OverlayOnlyWhenAskedAndItsCaptionRenders) {
  QWidget content;
  content.resize(700, 400);
  LaunchOverrides overrides(prefs);
  EXPECT_EQ(DemoTourOverlay::install(&content, navigation, prefs, overrides, hooks()), nullptr);
  EXPECT_TRUE(content.findChildren<DemoTourOverlay*>().isEmpty());

  core::Preferences asked{folder / "asked.json"};
  asked.setBool("MeasureDemoTour", true);
  asked.setText(DemoTour::clipKey, "glance");
  LaunchOverrides tour(asked);
  // The pause that ends the step is held back, so the caption stays up.
  std::vector<std::function<void()>> held;
  auto holding = hooks();
  holding.pause = [&](milliseconds pause, std::function<void()> then) {
    // Only the 9,000 ms pause is stored; the others continue at once, so the run stops exactly
    // while its caption is up.
    if (pause == milliseconds(9000)) return held.push_back(std::move(then));
    then();
  };
  auto* overlay = DemoTourOverlay::install(&content, navigation, asked, tour, holding);
  ASSERT_NE(overlay, nullptr);
  content.show();
  EXPECT_EQ(overlay->run().caption(), "Ombrelith: your whole computer at a glance");
  const QRectF capsule = overlay->capsuleRect();
  // The capsule sits 24 above the bottom edge of the 400-high content and is centred on its width
  // of 700.
  EXPECT_NEAR(capsule.bottom(), 400 - 24, 1e-9);
  EXPECT_NEAR(capsule.center().x(), 350, 1e-9);

  // The fade runs in real time, which the fake clock does not move, so the test has to wait for
  // it.
  QTest::qWait(DemoTourOverlay::fadeMilliseconds + 100);  // faded in
  std::filesystem::create_directories(OMBRELITH_RENDER_DIR);
  for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
    overlay->setScheme(scheme);
    QImage image(QSize(700, 400), QImage::Format_ARGB32);
    image.fill(Tokens::Colors::windowBackground(scheme));
    // Drawing only the children leaves out the widget's own background, which is why the image is
    // filled with the scheme's colour first.
    overlay->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    ASSERT_TRUE(image.save(QString::fromStdString(std::string(OMBRELITH_RENDER_DIR) + "/demo-caption-" +
                                                  (scheme == ColorScheme::light ? "light" : "dark") + ".png")));
  }
  // Letting the step end carries the run through its closing pause to the quit.
  for (auto& then : held) then();
  EXPECT_EQ(quits, 1);
}

}  // namespace demo_tour_tests
}  // namespace ombrelith::ui
