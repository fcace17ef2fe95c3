#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <filesystem>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/CardHeader.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/FigureText.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/SparklineBars.h"
#include "UI/Foundation/SparklineView.h"
#include "UI/Foundation/StatusBadge.h"
#include "UI/Foundation/StatusDotLabel.h"

namespace ombrelith::ui {
namespace shared_views_tests {

TEST(SparklineGeometry, CapacityAndBarPlacement) {
  for (auto [width, count] : std::vector<std::pair<double, int>>{{100, 29}, {1.5, 0}, {2, 1}, {5.5, 2}, {0, 0}})
    EXPECT_EQ(SparklineBars::capacity(width), count) << width;
  EXPECT_EQ(SparklineBars::capacity(NAN), 0);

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
  EXPECT_NEAR(small[0].height(), 4, 1e-9);
}

TEST(SparklineGeometry, TrendNeedsAMoveOfMoreThanATenthOfTheRange) {
  EXPECT_EQ(sparklineTrend({50}, ValueDomain{0, 100}), SparklineTrend::steady);
  EXPECT_EQ(sparklineTrend({10, 30, 30, 30, 30, 30}, ValueDomain{0, 100}), SparklineTrend::rising);
  EXPECT_EQ(sparklineTrend({30, 19, 19, 19, 19, 19}, ValueDomain{0, 100}), SparklineTrend::falling);
  EXPECT_EQ(sparklineTrend({30, 20, 20, 20, 20, 20}, ValueDomain{0, 100}), SparklineTrend::steady);  // exactly 10
  EXPECT_EQ(sparklineTrend({0, 0, 0, 0, 0, 0, -1}, std::nullopt), SparklineTrend::steady);
  EXPECT_EQ(sparklineSummary({42}, std::nullopt, std::nullopt), "");
  EXPECT_EQ(sparklineSummary({10, 30, 30, 30, 30, 30}, ValueDomain{0, 100}, SparklineUnit::percent),
            "Latest 30%, rising");
}

TEST(FigureDirection, RemembersTheLastTextAndValue) {
  RollDirection d;
  EXPECT_TRUE(d.isRising("9", 9));
  EXPECT_FALSE(d.isRising("8", 8));
  EXPECT_FALSE(d.isRising("8", 100));  // same text: nothing changes
  EXPECT_TRUE(d.isRising("8.0", 8));   // equal value counts as rising
  EXPECT_FALSE(d.isRising("7", 7.9));
}

TEST(FigureTextLayout, DigitCellsNeverOverlapAndKeepTheirWidth) {
  FigureText figure;
  figure.setAnimates(false);
  figure.setFigure("8888%", 8888);
  auto wide = figure.cells();
  figure.setFigure("1111%", 1111);
  auto narrow = figure.cells();
  ASSERT_EQ(wide.size(), narrow.size());
  for (std::size_t i = 0; i < wide.size(); ++i) EXPECT_DOUBLE_EQ(wide[i].left(), narrow[i].left());
  for (std::size_t i = 1; i < wide.size(); ++i) EXPECT_GE(wide[i].left(), wide[i - 1].right() - 1e-9);
}

TEST(StatusMarks, DotSizeRingsAndTitles) {
  // No colour, ring or title: still an 8-point square in the layout.
  EXPECT_EQ(StatusDotLabel({}).sizeHint(), QSize(8, 8));

  struct RingCase {
    MetricStatus status;
    ColorScheme scheme;
    Contrast contrast;
    bool ringed;
  };
  for (auto c : std::vector<RingCase>{{MetricStatus::elevated, ColorScheme::light, Contrast::standard, true},
                                      {MetricStatus::normal, ColorScheme::light, Contrast::standard, false},
                                      {MetricStatus::critical, ColorScheme::light, Contrast::standard, false},
                                      {MetricStatus::elevated, ColorScheme::dark, Contrast::standard, false},
                                      {MetricStatus::normal, ColorScheme::dark, Contrast::increased, true},
                                      {MetricStatus::critical, ColorScheme::light, Contrast::increased, true}})
    EXPECT_EQ(StatusBadge::look(c.status, true, c.scheme, c.contrast).outline.has_value(), c.ringed)
        << static_cast<int>(c.status) << static_cast<int>(c.scheme) << static_cast<int>(c.contrast);

  // Without its title a badge still names its status to the pointer and
  // to screen readers.
  StatusBadge quiet(MetricStatus::critical, false);
  EXPECT_EQ(quiet.toolTip(), "Critical");
  EXPECT_EQ(quiet.accessibleName(), "Critical");
  EXPECT_FALSE(StatusBadge::look(MetricStatus::critical, false, ColorScheme::light, Contrast::standard).title);
}

TEST(CardHeaderLayout, ShortensTitleAndBadgeWhenTheRowDoesNotFit) {
  CardHeader header("Processor load", "cpu", MetricStatus::elevated, std::nullopt);
  const double full = header.fullWidth();
  auto roomy = header.arrange(full + 40);
  EXPECT_FALSE(roomy.compact);
  EXPECT_EQ(roomy.shownTitle, "Processor load");
  EXPECT_TRUE(roomy.badgeShowsTitle);
  EXPECT_DOUBLE_EQ(roomy.badge.right(), full + 40);

  // Just short of the full row: the badge's title goes first.
  auto shortOfFull = header.arrange(full - 30);
  EXPECT_TRUE(shortOfFull.compact);
  EXPECT_FALSE(shortOfFull.badgeShowsTitle);
  EXPECT_EQ(shortOfFull.shownTitle, "Processor load");
  auto tight = header.arrange(90);
  EXPECT_NE(tight.shownTitle, "Processor load");
  EXPECT_LE(tight.title.right(), tight.badge.left());

  header.setDifferentiateWithoutColor(true);
  EXPECT_TRUE(header.arrange(full - 30).badgeShowsTitle);
  EXPECT_TRUE(header.arrange(0).compact);  // nothing fits: no negative room
  EXPECT_GE(header.arrange(0).title.width(), 0);

  CardHeader plain("Memory", "memorychip", std::nullopt, std::nullopt);
  auto alone = plain.arrange(300);
  EXPECT_TRUE(alone.badge.isEmpty());
  EXPECT_FALSE(alone.badgeShowsTitle);

  // The height stays 20 at any figure scale.
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  Customization larger{prefs};
  larger.setFigureSize(FigureSize::larger);
  Tokens::useCustomization(&larger);
  CardHeader scaled("Processor load", "cpu", MetricStatus::normal, std::nullopt);
  EXPECT_EQ(scaled.sizeHint().height(), 20);
  EXPECT_EQ(scaled.height(), 20);
  Tokens::useCustomization(nullptr);
}

TEST(CenteredIconLabelLayout, IconThenTitleEightPointsApartCentred) {
  CenteredIconLabel label("sparkles", "What's new");
  auto [icon, text] = label.arrange(QRectF(0, 0, 300, 40));
  EXPECT_DOUBLE_EQ(text.left() - icon.right(), 8);
  EXPECT_NEAR(icon.left() - 0, 300 - text.right(), 1e-9);
  EXPECT_NEAR(icon.center().y(), 20, 1e-9);
}

class ClickableRowEvents : public ::testing::Test {
 protected:
  static void hover(QWidget& row, bool inside) {
    if (inside) {
      QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
      QCoreApplication::sendEvent(&row, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QCoreApplication::sendEvent(&row, &leave);
    }
  }
  static void click(QWidget& row) {
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&row, &event);
    }
  }
  static bool press(QWidget& row, int key, bool repeat = false) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(&row, &event);
    return event.isAccepted();
  }
};

TEST_F(ClickableRowEvents, ClicksKeysAndRepeatsRunTheAction) {
  int runs = 0;
  ClickableRow row(new QLabel("Safari"), true, [&] { ++runs; });
  row.resize(120, 24);
  click(row);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(press(row, Qt::Key_Return));
  EXPECT_TRUE(press(row, Qt::Key_Space));
  EXPECT_TRUE(press(row, Qt::Key_Space, true));  // held: every repeat runs it again
  EXPECT_EQ(runs, 4);
  press(row, Qt::Key_A);
  EXPECT_EQ(runs, 4);
  EXPECT_EQ(row.focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(row.cursor().shape(), Qt::PointingHandCursor);

  hover(row, true);
  EXPECT_TRUE(row.highlightShown());
  hover(row, false);
  EXPECT_FALSE(row.highlightShown());
}

TEST_F(ClickableRowEvents, HighlightOffDisabledAndInertRows) {
  int runs = 0;
  ClickableRow quiet(new QLabel("Mail"), false, [&] { ++runs; });
  hover(quiet, true);
  EXPECT_FALSE(quiet.highlightShown());
  click(quiet);
  EXPECT_EQ(runs, 1);

  ClickableRow disabled(new QLabel("Notes"), true, [&] { ++runs; });
  disabled.setEnabled(false);
  hover(disabled, true);
  EXPECT_FALSE(disabled.highlightShown());

  ClickableRow inert(new QLabel("Music"), true, {});
  hover(inert, true);
  click(inert);
  EXPECT_FALSE(press(inert, Qt::Key_Return));
  EXPECT_FALSE(inert.highlightShown());
  EXPECT_EQ(inert.focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(inert.testAttribute(Qt::WA_SetCursor));
}

TEST_F(ClickableRowEvents, HighlightReachesPastTheContentWithoutMovingIt) {
  auto* content = new QLabel("Terminal");
  ClickableRow row(content, true, [] {});
  row.resize(row.sizeHint());
  row.show();
  const QRect before = content->geometry();
  hover(row, true);
  EXPECT_EQ(content->geometry(), before);
  EXPECT_EQ(row.highlightRect(), before.adjusted(-4, -2, 4, 2));
  EXPECT_TRUE(row.rect().contains(row.highlightRect()));
}

}  // namespace shared_views_tests
}  // namespace ombrelith::ui
