#include "UI/Pages/Storage/StorageCleanUpMenu.h"

#include <QDir>
#include <QMenu>
#include <QPointer>

#include "Foundation/Texts.h"
#include "UI/Pages/Storage/StorageCleanups.h"
#include "UI/Pages/Storage/UninstallAppPanel.h"

namespace ombrelith::ui {

StorageCleanUpMenu::StorageCleanUpMenu(StorageCleanups& cleanups, QWidget* parent)
    : QToolButton(parent), cleanups_(cleanups), chooser_(chooseApp) {
  setText(QString::fromStdString(uiText("Clean Up")));
  setToolTip(QString::fromStdString(uiText("Shows what can go, then moves what you pick to the Trash, after asking")));
  setPopupMode(QToolButton::InstantPopup);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* menu = new QMenu(this);
  const auto add = [menu](std::string_view title, auto& model) {
    menu->addAction(QString::fromStdString(uiText(title)), [&model] { model.open(); });
  };
  uninstall_ = menu->addAction(QString::fromStdString(uiText("Uninstall App…")), this,
                               &StorageCleanUpMenu::chooseAppToUninstall);
  add("Big Files You Forgot…", cleanups.forgotten());
  add("Duplicate Files…", cleanups.duplicates());
  add("Downloads You Never Opened…", cleanups.unopened());
  // Messages' attachments, the phone backups iTunes and Finder make, Mail's
  // downloads, purgeable space and old app copies have no counterpart here:
  // no Linux mail client keeps a folder of opened attachments that is safe
  // to empty, the Linux tools that back up a phone write wherever they are
  // told, the file systems here have no space the system frees on its own,
  // and apps installed by the package managers are no bundles that leave a
  // second copy or a support folder behind.
  menu->addSeparator();
  add("Installers and Archives in Downloads…", cleanups.downloads());
  add("Screenshots and Screen Recordings…", cleanups.screenshots());
  add("Developer Caches…", cleanups.developer());
  menu->addSeparator();
  add("Cloud Folders…", cleanups.cloud());
  setMenu(menu);
  const auto follow = [this] { uninstall_->setEnabled(!cleanups_.uninstall().isPreparing()); };
  connect(&cleanups.uninstall(), &UninstallModel::changed, this, follow);
  follow();
}

void StorageCleanUpMenu::chooseAppToUninstall() {
  if (choosingApp_) return;
  choosingApp_ = true;
  QPointer<StorageCleanUpMenu> self(this);
  chooser_(this, [self](std::optional<std::string> app) {
    if (!self) return;
    self->choosingApp_ = false;
    if (app) self->cleanups_.uninstall().prepare(*app);
  });
}

void StorageCleanUpMenu::chooseApp(QWidget* parent, std::function<void(std::optional<std::string>)> chosen) {
  auto* panel = new UninstallAppPanel(QDir::homePath(), parent);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  // Whatever closes the panel answers once: a path, or nothing.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(panel, &QFileDialog::fileSelected, panel, [chosen, answered](const QString& file) {
    if (std::exchange(*answered, true)) return;
    chosen(file.isEmpty() ? std::nullopt : std::optional(file.toStdString()));
  });
  QObject::connect(panel, &QDialog::finished, panel, [chosen, answered](int) {
    if (!std::exchange(*answered, true)) chosen(std::nullopt);
  });
  panel->open();
}

}  // namespace ombrelith::ui
