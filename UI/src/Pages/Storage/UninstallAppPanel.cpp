/*
 * A file dialog that takes either a desktop entry or an app's folder standing directly in "opt".
 * The constructor points it at the application folders that exist, and accept() lets such a folder
 * through where the base class would open it. System places are looked up below `root`, the home
 * folder's own place is not.
 */
#include "UI/Pages/Storage/UninstallAppPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>

#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace {

// cleanPath() folds the doubled slash: root "/" and "opt" make "//opt", then "/opt". accept()
// compares whole strings, so both sides need this form.
QString under(const QString& root, const QString& path) { return QDir::cleanPath(root + QLatin1Char('/') + path); }

}  // namespace

// The order counts: the dialog opens in the first place found. Missing folders are dropped, and
// the list may be empty.
QStringList UninstallAppPanel::places(const QString& home, const QString& root) {
  QStringList found;
  for (const auto& place : {QDir::cleanPath(home + QStringLiteral("/.local/share/applications")),
                            under(root, QStringLiteral("usr/share/applications")), under(root, QStringLiteral("opt"))})
    if (QFileInfo(place).isDir()) found << place;
  return found;
}

QString UninstallAppPanel::guidance() {
  return QString::fromStdString(
      uiText("Choose the app's desktop entry (a .desktop file in an applications folder), or the folder in /opt it "
             "was installed in."));
}

UninstallAppPanel::UninstallAppPanel(const QString& home, QWidget* parent, const QString& root)
    : QFileDialog(parent), appFolderRoots_{under(root, QStringLiteral("opt"))} {
  // The added label and the accept() override need Qt's own dialog; a native one has no layout to
  // extend.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setWindowTitle(QString::fromStdString(uiText("Choose an App to Uninstall")));
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);
  setLabelText(QFileDialog::Accept, QString::fromStdString(uiText("Choose")));
  // Folders always show; among files only desktop entries, unless asked.
  setNameFilters({QString::fromStdString(uiText("Desktop entries and app folders")) + QStringLiteral(" (*.desktop)"),
                  QString::fromStdString(uiText("All files")) + QStringLiteral(" (*)")});
  const auto found = places(home, root);
  QList<QUrl> sidebar;
  for (const auto& place : found) sidebar << QUrl::fromLocalFile(place);
  sidebar << QUrl::fromLocalFile(home);
  setSidebarUrls(sidebar);
  setDirectory(found.isEmpty() ? home : found.front());

  guidance_ = new QLabel(guidance(), this);
  guidance_->setTextFormat(Qt::PlainText);
  guidance_->setWordWrap(true);
  // Goes in a new last row across all columns. If the layout isn't a grid, the label stays outside
  // it.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(guidance_, grid->rowCount(), 0, 1, -1);
}

// With root "/", choosing "/opt/tool" is an answer because its parent is "/opt"; "/opt/tool/bin"
// has the parent "/opt/tool" and opens as a folder.
void UninstallAppPanel::accept() {
  const auto files = selectedFiles();
  if (files.size() == 1) {
    const QFileInfo chosen(files.front());
    // An app folder is the answer; any other folder opens.
    if (chosen.isDir() && appFolderRoots_.contains(QDir::cleanPath(chosen.absolutePath()))) {
      const auto path = QDir::cleanPath(chosen.absoluteFilePath());
      // QFileDialog::accept() is passed over here, so its signals must be sent by hand before the
      // dialog closes.
      emit filesSelected({path});
      emit fileSelected(path);
      QDialog::accept();
      return;
    }
  }
  QFileDialog::accept();
}

}  // namespace ombrelith::ui
