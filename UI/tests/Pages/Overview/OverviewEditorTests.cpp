// The "Edit Overview" sheet's list: dragging a row writes the layout once
// at the end, and each row moves one place through its accessibility
// actions.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>
#include <memory>

#include "UI/Foundation/ReorderableStack.h"
#include "UI/Foundation/SpringMotion.h"
#include "UI/Pages/Overview/OverviewEditor.h"

namespace ombrelith::ui {
namespace overview_editor_tests {

using T = OverviewTile;

struct EditorFixture : ::testing::Test {
  EditorFixture() {
    SpringMotion::overrideReduceMotion(true);
    editor = std::make_unique<OverviewEditor>([this] { return stored; },
                                              [this](const OverviewLayout& next) {
                                                stored = next;
                                                ++writes;
                                              },
                                              true);
  }
  ~EditorFixture() override { SpringMotion::overrideReduceMotion(std::nullopt); }

  ReorderableStackBase* list() const { return static_cast<ReorderableStackBase*>(editor->list()); }
  QWidget* row(std::size_t position) const { return list()->rowWidget(position); }

  // Drags the row at `position` by `travel` points and lets go.
  void drag(std::size_t position, std::vector<int> travels) {
    auto* stack = list();
    QWidget* pressed = row(position);
    const QPoint start = pressed->geometry().center();
    QTest::mousePress(pressed, Qt::LeftButton, {}, pressed->mapFrom(stack, start));
    QPoint at = start;
    for (const int travel : travels) {
      at = start + QPoint(0, travel);
      QTest::mouseMove(pressed, pressed->mapFrom(stack, at));
    }
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, pressed->mapFrom(stack, at));
    QApplication::processEvents();  // the list is built again from the stored order
  }

  OverviewLayout stored = OverviewLayout::standard();
  int writes = 0;
  std::unique_ptr<OverviewEditor> editor;
};

TEST_F(EditorFixture, ADraggedRowWritesOnceHiddenTilesCounted) {
  editor->setShown(T::gpu, false);
  QApplication::processEvents();
  writes = 0;
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
  ASSERT_EQ(list()->rowCount(), 11u);
  EXPECT_EQ(list()->spacing(), 0);
  EXPECT_EQ(list()->dividerInset(), 12.0);

  // Dropped where it started: the unchanged layout, written once.
  const auto before = stored;
  drag(0, {10, 0});
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(stored, before);

  // Two rows lower: past the hidden gpu and memory.
  const int pitch = row(1)->y() - row(0)->y();
  ASSERT_GT(pitch, 0);
  drag(0, {2 * pitch});
  EXPECT_EQ(writes, 2);
  EXPECT_EQ((std::vector<T>(stored.order.begin(), stored.order.begin() + 3)),
            (std::vector<T>{T::gpu, T::memory, T::cpu}));
  EXPECT_TRUE(stored.hidden.contains(T::gpu));
}

TEST_F(EditorFixture, RowsMoveOnePlaceThroughTheirAccessibilityActions) {
  const auto actionsOf = [this](std::size_t position) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row(position));
    EXPECT_NE(accessible, nullptr);
    return accessible ? accessible->actionInterface() : nullptr;
  };
  QAccessibleActionInterface* first = actionsOf(0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->actionNames().contains("Move Up"));
  EXPECT_TRUE(first->actionNames().contains("Move Down"));

  // Up from the first place and down from the last do nothing at all.
  first->doAction("Move Up");
  actionsOf(10)->doAction("Move Down");
  QApplication::processEvents();
  EXPECT_EQ(writes, 0);
  EXPECT_TRUE(stored.isStandard());

  actionsOf(0)->doAction("Move Down");
  QApplication::processEvents();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ((std::vector<T>(stored.order.begin(), stored.order.begin() + 2)), (std::vector<T>{T::gpu, T::cpu}));

  // The list was built again: the second row is cpu, and it goes back up.
  actionsOf(1)->doAction("Move Up");
  QApplication::processEvents();
  EXPECT_EQ(writes, 2);
  EXPECT_TRUE(stored.isStandard());
}

}  // namespace overview_editor_tests
}  // namespace ombrelith::ui
