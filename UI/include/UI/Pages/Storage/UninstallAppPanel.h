#pragma once

// The panel that asks which app "Uninstall App…" should remove. It opens
// where apps are found on Linux (the user's applications folder, the
// system's, and /opt, whichever exist, all three in its sidebar), lists
// desktop entries and folders, and says above its buttons what to pick: an
// app's desktop entry, or the folder in /opt it was installed in. Choosing
// such a folder answers it; any other folder opens, as in every panel.
//
// Qt's own panel is used on every desktop: a portal's panel could show
// neither the sentence nor take a folder and a file in the same panel.

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QLabel;

namespace ombrelith::ui {

class UninstallAppPanel final : public QFileDialog {
  Q_OBJECT

 public:
  // The places are looked for under `root` ("/" but in tests).
  UninstallAppPanel(const QString& home, QWidget* parent = nullptr, const QString& root = QStringLiteral("/"));

  // The existing places of apps, the first of them where the panel opens.
  static QStringList places(const QString& home, const QString& root = QStringLiteral("/"));
  static QString guidance();

  QLabel* guidanceLabel() const { return guidance_; }
  // The folders whose subfolders are apps a user may pick.
  const QStringList& appFolderRoots() const { return appFolderRoots_; }

 public slots:
  void accept() override;

 private:
  QStringList appFolderRoots_;
  QLabel* guidance_;
};

}  // namespace ombrelith::ui
