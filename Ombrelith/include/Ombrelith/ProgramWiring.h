#pragma once

// How the program's features reach one another: the pages the main window
// builds, what a chosen quick-search row does, what the global shortcuts and
// the menu items of the program's own features run. Everything goes through
// the services hub (its navigation and its Stay Awake model), so a shortcut,
// a menu item and a tray button take the same road.

#include <functional>

#include "Core/Records/QuickSearch.h"
#include "Ombrelith/HotKeys.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/MenuCommands.h"
#include "UI/Shell/QuickSearchView.h"

class QWidget;

namespace ombrelith::ui {
class AppServices;
}

namespace ombrelith::shell {

// The interface's page factory: the pages built so far (the metric pages and
// Devices); the others show their placeholder.
ui::PageFactory programPages();

// The quick-search panel's rows from the live model's latest snapshot.
ui::QuickSearchView::Sources quickSearchSources(ui::AppServices& services);

// What the program does for a chosen quick-search row: pages, days, apps and
// processes through the navigation (the main window comes forward), the
// keyboard lock through `cleanKeyboard`.
void runQuickSearchResult(const core::QuickSearchResult& result, ui::AppServices& services,
                          const std::function<void()>& cleanKeyboard);

// The program's features behind the global shortcuts.
ShortcutsController::Actions shortcutActions(ui::AppServices& services, std::function<void()> cleanKeyboard,
                                             std::function<void()> toggleQuickSearch);

// The About box: the program's name and its build's version (with the
// release channel, if any), over `parent`; it closes itself.
QWidget* showAbout(QWidget* parent = nullptr);

// The menu items that only the program can fill: Stay Awake, Quick Search,
// Clean Keyboard, About, the web site and the feedback mail (none without a
// feedback address), and Quit.
struct FeatureActions {
  std::function<void()> quickSearch;
  std::function<void()> cleanKeyboard;
  std::function<void()> quit;
};
ui::MenuCommands::Hooks featureMenuHooks(ui::AppServices& services, FeatureActions actions);

}  // namespace ombrelith::shell
