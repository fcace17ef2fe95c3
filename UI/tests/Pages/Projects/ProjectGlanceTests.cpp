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
  std::vector<ProjectGlance> glances(const Progress& progress) override {
    ++scans;
    progress({glance("api", std::nullopt), glance("web", std::nullopt)});
    if (during) during();
    std::vector<ProjectGlance> sized{glance("api", 2'000'000), glance("web", std::nullopt)};
    progress(sized);
    return sized;
  }
  int scans = 0;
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

}  // namespace project_glance_tests
}  // namespace ombrelith::ui
