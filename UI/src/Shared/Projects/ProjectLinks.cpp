/*
 * Turns a project into links: one localhost address for each port that forms a valid URL, and the
 * project's folder. The other functions take such a link and open it, copy it, show it in the file
 * manager or start a terminal there.
 */
#include "UI/Shared/Projects/ProjectLinks.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include "UI/Foundation/PageParts.h"

namespace ombrelith::ui {

ProjectLinks::ProjectLinks(const core::Project& project) {
  for (auto port : project.ports()) {
    QUrl url(QStringLiteral("http://localhost:") + QString::number(port), QUrl::StrictMode);
    if (url.isValid()) urls_.push_back(std::move(url));
  }
  QString path = QString::fromStdString(project.id);
  // project.id is used as the folder's path. The trailing slash marks it as a directory, so
  // "/home/app" becomes "/home/app/"; showInFiles strips it again to name the folder itself.
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  folder_ = QUrl::fromLocalFile(path);
}

QString ProjectLinks::address(const QUrl& url) {
  QString text = url.host();
  if (url.port() != -1) text += QLatin1Char(':') + QString::number(url.port());
  return text;
}

void ProjectLinks::open(const QUrl& url) { QDesktopServices::openUrl(url); }

void ProjectLinks::copy(const QUrl& url) {
  if (auto* clipboard = QGuiApplication::clipboard()) {
    clipboard->clear();
    clipboard->setText(url.toString(), QClipboard::Clipboard);
  }
}

void ProjectLinks::showInFiles(const QUrl& folder, std::function<void(const std::string& text)> tell) {
  // The folder shows selected in its parent; without a file manager it opens.
  ui::showInFiles(folder.adjusted(QUrl::StripTrailingSlash).toLocalFile().toStdString(), std::move(tell), folder);
}

// A given launch takes the place of starting the process. Otherwise the terminal starts detached,
// so it can outlive this application, with the folder as its working directory.
bool ProjectLinks::openInTerminal(const QUrl& folder, const Launcher& launch) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
  if (program.isEmpty()) return false;  // no terminal: nothing to say
  const QString path = folder.toLocalFile();
  if (launch) return launch(program, {}, path);
  return QProcess::startDetached(program, {}, path);
}

}  // namespace ombrelith::ui
