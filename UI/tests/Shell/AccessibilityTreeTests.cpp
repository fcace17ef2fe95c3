// The demonstration window as a screen reader meets it: every page in turn,
// every tab inside a page, walked through the accessibility interfaces that
// the desktop's accessibility bus (and so Orca) reads. Anything a user can
// meet as a control or a figure (a chart, a picture, a button, a row, a
// cell, a list item, a tile that takes the focus) must say what it is.
//
// Decoration: a drawing that carries no meaning of its own (an icon beside
// the name it illustrates, a coloured dot, a divider drawn by hand) says so
// with the role QAccessible::Whitespace, which the bus reports as a filler
// and screen readers pass over. An unnamed picture is not decoration: the
// reader cannot tell it from a figure whose label was forgotten.

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QTabWidget>
#include <QWidget>
#include <cstdlib>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PageFactory.h"

namespace ombrelith::ui {
namespace accessibility_tree_tests {

// A page's cards load once it shows; each pass lets one more level of
// them lay out.
void settle() {
  for (int round = 0; round < 4; ++round) settleScreenEvents();
}

// A cell of a table with no value and no picture reads as blank, as a
// reader says it: an empty value, not a missing name. A cell that shows a
// picture and no text is unnamed.
bool isBlankCell(const QAccessibleInterface& node) {
  auto* parent = node.parent();
  auto* view = parent ? qobject_cast<QAbstractItemView*>(parent->object()) : nullptr;
  if (!view) return false;
  // The cell under its own middle: rows nested in a tree count visually.
  const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(node.rect().center()));
  if (!index.isValid()) return false;
  // Covered by a cell spanning the row (a group's title): nothing shows.
  if (auto* cell = const_cast<QAccessibleInterface&>(node).tableCellInterface();
      cell && cell->columnIndex() != index.column())
    return true;
  return index.data(Qt::DecorationRole).isNull() && index.data(Qt::DisplayRole).toString().isEmpty() &&
         index.data(Qt::AccessibleTextRole).toString().isEmpty();
}

// The roles a reader announces as something to read or press: each needs a
// name.
bool needsName(const QAccessibleInterface& node) {
  switch (node.role()) {
    case QAccessible::Chart:
    case QAccessible::Graphic:
    case QAccessible::Animation:
    case QAccessible::Button:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropGrid:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Cell:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
      return !isBlankCell(node);
    case QAccessible::Row:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ProgressBar:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Canvas:
      return true;
    case QAccessible::Client:
    case QAccessible::Pane:
      break;
    default:
      return false;
  }
  // A plain widget is a container, unless it holds nothing a reader can
  // find: then what it shows, it draws (a chart, a bar, a tile, an icon).
  // A tile or row that takes the focus is a control whatever it holds.
  const auto* widget = qobject_cast<const QWidget*>(node.object());
  if (!widget || qobject_cast<const QAbstractScrollArea*>(widget)) return false;
  if (node.state().focusable) return true;
  // A bare QWidget draws nothing of its own: empty, it is a holder waiting
  // for content.
  if (typeid(*widget) == typeid(QWidget)) return false;
  return node.childCount() == 0 && !widget->size().isEmpty();
}

std::string describe(const QAccessibleInterface& node) {
  std::string part;
  if (const QObject* object = node.object()) {
    // The class as the code names it, also for widgets without Q_OBJECT.
    int status = 0;
    char* named = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
    part = status == 0 && named ? named : object->metaObject()->className();
    std::free(named);
    if (!object->objectName().isEmpty()) part += "#" + object->objectName().toStdString();
  } else {
    part = "(child)";
  }
  part += "[role " + std::to_string(node.role());
  if (const auto name = node.text(QAccessible::Name); !name.isEmpty())
    part += " \"" + name.left(40).toStdString() + "\"";
  return part + "]";
}

// Walks the shown part of the tree below `node`, noting each node that
// needs a name and has none, by its path from the window.
void walk(QAccessibleInterface* node, const std::string& path, std::vector<std::string>& unnamed, int depth = 0,
          int index = 0) {
  if (!node || !node->isValid() || depth > 80) return;
  if (node->state().invisible) return;
  const std::string here =
      path.empty() ? describe(*node) : path + " > " + std::to_string(index) + ":" + describe(*node);
  if (node->role() == QAccessible::Whitespace) return;  // decoration
  if (needsName(*node) && node->text(QAccessible::Name).trimmed().isEmpty()) unnamed.push_back(here);
  const int count = node->childCount();
  for (int i = 0; i < count; ++i) walk(node->child(i), here, unnamed, depth + 1, i);
}

std::vector<std::string> unnamedIn(QWidget& window) {
  std::vector<std::string> unnamed;
  walk(QAccessible::queryAccessibleInterface(&window), "", unnamed);
  return unnamed;
}

// The window over the demonstration: its snapshots and the recorded
// history behind them, as the gallery draws it.
class AccessibilityTree : public ::testing::TestWithParam<SidebarItem> {
 protected:
  void SetUp() override {
    stage = std::make_unique<ScreenStage>();
    stage->use(ColorScheme::light, 1);
    MainWindow::Options options;
    options.pages = makePage;
    window = std::make_unique<MainWindow>(stage->services(), stage->preferences(), std::move(options));
    window->resize(Tokens::Layout::mainWindow.toSize());
    window->show();
    settle();
  }
  void TearDown() override {
    window.reset();
    stage.reset();
  }

  std::unique_ptr<ScreenStage> stage;
  std::unique_ptr<MainWindow> window;
};

TEST_P(AccessibilityTree, EverythingAReaderMeetsOnThePageHasAName) {
  stage->services().navigation().setSelection(GetParam());
  settle();
  ASSERT_TRUE(window->page());
  std::set<std::string> unnamed;
  const auto collect = [&] {
    for (auto& path : unnamedIn(*window)) unnamed.insert(std::move(path));
  };
  collect();
  // Each tab of a tabbed part of the page, as the user would open it.
  for (auto* tabs : window->page()->findChildren<QTabWidget*>()) {
    if (!tabs->isVisible()) continue;
    const int shown = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
      if (i == shown || !tabs->isTabEnabled(i)) continue;
      tabs->setCurrentIndex(i);
      settle();
      collect();
    }
    tabs->setCurrentIndex(shown);
  }
  for (const auto& path : unnamed) ADD_FAILURE() << "unnamed: " << path;
}

INSTANTIATE_TEST_SUITE_P(EveryPage, AccessibilityTree, ::testing::ValuesIn(core::allCases<SidebarItem>()),
                         [](const auto& info) { return std::string(core::toString(info.param)); });

}  // namespace accessibility_tree_tests
}  // namespace ombrelith::ui
