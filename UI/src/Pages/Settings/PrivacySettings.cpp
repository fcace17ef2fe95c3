/*
 * Builds the privacy pane: Bluetooth access for accessory batteries, a link to the privacy
 * details, and the switches that allow network lookups. Each switch writes straight to the
 * preferences, and observers on the same keys bring changes back through showSwitches, so the pane
 * also follows changes made elsewhere. Bluetooth access has no observer; it is read each time the
 * pane is shown and after a request is answered. The switch for the vulnerability check exists
 * only where Homebrew is installed.
 */
#include "UI/Pages/Settings/PrivacySettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>

#include "Pages/Settings/SettingsParts.h"
#include "Projects/ProcessDetailsSource.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/Build/BuildInfo.h"

namespace ombrelith::ui {

namespace {

// Used only in the explanation under the switch; nothing in this pane connects to it.
constexpr std::string_view privacyOSVDomain = "osv.dev";

}  // namespace

// A constant answer, as there is no such permission to ask for. In the welcome sheet it keeps the
// storage row hidden once appear has run.
storage::FullDiskAccessStatus fullDiskAccessHere() { return storage::FullDiskAccessStatus::granted; }

PrivacySettings::PrivacySettings(const AppControls& controls, core::Preferences& preferences,
                                 std::function<void(std::function<void()>)> runner, QWidget* parent)
    : QWidget(parent), controls_(controls), preferences_(preferences), runner_(std::move(runner)) {
  auto* column = settingsColumn(*this);

  // This system has no permission that keeps the app from reading the
  // user's files, so the pane has no row or sentence about one.
  auto bluetooth = addSettingsSection(
      *column, uiText("On this computer"),
      uiText("Ombrelith only reads battery levels. It doesn't connect to or change your accessories."));
  bluetoothSection_ = bluetooth.box;
  auto* bluetoothValue = new QWidget;
  auto* bluetoothLine = new QHBoxLayout(bluetoothValue);
  bluetoothLine->setContentsMargins(0, 0, 0, 0);
  allowBluetooth_ = new QPushButton(qtText(uiText("Allow Bluetooth…")));
  connect(allowBluetooth_, &QPushButton::clicked, this, &PrivacySettings::requestBluetooth);
  bluetoothLine->addWidget(allowBluetooth_);
  bluetoothAllowed_ = cardLabel(uiText("Allowed"), settingsRowFont(), true);
  bluetoothLine->addWidget(bluetoothAllowed_);
  bluetoothLine->addStretch();
  bluetooth.form->addRow(qtText(uiText("Bluetooth batteries")), bluetoothValue);

  // This build has no updater (the package manager brings updates), so the
  // only traffic is what the switches below turn on. The vulnerability check
  // asks Homebrew, so it is offered only where Homebrew is installed.
  const bool homebrew = controls_.homebrewInstalled();
  auto network = addSettingsSection(
      *column, uiText("On its own, Ombrelith talks to the network for nothing"),
      homebrew ? uiText("No analytics, no crash reports, no accounts, no update check: updates come from the package "
                        "manager. Your history stays on this computer. Only the two switches below send anything, "
                        "and both are off until you turn them on.")
               : uiText("No analytics, no crash reports, no accounts, no update check: updates come from the package "
                        "manager. Your history stays on this computer. Only the switch below sends anything, and it "
                        "is off until you turn it on."));
  auto* networkTexts = new QWidget;
  auto* networkStack = new QVBoxLayout(networkTexts);
  networkStack->setContentsMargins(0, 0, 0, 0);
  networkStack->setSpacing(4);
  // The link is left out if the address is invalid or has no host, since the host is part of the
  // visible text.
  const QUrl privacy(QString::fromStdString(Links::privacy()));
  if (privacy.isValid() && !privacy.host().isEmpty()) {
    auto* link = new QLabel;
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);
    // Both parts are escaped because the label renders rich text. They must go in through one arg
    // call: an encoded address may hold "%2F", and a second, chained call would take its "%2" for
    // the placeholder.
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                      .arg(privacy.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                           qtText(uiText("Privacy details on ") + privacy.host().toStdString()).toHtmlEscaped()));
    networkStack->addWidget(link);
  }
  network.form->addRow(networkTexts);

  auto names = addSettingsSection(
      *column, {},
      uiText("Off by default. When on, Get Info and Connections show a Look Up Name button. Each click sends that one "
             "address to your DNS server to ask for its name, like any web request does. Nothing is looked up on its "
             "own."));
  hostNames_ = new QCheckBox(qtText(uiText("Look up host names in Get Info")));
  // The handler only stores the choice. The box gets its first value from showSwitches at the end
  // of the constructor, with signals blocked, so opening the pane writes nothing.
  connect(hostNames_, &QCheckBox::toggled, this,
          [this](bool on) { (void)preferences_.setBool(projects::ReverseDNS::defaultsKey, on); });
  names.form->addRow(hostNames_);

  if (homebrew) {
    auto scan = addSettingsSection(
        *column, {},
        uiText("Off by default. When on, Ombrelith asks Homebrew to check once a day: Homebrew sends each installed "
               "package's name, source address and version to ") +
            std::string(privacyOSVDomain) +
            uiText(", Google's open vulnerability database. Nothing else is sent, and Ombrelith itself connects to "
                   "nothing. Without it, Checkup still says what's past its end of life."));
    vulnerabilities_ = new QCheckBox(qtText(uiText("Check Homebrew packages for known vulnerabilities")));
    connect(vulnerabilities_, &QCheckBox::toggled, this,
            [this](bool on) { (void)preferences_.setBool(PreferenceKey::checksVulnerabilities, on); });
    scan.form->addRow(vulnerabilities_);
  }
  column->addStretch();

  // Both keys are observed even where the second switch wasn't made; showSwitches then stops after
  // the first box.
  for (const auto key : {projects::ReverseDNS::defaultsKey, PreferenceKey::checksVulnerabilities})
    subscriptions_.push_back(preferences_.observe(std::string(key), [this](const std::string&) {
      // Queued, so the boxes are updated on the pane's own thread and not in the middle of the
      // write that caused the change. With the pane as receiver, calls still waiting are dropped
      // when it is destroyed.
      QMetaObject::invokeMethod(this, &PrivacySettings::showSwitches, Qt::QueuedConnection);
    }));
  showStates();
  showSwitches();
}

PrivacySettings::~PrivacySettings() = default;

void PrivacySettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  appear();
}

// Only the Bluetooth state is read here; the switches are kept current by their observers.
void PrivacySettings::appear() {
  bluetooth_ = controls_.accessoryBatteryAccess();
  showStates();
}

// The request may take as long as the user does to answer, so it goes to the runner if there is
// one; otherwise it blocks here. The function is copied into the task, and the pane is touched
// only after the answer is back on the application's thread and the pointer still holds.
void PrivacySettings::requestBluetooth() {
  QPointer<PrivacySettings> self(this);
  auto ask = [self, request = controls_.requestAccessoryBatteryAccess] {
    const auto answer = request();
    QMetaObject::invokeMethod(
        qApp,
        [self, answer] {
          if (!self) return;
          self->bluetooth_ = answer;
          self->showStates();
        },
        Qt::QueuedConnection);
  };
  if (runner_)
    runner_(std::move(ask));
  else
    ask();
}

// The button and the "Allowed" text each need their own value, so they never show together. If
// access is unavailable, the whole section goes, heading included.
void PrivacySettings::showStates() {
  bluetoothSection_->setVisible(bluetooth_ != AccessoryBatteryAccess::unavailable);
  allowBluetooth_->setVisible(bluetooth_ == AccessoryBatteryAccess::notAsked);
  bluetoothAllowed_->setVisible(bluetooth_ == AccessoryBatteryAccess::allowed);
}

// Copies the stored values into the boxes. Signals are blocked meanwhile: otherwise setChecked
// would emit toggled, which would write the value back and could wake the observers again. The
// flag reads ask for false as the fallback, in line with the "off by default" texts.
void PrivacySettings::showSwitches() {
  {
    const QSignalBlocker quiet(*hostNames_);
    hostNames_->setChecked(PreferenceRead::flag(preferences_, projects::ReverseDNS::defaultsKey, false));
  }
  // Without Homebrew there is no second box, and the pointer is null.
  if (!vulnerabilities_) return;
  const QSignalBlocker quiet(*vulnerabilities_);
  vulnerabilities_->setChecked(PreferenceRead::flag(preferences_, PreferenceKey::checksVulnerabilities, false));
}

}  // namespace ombrelith::ui
