#include "UI/Pages/Settings/HelperSettings.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QSignalBlocker>

#include "Pages/Settings/SettingsParts.h"
#include "Platform/SystemFacts.h"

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

bool switchOn(HelperStatus status) { return status == HelperStatus::on || status == HelperStatus::needsApproval; }

bool switchEnabled(HelperStatus status) { return status != HelperStatus::needsSignedBuild; }

}  // namespace HelperStatuses

HelperSettings::HelperSettings(const AppControls& controls, QWidget* parent) : QWidget(parent), controls_(controls) {
  auto* column = settingsColumn(*this);
  auto section = addSettingsSection(
      *column, uiText("Privileged helper"),
      uiText("Without it, Ombrelith reads your own processes and shows the rest of the system as one %@ row. The "
             "helper reads every process, including system ones. It's read-only: it can't stop, change, or send "
             "anything, and it quits 10 seconds after Ombrelith does.",
             platform::systemName()));
  switch_ = new QCheckBox(qtText(uiText("Use the helper")));
  connect(switch_, &QCheckBox::toggled, this, [this](bool on) { showStatus(controls_.setHelper(on)); });
  section.form->addRow(switch_);
  text_ = cardLabel("", settingsRowFont(), true);
  section.form->addRow(qtText(uiText("Status")), text_);
  column->addStretch();
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) refresh();
  });
  showStatus(status_);
}

void HelperSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

void HelperSettings::refresh() { showStatus(controls_.helperStatus()); }

void HelperSettings::showStatus(HelperStatus status) {
  status_ = status;
  const QSignalBlocker quiet(*switch_);
  switch_->setChecked(HelperStatuses::switchOn(status));
  switch_->setEnabled(HelperStatuses::switchEnabled(status));
  text_->setText(qtText(HelperStatuses::text(status)));
}

}  // namespace ombrelith::ui
