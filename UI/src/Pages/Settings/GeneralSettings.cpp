/*
 * Shows and stores the general preferences in one pane. A user's choice is written to the
 * preferences by the control's own connection; refresh() then reads the stored values back into
 * the controls, with signals blocked so that showing a value is not taken for a new choice. The
 * login switch takes another path: it goes through GeneralSettingsModel, which asks AppControls
 * and keeps the answer for showLogin(). The constructor builds all the controls before it
 * subscribes to changes and first calls refresh() and showLogin(), since both use the controls
 * without checking for null.
 */
#include "UI/Pages/Settings/GeneralSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/VisibleInterval.h"
#include "Pages/Settings/SettingsParts.h"
#include "Platform/SystemFacts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Pages/Settings/CommandLineToolSettings.h"
#include "UI/Pages/Settings/FigureLabels.h"
#include "UI/Shared/Build/BuildInfo.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Live/SettingsChoices.h"
#include "UI/Shared/Shortcuts/ShortcutsSection.h"

namespace ombrelith::ui {

namespace {

// Seconds for each entry of the interval picker, by position: entry 0 is 1 second, entry 2 is 5.
// The entries are added by hand in the constructor and must keep this order and number, because
// the index alone decides what is stored.
constexpr std::array<std::int64_t, 3> generalIntervals{1, 2, 5};

// A picker over every case of an enumeration stored by its case name; a
// stored text that names no case shows the default, as every reader does.
template <class E, class Label>
QComboBox* generalEnumPicker(core::Preferences& preferences, std::string_view key, Label label) {
  // The connection below keeps the key as a view and the preferences by reference, so both must
  // outlive the box. Each entry carries its case name as data, which is what gets stored; the
  // translated label is for display. The name is read up to its terminating null, so toString()
  // must give text that ends in one.
  auto* box = new QComboBox;
  for (const auto value : core::allCases<E>())
    box->addItem(qtText(label(value)), QString::fromUtf8(core::toString(value).data()));
  // QComboBox emits activated for a choice by the user and not for setCurrentIndex(), so showing a
  // stored value does not write it again.
  QObject::connect(box, &QComboBox::activated, box, [box, &preferences, key](int index) {
    (void)preferences.setText(key, box->itemData(index).toString().toStdString());
  });
  return box;
}

// Selects the entry whose data is the stored case name. A text that names no case falls back to
// E{}, the enumerator with value zero, so each enumeration used here needs its default at zero and
// among allCases(); otherwise findData() gives -1 and the box shows no entry.
template <class E>
void generalShowEnum(QComboBox& box, const core::Preferences& preferences, std::string_view key) {
  const auto stored = core::fromString<E>(preferences.text(key).value_or(""));
  const QSignalBlocker quiet(box);
  box.setCurrentIndex(box.findData(QString::fromUtf8(core::toString(stored.value_or(E{})).data())));
}

// QCheckBox emits toggled for setChecked() too. Without the blocker, showing a value would store
// it again, and for the login switch it would send the system another request.
void generalCheck(QCheckBox& box, bool on) {
  const QSignalBlocker quiet(box);
  box.setChecked(on);
}

}  // namespace

// After a success the state is read back from the system rather than taken from the wish. After a
// failure launchAtLogin_ keeps its old value: if it was off and turning it on is refused, it stays
// false, loginFailed_ becomes true, and the following showLogin() unchecks the box again. Approval
// is read in both cases.
void GeneralSettingsModel::setLaunchAtLogin(bool wanted) {
  if (controls_.setLaunchAtLogin(wanted)) {
    launchAtLogin_ = controls_.isLaunchAtLoginEnabled();
    loginFailed_ = false;
  } else {
    loginFailed_ = true;
  }
  needsApproval_ = controls_.launchAtLoginNeedsApproval();
}

// Leaves loginFailed_ alone, so a failure message stays until a later setLaunchAtLogin() succeeds.
void GeneralSettingsModel::refreshLogin() {
  launchAtLogin_ = controls_.isLaunchAtLoginEnabled();
  needsApproval_ = controls_.launchAtLoginNeedsApproval();
}

GeneralSettings::GeneralSettings(const AppControls& controls, LiveMetrics& metrics, core::Preferences& preferences,
                                 ShortcutStore& shortcuts, std::optional<std::string> toolPath, QWidget* parent)
    : QWidget(parent), controls_(controls), metrics_(metrics), preferences_(preferences), model_(controls) {
  auto* column = settingsColumn(*this);

  // 1. Login and launch.
  auto launch = addSettingsSection(
      *column, {}, uiText("Ombrelith always lives in the tray. Turn the window off to start quietly at login."));
  login_ = new QCheckBox(qtText(uiText("Open at login")));
  // showLogin() follows at once because the box already shows the wish, which the system may have
  // turned down.
  connect(login_, &QCheckBox::toggled, this, [this](bool on) {
    model_.setLaunchAtLogin(on);
    showLogin();
  });
  launch.form->addRow(login_);
  loginFailure_ =
      cardLabel(uiText("%@ didn't allow it.", platform::systemName()), Tokens::Typography::subheadline(), false);
  // The color is worked out once, from the scheme and contrast in force while the pane is built.
  auto strainPalette = loginFailure_->palette();
  strainPalette.setColor(QPalette::WindowText,
                         Tokens::Colors::strain(desktopColorScheme(), AccessibilitySettings::shared().contrast()));
  loginFailure_->setPalette(strainPalette);
  launch.form->addRow(loginFailure_);
  // Label and button share one widget, so showLogin() hides or shows the whole row with a single
  // call.
  approval_ = new QWidget;
  auto* approvalLine = new QHBoxLayout(approval_);
  approvalLine->setContentsMargins(0, 0, 0, 0);
  approvalLine->addWidget(cardLabel(uiText("Needs your approval"), settingsRowFont(), false));
  approvalLine->addStretch();
  auto* loginItems = new QPushButton(qtText(uiText("Login Items Settings…")));
  connect(loginItems, &QPushButton::clicked, this, [this] { controls_.openLoginItemsSettings(); });
  approvalLine->addWidget(loginItems);
  launch.form->addRow(approval_);
  windowAtLaunch_ = new QCheckBox(qtText(uiText("Show the main window when Ombrelith opens")));
  connect(windowAtLaunch_, &QCheckBox::toggled, this,
          [this](bool on) { (void)preferences_.setBool(PreferenceKey::showsWindowAtLaunch, on); });
  launch.form->addRow(windowAtLaunch_);

  // 2. Shortcuts.
  column->addWidget(new ShortcutsSection(shortcuts));

  // 3. Look and cadence.
  auto look = addSettingsSection(
      *column, {},
      uiText("Slower updates use less energy while you keep a window open. With no window open, Ombrelith samples "
             "every 10 seconds. In power-saver mode, both slow to half speed."));
  appearance_ = generalEnumPicker<AppearancePreference>(
      preferences_, PreferenceKey::appearance, [](AppearancePreference a) { return AppearancePreferences::title(a); });
  look.form->addRow(qtText(uiText("Appearance")), appearance_);
  // The lambda picks the overload for this enumeration and leaves the locale to its default
  // argument; the bare name of an overloaded function could not be passed as a template argument.
  temperature_ = generalEnumPicker<core::TemperatureUnit>(preferences_, core::temperatureUnitDefaultsKey,
                                                          [](core::TemperatureUnit u) { return settingsLabel(u); });
  look.form->addRow(qtText(uiText("Temperature")), temperature_);
  interval_ = new QComboBox;
  // These three entries follow the order of generalIntervals.
  interval_->addItem(qtText(uiText("Every second")));
  interval_->addItem(qtText(uiText("Every 2 seconds")));
  interval_->addItem(qtText(uiText("Every 5 seconds")));
  connect(interval_, &QComboBox::activated, this, [this](int index) {
    (void)preferences_.setInteger(core::VisibleInterval::key, generalIntervals[static_cast<std::size_t>(index)]);
  });
  look.form->addRow(qtText(uiText("Update while a window is open")), interval_);

  // 4. Figures.
  auto figures = addSettingsSection(
      *column, uiText("Figures"),
      uiText("Where a figure appears: the tray, the tray window, and the cards. Automatic keeps each place's usual "
             "figure."));
  // refresh() addresses these pickers by position: 0 memory, 1 network, 2 disk, 3 battery, 4
  // temperature sensor. A picker added in between shifts the later ones, so the indexes there must
  // change with it.
  figures_.push_back(generalEnumPicker<MemoryFigure>(preferences_, PreferenceKey::memoryFigure,
                                                     [](MemoryFigure f) { return settingsLabel(f); }));
  figures.form->addRow(qtText(uiText("Memory")), figures_.back());
  figures_.push_back(generalEnumPicker<NetworkFigure>(preferences_, PreferenceKey::networkFigure,
                                                      [](NetworkFigure f) { return settingsLabel(f); }));
  figures.form->addRow(qtText(uiText("Network")), figures_.back());
  figures_.push_back(generalEnumPicker<DiskFigure>(preferences_, PreferenceKey::diskFigure,
                                                   [](DiskFigure f) { return settingsLabel(f); }));
  figures.form->addRow(qtText(uiText("Disk")), figures_.back());
  battery_ = generalEnumPicker<BatteryFigure>(preferences_, PreferenceKey::batteryFigure,
                                              [](BatteryFigure f) { return settingsLabel(f); });
  // Held twice: at index 3 for its value, and as battery_ so that refresh() can hide it on a
  // computer without a battery.
  figures_.push_back(battery_);
  // Made by hand rather than by the form, so that refresh() has a pointer to hide the label
  // together with its picker.
  batteryLabel_ = new QLabel(qtText(uiText("Battery")));
  figures.form->addRow(batteryLabel_, battery_);
  figures_.push_back(generalEnumPicker<TemperatureFigure>(preferences_, PreferenceKey::temperatureFigure,
                                                          [](TemperatureFigure f) { return settingsLabel(f); }));
  figures.form->addRow(qtText(uiText("Temperature sensor")), figures_.back());

  // 5. Per-app volume.
  auto volume = addSettingsSection(
      *column, {},
      uiText("Adds a Sound tab with a slider per app, set through the sound server; nothing is recorded."));
  perAppVolume_ = new QCheckBox(qtText(uiText("Per-app volume (experimental)")));
  connect(perAppVolume_, &QCheckBox::toggled, this,
          [this](bool on) { (void)preferences_.setBool(PreferenceKey::perAppVolume, on); });
  volume.form->addRow(perAppVolume_);

  // 6. The assistant: no on-device model here, so the switch stays dimmed and
  // a value stored earlier is kept.
  const bool available = GeneralSettingsModel::assistantAvailable();
  auto ask = addSettingsSection(
      *column, {},
      available ? uiText("Type a question in Quick Search and the on-device model answers it on this computer, from "
                         "Ombrelith's figures. Nothing is sent anywhere. Answers can be wrong; the figures in the app "
                         "are the reference.")
                : std::string());
  assistant_ = new QCheckBox(qtText(uiText("Ask Ombrelith in Quick Search (experimental)")));
  // While dimmed, the box cannot be toggled by the user, and refresh() sets it with signals
  // blocked, so the stored value is shown but not overwritten.
  assistant_->setEnabled(available);
  connect(assistant_, &QCheckBox::toggled, this,
          [this](bool on) { (void)preferences_.setBool(PreferenceKey::askEnabled, on); });
  ask.form->addRow(assistant_);

  // 7. Version and updates.
  auto updates = addSettingsSection(*column, uiText("Updates"));
  auto* version = cardLabel("Ombrelith " + BuildInfo::current().displayVersion(),
                            cardDigitsFont(settingsRowFont()), false);
  version->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (controls_.updatesConfigured) {
    auto* check = new QPushButton(qtText(uiText("Check for Updates…")));
    connect(check, &QPushButton::clicked, this, [this] { controls_.checkForUpdates(); });
    updates.form->addRow(version, check);
  } else {
    updates.form->addRow(version,
                         cardLabel(uiText("Updates come from the package manager."), settingsRowFont(), true));
  }

  // 8. The command-line tool.
  column->addWidget(new CommandLineToolSettings(std::move(toolPath)));
  column->addStretch();

  // A change from anywhere shows at once. The pane only stores the interval:
  // the live model follows the key itself, open pane or not.
  subscriptions_.push_back(preferences_.observe({}, [this](const std::string&) {
    // Queued, so refresh() runs later from the event loop of the pane's thread, whichever thread
    // reported the change. Qt drops the call if the pane is destroyed first.
    QMetaObject::invokeMethod(this, &GeneralSettings::refresh, Qt::QueuedConnection);
  }));
  // Hardware facts can arrive or change after the pane is built; refresh() then shows or hides the
  // battery row.
  connect(&metrics_, &LiveMetrics::hardwareChanged, this, &GeneralSettings::refresh);
  // The login setting can be changed outside the app, for instance on the page the button above
  // opens, and that does not pass through the preferences. So it is asked for again when the app
  // becomes active.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) return;
    model_.refreshLogin();
    showLogin();
  });
  settingsFitPickers(*this);
  // refresh() covers the preferences and leaves the login rows out, hence the separate
  // showLogin().
  refresh();
  showLogin();
}

GeneralSettings::~GeneralSettings() = default;

// The login state may have changed while the pane was hidden, so it is read anew at each showing.
void GeneralSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.refreshLogin();
  showLogin();
}

// Draws what the model last learned and does not ask the system itself. Callers that need the
// present state call refreshLogin() or setLaunchAtLogin() first.
void GeneralSettings::showLogin() {
  generalCheck(*login_, model_.launchAtLogin());
  loginFailure_->setVisible(model_.loginFailed());
  approval_->setVisible(model_.needsApproval());
}

// Reads all the shown preferences again, whichever key changed, so one handler serves for all of
// them.
void GeneralSettings::refresh() {
  generalCheck(*windowAtLaunch_, PreferenceRead::showsWindowAtLaunch(preferences_));
  generalShowEnum<AppearancePreference>(*appearance_, preferences_, PreferenceKey::appearance);
  generalShowEnum<core::TemperatureUnit>(*temperature_, preferences_, core::temperatureUnitDefaultsKey);
  {
    // The picker shows the interval the live model runs at; one that is none
    // of the choices leaves it empty.
    const QSignalBlocker quiet(*interval_);
    // 5 seconds are found at position 2. 3 seconds would not be found and give -1, which clears
    // the selection instead of showing a wrong interval.
    const auto found = std::ranges::find(generalIntervals, core::VisibleInterval::seconds(preferences_));
    interval_->setCurrentIndex(found == generalIntervals.end() ? -1
                                                               : static_cast<int>(found - generalIntervals.begin()));
  }
  generalShowEnum<MemoryFigure>(*figures_[0], preferences_, PreferenceKey::memoryFigure);
  generalShowEnum<NetworkFigure>(*figures_[1], preferences_, PreferenceKey::networkFigure);
  generalShowEnum<DiskFigure>(*figures_[2], preferences_, PreferenceKey::diskFigure);
  generalShowEnum<BatteryFigure>(*figures_[3], preferences_, PreferenceKey::batteryFigure);
  generalShowEnum<TemperatureFigure>(*figures_[4], preferences_, PreferenceKey::temperatureFigure);
  // Hides the row only; a battery figure stored earlier stays in the preferences.
  const bool battery = metrics_.hardware().hasBattery;
  battery_->setVisible(battery);
  batteryLabel_->setVisible(battery);
  generalCheck(*perAppVolume_, PreferenceRead::flag(preferences_, PreferenceKey::perAppVolume, false));
  generalCheck(*assistant_, PreferenceRead::flag(preferences_, PreferenceKey::askEnabled, false));
}

}  // namespace ombrelith::ui
