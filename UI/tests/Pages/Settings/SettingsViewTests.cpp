#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>

#include "../../Foundation/DialogKeys.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/Stores.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/CustomizeSettings.h"
#include "UI/Foundation/FigureText.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Pages/Settings/AlertPaneEdits.h"
#include "UI/Pages/Settings/AlertSettingsPane.h"
#include "UI/Pages/Settings/GeneralSettings.h"
#include "UI/Pages/Settings/HelperSettings.h"
#include "UI/Pages/Settings/MutedAppsSection.h"
#include "UI/Pages/Settings/OnboardingView.h"
#include "UI/Pages/Settings/PrivacySettings.h"
#include "UI/Pages/Settings/ReleasedWhileHidden.h"
#include "UI/Pages/Settings/SettingsView.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Shortcuts/ShortcutStore.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactorySettings.h"

namespace ombrelith::ui {
namespace settings_view_tests {

void settleSettings() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

class FixedPermission final : public core::NotificationPermissionSource {
 public:
  core::NotificationPermission value = core::NotificationPermission::allowed;
  core::NotificationPermission permission() override { return value; }
};

struct SettingsViewFixture : ::testing::Test {
  SettingsViewFixture() {
    hub->setRunner([](std::function<void()> work) { work(); });
    hub->setNotificationPermissionSource(permission);
  }
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::unique_ptr<AppServices> hub = AppServices::preview(prefs);
  Customization customization{prefs};
  ShortcutStore shortcuts{prefs};
  std::shared_ptr<FixedPermission> permission = std::make_shared<FixedPermission>();
};

TEST(ReleasedWhileHiddenTest, ReleasesOnHideAndRebuildsAtTheLastSize) {
  int builds = 0;
  QWidget window;
  auto* released = new ReleasedWhileHidden([&builds](QWidget* parent) {
    ++builds;
    return new QLabel(QStringLiteral("content"), parent);
  });
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(released);
  EXPECT_FALSE(released->content());
  EXPECT_FALSE(released->rememberedSize());  // never measured: takes what it is offered
  window.resize(300, 200);
  window.show();
  settleSettings();
  ASSERT_TRUE(released->content());
  EXPECT_EQ(builds, 1);
  window.resize(320, 240);
  settleSettings();
  const auto size = released->rememberedSize();
  ASSERT_TRUE(size);
  QPointer<QWidget> first = released->content();
  window.hide();
  settleSettings();
  EXPECT_FALSE(released->content());
  EXPECT_FALSE(first);  // deleted
  EXPECT_EQ(released->sizeHint(), *size);
  window.show();
  settleSettings();
  EXPECT_EQ(builds, 2);
  ASSERT_TRUE(released->content());
  EXPECT_NE(released->content(), first.data());
}

TEST_F(SettingsViewFixture, TheWindowOpensOnTheStoredTabAndFollowsTheKey) {
  {
    SettingsView view(settingsServices(*hub), customization, shortcuts, std::nullopt);
    view.show();
    settleSettings();
    EXPECT_EQ(view.currentTab(), SettingsTab::general);
    EXPECT_TRUE(dynamic_cast<GeneralSettings*>(view.tabs()->currentWidget()));
    EXPECT_EQ(view.minimumWidth(), 560);
    EXPECT_EQ(view.maximumWidth(), 560);
    EXPECT_EQ(view.minimumHeight(), 420);
    EXPECT_EQ(view.maximumHeight(), 680);
    EXPECT_EQ(view.tabs()->count(), 7);
    EXPECT_EQ(view.tabs()->tabText(2), "Tray");
    // Another view sends the user to a pane while the window is open.
    ASSERT_TRUE(prefs.setText(PreferenceKey::settingsTab, "alerts"));
    settleSettings();
    EXPECT_TRUE(dynamic_cast<AlertSettingsPane*>(view.tabs()->currentWidget()));
  }
  // An unknown stored name opens General and stays until a tab is picked.
  ASSERT_TRUE(prefs.setText(PreferenceKey::settingsTab, "sound"));
  SettingsView view(settingsServices(*hub), customization, shortcuts, std::nullopt);
  view.show();
  settleSettings();
  EXPECT_EQ(view.currentTab(), SettingsTab::general);
  EXPECT_EQ(prefs.text(PreferenceKey::settingsTab), "sound");
  view.tabs()->setCurrentIndex(6);
  EXPECT_EQ(prefs.text(PreferenceKey::settingsTab), "privacy");
  EXPECT_TRUE(dynamic_cast<PrivacySettings*>(view.tabs()->currentWidget()));

  // Closing releases the panes; opening again rebuilds them on the tab kept.
  QPointer<QWidget> pane = view.tabs()->currentWidget();
  view.hide();
  settleSettings();
  EXPECT_FALSE(view.tabs());
  EXPECT_FALSE(pane);
  view.show();
  settleSettings();
  ASSERT_TRUE(view.tabs());
  EXPECT_EQ(view.currentTab(), SettingsTab::privacy);

  // Escape closes it from a control that has no use for the key.
  auto* box = view.tabs()->currentWidget()->findChild<QCheckBox*>();
  ASSERT_TRUE(box);
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_FALSE(view.isVisible());
}

TEST_F(SettingsViewFixture, GeneralPaneShowsStoredValuesAndFollowsTheHardware) {
  ASSERT_TRUE(prefs.setInteger(PreferenceKey::visibleIntervalSeconds, 3));
  ASSERT_TRUE(prefs.setText(PreferenceKey::memoryFigure, "nonsense"));
  hub->metrics().followVisibleInterval(prefs);  // as the app model does at start
  GeneralSettings pane(hub->controls(), hub->metrics(), prefs, shortcuts, std::nullopt);
  pane.show();
  settleSettings();
  EXPECT_EQ(pane.intervalPicker()->currentIndex(), -1);   // 3 is no choice
  EXPECT_EQ(pane.figurePickers()[0]->currentIndex(), 0);  // Automatic
  EXPECT_EQ(pane.appearancePicker()->currentIndex(), 0);
  EXPECT_TRUE(pane.windowAtLaunchToggle()->isChecked());
  EXPECT_FALSE(pane.assistantToggle()->isEnabled());
  // Picking "Every 2 seconds" stores 2 and the live model follows.
  pane.intervalPicker()->setCurrentIndex(1);
  emit pane.intervalPicker()->activated(1);
  settleSettings();
  EXPECT_EQ(prefs.integer(PreferenceKey::visibleIntervalSeconds), 2);
  EXPECT_EQ(hub->metrics().visibleInterval(), std::chrono::seconds(2));
  // A value written elsewhere reaches the live model clamped, and the picker
  // shows the interval that runs.
  ASSERT_TRUE(prefs.setInteger(PreferenceKey::visibleIntervalSeconds, 9));
  settleSettings();
  EXPECT_EQ(hub->metrics().visibleInterval(), std::chrono::seconds(5));
  EXPECT_EQ(pane.intervalPicker()->currentIndex(), 2);
  EXPECT_EQ(pane.batteryPicker()->isVisible(), hub->metrics().hardware().hasBattery);
}

TEST_F(SettingsViewFixture, HelperPaneAsksOffTheInterfaceThreadAndSaysWhyItFailed) {
  // The controls' calls wait in `queued` until the test runs them, as a
  // polkit prompt would hold them.
  std::vector<std::function<void()>> queued;
  const auto runQueued = [&queued] {
    for (auto& work : std::exchange(queued, {})) work();
    settleSettings();
  };
  AppControls controls = previewControls();
  HelperState registered = HelperStatus::off;
  std::vector<bool> asked;
  controls.helperStatus = [&registered] { return registered; };
  controls.setHelper = [&](bool on) {
    asked.push_back(on);
    return registered;
  };
  HelperSettings pane(controls, [&queued](std::function<void()> work) { queued.push_back(std::move(work)); });
  pane.show();
  settleSettings();
  ASSERT_EQ(queued.size(), 1u);  // the status is read in the background
  runQueued();
  EXPECT_FALSE(pane.helperSwitch()->isChecked());
  EXPECT_EQ(pane.statusText()->text(), "Off");

  // Switched on: nothing is asked on this thread; the pane waits for the
  // answer, then shows it.
  registered = HelperStatus::on;
  pane.helperSwitch()->setChecked(true);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(pane.isWaiting());
  EXPECT_EQ(pane.statusText()->text(), "Waiting for your approval");
  EXPECT_FALSE(pane.helperSwitch()->isEnabled());
  pane.refresh();  // becoming active meanwhile reads nothing over the change
  EXPECT_EQ(queued.size(), 1u);
  runQueued();
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_FALSE(pane.isWaiting());
  EXPECT_EQ(pane.statusText()->text(), "On");
  EXPECT_TRUE(pane.helperSwitch()->isEnabled());
  EXPECT_FALSE(pane.problemText()->isVisible());

  // Refused: the switch goes back and the pane says why.
  registered = HelperState(HelperStatus::on, HelperProblem::refused);
  pane.helperSwitch()->setChecked(false);
  runQueued();
  EXPECT_TRUE(pane.helperSwitch()->isChecked());
  EXPECT_EQ(pane.statusText()->text(), "On");
  EXPECT_TRUE(pane.problemText()->isVisible());
  EXPECT_TRUE(pane.problemText()->text().startsWith("The system didn't allow the change."));

  // A read that a change overtook is dropped: the change's answer stands.
  registered = HelperState(HelperStatus::off, HelperProblem::notInstalled);
  pane.refresh();
  pane.helperSwitch()->setChecked(true);
  registered = HelperStatus::on;
  runQueued();
  EXPECT_EQ(pane.state(), HelperState(HelperStatus::on));

  // A pane closed before its answer came takes no harm from it.
  auto closing = std::make_unique<HelperSettings>(
      controls, [&queued](std::function<void()> work) { queued.push_back(std::move(work)); });
  closing->refresh();
  closing.reset();
  runQueued();

  // Without a signed build the switch is off and dimmed.
  AppControls unsigned_ = previewControls();
  HelperSettings dimmed(unsigned_, nullptr);
  dimmed.show();
  settleSettings();
  EXPECT_FALSE(dimmed.helperSwitch()->isEnabled());
  EXPECT_EQ(dimmed.statusText()->text(), "Needs a signed release build");
}

TEST_F(SettingsViewFixture, PrivacyPaneStatesAndSwitches) {
  AppControls controls = previewControls();  // Bluetooth unavailable: the section stays absent
  PrivacySettings plain(controls, prefs, hub->runner());
  plain.show();
  settleSettings();
  EXPECT_FALSE(plain.bluetoothSection()->isVisible());
  // No row or sentence of another system's file permission.
  for (const auto* label : plain.findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().contains("Full Disk Access")) << label->text().toStdString();
    EXPECT_FALSE(label->text().contains("Messages attachments")) << label->text().toStdString();
  }
  EXPECT_FALSE(plain.hostNames()->isChecked());
  plain.hostNames()->setChecked(true);
  EXPECT_EQ(prefs.boolean("allowReverseDNSLookups"), true);
  // The vulnerability check asks Homebrew: without it there is no switch.
  EXPECT_EQ(plain.vulnerabilities(), nullptr);
  AppControls brewed = previewControls();
  brewed.homebrewInstalled = [] { return true; };
  PrivacySettings withHomebrew(brewed, prefs, hub->runner());
  ASSERT_NE(withHomebrew.vulnerabilities(), nullptr);
  withHomebrew.vulnerabilities()->setChecked(true);
  EXPECT_EQ(prefs.boolean(PreferenceKey::checksVulnerabilities), true);

  int requests = 0;
  controls.accessoryBatteryAccess = [] { return AccessoryBatteryAccess::notAsked; };
  controls.requestAccessoryBatteryAccess = [&requests] {
    ++requests;
    return AccessoryBatteryAccess::allowed;
  };
  PrivacySettings asking(controls, prefs, hub->runner());
  asking.show();
  settleSettings();
  EXPECT_TRUE(asking.bluetoothSection()->isVisible());
  EXPECT_TRUE(asking.allowBluetooth()->isVisible());
  asking.requestBluetooth();
  asking.requestBluetooth();
  settleSettings();
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(asking.bluetooth(), AccessoryBatteryAccess::allowed);
  EXPECT_FALSE(asking.allowBluetooth()->isVisible());
}

// This build has no updater: the welcome and the privacy pane name what the
// app really sends, the opt-in name and vulnerability look-ups, and no
// update check.
TEST_F(SettingsViewFixture, TheAppSaysWhatItSendsAndNoUpdateCheck) {
  const auto texts = [](const QWidget& widget) {
    QStringList all;
    for (const auto* label : widget.findChildren<QLabel*>()) all << label->text();
    return all.join("\n");
  };
  // Homebrew, which the vulnerability check asks, is named only where it is installed.
  for (const bool homebrew : {false, true}) {
    AppControls controls = previewControls();
    controls.homebrewInstalled = [homebrew] { return homebrew; };
    hub->setControls(controls);
    PrivacySettings privacy(controls, prefs, hub->runner());
    const auto pane = texts(privacy);
    EXPECT_FALSE(pane.contains("Update check")) << pane.toStdString();
    EXPECT_TRUE(pane.contains("no update check")) << pane.toStdString();
    EXPECT_EQ(pane.contains("Homebrew"), homebrew) << pane.toStdString();
    EXPECT_EQ(pane.contains("two switches"), homebrew) << pane.toStdString();
    OnboardingView welcome(settingsServices(*hub), [] {});
    const auto sheet = texts(welcome);
    EXPECT_FALSE(sheet.contains("checking for updates")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("names of addresses")) << sheet.toStdString();
    EXPECT_EQ(sheet.contains("vulnerabilities in your Homebrew packages"), homebrew) << sheet.toStdString();
  }
}

// The welcome sheet opens tall enough to show "It all stays here" whole,
// and its list takes the keyboard's focus, so it scrolls without a mouse.
TEST_F(SettingsViewFixture, TheWelcomeListIsSeenAndReachedFromTheKeyboard) {
  OnboardingView welcome(settingsServices(*hub), [] {});
  welcome.show();
  QCoreApplication::processEvents();
  auto* scroll = welcome.findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  EXPECT_TRUE(scroll->focusPolicy() & Qt::TabFocus);
  const QLabel* stays = nullptr;
  for (const auto* label : welcome.findChildren<QLabel*>())
    if (label->text() == QStringLiteral("It all stays here")) stays = label;
  ASSERT_TRUE(stays);
  const QWidget* row = stays->parentWidget();  // the title and its sentence
  const QRect shown = QRect(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.y() << " in " << scroll->viewport()->height();
}

TEST_F(SettingsViewFixture, OnboardingGetStartedAddsTheLoginItemAsksThenFinishes) {
  struct Case {
    bool already, ticked;
    std::vector<std::string> steps;
  };
  for (const auto& c : {Case{false, true, {"login", "ask", "done"}}, Case{false, false, {"ask", "done"}},
                        Case{true, true, {"ask", "done"}}}) {
    std::vector<std::string> steps;
    AppControls controls = previewControls();
    controls.isLaunchAtLoginEnabled = [&c] { return c.already; };
    controls.setLaunchAtLogin = [&steps](bool on) {
      steps.push_back(on ? "login" : "logout");
      return true;
    };
    hub->setControls(controls);
    hub->requestNotificationAuthorization = [&steps] {
      steps.push_back("ask");
      return false;  // a refusal does not stop onboarding
    };
    permission->value = core::NotificationPermission::denied;
    OnboardingView sheet(settingsServices(*hub), [&steps] { steps.push_back("done"); });
    sheet.show();
    settleSettings();
    EXPECT_EQ(sheet.loginBox()->isVisible(), !c.already);
    EXPECT_FALSE(sheet.spaceRow()->isVisible());  // Full Disk Access is on here
    EXPECT_FALSE(sheet.airPodsRow()->isVisible());
    sheet.setOpensAtLogin(c.ticked);
    sheet.getStarted();
    settleSettings();
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(hub->notificationPermission(), core::NotificationPermission::denied);
  }
}

TEST_F(SettingsViewFixture, AlertsPaneEditsTheHubAndThePreferences) {
  AlertSettingsPane pane(settingsServices(*hub), core::LocalCalendar("Europe/Berlin", "de_DE"), "en_US");
  pane.show();
  settleSettings();
  EXPECT_FALSE(pane.notice()->isVisible());
  permission->value = core::NotificationPermission::denied;
  hub->refreshNotificationPermission();
  settleSettings();
  EXPECT_TRUE(pane.notice()->isVisible());

  // Off dims the pickers and keeps their figures.
  auto& cpu = pane.rule(core::AlertRule::highCPU);
  const int selected = cpu.threshold->currentIndex();
  cpu.on->setChecked(false);
  EXPECT_FALSE(cpu.threshold->isEnabled());
  EXPECT_FALSE(cpu.window->isEnabled());
  EXPECT_EQ(cpu.threshold->currentIndex(), selected);
  EXPECT_FALSE(hub->alertSettings().settings(core::AlertRule::highCPU).isEnabled);

  // A week starting on Monday: Monday first, Sunday then Sunday evening last.
  EXPECT_EQ(pane.weeklyDayPicker()->itemData(0).toString(), "monday");
  EXPECT_EQ(pane.weeklyDayPicker()->itemData(7).toString(), "sundayEvening");
  EXPECT_EQ(pane.weeklyDayPicker()->currentData().toString(), "monday");
  pane.weeklySummary()->setChecked(false);
  EXPECT_FALSE(pane.weeklyDayPicker()->isEnabled());
  EXPECT_EQ(prefs.boolean(PreferenceKey::weeklyDigest), false);

  // Quiet hours from 22:00 to 07:00, the same-hour note, cancelling restore.
  pane.quietToggle()->setChecked(true);
  EXPECT_EQ(pane.fromPicker()->currentIndex(), 22);
  EXPECT_EQ(pane.untilPicker()->currentIndex(), 7);
  EXPECT_EQ(pane.fromPicker()->currentText().toStdString(),
            AlertPaneEdits::hourLabel(22, core::LocalCalendar("Europe/Berlin", "de_DE"), "en_US"));
  emit pane.untilPicker()->activated(22);
  EXPECT_TRUE(pane.sameHourNote()->isVisibleTo(&pane));
  const auto before = hub->alertSettings();
  pane.confirmRestore = [] { return false; };
  pane.askToRestoreDefaults();
  EXPECT_EQ(hub->alertSettings(), before);
  pane.confirmRestore = [] { return true; };
  pane.askToRestoreDefaults();
  EXPECT_TRUE(hub->alertSettings().settings(core::AlertRule::highCPU).isEnabled);
  EXPECT_EQ(hub->alertSettings().quietHours, before.quietHours);
  EXPECT_TRUE(pane.rule(core::AlertRule::highCPU).on->isChecked());
}

// A startup item's alert muted from its notification: the list names the
// item as the alert did, not by the id made for it.
TEST_F(SettingsViewFixture, MutedAppsNameAStartupItemAsItsAlertDid) {
  core::Alert alert;
  alert.id = core::UUID::random();
  alert.rule = core::AlertRule::newStartupItem;
  alert.app = {"startup:cloud-sync-helper", "Cloud Sync Helper", std::nullopt, "other", core::AppIdentity::Kind::other};
  hub->addRecentAlert(alert);
  hub->setAlertsMuted(true, "startup:cloud-sync-helper");
  MutedAppsSection section(settingsServices(*hub), [](const std::string&) { return std::nullopt; });
  EXPECT_EQ(section.rowLabels(), std::vector<std::string>{"Cloud Sync Helper"});
}

// The mouse wheel turned at the middle of a widget, as its window receives
// it from the desktop: the window finds the widget under the pointer.
// Notches down are positive.
void wheelOver(QWidget& target, int notches) {
  const QPoint middle = target.rect().center();
  QWheelEvent wheel(QPointF(target.mapTo(target.window(), middle)), QPointF(target.mapToGlobal(middle)), QPoint(),
                    QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target.window()->windowHandle(), &wheel);
  settleSettings();
}

TEST_F(SettingsViewFixture, TheWheelScrollsThePaneOverAPickerOrSliderUntilItHasTheFocus) {
  struct Case {
    SettingsTab tab;
    std::function<QWidget*(QWidget& pane)> control;
    int focusedNotches;  // a turn that changes the control's value
  };
  const Case cases[] = {
      {SettingsTab::general, [](QWidget& pane) { return dynamic_cast<GeneralSettings&>(pane).temperaturePicker(); }, 1},
      {SettingsTab::customize, [](QWidget& pane) { return dynamic_cast<CustomizeSettings&>(pane).weightSlider(); }, -1},
  };
  const auto value = [](const QWidget* control) {
    if (const auto* box = qobject_cast<const QComboBox*>(control)) return box->currentIndex();
    return qobject_cast<const QAbstractSlider*>(control)->value();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(core::toString(c.tab));
    ASSERT_TRUE(prefs.setText(PreferenceKey::settingsTab, core::toString(c.tab)));
    SettingsView view(settingsServices(*hub), customization, shortcuts, std::nullopt);
    view.resize(SettingsView::windowWidth, SettingsView::shortestHeight);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settleSettings();
    QWidget* pane = view.tabs()->currentWidget();
    QWidget* control = c.control(*pane);
    auto* scroll = pane->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the pane scrolls at the shortest height";
    scroll->ensureWidgetVisible(control);
    settleSettings();

    const int before = value(control);
    const auto storedUnit = prefs.text(core::temperatureUnitDefaultsKey);
    const int scrolled = bar->value();
    const int notches = scrolled < bar->maximum() ? 1 : -1;
    wheelOver(*control, notches);
    EXPECT_EQ(value(control), before) << "nothing chosen in passing";
    EXPECT_NE(bar->value(), scrolled) << "the pane scrolled instead";
    EXPECT_EQ(prefs.text(core::temperatureUnitDefaultsKey), storedUnit);
    EXPECT_EQ(customization.weight(), Customization::defaultWeight);

    // Focused, the control takes the wheel.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    scroll->ensureWidgetVisible(control);
    settleSettings();
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
    const int atRest = bar->value();
    wheelOver(*control, c.focusedNotches);
    EXPECT_NE(value(control), before);
    EXPECT_EQ(bar->value(), atRest);
    customization.resetToDefaults();
  }
}

TEST_F(SettingsViewFixture, ReturnOnTheRestoreConfirmationRestoresNothing) {
  AlertSettingsPane pane(settingsServices(*hub), core::LocalCalendar("Europe/Berlin", "de_DE"), "en_US");
  pane.show();
  pane.rule(core::AlertRule::highCPU).on->setChecked(false);
  const auto before = hub->alertSettings();
  ASSERT_FALSE(before.settings(core::AlertRule::highCPU).isEnabled);
  dialog_keys::ReturnOnNextModal returnKey;
  pane.askToRestoreDefaults();  // the pane's own confirmation
  ASSERT_TRUE(returnKey.pressed());
  EXPECT_TRUE(returnKey.closedByReturn());
  EXPECT_FALSE(hub->alertSettings().settings(core::AlertRule::highCPU).isEnabled);
  EXPECT_TRUE(hub->alertSettings() == before);
}

}  // namespace settings_view_tests
}  // namespace ombrelith::ui
