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

namespace ombrelith::ui {
namespace reorderable_stack_tests {

constexpr int stackRowHeight = 20;
constexpr int stackSpacing = 8;

// Three (or more) named rows in a shown window; each row is a clickable row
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
          auto* label = new QLabel(QString::fromStdString(item));
          label->setFixedHeight(stackRowHeight);
          return new ClickableRow(label, true, [this, item] { clicks.push_back(item); });
        });
    column->addWidget(stack);
    window->resize(240, 200);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  QWidget* row(std::size_t position) const { return stack->rowWidget(position); }
  // The label inside a row: presses land on the innermost widget and climb.
  QWidget* label(std::size_t position) const { return row(position)->findChild<QLabel*>(); }
  // A point given in the stack's coordinates, in `widget`'s.
  static QPoint in(QWidget* widget, const QWidget* stack, QPoint at) { return widget->mapFrom(stack, at); }
  QPoint middleOf(std::size_t position) const { return row(position)->geometry().center(); }

  // Presses on the row's label at its middle and moves (as the pointer
  // stays grabbed by the pressed widget) to `to`, in stack coordinates.
  void pressAndMove(std::size_t position, QPoint to) {
    grabbed = label(position);
    QTest::mousePress(grabbed, Qt::LeftButton, {}, in(grabbed, stack, middleOf(position)));
    QTest::mouseMove(grabbed, in(grabbed, stack, to));
    lastAt = to;
  }
  void release() { QTest::mouseRelease(grabbed, Qt::LeftButton, {}, in(grabbed, stack, lastAt)); }

  std::unique_ptr<QWidget> window;
  ReorderableStack<std::string>* stack = nullptr;
  QWidget* grabbed = nullptr;
  QPoint lastAt;
  std::vector<std::pair<std::string, std::size_t>> moves;
  std::vector<std::string> clicks;
};

TEST(ReorderableStack, ADropReportsTheIndexAmongTheOtherRows) {
  struct Case {
    const char* name;
    std::size_t from;
    // Where the pointer ends, relative to the middle of row `target`.
    std::size_t target;
    int offset;
    std::size_t expected;
  };
  const Case cases[] = {
      {"first below the last", 0, 2, 6, 2},
      {"first between the second and the last", 0, 2, -6, 1},
      {"last to the top", 2, 0, -6, 0},
      {"middle above the first", 1, 0, -2, 0},
      // Lifted and put back: the call still comes, with the row's own place.
      {"first nudged down", 0, 0, 12, 0},
      {"last nudged up", 2, 2, -12, 2},
  };
  for (const auto& c : cases) {
    StackWindow view;
    const QPoint to = view.middleOf(c.target) + QPoint(0, c.offset);
    view.pressAndMove(c.from, to);
    ASSERT_EQ(view.stack->draggedRow(), c.from) << c.name;
    EXPECT_EQ(view.stack->dropIndex(), c.expected) << c.name;
    view.release();
    EXPECT_FALSE(view.stack->draggedRow()) << c.name;
    EXPECT_EQ(view.moves, (std::vector<std::pair<std::string, std::size_t>>{{view.stack->items()[c.from], c.expected}}))
        << c.name;
    // The press that became a drag is not also a click.
    EXPECT_TRUE(view.clicks.empty()) << c.name;
  }

  // The rule on its own, with rows of unequal height: only rows whose middle
  // lies strictly above count, never the dragged one.
  const std::vector<double> middles{10, 40, 100, 130};
  EXPECT_EQ(ReorderableStackBase::destinationIndex(middles, 0, 40), 0u);
  EXPECT_EQ(ReorderableStackBase::destinationIndex(middles, 0, 40.5), 1u);
  EXPECT_EQ(ReorderableStackBase::destinationIndex(middles, 3, 500), 3u);
  EXPECT_EQ(ReorderableStackBase::destinationIndex(middles, 2, -500), 0u);
  EXPECT_EQ(ReorderableStackBase::destinationIndex({}, 0, 3), 0u);
}

TEST(ReorderableStack, APressThatBarelyMovesStaysTheRowsClick) {
  StackWindow view;
  const int nudge = std::max(1, QApplication::startDragDistance() - 2);
  view.pressAndMove(1, view.middleOf(1) + QPoint(0, nudge));
  EXPECT_FALSE(view.stack->draggedRow());
  view.release();
  EXPECT_EQ(view.clicks, std::vector<std::string>{"b"});
  EXPECT_TRUE(view.moves.empty());

  // A right press never lifts a row; the row's context menu is its own.
  QTest::mousePress(view.label(0), Qt::RightButton);
  QTest::mouseMove(view.label(0), view.in(view.label(0), view.stack, view.middleOf(2)));
  EXPECT_FALSE(view.stack->draggedRow());
  QTest::mouseRelease(view.label(0), Qt::RightButton);
  EXPECT_TRUE(view.moves.empty());
}

TEST(ReorderableStack, ACancelledDragOrADropOutsideMovesNothing) {
  {
    StackWindow view;
    view.pressAndMove(0, view.middleOf(2) + QPoint(0, 6));
    QTest::keyClick(view.window.get(), Qt::Key_Escape);
    EXPECT_FALSE(view.stack->draggedRow());
    view.release();
    EXPECT_TRUE(view.moves.empty());
    EXPECT_TRUE(view.clicks.empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  // Let go below the stack (in the window's margin) or beside it.
  for (const bool below : {true, false}) {
    StackWindow view;
    const QPoint outside =
        below ? QPoint(view.middleOf(2).x(), view.stack->height() + 30) : QPoint(-10, view.middleOf(2).y());
    view.pressAndMove(0, outside);
    ASSERT_TRUE(view.stack->draggedRow()) << below;
    view.release();
    EXPECT_TRUE(view.moves.empty()) << below;
    EXPECT_TRUE(view.clicks.empty()) << below;
  }
  {
    // The stack hidden mid-drag (its window closed) forgets the drag.
    StackWindow view;
    view.pressAndMove(1, view.middleOf(0));
    view.window->hide();
    EXPECT_FALSE(view.stack->draggedRow());
    view.release();
    EXPECT_TRUE(view.moves.empty());
  }
}

TEST(ReorderableStack, DividersOnlyWithAnInsetAndIndentedByIt) {
  StackWindow plain;
  EXPECT_TRUE(plain.stack->dividerLines().empty());

  StackWindow inset({"a", "b", "c"}, 12.0);
  const auto lines = inset.stack->dividerLines();
  ASSERT_EQ(lines.size(), 2u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_DOUBLE_EQ(lines[i].x1(), 12.0);
    EXPECT_DOUBLE_EQ(lines[i].x2(), inset.stack->width());
    // In the gap above the second and third rows.
    EXPECT_DOUBLE_EQ(lines[i].y1(), inset.row(i + 1)->geometry().top() - stackSpacing / 2.0);
  }

  // And they are drawn: the gap's pixels past the inset differ from the
  // plain stack's, those before it do not.
  const QImage withLines = inset.stack->grab().toImage();
  const QImage without = plain.stack->grab().toImage();
  const int y = static_cast<int>(lines[0].y1());
  EXPECT_NE(withLines.pixel(60, y), without.pixel(60, y));
  EXPECT_EQ(withLines.pixel(6, y), without.pixel(6, y));
}

}  // namespace reorderable_stack_tests
}  // namespace ombrelith::ui
