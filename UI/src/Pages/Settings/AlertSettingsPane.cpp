/*
 * Shows the alert settings and keeps the controls in step with what is stored. The constructor
 * builds the sections from top to bottom, with buildRule making one for each alert rule. A choice
 * by the user writes an edited copy of the alert settings through services_, or sets a single
 * preference. Watchers and preference observers call refresh, which loads the controls from the
 * stored state with their signals blocked, so that loading never writes back.
 */
#include "UI/Pages/Settings/AlertSettingsPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <chrono>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Reports/WeeklyReport.h"
#include "Pages/Settings/SettingsParts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/ConfirmationButtons.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Pages/Settings/AlertPaneEdits.h"
#include "UI/Pages/Settings/MutedAppsSection.h"
#include "UI/Pages/Settings/SettingsAlertThresholds.h"
#include "UI/Shared/Alerts/NotificationsOffNotice.h"
#include "UI/Shared/Alerts/RulePresentation.h"

namespace ombrelith::ui {

namespace {

std::string alertsMinutesLabel(std::int64_t minutes) {
  return core::Formatters::duration(std::chrono::minutes(minutes));
}

// An index of -1 leaves the box with no choice, which is how a stored value outside the list is
// shown.
void alertsSelect(QComboBox& box, int index) {
  const QSignalBlocker quiet(box);
  box.setCurrentIndex(index);
}

void alertsCheck(QCheckBox& box, bool on) {
  // setChecked emits toggled just as a click does. Without the blocker, refresh would run the
  // handlers that store settings, and storing could set off another refresh.
  const QSignalBlocker quiet(box);
  box.setChecked(on);
}

}  // namespace

AlertSettingsPane::AlertSettingsPane(SettingsServices services, core::LocalCalendar calendar, std::string locale,
                                     QWidget* parent)
    : QWidget(parent), services_(std::move(services)), calendar_(std::move(calendar)), locale_(std::move(locale)) {
  // Gives true only when Restore Defaults was clicked; Cancel, Escape or closing the box all leave
  // the rules as they are.
  confirmRestore = [this] {
    QMessageBox box(QMessageBox::Question, qtText(uiText("Restore every alert's default figures?")),
                    qtText(uiText("Restore every alert's default figures?")), QMessageBox::NoButton, this);
    box.setInformativeText(qtText(uiText(
        "Which alerts are on and their thresholds go back to how Ombrelith came. Muted apps and quiet hours stay.")));
    auto* restore = box.addButton(qtText(uiText("Restore Defaults")), QMessageBox::AcceptRole);
    addCancelAsDefault(box);
    box.exec();
    return box.clickedButton() == restore;
  };
  auto* column = settingsColumn(*this);
  // Handlers below capture this reference and use it long after the constructor has returned, so
  // it must name the services' own object and not a local copy.
  auto& preferences = services_.preferences;

  // 1. The notice, only while notifications are not allowed.
  auto notice = addSettingsSection(*column);
  notice.form->addRow(new NotificationsOffNotice(std::nullopt));
  // The whole section box is kept, so refresh can hide the notice together with its frame.
  notice_ = notice.box;

  // 2. One section per rule.
  for (const auto rule : core::allCases<core::AlertRule>()) buildRule(*column, rule);

  // 3. Restore.
  auto restore = addSettingsSection(*column);
  auto* restoreButton = new QPushButton(qtText(uiText("Restore Default Rules…")));
  connect(restoreButton, &QPushButton::clicked, this, &AlertSettingsPane::askToRestoreDefaults);
  restore.form->addRow(restoreButton);

  // 4. Summaries.
  auto summaries = addSettingsSection(
      *column, {},
      uiText("Daily: the first time your computer wakes after 7 am, the busiest apps and any alerts from the last "
             "day. Weekly: at 9 am on the day you choose, or 6 pm on Sunday evening, your week in use, sleep and "
             "crashes."));
  daily_ = new QCheckBox(qtText(uiText("Daily summary")));
  connect(daily_, &QCheckBox::toggled, this,
          [&preferences](bool on) { (void)preferences.setBool(PreferenceKey::dailyDigest, on); });
  summaries.form->addRow(daily_);
  weekly_ = new QCheckBox(qtText(uiText("Weekly summary")));
  connect(weekly_, &QCheckBox::toggled, this, [this, &preferences](bool on) {
    (void)preferences.setBool(PreferenceKey::weeklyDigest, on);
    // day_ is created after this connection, which works because the handler reads the member only
    // when it runs. The picker follows the box at once here, as the refresh caused by the
    // preference comes later through the event loop.
    day_->setEnabled(on);
  });
  summaries.form->addRow(weekly_);
  day_ = new QComboBox;
  // Each item shows a title made for the calendar but carries the day's stored name as data.
  // Choices are written and found by that name, so the order of the days can differ between
  // calendars.
  for (const auto day : core::WeeklySummaryDays::offered(calendar_))
    day_->addItem(qtText(core::WeeklySummaryDays::title(day, calendar_)), QString(core::toString(day).data()));
  // activated comes only from a choice by the user, not from setCurrentIndex, so refresh cannot
  // store a day.
  connect(day_, &QComboBox::activated, this, [this, &preferences](int index) {
    const auto name = day_->itemData(index).toString().toStdString();
    if (auto day = core::fromString<core::WeeklySummaryDay>(name))
      AlertPaneEdits::pickWeeklyDay(preferences, *day, core::ReferenceClock::now());
  });
  summaries.form->addRow(qtText(uiText("Send it on")), day_);

  // 5. When.
  auto when = addSettingsSection(*column, uiText("When"));
  cooldown_ = new QComboBox;
  for (const auto minutes : AlertPaneEdits::cooldownMinutes) cooldown_->addItem(qtText(alertsMinutesLabel(minutes)));
  // The item's position is used as the index into cooldownMinutes, so the box must hold exactly
  // that list in that order.
  connect(cooldown_, &QComboBox::activated, this, [this](int index) {
    services_.setAlertSettings(AlertPaneEdits::withCooldownMinutes(
        services_.alertSettings(), AlertPaneEdits::cooldownMinutes[static_cast<std::size_t>(index)]));
  });
  when.form->addRow(qtText(uiText("Don't repeat for")), cooldown_);
  frontmost_ = new QCheckBox(qtText(uiText("Ignore the app I'm using")));
  connect(frontmost_, &QCheckBox::toggled, this, [this](bool on) {
    // A copy, so the stored settings change only when setAlertSettings is given the result.
    auto settings = services_.alertSettings();
    settings.exemptsFrontmostApp = on;
    services_.setAlertSettings(std::move(settings));
  });
  when.form->addRow(frontmost_);
  hold_ = new QCheckBox(qtText(uiText("Hold alerts while I present or am on a call")));
  connect(hold_, &QCheckBox::toggled, this,
          [&preferences](bool on) { (void)preferences.setBool(PreferenceKey::holdsAlertsWhilePresenting, on); });
  when.form->addRow(hold_);
  when.form->addRow(settingsFootnote(
      uiText("They wait while the microphone or camera is in use, a slideshow fills the screen, or the display is "
             "mirrored, then come as one.")));
  quiet_ = new QCheckBox(qtText(uiText("Quiet hours")));
  // Leaves quietRows_ alone; refresh shows or hides the rows from the stored settings.
  connect(quiet_, &QCheckBox::toggled, this, [this](bool on) {
    services_.setAlertSettings(AlertPaneEdits::withQuietHours(services_.alertSettings(), on));
  });
  when.form->addRow(quiet_);
  // One widget holds both pickers and the note, so a single call hides them all.
  quietRows_ = new QWidget;
  auto* quietForm = new QFormLayout(quietRows_);
  quietForm->setContentsMargins(0, 0, 0, 0);
  from_ = new QComboBox;
  until_ = new QComboBox;
  // Items run from midnight to 23, which makes an item's index the hour itself.
  for (int hour = 0; hour < 24; ++hour) {
    const auto label = qtText(AlertPaneEdits::hourLabel(hour, calendar_, locale_));
    from_->addItem(label);
    until_->addItem(label);
  }
  // Stores the hour as a minute of the day: item 22 becomes 1320.
  connect(from_, &QComboBox::activated, this, [this](int hour) {
    services_.setAlertSettings(AlertPaneEdits::withQuietStart(services_.alertSettings(), std::int64_t{hour} * 60));
  });
  connect(until_, &QComboBox::activated, this, [this](int hour) {
    services_.setAlertSettings(AlertPaneEdits::withQuietEnd(services_.alertSettings(), std::int64_t{hour} * 60));
  });
  quietForm->addRow(qtText(uiText("From")), from_);
  quietForm->addRow(qtText(uiText("Until")), until_);
  sameHour_ = cardLabel(uiText("From and Until are the same hour, so alerts are never held back."),
                        Tokens::Typography::subheadline(), false);
  sameHour_->setWordWrap(true);
  auto strainPalette = sameHour_->palette();
  strainPalette.setColor(QPalette::WindowText,
                         Tokens::Colors::strain(desktopColorScheme(), AccessibilitySettings::shared().contrast()));
  sameHour_->setPalette(strainPalette);
  quietForm->addRow(sameHour_);
  when.form->addRow(quietRows_);

  // 6. Muted apps.
  auto mutedSection = addSettingsSection(*column, uiText("Apps with muted alerts"));
  muted_ = new MutedAppsSection(services_);
  mutedSection.form->addRow(muted_);
  column->addStretch();

  // Either watcher reloads the whole pane, whichever part changed.
  services_.watchAlertSettings(*this, [this] { refresh(); });
  services_.watchNotificationPermission(*this, [this] { refresh(); });
  // Coming back to the app (from the desktop's settings, say) reads the
  // permission again.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) services_.refreshNotificationPermission();
  });
  // These values live in the preferences, outside the alert settings, so the settings watcher does
  // not stand in for them. Changing the weekly day writes two keys, but only the day itself is
  // shown and observed.
  for (const auto key : {PreferenceKey::dailyDigest, PreferenceKey::weeklyDigest, PreferenceKey::weeklyDigestDay,
                         PreferenceKey::holdsAlertsWhilePresenting})
    subscriptions_.push_back(preferences.observe(std::string(key), [this](const std::string&) {
      // Queued, so refresh runs later on the pane's own thread and not inside the write that
      // caused it. A call still waiting when the pane is destroyed is dropped.
      QMetaObject::invokeMethod(this, &AlertSettingsPane::refresh, Qt::QueuedConnection);
    }));
  settingsFitPickers(*this);
  // Must come after every control and rule section exists, because refresh uses them without
  // checking.
  refresh();
}

AlertSettingsPane::~AlertSettingsPane() = default;

// Builds one rule's section and files its controls under the rule for refreshRule. The values are
// not set here; the constructor's closing refresh does that.
void AlertSettingsPane::buildRule(QVBoxLayout& column, core::AlertRule rule) {
  // The blank footer only holds the place for the summary that refreshRule writes.
  auto section = addSettingsSection(column, core::title(rule), " ");
  RuleControls controls;
  controls.summary = section.footer;
  controls.on = new QCheckBox(qtText(uiText("On")));
  connect(controls.on, &QCheckBox::toggled, this, [this, rule](bool on) {
    services_.setAlertSettings(AlertPaneEdits::withEnabled(services_.alertSettings(), rule, on));
  });
  section.form->addRow(controls.on);
  // A rule without a threshold gets no row, and its controls.threshold stays unset for refreshRule
  // to test.
  if (auto picker = thresholdPicker(rule)) {
    controls.threshold = new QComboBox;
    for (const double value : picker->choices) controls.threshold->addItem(qtText(picker->choiceLabel(value, locale_)));
    // The handler keeps its own copy of the choices, since the picker is gone once this block
    // ends. The index then always refers to the list that filled the box.
    connect(controls.threshold, &QComboBox::activated, this, [this, rule, choices = picker->choices](int index) {
      services_.setAlertSettings(
          AlertPaneEdits::withThreshold(services_.alertSettings(), rule, choices[static_cast<std::size_t>(index)]));
    });
    section.form->addRow(qtText(picker->label), controls.threshold);
  }
  if (const auto choices = AlertPaneEdits::windowChoices(rule); !choices.empty()) {
    controls.window = new QComboBox;
    for (const auto minutes : choices) controls.window->addItem(qtText(alertsMinutesLabel(minutes)));
    // For growingMemory, index 2 means 60 minutes; for the other rules with a window it means 10.
    connect(controls.window, &QComboBox::activated, this, [this, rule, choices](int index) {
      services_.setAlertSettings(
          AlertPaneEdits::withWindowMinutes(services_.alertSettings(), rule, choices[static_cast<std::size_t>(index)]));
    });
    section.form->addRow(qtText(uiText("For")), controls.window);
  }
  rules_.emplace(rule, controls);
}

// Relies on buildRule having run for this rule, as at() throws when there is no entry.
void AlertSettingsPane::refreshRule(core::AlertRule rule) {
  const auto& controls = rules_.at(rule);
  const auto entry = services_.alertSettings().settings(rule);
  alertsCheck(*controls.on, entry.isEnabled);
  if (controls.threshold) {
    // Must search the same list that filled the box, because only a position is passed on.
    alertsSelect(*controls.threshold, pickerIndex(thresholdPicker(rule)->choices, entry.threshold));
    // A rule that is off keeps its figures on show but greyed out.
    controls.threshold->setEnabled(entry.isEnabled);
  }
  if (controls.window) {
    // The window is stored as a duration and the choices are plain minutes, so 300 seconds is
    // looked up as 5.
    alertsSelect(*controls.window,
                 pickerIndex(AlertPaneEdits::windowChoices(rule), AlertPaneEdits::wholeMinutes(entry.window)));
    controls.window->setEnabled(entry.isEnabled);
  }
  controls.summary->setText(qtText(ruleSummary(rule, entry)));
}

// Reads everything afresh and never writes, so it can run at any time and any number of times.
void AlertSettingsPane::refresh() {
  const auto& settings = services_.alertSettings();
  const auto& preferences = services_.preferences;
  // Every state other than allowed shows the notice, including one where the user has not decided
  // yet.
  notice_->setVisible(services_.notificationPermission() != core::NotificationPermission::allowed);
  for (const auto rule : core::allCases<core::AlertRule>()) refreshRule(rule);
  alertsCheck(*daily_, PreferenceRead::flag(preferences, PreferenceKey::dailyDigest, false));
  const bool weekly = PreferenceRead::weeklyDigest(preferences);
  alertsCheck(*weekly_, weekly);
  day_->setEnabled(weekly);
  // findData gives -1 when the stored day is not among those offered, which leaves the picker
  // empty.
  alertsSelect(*day_, day_->findData(QString(core::toString(AlertPaneEdits::weeklyDay(preferences)).data())));
  alertsSelect(*cooldown_,
               pickerIndex(AlertPaneEdits::cooldownMinutes, AlertPaneEdits::wholeMinutes(settings.cooldown)));
  alertsCheck(*frontmost_, settings.exemptsFrontmostApp);
  alertsCheck(*hold_, PreferenceRead::holdsAlertsWhilePresenting(preferences));
  alertsCheck(*quiet_, settings.quietHours.has_value());
  quietRows_->setVisible(settings.quietHours.has_value());
  if (settings.quietHours) {
    const auto& hours = *settings.quietHours;
    // A minute that is no whole hour of the day leaves its picker empty.
    const auto hourIndex = [](std::int64_t minute) {
      // 1320 gives 22, while 1350 fails the remainder test and 1440 the upper limit, so both give
      // -1.
      return minute % 60 == 0 && minute >= 0 && minute < 1440 ? static_cast<int>(minute / 60) : -1;
    };
    alertsSelect(*from_, hourIndex(hours.startMinute));
    alertsSelect(*until_, hourIndex(hours.endMinute));
    until_->setToolTip(qtText(AlertPaneEdits::quietHoursHelp(hours, calendar_, locale_)));
  }
  // Needs no check for quiet hours here, as the test is false when they are off.
  sameHour_->setVisible(AlertPaneEdits::showsSameHourNote(settings));
}

void AlertSettingsPane::askToRestoreDefaults() {
  // An empty confirmRestore counts as a refusal. The settings are read after the question is
  // answered, so a change made while it was open is kept.
  if (confirmRestore && confirmRestore())
    services_.setAlertSettings(AlertPaneEdits::restoringDefaultRules(services_.alertSettings()));
}

void AlertSettingsPane::showEvent(QShowEvent* event) {
  // Showing the pane asks for the permission again; the application state handler covers a return
  // to the app while the pane is already open.
  QWidget::showEvent(event);
  services_.refreshNotificationPermission();
}

}  // namespace ombrelith::ui
