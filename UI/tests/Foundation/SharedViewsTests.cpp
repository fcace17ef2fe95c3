/*
 * Pins down the geometry, painting and input behaviour of the small widgets that pages share.
 * Layout is mostly read as numbers, from calls such as arrange, cells and SparklineBars::bars, so
 * those checks need no visible window. Where painting, focus or layout requests matter, a widget
 * is shown and QCoreApplication::processEvents lets Qt deliver what it queued before anything is
 * read or counted. Hover, click and key tests send events straight to the row. Figures have their
 * animation turned off first, so what is measured is the settled text.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "Core/Foundation/Preferences.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/CardHeader.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/FigureText.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/SparklineBars.h"
#include "UI/Foundation/SparklineView.h"
#include "UI/Foundation/StatusBadge.h"
#include "UI/Foundation/StatusDotLabel.h"

namespace ombrelith::ui {
namespace shared_views_tests {

// A focused button turned off while it works (a scan) keeps the page where
// it is: Qt would hand the focus to the next control and scroll to it.
TEST(ControlsInPlace, TurningTheFocusedButtonOffKeepsThePageAndItsFocusComesBack) {
  // The pane is 300 high and the two buttons lie more than 2000 apart, so they are never visible
  // together. If the focus moved to First, the pane would have to scroll up, and the kept scroll
  // value would show it.
  QScrollArea pane;
  pane.setWidgetResizable(true);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* first = new QPushButton("First");
  column->addWidget(first);
  column->addSpacing(2000);
  auto* card = new QWidget;
  auto* inCard = new QVBoxLayout(card);
  auto* scan = new QPushButton("Scan");
  inCard->addWidget(scan);
  column->addWidget(card);
  pane.setWidget(content);
  pane.resize(300, 300);
  pane.show();
  // The scroll bar's range follows from the laid-out content, so the events must run before
  // maximum() is read further down.
  QCoreApplication::processEvents();
  pane.activateWindow();
  scan->setFocus();
  // Set after the focus, so the test starts from the very bottom whatever taking the focus did to
  // the scroll position.
  pane.verticalScrollBar()->setValue(pane.verticalScrollBar()->maximum());
  const int kept = pane.verticalScrollBar()->value();
  // Guards the test itself: with a pane that cannot scroll, the comparison below would hold for
  // the wrong reason.
  ASSERT_GT(kept, 1000);
  setEnabledInPlace(*scan, false);
  // Catches a scroll or focus change that is queued rather than made during the call.
  QCoreApplication::processEvents();
  EXPECT_EQ(pane.verticalScrollBar()->value(), kept);
  EXPECT_FALSE(first->hasFocus());
  // The focus must be back when this call returns; no events are processed before the check.
  setEnabledInPlace(*scan, true);
  EXPECT_TRUE(scan->hasFocus());
}

TEST(SparklineGeometry, CapacityAndBarPlacement) {
  // The counts fit bars 2 wide with gaps of 1.5: 29 bars take 58 + 42 = 100, two take 5.5, and a
  // width of 1.5 is too narrow for one.
  for (auto [width, count] : std::vector<std::pair<double, int>>{{100, 29}, {1.5, 0}, {2, 1}, {5.5, 2}, {0, 0}})
    EXPECT_EQ(SparklineBars::capacity(width), count) << width;
  // Converting NaN to an int is undefined in C++, so this width needs an answer of its own.
  EXPECT_EQ(SparklineBars::capacity(NAN), 0);

  // Forty values for 29 places: the surplus is dropped and the last bar ends flush with the right
  // edge. A value of 0.5 in a domain of 0 to 1 fills half of the height of 20, which gives 10.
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
  // 0.23 / 1.15 = 0.2, and 0.2 of the height of 20 is 4.
  EXPECT_NEAR(small[0].height(), 4, 1e-9);
}

TEST(SparklineGeometry, TrendNeedsAMoveOfMoreThanATenthOfTheRange) {
  // A domain of 0 to 100 puts the threshold at 10, and a move must exceed it: 10 to 30 moves 20
  // and rises, 30 to 19 moves 11 and falls. One value alone has nothing to move from and is
  // steady.
  EXPECT_EQ(sparklineTrend({50}, ValueDomain{0, 100}), SparklineTrend::steady);
  EXPECT_EQ(sparklineTrend({10, 30, 30, 30, 30, 30}, ValueDomain{0, 100}), SparklineTrend::rising);
  EXPECT_EQ(sparklineTrend({30, 19, 19, 19, 19, 19}, ValueDomain{0, 100}), SparklineTrend::falling);
  EXPECT_EQ(sparklineTrend({30, 20, 20, 20, 20, 20}, ValueDomain{0, 100}), SparklineTrend::steady);  // exactly 10
  EXPECT_EQ(sparklineTrend({0, 0, 0, 0, 0, 0, -1}, std::nullopt), SparklineTrend::steady);
  // One value gives an empty summary. With several, the text names the last value in its unit and
  // then the trend, here 30 and a rise of 20.
  EXPECT_EQ(sparklineSummary({42}, std::nullopt, std::nullopt), "");
  EXPECT_EQ(sparklineSummary({10, 30, 30, 30, 30, 30}, ValueDomain{0, 100}, SparklineUnit::percent),
            "Latest 30%, rising");
}

TEST(FigureDirection, RemembersTheLastTextAndValue) {
  // The calls share one object, so their order matters. The repeated "8" returns the earlier
  // answer and does not store its 100: had it done so, the next value of 8 would be lower than the
  // remembered one and count as falling.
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
  // Held by value, so the next setFigure cannot change the cells being compared.
  auto wide = figure.cells();
  figure.setFigure("1111%", 1111);
  auto narrow = figure.cells();
  ASSERT_EQ(wide.size(), narrow.size());
  // An 8 is wider than a 1 in many fonts; equal left edges show that a cell's place does not
  // depend on the digit in it, so a changing number does not jitter.
  for (std::size_t i = 0; i < wide.size(); ++i) EXPECT_DOUBLE_EQ(wide[i].left(), narrow[i].left());
  for (std::size_t i = 1; i < wide.size(); ++i) EXPECT_GE(wide[i].left(), wide[i - 1].right() - 1e-9);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Returning false lets the event go on to the widget; true would swallow the paint that is being
  // counted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The figure keeps its shaped glyphs between paints: what it draws must be
// what drawing each glyph afresh in its cell gives, also after a new font
// and a new text.
TEST(FigureTextLayout, KeptGlyphsPaintWhatFreshTextWould) {
  FigureText figure;
  figure.setAnimates(false);
  figure.setColor(Qt::black);
  figure.setFigure("42.5%", 42.5);
  QFont font = Tokens::Typography::figureLarge();
  font.setPointSizeF(font.pointSizeF() * 1.5);
  figure.setFigureFont(font);
  // Setting the text after the font makes both changes count, and going from five characters to
  // four would expose a glyph left over from "42.5%".
  figure.setFigure("7.1%", 7.1);
  figure.resize(figure.sizeHint());

  QImage kept(figure.size(), QImage::Format_ARGB32_Premultiplied);
  kept.fill(Qt::white);
  figure.render(&kept);

  QImage fresh(figure.size(), QImage::Format_ARGB32_Premultiplied);
  fresh.fill(Qt::white);
  {
    // The block ends the painter before the image's pixels are read.
    QPainter painter(&fresh);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString glyphs[] = {"7", ".", "1", "%"};
    const auto& cells = figure.cells();
    ASSERT_EQ(cells.size(), 4u);
    // The figure's own cells are the reference, so this compares the glyphs and their place within
    // a cell, not where the cells lie.
    for (std::size_t i = 0; i < cells.size(); ++i) painter.drawText(cells[i], Qt::AlignCenter, glyphs[i]);
  }
  // Edges may be smoothed a shade apart; a glyph moved, cut or of another
  // size differs by far more.
  int differing = 0;
  // A pixel counts when its grey differs by more than 64 of 255. One in a thousand may do so, by
  // integer division: an image of 100 by 30 allows 3, one below 1000 pixels allows none.
  for (int y = 0; y < kept.height(); ++y)
    for (int x = 0; x < kept.width(); ++x)
      if (std::abs(qGray(kept.pixel(x, y)) - qGray(fresh.pixel(x, y))) > 64) ++differing;
  EXPECT_LE(differing, kept.width() * kept.height() / 1000);
}

// Cards hand their views the same figure, font, colour and strip on every
// snapshot: nothing that did not change is painted again.
TEST(FigureTextLayout, UnchangedFiguresAndStripsPaintNothing) {
  QWidget window;
  auto* figure = new FigureText(&window);
  auto* strip = new SparklineView(&window);
  figure->setAnimates(false);
  figure->setFigure("12%", 12);
  strip->setGeometry(0, 40, 120, 32);
  strip->setValues({1, 2, 3}, ValueDomain{0, 100});
  figure->resize(figure->sizeHint());
  window.resize(200, 100);
  window.show();
  QCoreApplication::processEvents();
  // The filters go on after the first showing has been painted, so that paint is not counted.
  PaintCounter figurePaints, stripPaints;
  figure->installEventFilter(&figurePaints);
  strip->installEventFilter(&stripPaints);

  figure->setFigure("12%", 12);
  // The font, colour, tint and contrast were not set before, so these values must equal the ones
  // the widgets start with. The font is a new QFont object with the same content, which has to
  // count as unchanged.
  figure->setFigureFont(QFont(Tokens::Typography::figureLarge()));
  figure->setColor(Tokens::Colors::label(desktopColorScheme()));
  strip->setValues({1, 2, 3}, ValueDomain{0, 100});
  strip->setTint(Tokens::Colors::metric(MetricTab::cpu, desktopColorScheme()));
  strip->setContrast(Contrast::standard);
  QCoreApplication::processEvents();
  EXPECT_EQ(figurePaints.paints, 0);
  EXPECT_EQ(stripPaints.paints, 0);

  // Real changes must reach the counters; otherwise the zeros above would prove nothing.
  figure->setFigure("13%", 13);
  strip->setValues({1, 2, 3, 4}, ValueDomain{0, 100});
  QCoreApplication::processEvents();
  EXPECT_GE(figurePaints.paints, 1);
  EXPECT_GE(stripPaints.paints, 1);
}

// A layout pass measures every label of the page: a figure asks for one only
// when its width changes, and a roll repaints only the cells that change.
TEST(FigureTextLayout, AsksForALayoutOnlyWhenItsWidthChangesAndRepaintsOnlyChangedCells) {
  // One type serves two places: on the window it counts the layout requests Qt sends to a parent
  // whose child's size hint changed, on the figure it adds up the painted area.
  struct Counter : QObject {
    int layouts = 0;
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::LayoutRequest) ++layouts;
      if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
      return false;
    }
  };
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  auto* figure = new FigureText;
  row->addWidget(figure);
  figure->setAnimates(false);
  figure->setFigure("12%", 12);
  window.show();
  QCoreApplication::processEvents();
  Counter outside, inside;
  window.installEventFilter(&outside);
  figure->installEventFilter(&inside);

  // From "12%" to "13%" only the second character changes, so the painted area must be cell 1,
  // rounded outwards to whole pixels. Digit cells share one width, so the window gets no layout
  // request.
  figure->setFigure("13%", 13);
  QCoreApplication::processEvents();
  EXPECT_EQ(outside.layouts, 0);
  EXPECT_EQ(inside.painted.boundingRect(), figure->cells()[1].toAlignedRect());

  // A third digit widens the figure, which must reach the window as exactly one request.
  figure->setFigure("113%", 113);
  QCoreApplication::processEvents();
  EXPECT_EQ(outside.layouts, 1);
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
  // At standard contrast elevated is ringed on light but not on dark, so the ring depends on the
  // scheme as well as the status. Both rows with increased contrast are ringed, though normal and
  // critical have no ring on light at standard contrast.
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
  // Measured rather than written down, so the widths below hold for whatever font the test runs
  // with.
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
  // At 90 the title itself is shortened too, and it must still end before the badge begins.
  auto tight = header.arrange(90);
  EXPECT_NE(tight.shownTitle, "Processor load");
  EXPECT_LE(tight.title.right(), tight.badge.left());

  // At the same full - 30 the badge now keeps its title, since colour alone may no longer carry
  // the status.
  header.setDifferentiateWithoutColor(true);
  EXPECT_TRUE(header.arrange(full - 30).badgeShowsTitle);
  EXPECT_TRUE(header.arrange(0).compact);  // nothing fits: no negative room
  EXPECT_GE(header.arrange(0).title.width(), 0);

  // Without a status there is no badge: its rectangle is empty and no title is claimed for it.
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
  // Tokens was given the address of a local object, so it is reset before that object goes and
  // before later tests draw. The checks above use EXPECT because an ASSERT would return early and
  // skip this.
  Tokens::useCustomization(nullptr);
}

// A header laid out before its card's content (no title, no symbol yet)
// draws and looks up no symbol: an empty name would be reported as unknown.
TEST(CardHeaderLayout, HeaderWithoutSymbolLooksNothingUp) {
  // Created before the header, so that a lookup made in the constructor is caught as well as one
  // made while painting.
  ombrelith::testing::LogCapture log("ui", "symbols");
  CardHeader header(QString(), std::string(), std::nullopt, std::nullopt);
  header.resize(200, 20);
  QImage image(header.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  header.render(&image);
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// Qt reads a tooltip as the accessible description: a plain tooltip's
// markup must never reach a screen reader, and a description the widget's
// own code sets stays.
TEST(PlainToolTips, ScreenReadersReadTheTextWithoutItsMarkup) {
  QLabel label(QStringLiteral("Download"));
  // Asks Qt anew on each call, so every check sees the description that follows from the latest
  // tooltip.
  const auto description = [&label] {
    return QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Description);
  };
  // A line break, angle brackets, an ampersand and quotes: the characters that markup would change
  // or swallow have to come back exactly.
  const QString text = QStringLiteral("Download: 0 B/s\nIn <bytes> & \"bits\"");
  label.setToolTip(plainToolTip(text));
  EXPECT_EQ(toolTipPlainText(label.toolTip()), text);
  EXPECT_EQ(description(), text);
  label.setToolTip(plainToolTip(QStringLiteral("Upload")));
  EXPECT_EQ(description(), QStringLiteral("Upload"));
  label.setToolTip(QStringLiteral("A plain tip"));
  EXPECT_EQ(description(), QStringLiteral("A plain tip"));
  // A tooltip written as rich text by hand loses its tags in the description too.
  label.setToolTip(QStringLiteral("<b>Bold</b> tip"));
  EXPECT_EQ(description(), QStringLiteral("Bold tip"));
  label.setAccessibleDescription(QStringLiteral("Its own"));
  label.setToolTip(plainToolTip(QStringLiteral("Later")));
  EXPECT_EQ(description(), QStringLiteral("Its own"));
}

TEST(CenteredIconLabelLayout, IconThenTitleEightPointsApartCentred) {
  CenteredIconLabel label("sparkles", "What's new");
  auto [icon, text] = label.arrange(QRectF(0, 0, 300, 40));
  EXPECT_DOUBLE_EQ(text.left() - icon.right(), 8);
  // Equal space left of the icon and right of the title: the pair is centred as one block, not the
  // title alone.
  EXPECT_NEAR(icon.left() - 0, 300 - text.right(), 1e-9);
  EXPECT_NEAR(icon.center().y(), 20, 1e-9);
}

// The helpers use sendEvent, which delivers at once, so a test can check the effect on the next
// line with no event loop and no visible window.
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
  // Tells whether the row took the key. A new QKeyEvent starts out accepted and QWidget's own
  // handler ignores it, so false means the row left the key to its parent.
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
  // One click, Return, Space and one repeat of Space make 4; the letter A after them must not add
  // a fifth.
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
  // The flag turns off only the highlight; the click still runs the action.
  ClickableRow quiet(new QLabel("Mail"), false, [&] { ++runs; });
  hover(quiet, true);
  EXPECT_FALSE(quiet.highlightShown());
  click(quiet);
  EXPECT_EQ(runs, 1);

  ClickableRow disabled(new QLabel("Notes"), true, [&] { ++runs; });
  disabled.setEnabled(false);
  hover(disabled, true);
  EXPECT_FALSE(disabled.highlightShown());

  // An empty action makes the row plain content: it takes no focus, leaves keys unaccepted and
  // shows no highlight.
  ClickableRow inert(new QLabel("Music"), true, {});
  hover(inert, true);
  click(inert);
  EXPECT_FALSE(press(inert, Qt::Key_Return));
  EXPECT_FALSE(inert.highlightShown());
  EXPECT_EQ(inert.focusPolicy(), Qt::NoFocus);
  // Qt sets this attribute when a widget is given a cursor of its own, so the row must not have
  // set one.
  EXPECT_FALSE(inert.testAttribute(Qt::WA_SetCursor));
}

TEST_F(ClickableRowEvents, HighlightReachesPastTheContentWithoutMovingIt) {
  auto* content = new QLabel("Terminal");
  ClickableRow row(content, true, [] {});
  // At its hinted size the row has no spare room, so the hint itself must include the margin that
  // the highlight needs.
  row.resize(row.sizeHint());
  row.show();
  const QRect before = content->geometry();
  hover(row, true);
  EXPECT_EQ(content->geometry(), before);
  // The highlight reaches 4 past the content at each side and 2 above and below. It has to stay
  // inside the row, because Qt clips what a widget paints beyond its own rectangle.
  EXPECT_EQ(row.highlightRect(), before.adjusted(-4, -2, 4, 2));
  EXPECT_TRUE(row.rect().contains(row.highlightRect()));
}

}  // namespace shared_views_tests
}  // namespace ombrelith::ui
