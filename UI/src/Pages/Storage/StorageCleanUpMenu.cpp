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
  const auto add = [menu](std::string_view title, FileCleanupModel& model) {
    menu->addAction(QString::fromStdString(uiText(title)), [&model] { model.open(); });
  };
  add("Big Files You Forgot…", cleanups.forgotten());
  add("Duplicate Files…", cleanups.duplicates());
  add("Downloads You Never Opened…", cleanups.unopened());
  add("Installers and Archives in Downloads…", cleanups.downloads());
  add("Screenshots and Screen Recordings…", cleanups.screenshots());
  add("Mail Downloads…", cleanups.mail());
  add("Developer Caches…", cleanups.developer());
  menu->addAction(QString::fromStdString(uiText("Purgeable Space…")), this,
                  [&cleanups] { cleanups.purgeable().open(); });
  setMenu(menu);
}

}  // namespace ombrelith::ui
