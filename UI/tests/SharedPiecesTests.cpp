/*
 * Tests the small drawn pieces that pages share: sparkline geometry and trend wording, the
 * direction a changing figure rolls, and the digit layout of a figure. These checks work on
 * numbers and rectangles. The fixture at the end draws the sparkline, the figure and the status
 * badges in both colour schemes and saves them as PNGs; it asserts that each file is written and
 * not empty, not what it looks like.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <filesystem>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Customization.h"
#include "UI/FigureText.h"
#include "UI/SparklineBars.h"
#include "UI/SparklineView.h"
#include "UI/StatusBadge.h"

namespace ombrelith::ui {
namespace {

TEST(SparklineGeometry, CapacityAndBarPlacement) {
  // The counts fit bars 2 wide with 1.5 between them: n bars take 3.5n - 1.5, so 29 fill exactly
  // 100 and two fill 5.5.
  for (auto [width, count] : std::vector<std::pair<double, int>>{{100, 29}, {1.5, 0}, {2, 1}, {5.5, 2}, {0, 0}})
    EXPECT_EQ(SparklineBars::capacity(width), count) << width;
  // NaN has no meaningful conversion to a whole number, so it needs a result of its own.
  EXPECT_EQ(SparklineBars::capacity(NAN), 0);

  // Forty values exceed the 29 that fit. The last bar ends at the right edge, and 0.5 of a height
  // of 20 is 10.
  std::vector<double> many(40, 0.5);
  auto bars = SparklineBars::bars(many, ValueDomain{0, 1}, QRectF(0, 0, 100, 20));
  ASSERT_EQ(bars.size(), 29u);
  EXPECT_DOUBLE_EQ(bars.back().right(), 100);
  EXPECT_DOUBLE_EQ(bars.back().height(), 10);
  EXPECT_TRUE(SparklineBars::bars(many, std::nullopt, QRectF(0, 0, 100, 0)).empty());

  // Above the domain: full height; below or NaN: the minimum; equal bounds
  // divide by the smallest span, not by zero.
  auto edge = SparklineBars::bars({5, -1, NAN}, ValueDomain{0, 1}, QRectF(0, 0, 50, 20));
  EXPECT_DOUBLE_EQ(edge[0].height(), 20);
  EXPECT_DOUBLE_EQ(edge[1].height(), 2);
  EXPECT_DOUBLE_EQ(edge[2].height(), 2);
  EXPECT_EQ(SparklineBars::bars({1, 1}, ValueDomain{1, 1}, QRectF(0, 0, 50, 20)).size(), 2u);
  // Without a domain, small values scale against 1.15.
  auto small = SparklineBars::bars({0.23}, std::nullopt, QRectF(0, 0, 50, 20));
  // 0.23 / 1.15 is 0.2, and 0.2 of 20 is 4.
  EXPECT_NEAR(small[0].height(), 4, 1e-9);
}

TEST(SparklineGeometry, TrendNeedsAMoveOfMoreThanATenthOfTheRange) {
  EXPECT_EQ(sparklineTrend({50}, ValueDomain{0, 100}), SparklineTrend::steady);
  // The move from first to last is 20 on a range of 100, above the threshold of 10; the next case
  // falls by 11, and the one after by exactly 10, which is not enough.
  EXPECT_EQ(sparklineTrend({10, 30, 30, 30, 30, 30}, ValueDomain{0, 100}), SparklineTrend::rising);
  EXPECT_EQ(sparklineTrend({30, 19, 19, 19, 19, 19}, ValueDomain{0, 100}), SparklineTrend::falling);
  EXPECT_EQ(sparklineTrend({30, 20, 20, 20, 20, 20}, ValueDomain{0, 100}), SparklineTrend::steady);  // exactly 10
  EXPECT_EQ(sparklineTrend({0, 0, 0, 0, 0, 0, -1}, std::nullopt), SparklineTrend::steady);
  // A single value has no trend to tell, so there is no summary either.
  EXPECT_EQ(sparklineSummary({42}, std::nullopt, std::nullopt), "");
  EXPECT_EQ(sparklineSummary({10, 30, 30, 30, 30, 30}, ValueDomain{0, 100}, SparklineUnit::percent),
            "Latest 30%, rising");
}

TEST(FigureDirection, RemembersTheLastTextAndValue) {
  // The calls share one object and build on each other, so their order matters.
  RollDirection d;
  EXPECT_TRUE(d.isRising("9", 9));
  EXPECT_FALSE(d.isRising("8", 8));
  // The 100 is not remembered either: if it were, the next call with 8 would count as falling.
  EXPECT_FALSE(d.isRising("8", 100));  // same text: nothing changes
  EXPECT_TRUE(d.isRising("8.0", 8));   // equal value counts as rising
  EXPECT_FALSE(d.isRising("7", 7.9));
}

TEST(FigureTextLayout, DigitCellsNeverOverlapAndKeepTheirWidth) {
  FigureText figure;
  // Without animation the cells are at their final places as soon as the figure is set.
  figure.setAnimates(false);
  // In many fonts a 1 is narrower than an 8, so equal left edges show that cells do not follow the
  // glyph's own width.
  figure.setFigure("8888%", 8888);
  auto wide = figure.cells();
  figure.setFigure("1111%", 1111);
  auto narrow = figure.cells();
  ASSERT_EQ(wide.size(), narrow.size());
  for (std::size_t i = 0; i < wide.size(); ++i) EXPECT_DOUBLE_EQ(wide[i].left(), narrow[i].left());
  for (std::size_t i = 1; i < wide.size(); ++i) EXPECT_GE(wide[i].left(), wide[i - 1].right() - 1e-9);
}

// Renders each shared piece in light and dark to PNGs under the build tree.
class SharedPieceRenders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(OMBRELITH_RENDER_DIR);
    // Tokens keeps a pointer to this fixture's member, so TearDown() has to clear it before the
    // member is destroyed.
    Tokens::useCustomization(&customization);
  }
  void TearDown() override {
    Tokens::useCustomization(nullptr);
    // The test body sets this override globally; left in place, it would carry over into later
    // tests.
    overrideColorScheme(std::nullopt);
  }

  void render(QWidget& widget, ColorScheme scheme, const std::string& name) {
    // The minimum of 40 by 20 keeps a piece with a tiny or invalid size hint from producing an
    // empty image.
    widget.resize(widget.sizeHint().expandedTo(QSize(40, 20)));
    // Twice the pixels with a device pixel ratio of 2: the widget keeps its logical size and is
    // drawn at high resolution.
    QImage image(widget.size() * 2, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    image.fill(Tokens::Colors::windowBackground(scheme));
    // DrawChildren alone leaves out the widget's own window background, so the colour filled in
    // above stays visible behind the piece.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const std::string file =
        std::string(OMBRELITH_RENDER_DIR) + "/" + name + (scheme == ColorScheme::light ? "-light.png" : "-dark.png");
    ASSERT_TRUE(image.save(QString::fromStdString(file)));
    EXPECT_TRUE(std::filesystem::file_size(file) > 0);
  }

  // Each member is built from the one before it, so the order must stay.
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  Customization customization{prefs};
};

TEST_F(SharedPieceRenders, EachPieceInLightAndDark) {
  for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
    overrideColorScheme(scheme);
    SparklineView spark;
    std::vector<double> values;
    // The wave stays between 10 and 90, inside the domain, so no bar is clamped.
    for (int i = 0; i < 40; ++i) values.push_back(50 + 40 * std::sin(i / 4.0));
    spark.setValues(values, ValueDomain{0, 100});
    spark.setTint(Tokens::Colors::metric(MetricTab::cpu, scheme));
    spark.resize(120, 32);
    render(spark, scheme, "sparkline");

    FigureText figure;
    figure.setAnimates(false);
    figure.setColor(Tokens::Colors::label(scheme));
    figure.setFigure("42%", 42);
    render(figure, scheme, "figure-text");

    for (auto status : {MetricStatus::normal, MetricStatus::elevated, MetricStatus::critical}) {
      StatusBadge badge(status, true);
      badge.setScheme(scheme, Contrast::standard);
      // The status title goes into the file name, so the three badges do not overwrite one
      // another.
      render(badge, scheme, "status-badge-" + StatusBadge::statusTitle(status).toLower().toStdString());
    }
  }
}

}  // namespace
}  // namespace ombrelith::ui
