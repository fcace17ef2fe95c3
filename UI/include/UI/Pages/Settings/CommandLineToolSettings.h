#pragma once

// The "Command Line" section of the General pane: whether the link in
// /usr/local/bin points at this app's program, the sheet with the command
// that makes it, and the two agent set-up texts copied to the clipboard. The
// status is checked again each time the app becomes active.

#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>

#include "UI/Pages/Settings/CommandLineTool.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace ombrelith::ui {

// The sheet with the Terminal command; "Copy Command" stays "Copied" until
// the sheet is opened again.
class CommandLineInstallSheet : public QDialog {
  Q_OBJECT

 public:
  CommandLineInstallSheet(const std::string& toolPath, QWidget* parent = nullptr);
  QPushButton* copyButton() const { return copy_; }

 private:
  QPushButton* copy_;
};

class CommandLineToolSettings : public QWidget {
  Q_OBJECT

 public:
  static constexpr int copiedMilliseconds = 2000;

  // `linkDestination` reads the link (replaceable in tests).
  CommandLineToolSettings(
      std::optional<std::string> toolPath,
      std::function<std::optional<std::string>()> linkDestination = [] { return CommandLineTool::linkDestination(); },
      QWidget* parent = nullptr);

  CommandLineTool::Status status() const;
  QLabel* statusLabel() const { return status_; }
  QPushButton* installButton() const { return install_; }
  QToolButton* setupMenu() const { return setup_; }
  // Copies one of the agent texts; "Copied" shows for 2 seconds after the
  // last copy's first timer ends.
  void copyAgentCommand();
  void copyConfiguration();
  void check();

 private:
  void copied(const std::string& text);

  std::optional<std::string> toolPath_;
  std::function<std::optional<std::string>()> linkDestination_;
  QLabel* status_;
  QPushButton* install_;
  QToolButton* setup_;
};

}  // namespace ombrelith::ui
