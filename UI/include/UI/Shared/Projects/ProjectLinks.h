#pragma once

// The local addresses and the folder of one project, and what the page does
// with them: open an address in the browser, copy it, show the folder in
// the file manager, open a terminal there. Paths and addresses go to other
// programs as arguments, never through a shell.

#include <QString>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

#include "Core/Developer/Project.h"

namespace ombrelith::ui {

class ProjectLinks {
 public:
  // Starts a program with arguments in a working folder; false when it
  // could not be started (not installed).
  using Launcher = std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)>;

  explicit ProjectLinks(const core::Project& project);

  // "http://localhost:<port>" for each port, ascending.
  const std::vector<QUrl>& urls() const { return urls_; }
  const QUrl& folder() const { return folder_; }

  // The host as written, then ":" and the port when there is one ("localhost:3000").
  static QString address(const QUrl& url);
  // Opens the URL in the default browser.
  static void open(const QUrl& url);
  // Puts the URL's text alone on the clipboard.
  static void copy(const QUrl& url);
  // Asks the file manager to show the folder selected; opens the folder
  // itself where no file manager answers; where that fails too, `tell` gets
  // the sentence that says so.
  static void showInFiles(const QUrl& folder, std::function<void(const std::string& text)> tell);
  // Starts the desktop's terminal ("x-terminal-emulator") in the folder; does
  // nothing when there is none.
  static bool openInTerminal(const QUrl& folder, const Launcher& launch = {});

 private:
  std::vector<QUrl> urls_;
  QUrl folder_;
};

}  // namespace ombrelith::ui
