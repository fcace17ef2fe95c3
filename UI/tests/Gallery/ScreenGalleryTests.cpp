/*
 * Checks the list of screens by its names, then draws each entry. File names are built from page,
 * state, scale and scheme, and the same naming serves the coverage checks, the contact sheet and
 * the saved images. Small hand-made lists test the sheet and the writer on their own, including a
 * screen that yields no image. The parameterised test at the end takes its pages from the list
 * itself, so a new page gets a test without any change here.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Gallery/ScreenGallery.h"

// The gallery's list, its file names and contact sheet, and every screen of
// the list drawn in light and dark at each of its scales, saved under the
// build tree for a person to look at.

namespace ombrelith::ui {
namespace screen_gallery_tests {

// Keeps the order in which pages first appear, which a set would lose; each page comes once
// however many states it has.
std::vector<std::string> galleryPages() {
  std::vector<std::string> pages;
  for (const auto& screen : screens())
    if (std::find(pages.begin(), pages.end(), screen.page) == pages.end()) pages.push_back(screen.page);
  return pages;
}

// A set on purpose: two renders with the same name collapse into one, and the size then falls
// short of the number of renders.
std::set<std::string> galleryFileNames() {
  std::set<std::string> names;
  for (const auto& screen : screens())
    for (const double scale : screen.scales)
      for (const auto scheme : {ColorScheme::light, ColorScheme::dark})
        names.insert(screenFileName(screen, scale, scheme));
  return names;
}

QImage filled(QSize size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

TEST(ScreenGallery, FileNamesCarryThePageTheStateAndTheLook) {
  // The drawing function is left empty, as only the name is wanted. Scale 1 adds nothing to it,
  // scale 2 adds "@2x" before the scheme.
  const Screen screen{"tray-window", "cpu", {1, 2}, {}};
  EXPECT_EQ(screenFileName(screen, 1, ColorScheme::light), "tray-window-cpu-light.png");
  EXPECT_EQ(screenFileName(screen, 2, ColorScheme::dark), "tray-window-cpu@2x-dark.png");
}

TEST(ScreenGallery, EveryScreenHasItsOwnFilesAndTheShellIsCovered) {
  std::size_t renders = 0;
  for (const auto& screen : screens()) {
    EXPECT_FALSE(screen.scales.empty()) << screen.page << " " << screen.state;
    EXPECT_TRUE(screen.draw) << screen.page << " " << screen.state;
    // One light and one dark image for each scale: a screen with scales 1 and 2 counts 4.
    renders += 2 * screen.scales.size();
  }
  const auto names = galleryFileNames();
  EXPECT_EQ(names.size(), renders);  // no two renders share a file

  // Runs over the enum's cases, so a sidebar item added without its screens, at normal and
  // smallest size, fails here.
  for (const auto item : core::allCases<SidebarItem>()) {
    EXPECT_TRUE(names.contains("main-window-" + std::string(core::toString(item)) + "-dark.png"))
        << core::toString(item);
    EXPECT_TRUE(names.contains("main-window-" + std::string(core::toString(item)) + "-smallest-light.png"))
        << core::toString(item);
  }
  for (const char* file : {"tray-window-overview-light.png", "settings-tray-light.png", "quick-search-open-light.png",
                           "keyboard-lock-countdown-light.png", "whats-new-sheet-light.png", "tour-caption-light.png",
                           "metrics-network-light.png", "devices-desk-light.png"})
    EXPECT_TRUE(names.contains(file)) << file;
}

TEST(ScreenGallery, BlankImagesAreThoseWithNothingDrawn) {
  EXPECT_TRUE(isBlankImage(QImage()));
  EXPECT_TRUE(isBlankImage(filled(QSize(30, 20), Qt::white)));
  QImage marked = filled(QSize(30, 20), Qt::white);
  // The very last pixel of 30 by 20, so a check that stops early or skips the edge would miss it.
  // A null image, above, counts as blank too.
  marked.setPixelColor(29, 19, Qt::black);
  EXPECT_FALSE(isBlankImage(marked));
}

TEST(ScreenGallery, TheContactSheetListsPagesInOrderWithLightBesideDark) {
  // The gpu render follows the other page on purpose, to show that the sheet groups by page
  // instead of keeping the input order.
  const std::vector<GalleryRender> renders{
      {"main-window", "cpu", "main-window-cpu-light.png", ColorScheme::light, 1, false},
      {"main-window", "cpu", "main-window-cpu-dark.png", ColorScheme::dark, 1, false},
      {"tray<b>", "a&b", "tray<b>-a&b@2x-light.png", ColorScheme::light, 2, true},
      {"main-window", "gpu", "main-window-gpu-light.png", ColorScheme::light, 1, false},
  };
  const std::string html = contactSheet(renders);
  // Gives npos, the largest value, for text that is not there, so a missing name on the left of
  // EXPECT_LT fails.
  const auto at = [&html](const std::string& text) { return html.find(text); };
  ASSERT_NE(at("id=\"main-window\""), std::string::npos);
  EXPECT_LT(at("id=\"main-window\""), at("id=\"tray&lt;b&gt;\""));
  // A page's looks stay together even when another page came between.
  EXPECT_LT(at("main-window-cpu-dark.png"), at("main-window-gpu-light.png"));
  EXPECT_LT(at("main-window-gpu-light.png"), at("id=\"tray&lt;b&gt;\""));
  // Names are escaped; a blank render is flagged.
  EXPECT_EQ(at("tray<b>"), std::string::npos);
  EXPECT_NE(at("src=\"tray&lt;b&gt;-a&amp;b@2x-light.png\""), std::string::npos);
  EXPECT_NE(at("a&amp;b@2x</h3>"), std::string::npos);
  EXPECT_NE(at("class=\"blank\""), std::string::npos);
}

TEST(ScreenGallery, WritesEachRenderAndTheSheetAndNamesWhatFailed) {
  ombrelith::testing::TestFolder folder;
  const ScreenList list{
      {"pieces",
       "mark",
       {1, 2},
       [](ScreenStage& stage) {
         // Sized by the scale, 8 by 4 at 1 and 16 by 8 at 2, so the width of 16 read back below
         // proves that the scale reached the drawing function.
         QImage image(QSize(8, 4) * stage.scale(), QImage::Format_ARGB32);
         image.fill(Tokens::Colors::windowBackground(stage.scheme()));
         // One pixel of another colour keeps the image from counting as blank.
         image.setPixelColor(0, 0, Qt::red);
         return image;
       }},
      {"pieces", "nothing", {1}, [](ScreenStage&) { return QImage(); }},
  };
  const auto result = writeGallery(folder / "gallery", list);
  // Two scales in two schemes give 4. The screen without an image adds nothing here; its two names
  // go to the failures instead.
  ASSERT_EQ(result.renders.size(), 4u);
  EXPECT_EQ(result.failures, (std::vector<std::string>{"pieces-nothing-light.png", "pieces-nothing-dark.png"}));
  for (const char* file :
       {"pieces-mark-light.png", "pieces-mark-dark.png", "pieces-mark@2x-light.png", "pieces-mark@2x-dark.png"}) {
    const QImage image(QString::fromStdString((folder / "gallery" / file).string()));
    EXPECT_FALSE(image.isNull()) << file;
  }
  EXPECT_EQ(QImage(QString::fromStdString((folder / "gallery" / "pieces-mark@2x-dark.png").string())).width(), 16);
  std::ifstream sheet(folder / "gallery" / "index.html");
  const std::string html{std::istreambuf_iterator<char>(sheet), {}};
  EXPECT_NE(html.find("pieces-mark@2x-dark.png"), std::string::npos);
  // What failed has no file, so the sheet must not refer to it.
  EXPECT_EQ(html.find("pieces-nothing"), std::string::npos);
}

// The parameter is a page name, so each page passes or fails as a test of its own.
class ScreenGalleryRenders : public ::testing::TestWithParam<std::string> {};

TEST_P(ScreenGalleryRenders, EveryScreenOfThePageInLightAndDark) {
  const std::filesystem::path folder = OMBRELITH_RENDER_DIR;
  std::filesystem::create_directories(folder);
  // One stage serves every screen of the page, so scheme and scale are set again before each
  // drawing.
  ScreenStage stage;
  for (const auto& screen : screens()) {
    if (screen.page != GetParam()) continue;
    for (const double scale : screen.scales) {
      for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        stage.use(scheme, scale);
        const QImage image = screen.draw(stage);
        const auto file = screenFileName(screen, scale, scheme);
        // A null image ends the page's test, as there is nothing to save. A blank one is only
        // reported and still saved, so it can be looked at.
        ASSERT_FALSE(image.isNull()) << file;
        EXPECT_FALSE(isBlankImage(image)) << file;
        // The image must carry its scale as its pixel ratio; otherwise a render at 2 would be
        // shown at twice its intended size.
        EXPECT_EQ(image.devicePixelRatio(), scale) << file;
        ASSERT_TRUE(image.save(QString::fromStdString((folder / file).string()))) << file;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, ScreenGalleryRenders, ::testing::ValuesIn(galleryPages()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "tray-window" becomes "tray_window"; the parameter itself
                           // keeps its hyphen for the comparison with the page.
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace screen_gallery_tests
}  // namespace ombrelith::ui
