/*
 * Covers how alert rules are described, grouped, stored and shown, from the plain lookup functions
 * up to the Alerts page itself. The lookup tests go through whole enumerations where they can, so
 * a new rule without a group or a drawing fails here. The page tests build a Hub from the shared
 * checkup fakes, change its state, and let Hub::settle() deliver the updates before they look at
 * the view. Dates are computed in UTC with a fixed "now", which keeps day titles the same on any
 * machine.
 */
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <unicode/locid.h>

#include <QCheckBox>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>

#include "../../Shared/Checkup/CheckupFakes.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Slowdown/SlowdownCause.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Pages/Alerts/AlertsView.h"
#include "UI/Pages/Checkup/CheckupView.h"
#include "UI/Shared/Alerts/DesktopPanels.h"
#include "UI/Shared/Alerts/RulePresentation.h"
#include "UI/Shared/Alerts/SymbolBadge.h"
#include "UI/Shared/Checkup/CheckupLine.h"
#include "UI/Shared/Checkup/SlowdownSheet.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/PageFactory.h"

namespace ombrelith::ui {
namespace alerts_page_tests {

using namespace checkup_fakes;
using R = core::AlertRule;
const core::LocalCalendar utc{"UTC"};

// A multiset keeps duplicates, so a rule listed in two groups shows up as a count of 2 and a
// forgotten one as 0. The group sizes 6, 5, 5 and 3 add up to the 19 rules.
TEST(RulePresentation, EveryRuleIsInExactlyOneGroup) {
  std::multiset<R> seen;
  std::size_t counts[4] = {};
  for (auto group : allAlertRuleGroups) {
    // The group's numeric value is the index, so the groups must keep the values 0 to 3.
    counts[static_cast<int>(group)] = rules(group).size();
    for (auto rule : rules(group)) seen.insert(rule);
  }
  EXPECT_EQ(seen.size(), 19u);
  for (auto rule : core::allCases<R>()) EXPECT_EQ(seen.count(rule), 1u) << core::toString(rule);
  EXPECT_EQ(counts[0], 6u);
  EXPECT_EQ(counts[1], 5u);
  EXPECT_EQ(counts[2], 5u);
  EXPECT_EQ(counts[3], 3u);
  EXPECT_EQ(rules(AlertRuleGroup::mac).back(), R::accessoryBatteryLow);
  EXPECT_EQ(title(AlertRuleGroup::mac), "Your computer");
}

// Rules and metrics have separate overloads, and both can lead to the same page: overheating and
// fan speed each open History.
TEST(RulePresentation, PagesOfRulesAndMetrics) {
  EXPECT_EQ(sidebarItem(R::diskFilling), SidebarItem::storage);
  EXPECT_EQ(sidebarItem(R::overheating), SidebarItem::history);
  EXPECT_EQ(sidebarItem(R::hotspotData), SidebarItem::network);
  EXPECT_EQ(sidebarItem(R::vulnerableSoftware), SidebarItem::checkup);
  EXPECT_EQ(sidebarItem(core::Metric::fanSpeed), SidebarItem::history);
  EXPECT_EQ(sidebarItem(core::Metric::energy), SidebarItem::battery);
  EXPECT_EQ(sidebarItem(core::Metric::swapUsed), SidebarItem::memory);
}

// The summaries in en_US, whatever locale the test runs in.
struct USEnglish {
  // Copied before the constructor body changes the default. That default belongs to the whole
  // process, so the destructor must put it back for the tests that run later.
  icu::Locale before = icu::Locale::getDefault();
  USEnglish() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
  }
  ~USEnglish() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(before, status);
  }
};

TEST(RulePresentation, SummariesOfEveryRule) {
  // Has to live until the loop below is done, because both the expected texts and ruleSummary()
  // format with the default locale. The "1,500×" case depends on it.
  const USEnglish english;
  const auto settings = [](double threshold, double windowSeconds = 600) {
    core::RuleSettings s;
    s.threshold = threshold;
    s.window = std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(windowSeconds));
    return s;
  };
  // Expected texts are built with the app's own formatters where a unit is involved, so these
  // cases pin the wording and the choice of unit rather than the number format.
  const std::string tenMinutes = core::Formatters::duration(std::chrono::minutes(10));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A threshold of 10 days reads "1 week, 3 days", and 3.7 crashes become 3, cut off rather than
  // rounded. Values that fit no whole number (NaN, 1e300, minus infinity) show a dash, since
  // converting them to an integer would be undefined.
  const struct {
    R rule;
    core::RuleSettings settings;
    std::string expected;
  } cases[] = {
      {R::highCPU, settings(70),
       "≥ " + core::Formatters::percent(70, 0) + " of the whole computer, average for " + tenMinutes},
      {R::growingMemory, settings(1e9),
       "+" + core::Formatters::memory(1e9) + " over " + tenMinutes + ", still growing"},
      {R::heavyDisk, settings(5e7), "≥ " + core::Formatters::rate(5e7) + " written, sustained " + tenMinutes},
      {R::heavyNetwork, settings(5e7), "≥ " + core::Formatters::rate(5e7) + " either way, sustained " + tenMinutes},
      {R::accessoryBatteryLow, settings(20), "An accessory at " + core::Formatters::percent(20, 0) + " or less"},
      {R::diskFilling, settings(10), "Startup disk full within 1 week, 3 days at the current rate"},
      {R::diskFilling, settings(7), "Startup disk full within 1 week at the current rate"},
      {R::diskLow, settings(1e10), "Startup disk under " + core::Formatters::bytes(1e10) + " free"},
      {R::appCrashing, settings(3.7), "An app crashing 3 or more times in a day"},
      {R::appCrashing, settings(3.7, 99), "An app crashing 3 or more times in a day"},  // the window changes nothing
      {R::appCrashing, settings(nan), "An app crashing – or more times in a day"},
      {R::notSleeping, settings(0), "The computer didn't sleep overnight"},
      {R::overheating, settings(1e300), "Slowed down to cool for – of the last 10 minutes"},
      {R::connectionLost, settings(0), "No network for a minute"},
      {R::hotspotData, settings(1e8),
       "An app using over " + core::Formatters::bytes(1e8) + " on a metered connection in 10 minutes"},
      {R::runawayProcess, settings(-std::numeric_limits<double>::infinity()),
       "A node, python or similar process at a full core for – minutes, or leaking memory"},
      {R::outOfTheOrdinary, settings(1500), "An app at 1,500× its usual day on this computer, once a day"},
      {R::agentLongSession, settings(4),
       "A coding agent's session running longer than " + core::Formatters::duration(std::chrono::hours(4)) +
           ", once per session"},
      {R::agentMemory, settings(8e9),
       "A coding agent's processes holding " + core::Formatters::memory(8e9) + " or more, once per session"},
      {R::newStartupItem, settings(0), "Something adds itself to start with your computer"},
      {R::dataBudget, settings(80),
       "The month's data at " + core::Formatters::percent(80, 0) + " of your budget, and again when it's used"},
      {R::vulnerableSoftware, settings(0),
       "A package with a serious known vulnerability, or no longer getting security fixes; once each"},
  };
  for (const auto& c : cases) EXPECT_EQ(ruleSummary(c.rule, c.settings), c.expected) << core::toString(c.rule);
}

// Gathers the symbol names first and then looks up each one, so a failure prints the name that has
// no drawing.
TEST(RulePresentation, EverySymbolOfTheseListsHasADrawing) {
  std::vector<std::string> asked;
  for (auto rule : core::allCases<R>()) asked.emplace_back(symbol(rule));
  for (auto area : core::allCases<core::CheckupItem::Area>()) asked.emplace_back(CheckupPage::symbol(area));
  // Counts up through the enumeration's values, which relies on unusedApps being the last kind. A
  // kind added after it would not be checked.
  for (int kind = 0; kind <= static_cast<int>(core::SlowdownCause::Kind::unusedApps); ++kind)
    asked.emplace_back(slowdownSymbol(kind));
  using K = core::PeripheralBattery::Kind;
  for (auto kind : {K::airPods, K::mouse, K::keyboard, K::trackpad, K::other})
    asked.emplace_back(accessorySymbol(kind));
  for (const char* name : {"bell.slash", "bell.fill", "chevron.forward", "chevron.right", "checkmark.seal",
                           "exclamationmark.circle.fill", "gauge.with.needle", "moon.zzz"})
    asked.emplace_back(name);
  const auto known = Symbols::names();
  for (const auto& name : asked) EXPECT_NE(std::ranges::find(known, std::string_view(name)), known.end()) << name;
}

TEST(RuleBadge, DrawsItsSymbolAtHalfItsSizeOnSoftCorners) {
  SymbolBadge badge("cpu", Qt::blue, 28);
  EXPECT_DOUBLE_EQ(badge.symbolSize(), 14);
  // The radius is 0.24 of the size: 28 × 0.24 = 6.72.
  EXPECT_DOUBLE_EQ(badge.cornerRadius(), 6.72);
  EXPECT_EQ(badge.sizeHint(), QSize(28, 28));
}

// Each alert gets a random id, so two with the same rule and time still differ.
core::Alert alert(R rule, Date firedAt, std::string title, std::string appID = {}) {
  core::Alert a;
  a.id = core::UUID::random();
  a.rule = rule;
  a.app.id = std::move(appID);
  a.firedAt = firedAt;
  a.title = std::move(title);
  return a;
}

// The alerts at 23:59 and 00:01 are two minutes apart but belong to different days. The input is
// out of order on purpose: "early" comes before "later" and has to end up after it.
TEST(AlertsByDay, NewestDayFirstAndNewestAlertFirstInsideADay) {
  const Date now = utc.date(2026, 3, 4, 15);
  const auto days = AlertsPage::alertsByDay(
      {alert(R::highCPU, utc.date(2026, 3, 3, 23, 59), "late"), alert(R::highCPU, utc.date(2026, 3, 4, 0, 1), "early"),
       alert(R::highCPU, utc.date(2026, 3, 4, 9), "later"), alert(R::highCPU, utc.date(2026, 2, 27, 9), "old")},
      utc);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].alerts[0].title, "later");
  EXPECT_EQ(days[0].alerts[1].title, "early");
  EXPECT_EQ(AlertsPage::dayTitle(days[0].day, now, utc), "Today");
  EXPECT_EQ(AlertsPage::dayTitle(days[1].day, now, utc), "Yesterday");
  EXPECT_EQ(AlertsPage::dayTitle(days[2].day, now, utc), "Friday, February 27");
}

TEST(AlertsRules, SwitchingARuleWithoutAStoredEntryStoresItsDefaults) {
  core::AlertSettings settings = core::AlertSettings::defaults();
  // Creates the case of settings that hold no entry for this rule.
  settings.rules.erase(R::appCrashing);
  const auto off = AlertsPage::switched(settings, R::appCrashing, false);
  auto expected = core::RuleSettings::defaults(R::appCrashing);
  expected.isEnabled = false;
  // at() throws for a missing key, so this also proves that the entry was really stored and not
  // just filled in on reading.
  EXPECT_EQ(off.rules.at(R::appCrashing), expected);
  // Switching one rule must leave the effective settings of the others alone.
  for (auto rule : core::allCases<R>())
    if (rule != R::appCrashing) {
      EXPECT_EQ(off.settings(rule), settings.settings(rule));
    }
}

TEST(DesktopPanels, AreFoundByTheirDesktopFiles) {
  testing::TestFolder folder;
  // Desktop files are looked for in the "applications" folder below each given data folder.
  std::filesystem::create_directories(folder / "applications");
  const std::vector<std::filesystem::path> folders{folder.path()};
  EXPECT_FALSE(notificationsPanel(folders));
  EXPECT_FALSE(updatesPanel(folders));
  // The temporary stream closes at the end of the statement, so the file is fully written before
  // the lookups.
  std::ofstream(folder / "applications" / "org.gnome.Settings.desktop") << "[Desktop Entry]\nName=Settings\n";
  std::ofstream(folder / "applications" / "org.gnome.Software.desktop") << "[Desktop Entry]\nName=Software\n";
  EXPECT_EQ(notificationsPanel(folders), (DesktopPanel{"gnome-control-center", {"notifications"}}));
  EXPECT_EQ(updatesPanel(folders), (DesktopPanel{"gnome-software", {"--mode=updates"}}));
}

class DeniedPermission final : public core::NotificationPermissionSource {
 public:
  // Can be changed while the page holds the source, as when the user allows notifications in the
  // desktop's settings.
  core::NotificationPermission answer = core::NotificationPermission::denied;
  core::NotificationPermission permission() override { return answer; }
};

// Follows one page through its life: empty, then with the notice, on the Rules tab, hidden, and
// shown again with alerts. The steps build on each other, so their order matters.
TEST(AlertsView, ShowsTheEmptyStateTheNoticeAndTheRules) {
  Hub hub(true, std::make_shared<PlainHistory>());
  auto permission = std::make_shared<DeniedPermission>();
  AlertsView::Options options;
  options.now = [] { return utc.date(2026, 3, 4, 15); };
  options.calendar = utc;
  // Finds no settings panel, whatever desktop the test runs on.
  options.notificationsPanel = [] { return std::nullopt; };
  AlertsView page(alertsPageServices(*hub), options);
  page.show();
  Hub::settle();
  EXPECT_TRUE(page.showsEmptyState());
  EXPECT_FALSE(page.showsNotice());

  // Setting the source is followed by an explicit refresh, which asks it for the permission the
  // notice depends on.
  hub->setNotificationPermissionSource(permission);
  hub->refreshNotificationPermission();
  Hub::settle();
  EXPECT_TRUE(page.showsEmptyState());
  EXPECT_TRUE(page.showsNotice());

  // The Rules tab is a list even without alerts, the notice first.
  hub->navigation().setAlertsTab(AlertsTab::rules);
  Hub::settle();
  EXPECT_FALSE(page.showsEmptyState());
  EXPECT_TRUE(page.showsNotice());
  // One section for each rule group.
  EXPECT_EQ(page.sectionTitles().size(), 4u);
  // The check boxes carry the rule's name as their object name.
  auto* toggle = page.findChild<QCheckBox*>("appCrashing");
  ASSERT_TRUE(toggle);
  // A rule changed (here or in Settings) rebuilds the list where the reader
  // is, not at its top.
  page.resize(760, 400);
  Hub::settle();
  auto* pane = page.findChild<QScrollArea*>();
  ASSERT_TRUE(pane);
  auto* bar = pane->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 150);
  bar->setValue(150);
  // Flips whatever the default is, so the change is a real one. The setting is stored before the
  // event loop runs; the rebuild comes with the settle() after it, and the old check box isn't
  // used beyond that point.
  const bool on = !toggle->isChecked();
  toggle->setChecked(on);
  EXPECT_EQ(hub->alertSettings().settings(R::appCrashing).isEnabled, on);
  Hub::settle();
  EXPECT_EQ(pane->verticalScrollBar()->value(), 150);

  // Leaving the page brings it back on Recent.
  page.hide();
  EXPECT_EQ(hub->navigation().alertsTab(), AlertsTab::recent);

  // Coming back with notifications allowed removes the notice.
  permission->answer = core::NotificationPermission::allowed;
  hub.log->alerts = {alert(R::highCPU, utc.date(2026, 3, 4, 9), "today"),
                     alert(R::diskLow, utc.date(2026, 3, 3, 9), "yesterday")};
  page.show();
  Hub::settle();
  EXPECT_FALSE(page.showsNotice());
  EXPECT_EQ(page.sectionTitles(), (std::vector<std::string>{"Today", "Yesterday"}));
}

// A rule without an app selects the page and, for overheating, the matching History section. With
// an app id the page also highlights that app.
TEST(AlertsView, AnAlertOpensWhereItHappened) {
  Hub hub(true, std::make_shared<PlainHistory>());
  auto& navigation = hub->navigation();
  navigation.open(R::overheating, std::nullopt);
  EXPECT_EQ(navigation.selection(), SidebarItem::history);
  EXPECT_EQ(navigation.historySection(), HistorySection::temperature);
  navigation.open(R::highCPU, std::string("org.mozilla.firefox"));
  EXPECT_EQ(navigation.selection(), SidebarItem::cpu);
  EXPECT_EQ(navigation.highlightedAppID(), "org.mozilla.firefox");
}

}  // namespace alerts_page_tests
}  // namespace ombrelith::ui
