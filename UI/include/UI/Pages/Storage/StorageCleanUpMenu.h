#pragma once

// The volume card's "Clean Up" menu: thirteen clean-ups in three groups,
// each opening its sheet. "Uninstall App…" first asks for the app in a file
// panel and hands it to the uninstaller; it is greyed out while a plan is
// being built.

#include <QToolButton>
#include <functional>
#include <optional>
#include <string>

class QAction;

namespace ombrelith::ui {

class StorageCleanups;

class StorageCleanUpMenu : public QToolButton {
  Q_OBJECT

 public:
  // Shows a panel for one app and answers its path, or nothing when the
  // user cancelled or the panel failed.
  using AppChooser = std::function<void(QWidget* parent, std::function<void(std::optional<std::string>)> chosen)>;

  explicit StorageCleanUpMenu(StorageCleanups& cleanups, QWidget* parent = nullptr);

  void setAppChooser(AppChooser chooser) { chooser_ = std::move(chooser); }
  bool choosingApp() const { return choosingApp_; }
  QAction* uninstallAction() const { return uninstall_; }

  // The live panel (UninstallAppPanel) over the user's home folder.
  static void chooseApp(QWidget* parent, std::function<void(std::optional<std::string>)> chosen);

 private:
  void chooseAppToUninstall();

  StorageCleanups& cleanups_;
  AppChooser chooser_;
  bool choosingApp_ = false;
  QAction* uninstall_;
};

}  // namespace ombrelith::ui
