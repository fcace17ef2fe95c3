/*
 * Checks the settings pane in both directions: a click or slider move must reach the
 * Customization, and a change there must come back to the pane's tiles, segments, slider and
 * sample cards. The same Customization is registered with Tokens, which is how sizes chosen in the
 * pane turn up in the fonts. One test lays the pane out on screen to measure whether the sample
 * figures fit.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <filesystem>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/ChoiceTile.h"
#include "UI/Foundation/CustomizeSettings.h"
#include "UI/Foundation/FigureText.h"
#include "UI/Foundation/SampleMetricCard.h"

namespace ombrelith::ui {
namespace customize_settings_tests {

// The members depend on each other in the order declared: the file's folder, the preferences in
// it, the style read from them. TearDown clears the registration before style is destroyed.
struct CustomizePaneFixture : ::testing::Test {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  Customization style{prefs};
  void SetUp() override { Tokens::useCustomization(&style); }
  void TearDown() override { Tokens::useCustomization(nullptr); }
};

TEST_F(CustomizePaneFixture, ChoicesWriteThroughAndTheResetShowsOnlyAwayFromDefaults) {
  CustomizeSettings pane(style);
  // The reset button's parent is what gets hidden. isHidden() reads the explicit flag, so it works
  // on a pane that is never shown, where isVisible() would be false either way.
  EXPECT_TRUE(pane.resetButton()->parentWidget()->isHidden());
  EXPECT_TRUE(pane.paletteTiles()[0]->isOn());

  pane.paletteTiles()[1]->click();  // graphite
  EXPECT_EQ(style.palette(), MetricPalette::graphite);
  EXPECT_TRUE(pane.paletteTiles()[1]->isOn());
  EXPECT_FALSE(pane.paletteTiles()[0]->isOn());
  // A second Preferences object reads the file afresh, which shows that the click was written to
  // disk and not only kept in memory.
  EXPECT_EQ(core::Preferences(folder / "preferences.json").text("metricPalette"), "graphite");
  EXPECT_FALSE(pane.resetButton()->parentWidget()->isHidden());

  // Clicking the chosen tile again keeps it chosen.
  pane.paletteTiles()[1]->click();
  EXPECT_TRUE(pane.paletteTiles()[1]->isOn());

  pane.typefaceTiles()[2]->click();
  EXPECT_EQ(style.typeface(), FigureTypeface::monospaced);

  // The slider's own range turns 99 into 5 and -3 into 0 before the style sees the value.
  pane.weightSlider()->setValue(99);  // the slider stops at 5
  EXPECT_EQ(style.weight(), 5);
  pane.weightSlider()->setValue(-3);
  EXPECT_EQ(style.weight(), 0);

  pane.resetButton()->click();
  EXPECT_TRUE(style.isDefault());
  EXPECT_TRUE(pane.resetButton()->parentWidget()->isHidden());
  EXPECT_EQ(pane.weightSlider()->value(), Customization::defaultWeight);
}

TEST_F(CustomizePaneFixture, CompactAndLargerReachTheSampleCardsAtOnce) {
  CustomizeSettings pane(style);
  EXPECT_EQ(pane.previewGap(), 12);
  EXPECT_EQ(pane.sampleCards()[0]->padding(), 16);
  // Segment 1 is compact. It takes the gap from 12 to 8 and the padding from 16 to 12, with no
  // reload of the pane.
  pane.densitySegments()[1]->click();
  EXPECT_EQ(style.density(), CardDensity::compact);
  EXPECT_EQ(pane.previewGap(), 8);
  EXPECT_EQ(pane.sampleCards()[0]->padding(), 12);

  // Read while the size is still standard, so the later value must be exactly 1.25 times this one.
  const double before = Tokens::Typography::figureLarge().pointSizeF();
  pane.sizeSegments()[1]->click();
  EXPECT_EQ(style.figureSize(), FigureSize::larger);
  EXPECT_DOUBLE_EQ(Tokens::Typography::figureLarge().pointSizeF(), before * 1.25);
  EXPECT_TRUE(pane.sizeSegments()[1]->isChecked());
  EXPECT_FALSE(pane.sizeSegments()[0]->isChecked());
}

TEST_F(CustomizePaneFixture, ThePreviewShowsItsFiguresWholeInEverySpacingAndSize) {
  CustomizeSettings pane(style);
  pane.resize(pane.sizeHint().expandedTo(QSize(560, 200)));
  pane.show();
  const auto settle = [] {
    // Handling one layout request can post another for a parent widget, so a single pass may leave
    // sizes unsettled. Four passes let the nested layouts finish.
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
  };
  settle();
  // Chosen while the pane is up, as a person does.
  for (const auto& [density, size] : {std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 1}, std::pair{0, 0}}) {
    // The pairs are segment indexes, where 1 means compact or larger. They end back at 0/0, so the
    // preview has to shrink again as well as grow.
    pane.densitySegments()[static_cast<std::size_t>(density)]->click();
    pane.sizeSegments()[static_cast<std::size_t>(size)]->click();
    settle();
    for (const auto* card : pane.sampleCards()) {
      const auto* figure = card->findChild<FigureText*>();
      ASSERT_TRUE(figure);
      SCOPED_TRACE(std::to_string(density) + "/" + std::to_string(size));
      // A figure given less room than its size hint would be cut off.
      EXPECT_GE(figure->height(), figure->sizeHint().height());
      EXPECT_GE(figure->width(), figure->sizeHint().width());
      // The figure's bottom edge is converted to the card's coordinates, which catches a figure
      // that has its full height but hangs out of the card.
      EXPECT_LE(figure->mapTo(card, QPoint(0, figure->height())).y(), card->height());
    }
  }
}

TEST_F(CustomizePaneFixture, PaletteSwatchesInMetricOrder) {
  const auto greys = CustomizeSettings::paletteSwatches(MetricPalette::graphite, ColorScheme::light);
  ASSERT_EQ(greys.size(), 6u);
  // In the order cpu, gpu, memory, disk, network, then a sixth. The first five are the same greys
  // as Tokens::Colors::series gives, in another order.
  const double whites[] = {0.62, 0.5, 0.7, 0.56, 0.66, 0.6};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(greys[i].redF(), whites[i], 0.003) << i;
  EXPECT_EQ(CustomizeSettings::paletteSwatches(MetricPalette::standard, ColorScheme::dark)[0],
            Tokens::Colors::system(SystemColor::blue, ColorScheme::dark));
  EXPECT_EQ(style.palette(), MetricPalette::standard);  // reading swatches chooses nothing
}

}  // namespace customize_settings_tests
}  // namespace ombrelith::ui
