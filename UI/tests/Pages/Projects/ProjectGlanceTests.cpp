#include <gtest/gtest.h>

#include <QCoreApplication>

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

}  // namespace project_glance_tests
}  // namespace ombrelith::ui
