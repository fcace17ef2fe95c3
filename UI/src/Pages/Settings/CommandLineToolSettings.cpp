/*
 * Shows whether the command line tool is linked and offers the texts that set it up.
 * CommandLineToolSettings holds the tool's path and a function that looks up the link, and check
 * turns the two into the status text. The install button opens CommandLineInstallSheet, which
 * shows a command for the user to run, and the menu copies setup text for AI agents. The pane
 * itself changes nothing on disk, so it looks at the link again whenever the app becomes active.
 */
#include "UI/Pages/Settings/CommandLineToolSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Pages/Settings/SettingsParts.h"

namespace ombrelith::ui {

namespace {

void commandLineCopy(const std::string& text) {
  auto* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(QString::fromStdString(text));
}

}  // namespace

CommandLineInstallSheet::CommandLineInstallSheet(const std::string& toolPath, QWidget* parent) : QDialog(parent) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  setWindowTitle(qtText(uiText("Install the Command Line Tool")));
  setFixedWidth(480);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  column->addWidget(cardLabel(uiText("Install the Command Line Tool"), Tokens::Typography::headline(), false));
  column->addWidget(settingsFootnote(
      uiText("Run this in a terminal. It asks for your password and links ombrelith into /usr/local/bin.")));
  // The label and the copy button share this one string, so what is copied is what is shown,
  // without the line breaks that wrapping adds on screen. The handler keeps its own copy, as
  // toolPath is only a reference.
  const auto command = CommandLineTool::installCommand(toolPath);
  auto* commandLabel = cardLabel(command, Tokens::Typography::bodyMonospaced(), false);
  commandLabel->setWordWrap(true);
  commandLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  commandLabel->setMargin(12);
  // A label does not paint its own background by default, so the fill colour set below would not
  // show without this.
  commandLabel->setAutoFillBackground(true);
  auto fill = commandLabel->palette();
  fill.setColor(QPalette::Window, Tokens::Colors::quaternaryFill(desktopColorScheme()));
  commandLabel->setPalette(fill);
  column->addWidget(commandLabel);
  column->addWidget(settingsFootnote(
      uiText("If you move Ombrelith, run it again. To remove it: sudo rm %@", std::string(CommandLineTool::linkPath))));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  copy_ = new QPushButton(qtText(uiText("Copy Command")));
  connect(copy_, &QPushButton::clicked, this, [this, command] {
    commandLineCopy(command);
    // No timer resets this text; it stays until the sheet is closed.
    copy_->setText(qtText(uiText("Copied")));
  });
  buttons->addWidget(copy_);
  auto* done = new QPushButton(qtText(uiText("Done")));
  // Return closes the sheet.
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(done);
  column->addLayout(buttons);
}

// The tool's path is fixed for the life of the pane, while the link is looked up through a
// function, so a link made later can still be noticed.
CommandLineToolSettings::CommandLineToolSettings(std::optional<std::string> toolPath,
                                                 std::function<std::optional<std::string>()> linkDestination,
                                                 QWidget* parent)
    : QWidget(parent), toolPath_(std::move(toolPath)), linkDestination_(std::move(linkDestination)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto section = addSettingsSection(
      *outer, uiText("Command Line"),
      uiText("ombrelith top --memory --json for scripts. Read-only: it can't stop or quit anything."));
  // Keeps Qt from guessing that the text is markup.
  section.footer->setTextFormat(Qt::PlainText);

  // Each row spans the section: the name, then its status and action at the
  // right edge.
  auto* statusRow = new QWidget;
  auto* statusLine = new QHBoxLayout(statusRow);
  statusLine->setContentsMargins(0, 0, 0, 0);
  statusLine->setSpacing(8);
  statusLine->addWidget(cardLabel("ombrelith", Tokens::Typography::bodyMonospaced(), false));
  statusLine->addStretch();
  status_ = cardLabel("", settingsRowFont(), true);
  statusLine->addWidget(status_);
  install_ = new QPushButton(qtText(uiText("Install Command Line Tool…")));
  install_->setEnabled(toolPath_.has_value());
  connect(install_, &QPushButton::clicked, this, [this] {
    // The button is disabled without a path, and this test also guards the dereference below.
    if (!toolPath_) return;
    auto* sheet = new CommandLineInstallSheet(*toolPath_, this);
    // open returns at once and the sheet is a child of this pane, so without this flag each click
    // would leave another hidden sheet behind until the pane goes.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
  });
  statusLine->addWidget(install_);
  section.form->addRow(statusRow);

  auto* agentsRow = new QWidget;
  auto* agentsLine = new QHBoxLayout(agentsRow);
  agentsLine->setContentsMargins(0, 0, 0, 0);
  agentsLine->setSpacing(8);
  auto* agentsText = new QVBoxLayout;
  agentsText->setSpacing(2);
  agentsText->addWidget(cardLabel(uiText("AI agents (MCP)"), settingsRowFont(), false));
  agentsText->addWidget(
      settingsFootnote(uiText("Lets Claude Code, Codex or Cursor ask what your computer is doing. Read-only.")));
  agentsLine->addLayout(agentsText, 1);
  setup_ = new QToolButton;
  setup_->setText(qtText(uiText("Copy Setup")));
  // A click opens the menu straight away; the button has no action of its own.
  setup_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(setup_);
  connect(menu->addAction(qtText(uiText("Claude Code Command"))), &QAction::triggered, this,
          &CommandLineToolSettings::copyAgentCommand);
  connect(menu->addAction(qtText(uiText("JSON for Other Clients"))), &QAction::triggered, this,
          &CommandLineToolSettings::copyConfiguration);
  setup_->setMenu(menu);
  setup_->setEnabled(toolPath_.has_value());
  agentsLine->addWidget(setup_, 0, Qt::AlignVCenter);
  section.form->addRow(agentsRow);

  // The install command runs in a terminal outside the app, so coming back is the moment when the
  // link may have changed.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) check();
  });
  // Fills the status label, which was created empty.
  check();
}

CommandLineTool::Status CommandLineToolSettings::status() const {
  // Without a tool the status is unavailable whatever the link says, so the lookup is skipped.
  // With a tool, linkDestination_ must hold a function, since calling an empty one throws.
  return CommandLineTool::status(toolPath_, toolPath_ ? linkDestination_() : std::nullopt);
}

void CommandLineToolSettings::check() { status_->setText(qtText(status().label())); }

void CommandLineToolSettings::copyAgentCommand() {
  if (toolPath_) copied(CommandLineTool::agentCommand(*toolPath_));
}

void CommandLineToolSettings::copyConfiguration() {
  if (toolPath_) copied(CommandLineTool::mcpConfiguration(*toolPath_));
}

// Both menu actions end here, so they share the clipboard step and the mark on the button.
void CommandLineToolSettings::copied(const std::string& text) {
  commandLineCopy(text);
  setup_->setText(qtText(uiText("Copied")));
  // Each copy starts its own timer; the first to end clears the mark.
  QPointer<QToolButton> button(setup_);
  // The pane is the timer's context, so a timer still running when it is destroyed never fires.
  // The QPointer covers the button on its own: it turns null once the button is deleted.
  QTimer::singleShot(copiedMilliseconds, this, [button] {
    if (button) button->setText(qtText(uiText("Copy Setup")));
  });
}

}  // namespace ombrelith::ui
