/*
 * Shows the state of the privileged helper and lets the user turn it on or off. Requests go
 * through ask(), which hands the work to the runner, if there is one, and brings the answer back
 * through the application's event loop to showState(). generation_ lets only the newest request
 * answer, and waiting_ keeps refresh() from overtaking a change the user has yet to approve. The
 * functions in HelperStatuses turn a state into texts and switch settings without touching a
 * widget.
 */
#include "UI/Pages/Settings/HelperSettings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalBlocker>

#include "Pages/Settings/SettingsParts.h"
#include "Platform/SystemFacts.h"
#include "UI/Foundation/AccessibilitySettings.h"

namespace ombrelith::ui {

namespace HelperStatuses {

std::string text(HelperStatus status) {
  switch (status) {
    case HelperStatus::needsSignedBuild:
      return uiText("Needs a signed release build");
    case HelperStatus::off:
      return keyedText("helper.status.off", "Off");
    case HelperStatus::needsApproval:
      // The desktop asks through its own authentication prompt; there is no
      // settings page to send the user to.
      return uiText("Waiting for your approval");
    case HelperStatus::on:
      return keyedText("helper.status.on", "On");
  }
  return {};
}

// Waiting for approval counts as on, so the switch stays where the user put it until the decision
// is made.
bool switchOn(HelperStatus status) { return status == HelperStatus::on || status == HelperStatus::needsApproval; }

bool switchEnabled(HelperStatus status) { return status != HelperStatus::needsSignedBuild; }

// An empty text means there is nothing to report, and showState() hides the line on it. The detail
// is the account name in the notInGroup command and the reason in the failed message.
std::string problemText(const HelperState& state) {
  switch (state.problem) {
    case HelperProblem::none:
      return {};
    case HelperProblem::noSystemBus:
      return uiText("The system bus isn't running, so systemd can't be asked to turn the helper on or off.");
    case HelperProblem::notInstalled:
      return uiText("The helper is not installed: install the Ombrelith package.");
    case HelperProblem::refused:
      return uiText("The system didn't allow the change. An administrator can turn the helper on with "
                    "“sudo systemctl enable --now app.ombrelith.helper.socket”.");
    case HelperProblem::notInGroup:
      return uiText("You're not in the ombrelith group, so the helper won't answer you. Join it with "
                    "“sudo adduser %@ ombrelith”, then log out and back in.",
                    state.detail);
    case HelperProblem::failed:
      return uiText("systemd couldn't change the helper: %@", state.detail);
  }
  return {};
}

}  // namespace HelperStatuses

HelperSettings::HelperSettings(const AppControls& controls, Runner runner, QWidget* parent)
    : QWidget(parent), controls_(controls), runner_(std::move(runner)) {
  auto* column = settingsColumn(*this);
  auto section = addSettingsSection(
      *column, uiText("Privileged helper"),
      uiText("Without it, Ombrelith reads your own processes and shows the rest of the system as one %@ row. The "
             "helper reads every process, including system ones. It's read-only: it can't stop, change, or send "
             "anything, and it quits 10 seconds after Ombrelith does.",
             platform::systemName()));
  switch_ = new QCheckBox(qtText(uiText("Use the helper")));
  connect(switch_, &QCheckBox::toggled, this, &HelperSettings::change);
  section.form->addRow(switch_);
  text_ = cardLabel("", settingsRowFont(), true);
  section.form->addRow(qtText(uiText("Status")), text_);
  problem_ = cardLabel("", Tokens::Typography::subheadline(), false);
  problem_->setWordWrap(true);
  // What the user wrote down to fix it can be copied.
  problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto strainPalette = problem_->palette();
  strainPalette.setColor(QPalette::WindowText,
                         Tokens::Colors::strain(desktopColorScheme(), AccessibilitySettings::shared().contrast()));
  problem_->setPalette(strainPalette);
  section.form->addRow(problem_);
  column->addStretch();
  // The helper can be turned on or off in a terminal meanwhile, so its state is asked for when the
  // app becomes active.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) refresh();
  });
  // Shows the initial state until the first showEvent() asks for the real one.
  showState(state_);
}

void HelperSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

// Without the early return, ask() would raise generation_ and the answer to the change would be
// dropped. waiting_ would then stay true and block each later refresh.
void HelperSettings::refresh() {
  // A change in flight answers the state itself once the user has decided.
  if (waiting_) return;
  ask(controls_.helperStatus, [this](const HelperState& state) { showState(state); });
}

// waiting_ is set before the request goes out and cleared only by its answer. Until then the
// switch is disabled, so the user cannot start a second change.
void HelperSettings::change(bool on) {
  waiting_ = true;
  showWaiting();
  // The work holds its own copy of setHelper rather than the pane, because it may run on another
  // thread and finish after the pane is gone.
  ask([set = controls_.setHelper, on] { return set(on); },
      [this](const HelperState& state) {
        waiting_ = false;
        showState(state);
      });
}

// Numbers the request, runs the work and passes its answer to done. If a refresh takes number 4
// and a change takes 5, a late answer to 4 is dropped and cannot overwrite what 5 shows.
void HelperSettings::ask(std::function<HelperState()> work, std::function<void(const HelperState&)> done) {
  const auto generation = ++generation_;
  QPointer<HelperSettings> self(this);
  auto task = [self, generation, work = std::move(work), done = std::move(done)] {
    auto answer = work();
    // Posted to the application object, which outlives the pane, so the checks and done run on the
    // thread that owns the widgets.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, done, answer = std::move(answer)] {
          if (!self || self->generation_ != generation) return;
          done(answer);
        },
        Qt::QueuedConnection);
  };
  // With no runner the work blocks the caller, yet the answer still comes through the queue, after
  // ask() has returned.
  if (runner_)
    runner_(std::move(task));
  else
    task();
}

void HelperSettings::showWaiting() {
  const QSignalBlocker quiet(*switch_);
  switch_->setEnabled(false);
  text_->setText(qtText(HelperStatuses::text(HelperStatus::needsApproval)));
  problem_->clear();
  problem_->setVisible(false);
}

// Signals are blocked because setChecked() would otherwise emit toggled and start change() again,
// asking the system for what it has just reported.
void HelperSettings::showState(const HelperState& state) {
  state_ = state;
  const QSignalBlocker quiet(*switch_);
  switch_->setChecked(HelperStatuses::switchOn(state.status));
  switch_->setEnabled(HelperStatuses::switchEnabled(state.status));
  text_->setText(qtText(HelperStatuses::text(state.status)));
  const auto problem = HelperStatuses::problemText(state);
  problem_->setText(qtText(problem));
  problem_->setVisible(!problem.empty());
}

}  // namespace ombrelith::ui
