/*
 * Builds the context menu of one storage node, with entries that depend on what the node is and
 * that call back into the model when picked. The actions keep a reference to the model, so it has
 * to outlive the menu.
 */
#include "UI/Pages/Storage/StorageItemMenu.h"

#include <QMenu>

#include "Foundation/Texts.h"
#include "UI/Shared/Storage/StorageModel.h"

namespace ombrelith::ui::StorageItemMenu {

QMenu* make(StorageModel& model, const storage::NodeRef& node, const std::optional<std::string>& note,
            bool showsShortcuts, QWidget* parent) {
  auto* menu = new QMenu(parent);
  const auto text = [](std::string_view key) { return QString::fromStdString(uiText(key)); };
  if (node->isDirectory() && !node->children().empty())
    menu->addAction(text("Open in Map"), [&model, node] {
      model.setTab(StorageModel::Tab::map);
      model.focus(node);
    });
  // showsShortcuts decides both whether Preview appears and whether the trash entry carries
  // Ctrl+Delete. A node that is no file system item gets neither entry.
  if (node->isFileSystemItem() && showsShortcuts)
    menu->addAction(text("Preview"), [&model, node] { model.setQuickLookPath(node->path); });
  menu->addAction(text("Show in Files"), [&model, node] { model.revealInFiles(node->path); });
  if (node->isFileSystemItem()) {
    menu->addSeparator();
    auto* trash = menu->addAction(text("Move to Trash…"), [&model, node, note] {
      model.askToTrash(node->path, node->name, node->size, note);
    });
    if (showsShortcuts) trash->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  }
  return menu;
}

}  // namespace ombrelith::ui::StorageItemMenu
