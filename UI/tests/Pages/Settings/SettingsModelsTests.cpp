/*
 * Covers the logic behind the settings panes without showing a window: figure labels, the login
 * switch, alert edits and pickers, muted apps and helper messages. Most inputs are plain values
 * passed to functions that return a label, a list or an edited copy of the settings, so many tests
 * are tables of cases. Where state matters, a fake login service answers the model's callbacks,
 * and a temporary preferences file holds the weekly day. Expected labels are written out where the
 * wording is the rule, and built with the shared formatters where just the sample figure is.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Reports/WeeklyReport.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Pages/Settings/AlertPaneEdits.h"
#include "UI/Pages/Settings/FigureLabels.h"
#include "UI/Pages/Settings/GeneralSettings.h"
#include "UI/Pages/Settings/HelperSettings.h"
#include "UI/Pages/Settings/MutedAppsSection.h"
#include "UI/Pages/Settings/SettingsAlertThresholds.h"
#include "UI/Shared/Alerts/RulePresentation.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {
namespace settings_models_tests {

using core::AlertRule;
using core::AlertSettings;

// Lets expected strings use ordinary spaces whichever no-break space the installed ICU picks. Each
// replacement removes one match and the new text contains none, so searching again from the start
// comes to an end.
std::string settingsPlainSpaces(std::string text) {
  // ICU writes a narrow no-break space before "AM"/"PM".
  for (const std::string nbsp : {"\u202F", "\u00A0"})
    for (auto at = text.find(nbsp); at != std::string::npos; at = text.find(nbsp)) text.replace(at, nbsp.size(), " ");
  return text;
}

TEST(FigureLabels, AutomaticUnitFollowsTheLocaleAndExamplesUseTheFormatters) {
  // The last row uses a German locale with Fahrenheit chosen outright: an explicit unit wins over
  // the locale's own.
  EXPECT_EQ(settingsLabel(core::TemperatureUnit::automatic, "en_US"), "Automatic (°F)");
  EXPECT_EQ(settingsLabel(core::TemperatureUnit::automatic, "de_DE"), "Automatic (°C)");
  EXPECT_EQ(settingsLabel(core::TemperatureUnit::fahrenheit, "de_DE"), "Fahrenheit (°F)");
  // Every "Automatic" row is the same text with no example.
  EXPECT_EQ(settingsLabel(MemoryFigure::automatic), "Automatic");
  EXPECT_EQ(settingsLabel(BatteryFigure::automatic), settingsLabel(DiskFigure::automatic));
  EXPECT_EQ(settingsLabel(TemperatureFigure::automatic), settingsLabel(NetworkFigure::automatic));

  // The expectation goes through the formatter, so it fixes the sample amount, 20 × 1,073,741,824
  // bytes, and leaves number formatting to the formatter's own rules.
  EXPECT_EQ(settingsLabel(MemoryFigure::used, "en_US"),
            "Used (" + core::Formatters::memory(21'474'836'480.0, "en_US") + ")");
  EXPECT_EQ(settingsLabel(DiskFigure::activity, "en_US"), "Activity (" + core::Formatters::rate(12e6, "en_US") +
                                                              " read · " + core::Formatters::rate(3e6, "en_US") +
                                                              " write)");
  EXPECT_EQ(settingsLabel(NetworkFigure::both, "en_US"), "Download and upload (" +
                                                             core::Formatters::download(1e6, false, "en_US") + " · " +
                                                             core::Formatters::upload(114'000, false, "en_US") + ")");
  // 19,800 seconds is five and a half hours. No locale is passed, and the same string is expected
  // below inside a German label.
  const auto timeLeft = core::Formatters::duration(std::chrono::seconds(19'800));
  EXPECT_EQ(settingsLabel(BatteryFigure::timeLeft, "en_US"), "Time left (" + timeLeft + ")");
  // The time left is formatted once and kept, whatever locale asks later.
  EXPECT_EQ(settingsLabel(BatteryFigure::percentAndTime, "de_DE"),
            "Percentage and time (" + core::Formatters::percent(84, 0, "de_DE") + " · " + timeLeft + ")");
}

// ---- General pane ------------------------------------------------------------

struct FakeLogin {
  bool accepts = true;
  bool enabledAfter = true;
  bool approval = false;
  std::vector<bool> asked;
  // The callbacks hold a pointer to this object, so it must stay alive and in place while they are
  // in use. They read the fields at call time, which lets a test change the system's answers after
  // the model has been built. Starting from the preview controls keeps the callbacks not replaced
  // here filled in.
  AppControls controls() {
    AppControls c = previewControls();
    c.setLaunchAtLogin = [this](bool on) {
      asked.push_back(on);
      return accepts;
    };
    c.isLaunchAtLoginEnabled = [this] { return enabledAfter; };
    c.launchAtLoginNeedsApproval = [this] { return approval; };
    return c;
  }
};

// The folder, the preferences in it and the hub using them are declared in the order they depend
// on one another.
struct GeneralFixture : ::testing::Test {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::unique_ptr<AppServices> hub = AppServices::preview(prefs);
};

TEST_F(GeneralFixture, LoginToggleStepsShowWhatTheSystemReports) {
  struct Case {
    const char* name;
    bool accepts, enabledAfter, approval;
    bool launch, failed, needsApproval;
  };
  // The switch follows what the system reports afterwards, not what was asked for. In the middle
  // case the request is accepted but the item stays disabled until approved, so the switch is off,
  // approval is needed and no failure is shown.
  for (const auto& c : {Case{"refused", false, false, false, false, true, false},
                        Case{"accepted but not enabled", true, false, true, false, false, true},
                        Case{"accepted", true, true, false, true, false, false}}) {
    FakeLogin login{c.accepts, c.enabledAfter, c.approval};
    const auto controls = login.controls();
    GeneralSettingsModel model(controls);
    model.setLaunchAtLogin(true);
    // Exactly one request also shows that building the model asks the system for nothing.
    EXPECT_EQ(login.asked, std::vector<bool>{true}) << c.name;
    EXPECT_EQ(model.launchAtLogin(), c.launch) << c.name;
    EXPECT_EQ(model.loginFailed(), c.failed) << c.name;
    EXPECT_EQ(model.needsApproval(), c.needsApproval) << c.name;
  }
  // A failure stays through a refresh and clears with the next success.
  FakeLogin login{false, false, false};
  const auto controls = login.controls();
  GeneralSettingsModel model(controls);
  model.setLaunchAtLogin(true);
  model.refreshLogin();
  EXPECT_TRUE(model.loginFailed());
  // Both answers change together: acceptance alone would clear the way for the request, but the
  // switch would still read as off. The model sees the change through the pointer its callbacks
  // hold.
  login.accepts = login.enabledAfter = true;
  model.setLaunchAtLogin(true);
  EXPECT_FALSE(model.loginFailed());
  EXPECT_TRUE(model.launchAtLogin());
}

// ---- Alerts pane ---------------------------------------------------------------

TEST(AlertPaneEdits, BindingsWriteWholeEntriesAndRestoreKeepsTheRest) {
  using namespace AlertPaneEdits;
  const AlertSettings empty;  // no stored entries at all
  // The first edit writes the whole entry: the other two fields at defaults.
  struct Case {
    const char* name;
    AlertSettings edited;
    core::RuleSettings expected;
  };
  // Expected entries are put together from the rule's own defaults, so a changed default does not
  // break these cases.
  const auto highCPU = core::RuleSettings::defaults(AlertRule::highCPU);
  for (const auto& c : {
           Case{"threshold", withThreshold(empty, AlertRule::highCPU, 80), {highCPU.isEnabled, 80, highCPU.window}},
           Case{"switch", withEnabled(empty, AlertRule::highCPU, false), {false, highCPU.threshold, highCPU.window}},
           Case{"window",
                withWindowMinutes(empty, AlertRule::highCPU, 30),
                {highCPU.isEnabled, highCPU.threshold, std::chrono::minutes(30)}},
       }) {
    // One entry and no more: editing a rule must not write defaults for the others. The check also
    // stops the test before the lookup below if nothing was stored.
    ASSERT_EQ(c.edited.rules.size(), 1u) << c.name;
    EXPECT_EQ(c.edited.rules.at(AlertRule::highCPU), c.expected) << c.name;
  }
  // Off keeps the figures; on again shows them unchanged.
  auto settings = withThreshold(AlertSettings::defaults(), AlertRule::highCPU, 90);
  // Switching off must leave the entry in place. If it were dropped, switching on again would
  // bring back the default threshold in place of 90.
  settings = withEnabled(withEnabled(settings, AlertRule::highCPU, false), AlertRule::highCPU, true);
  EXPECT_EQ(settings.settings(AlertRule::highCPU).threshold, 90);

  // Restoring keeps muted keys, the repeat interval, quiet hours and the
  // frontmost exemption; every rule goes back, connectionLost off again.
  settings = withMuted(settings, "org.gnome.Nautilus", true);
  settings = withCooldownMinutes(settings, 240);
  settings = withQuietHours(settings, true);
  settings = withEnabled(settings, AlertRule::connectionLost, true);
  settings.exemptsFrontmostApp = false;
  // By now each kept field differs from its default or has been set, and two rules have been
  // edited, so a restore that resets too much or too little shows up below.
  const auto restored = restoringDefaultRules(settings);
  EXPECT_EQ(restored.rules, AlertSettings::defaults().rules);
  EXPECT_FALSE(restored.settings(AlertRule::connectionLost).isEnabled);
  EXPECT_EQ(restored.mutedAppIDs, std::set<std::string>{"org.gnome.Nautilus"});
  EXPECT_EQ(restored.cooldown, std::chrono::minutes(240));
  // Quiet hours are held in minutes after midnight: 22 × 60 = 1320 and 7 × 60 = 420. The start is
  // larger than the end because the span crosses midnight.
  EXPECT_EQ(restored.quietHours, (core::QuietHours{1320, 420}));
  EXPECT_FALSE(restored.exemptsFrontmostApp);
}

TEST(AlertPaneEdits, QuietHoursStartFreshAndTheSameHourNoteShows) {
  using namespace AlertPaneEdits;
  auto settings = withQuietHours(AlertSettings::defaults(), true);
  EXPECT_EQ(settings.quietHours, (core::QuietHours{1320, 420}));
  // 7 × 60 = 420 is also the end, so start and end coincide and the note is due. Moving the end to
  // 8 × 60 = 480 separates them again.
  settings = withQuietStart(settings, 7 * 60);
  EXPECT_TRUE(showsSameHourNote(settings));
  settings = withQuietEnd(settings, 8 * 60);
  EXPECT_FALSE(showsSameHourNote(settings));
  // Off forgets the hours; on again starts at 22:00 to 07:00.
  settings = withQuietHours(withQuietHours(settings, false), true);
  EXPECT_EQ(settings.quietHours, (core::QuietHours{1320, 420}));
  // Picking an hour without quiet hours changes nothing.
  const auto none = withQuietStart(withQuietHours(settings, false), 60);
  EXPECT_FALSE(none.quietHours);

  // Mind the units in these calls: `hourLabel` takes an hour such as 22, while `quietHoursHelp`
  // takes the stored minutes, 1320 and 420.
  const core::LocalCalendar calendar("America/New_York", "en_US");
  EXPECT_EQ(settingsPlainSpaces(hourLabel(22, calendar, "en_US")), "10:00 PM");
  EXPECT_EQ(settingsPlainSpaces(hourLabel(7, calendar, "en_US")), "7:00 AM");
  // The German form has no day period, so there is no special space to replace before comparing.
  EXPECT_EQ(hourLabel(22, core::LocalCalendar("Europe/Berlin", "de_DE"), "de_DE"), "22:00");
  EXPECT_EQ(settingsPlainSpaces(quietHoursHelp({1320, 420}, calendar, "en_US")), "Quiet from 10:00 PM to 7:00 AM");
}

TEST(AlertPaneEdits, StoredValuesOutsideTheChoicesSelectNothing) {
  using namespace AlertPaneEdits;
  // An index of -1 means no row is selected. A stored 90 minutes is left as it is and not moved to
  // the nearest choice.
  EXPECT_EQ(pickerIndex(cooldownMinutes, wholeMinutes(std::chrono::minutes(90))), -1);
  // Seconds are cut off, not rounded: 90 seconds is 1 whole minute, where rounding would give 2.
  // That 1 is not among the repeat intervals either, as the next check shows.
  EXPECT_EQ(wholeMinutes(std::chrono::seconds(90)), 1);
  EXPECT_EQ(pickerIndex(cooldownMinutes, wholeMinutes(std::chrono::seconds(90))), -1);
  EXPECT_EQ(pickerIndex(cooldownMinutes, 60), 2);
  // Dereferencing is fine for this rule because it has a threshold; for a rule without one the
  // picker is empty and must be tested first.
  const auto highCPU = *thresholdPicker(AlertRule::highCPU);
  EXPECT_EQ(pickerIndex(highCPU.choices, 65), -1);
  EXPECT_EQ(pickerIndex(highCPU.choices, 60), 1);
  EXPECT_EQ(windowChoices(AlertRule::growingMemory), (std::vector<std::int64_t>{15, 30, 60, 120}));
  EXPECT_EQ(windowChoices(AlertRule::heavyDisk), (std::vector<std::int64_t>{1, 5, 10, 15, 30}));
  // An empty list marks a rule with no window to choose, and the loop below skips the window check
  // for such rules.
  EXPECT_TRUE(windowChoices(AlertRule::diskLow).empty());
  // Every default lies among its rule's choices.
  for (const auto rule : core::allCases<AlertRule>()) {
    const auto defaults = AlertSettings::defaults().settings(rule);
    // Rules without a figure have no picker and are passed over. For the rest, a default missing
    // from the choices would open the pane with nothing selected.
    if (auto picker = thresholdPicker(rule)) {
      EXPECT_GE(pickerIndex(picker->choices, defaults.threshold), 0) << core::toString(rule);
    }
    if (const auto choices = windowChoices(rule); !choices.empty()) {
      EXPECT_GE(pickerIndex(choices, wholeMinutes(defaults.window)), 0) << core::toString(rule);
    }
  }
}

TEST(AlertPaneEdits, TheWeeklyDayIsWrittenOnlyWhenItChanges) {
  using namespace AlertPaneEdits;
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  // Nothing is stored yet, so the day falls back to Monday. An unknown word, as in the next step,
  // is treated the same way and causes no error.
  EXPECT_EQ(weeklyDay(prefs), core::WeeklySummaryDay::monday);
  ASSERT_TRUE(prefs.setText(PreferenceKey::weeklyDigestDay, "funday"));
  EXPECT_EQ(weeklyDay(prefs), core::WeeklySummaryDay::monday);
  const auto now = core::dateFromReference(800'000'000);
  // The result says whether anything was written. A real change stores both the day and the moment
  // of the change, in seconds from the reference date.
  EXPECT_TRUE(pickWeeklyDay(prefs, core::WeeklySummaryDay::friday, now));
  EXPECT_EQ(prefs.text(PreferenceKey::weeklyDigestDay), "friday");
  EXPECT_EQ(prefs.number(PreferenceKey::weeklyDigestDayChanged), 800'000'000);
  // Picking Friday again at a later time must leave the earlier stamp alone: 800,000,000 stays and
  // 900,000,000 is never stored.
  EXPECT_FALSE(pickWeeklyDay(prefs, core::WeeklySummaryDay::friday, core::dateFromReference(900'000'000)));
  EXPECT_EQ(prefs.number(PreferenceKey::weeklyDigestDayChanged), 800'000'000);
}

TEST(ThresholdPickers, ChoicesUnitsAndLabels) {
  // Choices are compared exactly for each row. Labels are listed just where their wording is fixed
  // here, so the label loop runs over `labels` and does nothing when that list is empty.
  struct Case {
    AlertRule rule;
    const char* label;
    std::vector<double> choices;
    std::vector<std::string> labels;  // empty: not checked one by one
  };
  // Memory choices are multiples of 1024³ bytes while disk rates are decimal, such as 20e6, so the
  // two must not share a constant. The time to full is in days: 30 = 4 × 7 + 2, hence "4 weeks, 2
  // days" and not "1 month".
  const double GiB = 1'073'741'824;
  const std::vector<Case> cases{
      {AlertRule::highCPU, "Above", {50, 60, 70, 80, 90}, {"50%", "60%", "70%", "80%", "90%"}},
      {AlertRule::growingMemory, "Grows by", {GiB / 2, GiB, 2 * GiB, 4 * GiB}, {}},
      {AlertRule::heavyDisk, "Writing above", {20e6, 50e6, 100e6, 200e6}, {}},
      {AlertRule::diskFilling, "Full within", {7, 14, 30}, {"1 week", "2 weeks", "4 weeks, 2 days"}},
      {AlertRule::appCrashing, "Crashes in a day", {2, 3, 5}, {"2", "3", "5"}},
      {AlertRule::overheating, "Slowed down for", {3, 5, 8}, {"3m", "5m", "8m"}},
      {AlertRule::outOfTheOrdinary, "At least", {3, 4, 6, 10}, {"3×", "4×", "6×", "10×"}},
      {AlertRule::agentLongSession, "Running longer than", {1, 2, 4, 8, 12}, {"1h", "2h", "4h", "8h", "12h"}},
      {AlertRule::agentMemory, "Holding at least", {4 * GiB, 8 * GiB, 16 * GiB, 32 * GiB}, {}},
      {AlertRule::dataBudget, "At", {50, 75, 80, 90}, {"50%", "75%", "80%", "90%"}},
  };
  for (const auto& c : cases) {
    const auto picker = thresholdPicker(c.rule);
    // This has to stop the test on failure, since the lines below dereference the picker.
    ASSERT_TRUE(picker) << core::toString(c.rule);
    EXPECT_EQ(picker->label, c.label);
    EXPECT_EQ(picker->choices, c.choices) << core::toString(c.rule);
    for (std::size_t i = 0; i < c.labels.size(); ++i)
      EXPECT_EQ(picker->choiceLabel(c.choices[i], "en_US"), c.labels[i]) << core::toString(c.rule);
  }
  // Memory figures go through the memory formatter, rates through rate.
  EXPECT_EQ(thresholdPicker(AlertRule::growingMemory)->choiceLabel(GiB, "en_US"),
            core::Formatters::memory(GiB, "en_US"));
  EXPECT_EQ(thresholdPicker(AlertRule::heavyNetwork)->choiceLabel(10e6, "en_US"),
            core::Formatters::rate(10e6, "en_US"));
  // These rules have nothing to adjust, so an empty optional is the right answer and callers have
  // to check for it.
  for (const auto rule :
       {AlertRule::notSleeping, AlertRule::connectionLost, AlertRule::newStartupItem, AlertRule::vulnerableSoftware})
    EXPECT_FALSE(thresholdPicker(rule)) << core::toString(rule);
  // A summary for every rule, with its figure where it has one.
  for (const auto rule : core::allCases<AlertRule>())
    EXPECT_FALSE(ruleSummary(rule, AlertSettings::defaults().settings(rule)).empty());
  // The default threshold must appear inside the sentence; the wording around it is left open.
  EXPECT_NE(
      ruleSummary(AlertRule::highCPU, AlertSettings::defaults().settings(AlertRule::highCPU)).find("70%"),
      std::string::npos);
}

// ---- Muted apps ------------------------------------------------------------------

TEST(MutedApps, KeyLabelsForEveryForm) {
  core::Snapshot snapshot;
  // The sensor block is optional and has to be created before an accessory can be added to it.
  snapshot.system.sensors = core::SensorStats{};
  snapshot.system.sensors->peripherals.push_back({"aa:bb", "Desk Keyboard"});
  // The name differs from the one the key alone would give: "other:node" stripped of its prefix is
  // "node", so the label "node (server)" proves the running list was used.
  const std::vector<core::AppIdentity> running{
      {"other:node", "node (server)", std::nullopt, "other", core::AppIdentity::Kind::other}};
  const MutedApps::DesktopName desktop = [](const std::string& id) -> std::optional<std::string> {
    if (id == "org.gnome.Nautilus") return "Files";
    return std::nullopt;
  };
  // The names the recent alerts gave their keys.
  const MutedApps::AlertedName alerted = [](const std::string& key) -> std::optional<std::string> {
    if (key == "startup:cloud-sync-helper") return "Cloud Sync Helper";
    if (key == "org.gnome.Nautilus") return "Old Files";
    return std::nullopt;
  };
  struct Case {
    const char* key;
    const core::Snapshot* snapshot;
    std::string label;
  };
  // Names are tried in order: running apps, the desktop entry, a recent alert, and at last the key
  // itself. Prefixes are peeled from the front, so "crash:other:make" becomes "make", while the
  // colon inside "aa:bb" belongs to the accessory's address. An accessory that is unknown, or
  // asked for with no snapshot, gets a general phrase and not its raw key. Of the "mac:" keys
  // here, two map to a rule title and the third is shown unchanged.
  for (const auto& c : std::vector<Case>{
           {"device:aa:bb", &snapshot, "Desk Keyboard"},
           {"device:cc", &snapshot, "An accessory"},
           {"device:aa:bb", nullptr, "An accessory"},
           {"mac:disk", nullptr, core::title(AlertRule::diskFilling)},
           {"mac:sleep", nullptr, core::title(AlertRule::notSleeping)},
           {"crash:other:make", nullptr, "make"},
           {"crash:org.gnome.Nautilus", nullptr, "Files"},
           {"other:cargo", nullptr, "cargo"},
           {"other:node", nullptr, "node (server)"},  // the running list comes first
           {"org.gnome.Nautilus", nullptr, "Files"},  // the desktop entry before an alert's name
           {"startup:cloud-sync-helper", nullptr, "Cloud Sync Helper"},
           {"startup:no-alert-at-hand", nullptr, "startup:no-alert-at-hand"},
           {"mac:battery", nullptr, "mac:battery"},
           {"com.example.Gone", nullptr, "com.example.Gone"},
       })
    EXPECT_EQ(MutedApps::keyLabel(c.key, running, c.snapshot, desktop, alerted), c.label) << c.key;
}

TEST(MutedApps, TheMenuListsRunningAppsByNameWithoutSystemOrMuted) {
  // No snapshot yet gives an empty list, so the menu can be built before the first reading
  // arrives.
  EXPECT_TRUE(MutedApps::runningApps(nullptr).empty());
  core::Snapshot snapshot;
  auto app = [](std::string id, std::string name, core::AppIdentity::Kind kind = core::AppIdentity::Kind::app) {
    core::AppAggregate aggregate;
    aggregate.app = {std::move(id), std::move(name), std::nullopt, "", kind};
    return aggregate;
  };
  // The order is scrambled on purpose: a plain byte sort would put "Web" before "alpha", and "Web"
  // stands before "web" so that a sort that does not keep equal names in order can be noticed.
  snapshot.apps = {app("b", "zed"), app("sys", "Debian", core::AppIdentity::Kind::system), app("c", "Web"),
                   app("a", "alpha"), app("d", "web")};
  const auto running = MutedApps::runningApps(&snapshot);
  std::vector<std::string> ids;
  for (const auto& each : running) ids.push_back(each.id);
  // Case-blind order; the two names equal but for case keep snapshot order.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d", "b"}));
  // Muting goes by id, not by name: leaving out "c" removes "Web" and keeps "web", whose id "d"
  // moves up to index 1.
  const auto items = MutedApps::menuItems(running, {"c"});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].id, "d");
}

TEST(HelperStatuses, TextsAndSwitchFollowTheStatus) {
  struct Case {
    HelperStatus status;
    const char* text;
    bool on, enabled;
  };
  // The switch is on while approval is pending, because the user has already asked for the helper.
  // It can be operated in that state too; of these four, just the build that cannot run the helper
  // disables it.
  for (const auto& c : {Case{HelperStatus::needsSignedBuild, "Needs a signed release build", false, false},
                        Case{HelperStatus::off, "Off", false, true},
                        Case{HelperStatus::needsApproval, "Waiting for your approval", true, true},
                        Case{HelperStatus::on, "On", true, true}}) {
    EXPECT_EQ(HelperStatuses::text(c.status), c.text);
    EXPECT_EQ(HelperStatuses::switchOn(c.status), c.on) << c.text;
    EXPECT_EQ(HelperStatuses::switchEnabled(c.status), c.enabled) << c.text;
  }
}

TEST(HelperStatuses, EachProblemIsToldInTheUsersWords) {
  struct Case {
    HelperState state;
    const char* text;
  };
  // A status with no problem gives empty text. The optional third field means different things by
  // problem: for `notInGroup` it is the account name placed in the suggested command, for `failed`
  // it is systemd's own message, repeated after the colon. `notInGroup` is paired with `on`, since
  // a running helper can still refuse to answer this user.
  for (const auto& c : {
           Case{HelperStatus::on, ""},
           Case{{HelperStatus::off, HelperProblem::noSystemBus},
                "The system bus isn't running, so systemd can't be asked to turn the helper on or off."},
           Case{{HelperStatus::off, HelperProblem::notInstalled},
                "The helper is not installed: install the Ombrelith package."},
           Case{{HelperStatus::off, HelperProblem::refused},
                "The system didn't allow the change. An administrator can turn the helper on with “sudo systemctl "
                "enable --now app.ombrelith.helper.socket”."},
           Case{{HelperStatus::on, HelperProblem::notInGroup, "ada"},
                "You're not in the ombrelith group, so the helper won't answer you. Join it with “sudo adduser ada "
                "ombrelith”, then log out and back in."},
           Case{{HelperStatus::off, HelperProblem::failed, "Unit app.ombrelith.helper.socket is masked."},
                "systemd couldn't change the helper: Unit app.ombrelith.helper.socket is masked."},
       }) {
    EXPECT_EQ(HelperStatuses::problemText(c.state), c.text);
  }
}

}  // namespace settings_models_tests
}  // namespace ombrelith::ui
