#include "UI/Pages/Storage/StorageCleanUpMenu.h"

#include <QMenu>

#include "Foundation/Texts.h"
#include "UI/Pages/Storage/StorageCleanups.h"

namespace ombrelith::ui {

StorageCleanUpMenu::StorageCleanUpMenu(StorageCleanups& cleanups, QWidget* parent) : QToolButton(parent) {
  setText(QString::fromStdString(uiText("Clean Up")));
  setToolTip(QString::fromStdString(uiText("Shows what can go, then moves what you pick to the Trash, after asking")));
  setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(this);
  menu->addAction(QString::fromStdString(uiText("Purgeable Space…")), this,
                  [&cleanups] { cleanups.purgeable().open(); });
  setMenu(menu);
}

}  // namespace ombrelith::ui
