#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/ReorderableStack.h"
#include "UI/Foundation/SpringMotion.h"

namespace ombrelith::ui {
namespace reorderable_stack_tests {

using Moves = std::vector<std::pair<std::string, std::size_t>>;
using Order = std::vector<std::size_t>;

// ---------------------------------------------------------------------------
// The drag's state on its own

ReorderDrag rowsOf(std::vector<double> heights, double spacing) {
  ReorderDrag drag;
  drag.heights = std::move(heights);
  drag.spacing = spacing;
  return drag;
}

TEST(ReorderDrag, TheDestinationFollowsTheMiddlesAndIsNotSymmetric) {
  struct Case {
    const char* name;
    std::vector<double> heights;
    double spacing;
    std::size_t dragged;
    double travel;
    std::size_t index;
    double landing;  // the floating row's translation when it has landed
  };
  const Case cases[] = {
      // Four rows of 40, no spacing.
      {"A down 10 passes B at once", {40, 40, 40, 40}, 0, 0, 10, 1, 40},
      {"A down half a point passes B too", {40, 40, 40, 40}, 0, 0, 0.5, 1, 40},
      {"D up 39 stays", {40, 40, 40, 40}, 0, 3, -39, 3, 0},
      {"D up a whole row passes C", {40, 40, 40, 40}, 0, 3, -40, 2, -40},
      {"B released where it started", {40, 40, 40, 40}, 0, 1, 0, 1, 0},
      {"B far above the stack", {40, 40, 40, 40}, 0, 1, -500, 0, -40},
      {"C far below the stack", {40, 40, 40, 40}, 0, 2, 500, 3, 40},
      // Rows of different heights with spacing: the start and the landing
      // come from the measured heights, so the row lands on its gap.
      {"short A past tall B", {20, 60, 30}, 8, 0, 50, 1, 68},
      {"short A not yet past C", {20, 60, 30}, 8, 0, 70, 1, 68},
      {"C up past tall B", {20, 60, 30}, 8, 2, -60, 1, -68},
      {"C up not yet past B", {20, 60, 30}, 8, 2, -52, 2, 0},
      // A row not measured yet counts as 0: only the spacing remains.
      {"unmeasured rows", {0, 0, 0}, 8, 0, 5, 1, 8},
  };
  for (const auto& c : cases) {
    auto drag = rowsOf(c.heights, c.spacing);
    drag.changed(c.dragged, c.travel);
    ASSERT_EQ(drag.dragging, c.dragged) << c.name;
    EXPECT_EQ(drag.targetIndex(), c.index) << c.name;
    const auto landing = drag.ended();
    ASSERT_TRUE(landing) << c.name;
    EXPECT_EQ(landing->index, c.index) << c.name;
    EXPECT_DOUBLE_EQ(landing->translation, c.landing) << c.name;
    // Landed: the floating row's top is the gap's top in display order.
    EXPECT_DOUBLE_EQ(drag.top(c.dragged, drag.committed()) + landing->translation,
                     drag.top(c.dragged, drag.ordered()))
        << c.name;
  }
  EXPECT_EQ(ReorderDrag{}.targetIndex(), 0u);
  EXPECT_TRUE(ReorderDrag{}.ordered().empty());
}

TEST(ReorderDrag, OthersTakeTheirPlacesAndTheMoveComesOnceAfterTheGlide) {
  auto drag = rowsOf({40, 40, 40, 40}, 0);
  EXPECT_FALSE(drag.changed(0, 0));  // lifted, still in its place
  EXPECT_EQ(drag.ordered(), (Order{0, 1, 2, 3}));
  EXPECT_TRUE(drag.changed(0, 10));  // B slides up into the first place
  EXPECT_EQ(drag.ordered(), (Order{1, 0, 2, 3}));
  EXPECT_FALSE(drag.changed(0, 20));

  const auto landing = drag.ended();
  ASSERT_TRUE(landing);
  EXPECT_TRUE(drag.settling);
  // While the row glides in, changes and ends are ignored and the display
  // order keeps the chosen destination.
  EXPECT_FALSE(drag.changed(2, -80));
  EXPECT_FALSE(drag.ended());
  EXPECT_EQ(drag.dragging, 0u);
  drag.translation = landing->translation / 2;  // halfway through the glide
  EXPECT_EQ(drag.ordered(), (Order{1, 0, 2, 3}));

  const auto move = drag.commit();
  ASSERT_TRUE(move);
  EXPECT_EQ(move->position, 0u);
  EXPECT_EQ(move->index, 1u);
  EXPECT_FALSE(drag.dragging);
  EXPECT_FALSE(drag.settling);
  EXPECT_EQ(drag.translation, 0);
  EXPECT_FALSE(drag.commit());  // once

  // A dragged row that is not among the rows: no order change, no landing.
  auto stale = rowsOf({40, 40}, 0);
  EXPECT_FALSE(stale.changed(5, 30));
  EXPECT_FALSE(stale.ended());
  EXPECT_EQ(stale.ordered(), (Order{0, 1}));
}

// ---------------------------------------------------------------------------
// The widget under the mouse

constexpr int stackRowHeight = 20;
constexpr int stackSpacing = 8;
constexpr int stackPitch = stackRowHeight + stackSpacing;

struct ReduceMotion {
  explicit ReduceMotion(bool on) { SpringMotion::overrideReduceMotion(on); }
  ~ReduceMotion() { SpringMotion::overrideReduceMotion(std::nullopt); }
};

// Named rows of 20 points in a shown window; each row is a clickable row
// around a label, and records its clicks and the stack's moves.
struct StackWindow {
  explicit StackWindow(std::vector<std::string> names = {"a", "b", "c"},
                       std::optional<double> dividerInset = std::nullopt) {
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(20, 20, 20, 60);
    stack = new ReorderableStack<std::string>(
        names, stackSpacing, dividerInset,
        [this](const std::string& item, std::size_t index) { moves.emplace_back(item, index); },
        [this](const std::string& item) {
          auto* row = new ClickableRow(new QLabel(QString::fromStdString(item)), true, [this, item] { clicks.push_back(item); });
          row->setFixedHeight(stackRowHeight);
          return row;
        });
    column->addWidget(stack);
    column->addStretch(1);
    window->resize(240, 240);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  QWidget* row(std::size_t position) const { return stack->rowWidget(position); }
  // The label inside a row: presses land on the innermost widget and climb.
  QWidget* label(std::size_t position) const { return row(position)->findChild<QLabel*>(); }
  // A point given in the stack's coordinates, in `widget`'s.
  static QPoint in(QWidget* widget, const QWidget* stack, QPoint at) { return widget->mapFrom(stack, at); }
  QPoint middleOf(std::size_t position) const { return row(position)->geometry().center(); }

  // Presses on the row's label at its middle and moves the pointer (which
  // the pressed widget keeps) by `travel` points down.
  void pressAndMove(std::size_t position, int travel) {
    grabbed = label(position);
    pressedAt = middleOf(position);
    QTest::mousePress(grabbed, Qt::LeftButton, {}, in(grabbed, stack, pressedAt));
    moveBy(travel);
  }
  void moveBy(int travel) {
    lastAt = pressedAt + QPoint(0, travel);
    QTest::mouseMove(grabbed, in(grabbed, stack, lastAt));
  }
  void release() { QTest::mouseRelease(grabbed, Qt::LeftButton, {}, in(grabbed, stack, lastAt)); }

  std::unique_ptr<QWidget> window;
  ReorderableStack<std::string>* stack = nullptr;
  QWidget* grabbed = nullptr;
  QPoint pressedAt;
  QPoint lastAt;
  Moves moves;
  std::vector<std::string> clicks;
};

TEST(ReorderableStack, ADragReportsItsDestinationOnceAtTheRelease) {
  ReduceMotion reduce(true);
  struct Case {
    const char* name;
    std::size_t from;
    int travel;
    std::size_t expected;
  };
  const Case cases[] = {
      {"first a little down passes the second", 0, 5, 1},
      {"first below the last", 0, 2 * stackPitch + 6, 2},
      {"last up less than a pitch stays", 2, -(stackPitch - 1), 2},
      {"last up a pitch passes the middle", 2, -stackPitch, 1},
      {"middle above the stack", 1, -100, 0},
      {"middle below the window's margin", 1, 150, 2},
      {"first nudged up stays", 0, -6, 0},
  };
  for (const auto& c : cases) {
    StackWindow view;
    view.pressAndMove(c.from, c.travel);
    ASSERT_EQ(view.stack->draggedRow(), c.from) << c.name;
    EXPECT_EQ(view.stack->dropIndex(), c.expected) << c.name;
    view.release();
    EXPECT_FALSE(view.stack->draggedRow()) << c.name;
    EXPECT_EQ(view.moves, (Moves{{view.stack->items()[c.from], c.expected}})) << c.name;
    // The press that became a drag is not also a click.
    EXPECT_TRUE(view.clicks.empty()) << c.name;
  }

  // Lifted and put back where it started: the call still comes, once.
  StackWindow back;
  back.pressAndMove(1, 20);
  back.moveBy(0);
  back.release();
  EXPECT_EQ(back.moves, (Moves{{"b", 1}}));
}

TEST(ReorderableStack, ReducedMotionJumpsAndDoesNotEnlarge) {
  ReduceMotion reduce(true);
  StackWindow view;
  view.pressAndMove(0, 5);
  // The second row is in the first place at once, the gap below it.
  EXPECT_EQ(view.row(1)->y(), 0);
  EXPECT_EQ(view.row(0)->y(), stackPitch);
  const auto frame = view.stack->floatingFrame();
  ASSERT_TRUE(frame);
  EXPECT_DOUBLE_EQ(frame->top(), 5);
  EXPECT_DOUBLE_EQ(view.stack->floatingScale(), 1.0);
  view.release();
  EXPECT_FALSE(view.stack->isSettling());
  EXPECT_EQ(view.moves, (Moves{{"a", 1}}));
}

TEST(ReorderableStack, RowsGlideAndTheReleaseLandsBeforeTheMove) {
  ReduceMotion reduce(false);
  StackWindow view;
  view.pressAndMove(0, 5);
  ASSERT_EQ(view.stack->draggedRow(), 0u);
  EXPECT_DOUBLE_EQ(view.stack->floatingScale(), ReorderDrag::liftedScale);
  // The second row slides up into the first place.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view.row(1)->y() == 0; }, 2000));

  view.release();
  EXPECT_TRUE(view.stack->isSettling());
  EXPECT_TRUE(view.moves.empty());
  EXPECT_DOUBLE_EQ(view.stack->floatingScale(), 1.0);

  // A second drag while the first glides in moves nothing and calls nothing.
  view.pressAndMove(2, -2 * stackPitch);
  EXPECT_EQ(view.stack->draggedRow(), 0u);
  view.release();

  EXPECT_TRUE(QTest::qWaitFor([&] { return !view.stack->draggedRow(); }, 3000));
  EXPECT_EQ(view.moves, (Moves{{"a", 1}}));
  QTest::qWait(50);
  EXPECT_EQ(view.moves.size(), 1u);
}

TEST(ReorderableStack, APressThatBarelyMovesStaysTheRowsClick) {
  ReduceMotion reduce(true);
  StackWindow view;
  view.pressAndMove(1, 3);
  EXPECT_FALSE(view.stack->draggedRow());
  view.release();
  EXPECT_EQ(view.clicks, std::vector<std::string>{"b"});
  EXPECT_TRUE(view.moves.empty());

  // Four points are a drag.
  view.pressAndMove(1, -4);
  EXPECT_EQ(view.stack->draggedRow(), 1u);
  view.release();
  EXPECT_EQ(view.clicks, std::vector<std::string>{"b"});

  // A right press never lifts a row; the row's context menu is its own.
  StackWindow other;
  QTest::mousePress(other.label(0), Qt::RightButton);
  QTest::mouseMove(other.label(0), other.in(other.label(0), other.stack, other.middleOf(2)));
  EXPECT_FALSE(other.stack->draggedRow());
  QTest::mouseRelease(other.label(0), Qt::RightButton);
  EXPECT_TRUE(other.moves.empty());
}

TEST(ReorderableStack, EscOrHidingBeforeTheRowLandsMovesNothing) {
  for (const bool reduce : {true, false}) {
    ReduceMotion motion(reduce);
    StackWindow view;
    view.pressAndMove(0, 2 * stackPitch);
    QTest::keyClick(view.window.get(), Qt::Key_Escape);
    EXPECT_FALSE(view.stack->draggedRow()) << reduce;
    view.release();
    EXPECT_TRUE(view.moves.empty()) << reduce;
    EXPECT_TRUE(view.clicks.empty()) << reduce;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << reduce;
    // The rows go back to their places.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.row(1)->y() == stackPitch; }, 2000)) << reduce;
  }
  {
    // The stack hidden mid-drag (its window closed) forgets the drag.
    ReduceMotion motion(true);
    StackWindow view;
    view.pressAndMove(1, -stackPitch);
    view.window->hide();
    EXPECT_FALSE(view.stack->draggedRow());
    view.release();
    EXPECT_TRUE(view.moves.empty());
  }
  {
    // Or while it glides in.
    ReduceMotion motion(false);
    StackWindow view;
    view.pressAndMove(1, -stackPitch);
    view.release();
    ASSERT_TRUE(view.stack->isSettling());
    view.window->hide();
    EXPECT_FALSE(view.stack->draggedRow());
    QTest::qWait(SpringMotion::settleMilliseconds + 100);
    EXPECT_TRUE(view.moves.empty());
  }
}

TEST(ReorderableStack, DividersOnlyWithAnInsetIndentedAndNotAroundTheGap) {
  ReduceMotion reduce(true);
  StackWindow plain({"a", "b", "c", "d"});
  EXPECT_TRUE(plain.stack->dividerLines().empty());

  StackWindow inset({"a", "b", "c", "d"}, 12.0);
  const auto lines = inset.stack->dividerLines();
  ASSERT_EQ(lines.size(), 3u);  // none above the first row
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_DOUBLE_EQ(lines[i].x1(), 12.0);
    EXPECT_DOUBLE_EQ(lines[i].x2(), inset.stack->width());
    // In the space above the second, third and fourth rows.
    EXPECT_DOUBLE_EQ(lines[i].y1(), inset.row(i + 1)->geometry().top() - stackSpacing / 2.0);
  }

  // And they are drawn: the space's pixels past the inset differ from the
  // plain stack's, those before it do not.
  const QImage withLines = inset.stack->grab().toImage();
  const QImage without = plain.stack->grab().toImage();
  const int y = static_cast<int>(lines[0].y1());
  EXPECT_NE(withLines.pixel(60, y), without.pixel(60, y));
  EXPECT_EQ(withLines.pixel(6, y), without.pixel(6, y));

  // B dragged below C: display order a, c, [b], d. Neither the gap nor the
  // row below it has a line; c under a keeps its own.
  inset.pressAndMove(1, 5);
  const auto dragging = inset.stack->dividerLines();
  ASSERT_EQ(dragging.size(), 1u);
  EXPECT_DOUBLE_EQ(dragging[0].y1(), inset.row(2)->geometry().top() - stackSpacing / 2.0);
  inset.release();
}

}  // namespace reorderable_stack_tests
}  // namespace ombrelith::ui
