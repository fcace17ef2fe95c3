#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTabBar>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <thread>

#include "UI/Pages/Projects/ProjectFoldersView.h"
#include "UI/Pages/Projects/ProjectGlanceModel.h"

namespace ombrelith::ui {
namespace project_glance_tests {

using core::ProjectGlance;

ProjectGlance glance(std::string name, std::optional<std::uint64_t> size) {
  return ProjectGlance{"/home/demo/code/" + name, name, {core::ProjectLanguage::go}, std::nullopt, size, std::nullopt};
}

// Reports the rows unsized, then sized, and counts its scans.
class Glances final : public core::ProjectGlanceSource {
 public:
  std::vector<ProjectGlance> glances(const Progress& progress, std::stop_token stop) override {
    ++scans;
    stopped.push_back(stop.stop_requested());
    progress({glance("api", std::nullopt), glance("web", std::nullopt)});
    if (during) during();
    std::vector<ProjectGlance> sized{glance("api", 2'000'000), glance("web", std::nullopt)};
    progress(sized);
    return sized;
  }
  int scans = 0;
  std::vector<bool> stopped;  // whether each scan was told to stop by the time it ran
  std::function<void()> during;
};

void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(ProjectGlanceModel, ScansOnceAndACancelledScanDoesNotCount) {
  auto source = std::make_shared<Glances>();
  ProjectGlanceModel model(source);
  model.setRunner([](std::function<void()> work) { work(); });
  model.scanIfNeeded();
  EXPECT_TRUE(model.isScanning());
  model.scan();  // one scan at a time
  settle();
  EXPECT_EQ(source->scans, 1);
  EXPECT_FALSE(model.isScanning());
  ASSERT_TRUE(model.scannedAt());
  EXPECT_EQ(ProjectGlanceView::summary(model.projects()), "Projects: 2, 2.0 MB");
  model.scanIfNeeded();
  settle();
  EXPECT_EQ(source->scans, 1);

  ProjectGlanceModel cut(source);
  std::vector<std::function<void()>> held;
  cut.setRunner([&](std::function<void()> work) { held.push_back(std::move(work)); });
  cut.scan();
  cut.cancelScan();  // the tab was left
  held.front()();
  settle();
  EXPECT_FALSE(cut.scannedAt());
  EXPECT_FALSE(cut.isScanning());
  EXPECT_EQ(cut.projects().size(), 2u);  // what the source returned stands
  EXPECT_EQ(ProjectGlanceView::summary({}), "Project folders");
  EXPECT_EQ(ProjectGlanceView::summary({glance("x", std::nullopt)}), "Projects: 1, 0 B");
}

// Leaving the glance stops the source's walk; coming back before the walk
// has returned starts a new scan once it has, and leaving again before that
// starts none.
TEST(ProjectGlanceModel, LeavingStopsTheWalkAndComingBackScansAgainOnceItReturned) {
  auto source = std::make_shared<Glances>();
  ProjectGlanceModel model(source);
  std::vector<std::function<void()>> held;
  model.setRunner([&](std::function<void()> work) { held.push_back(std::move(work)); });

  model.scanIfNeeded();
  model.cancelScan();          // the tab was left while the folders were walked
  model.scanIfNeeded();        // and shown again before the walk returned
  ASSERT_EQ(held.size(), 1u);  // one walk at a time
  held[0]();
  settle();
  EXPECT_EQ(source->stopped, std::vector<bool>{true});
  EXPECT_FALSE(model.scannedAt());
  ASSERT_EQ(held.size(), 2u);  // the new scan starts once the old one ended
  EXPECT_TRUE(model.isScanning());
  held[1]();
  settle();
  EXPECT_EQ(source->stopped, (std::vector<bool>{true, false}));
  EXPECT_TRUE(model.scannedAt());
  EXPECT_FALSE(model.isScanning());

  ProjectGlanceModel left(source);
  held.clear();
  left.setRunner([&](std::function<void()> work) { held.push_back(std::move(work)); });
  left.scanIfNeeded();
  left.cancelScan();
  left.scanIfNeeded();
  left.cancelScan();  // left again before the walk returned
  held[0]();
  settle();
  EXPECT_EQ(held.size(), 1u);
  EXPECT_FALSE(left.isScanning());
  EXPECT_FALSE(left.scannedAt());
  left.scanIfNeeded();  // the next visit scans
  EXPECT_EQ(held.size(), 2u);
}

// A walk through the folders that goes on until it is told to stop.
class LongWalk final : public core::ProjectGlanceSource {
 public:
  std::vector<ProjectGlance> glances(const Progress& progress, std::stop_token stop) override {
    ++scans;
    progress({glance("api", std::nullopt)});
    for (int i = 0; i < 1000 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stop.stop_requested()) ++stopped;
    return {glance("api", std::nullopt)};
  }
  std::atomic<int> scans{0};
  std::atomic<int> stopped{0};
};

// Clicking "Build Folders" while the glance walks the folders stops the
// walk; clicking back starts the walk again.
TEST(ProjectFoldersView, SwitchingAwayStopsTheWalkAndBackWalksAgain) {
  auto source = std::make_shared<LongWalk>();
  auto model = std::make_shared<ProjectGlanceModel>(source);
  ProjectFoldersView view(model, nullptr, "/home/demo");
  view.resize(700, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_TRUE(QTest::qWaitFor([&] { return source->scans == 1; }, 5000));

  auto* picker = view.findChild<QTabBar*>();
  ASSERT_NE(picker, nullptr);
  QTest::mouseClick(picker, Qt::LeftButton, {}, picker->tabRect(1).center());
  EXPECT_TRUE(model->showsBuildFolders());
  EXPECT_TRUE(QTest::qWaitFor([&] { return source->stopped == 1 && !model->isScanning(); }, 5000));
  EXPECT_FALSE(model->scannedAt());

  QTest::mouseClick(picker, Qt::LeftButton, {}, picker->tabRect(0).center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return source->scans == 2; }, 5000));
  EXPECT_TRUE(model->isScanning());
  view.hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return source->stopped == 2; }, 5000));
  QThreadPool::globalInstance()->waitForDone();
}

}  // namespace project_glance_tests
}  // namespace ombrelith::ui
