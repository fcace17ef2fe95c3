/*
 * Tests StartupReport::current, the stored form it relies on and the card that shows the result.
 * current gets its inputs and the present time as arguments; it gives back a kept report that fits
 * the boot, or else measures one from the history and keeps it in the preferences. The fake
 * history counts its calls, which is how the tests tell a recalled report from a measured one. The
 * remaining tests call encoded, decoded and keep directly, then the card's static text functions
 * and its buttons.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "Testing/EmptyDailyHistory.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Startup/StartupCostCard.h"
#include "UI/Shared/Startup/StartupReport.h"

// The last start's report: when a kept one is this boot's, when a new one is
// measured, its stored JSON and the card's texts.

namespace ombrelith::ui {
namespace startup_report_tests {

using core::dateFromReference;

constexpr double boot = 800'000'000;
// The time of the first recorded point. With no loginTime in the inputs, the report takes this as
// the login.
constexpr double login = boot + 40;

// A minute series from the login: busy for three minutes, then calm.
class FakeHistory final : public testing::EmptyDailyHistory {
 public:
  bool seriesFails = false, topFails = false;
  // Calls are counted before the failure flag is looked at, so a failed query counts too.
  int seriesCalls = 0, topCalls = 0;
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric,
                                                                         const std::optional<std::string>&, core::Date,
                                                                         core::Date) override {
    ++seriesCalls;
    if (seriesFails) return std::unexpected(core::StoreError{});
    std::vector<core::SeriesPoint> points;
    // Twelve points at 80, 80, 80 and then 10, whatever range is asked for. The first calm point
    // is stamped 180 seconds after the login.
    for (int minute = 0; minute < 12; ++minute) {
      const double average = minute < 3 ? 80 : 10;
      points.push_back({dateFromReference(login + 60 * minute), average, average});
    }
    return points;
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(core::Metric, core::Date, core::Date,
                                                                       int limit) override {
    ++topCalls;
    if (topFails) return std::unexpected(core::StoreError{});
    // Checked inside the fake: the report asks for at most four apps.
    EXPECT_EQ(limit, 4);
    return std::vector<core::AppTotal>{{core::AppIdentity::other("make"), 51.5}};
  }
};

struct Stage {
  testing::TestFolder folder;
  core::Preferences preferences{folder / "preferences.json"};
  std::shared_ptr<FakeHistory> history = std::make_shared<FakeHistory>();
  bool launchAtLogin = true;

  StartupReport::Inputs inputs(double bootSeconds = boot) {
    StartupReport::Inputs in;
    in.bootTime = dateFromReference(bootSeconds);
    // Reads launchAtLogin when called, so a test can change it after taking the inputs. The Stage
    // has to outlive them, as they also point to its preferences.
    in.isLaunchAtLoginEnabled = [this] { return launchAtLogin; };
    in.history = history;
    in.preferences = &preferences;
    return in;
  }
};

// A report with no settled time, and with a CPU average and an app unlike those of the fake
// history, so it cannot be mistaken for a measured one.
StartupReport sampleReport(double bootedAt) {
  return {core::StartupCost{dateFromReference(bootedAt), dateFromReference(bootedAt + 30), std::nullopt, 12.5},
          {{core::AppIdentity{"org.gnome.Nautilus", "Files", "org.gnome.Nautilus", "/usr/share/icons/files.png",
                              core::AppIdentity::Kind::app},
            7.25}}};
}

TEST(StartupReport, AKeptReportWithinTwoSecondsOfTheBootIsThisBoots) {
  struct Case {
    double offset;
    bool kept;
  };
  // The limit of two seconds is exclusive and works in both directions: 1.9 off is the same boot,
  // 2.0 off is another.
  for (const auto& c : {Case{1.9, true}, Case{-1.9, true}, Case{2.0, false}, Case{-2.0, false}}) {
    SCOPED_TRACE(c.offset);
    Stage stage;
    const auto stored = sampleReport(boot + c.offset);
    stored.keep(stage.preferences);
    const auto report = StartupReport::current(stage.inputs(), dateFromReference(login + 3'600));
    ASSERT_TRUE(report);
    EXPECT_EQ(*report == stored, c.kept);
    // A report that fits is returned without a look at the history; otherwise the series is read
    // once.
    EXPECT_EQ(stage.history->seriesCalls, c.kept ? 0 : 1);
    if (!c.kept) {
      EXPECT_EQ(StartupReport::kept(stage.preferences), report);  // the new one replaced it
    }
  }
}

TEST(StartupReport, NothingIsMadeInTheTenMinutesAfterLogin) {
  Stage stage;
  // Belongs to a boot one day earlier, far outside the two seconds.
  const auto previous = sampleReport(boot - 86'400);
  previous.keep(stage.preferences);
  EXPECT_FALSE(StartupReport::current(stage.inputs(), dateFromReference(login + 300)));
  // The wait ends at exactly 600 seconds after the login: 599.9 gives nothing, 600 gives a report.
  EXPECT_FALSE(StartupReport::current(stage.inputs(), dateFromReference(login + 599.9)));
  EXPECT_EQ(StartupReport::kept(stage.preferences), previous);  // neither shown nor deleted
  const auto made = StartupReport::current(stage.inputs(), dateFromReference(login + 600));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->cost.settledAfter, 180);  // two calm minutes from minute 3, less the minute they sum up
  EXPECT_EQ(made->apps.size(), 1u);
}

// The machine booted, the user logged in a minute later, and the recording
// (the series above) began 40 seconds after the boot or well after the login.
TEST(StartupReport, TheWindowStartsAtTheSessionsLogin) {
  Stage stage;
  auto inputs = stage.inputs();
  inputs.loginTime = [] { return dateFromReference(boot + 30); };
  auto made = StartupReport::current(inputs, dateFromReference(login + 3'600));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->cost.bootedAt, dateFromReference(boot));
  EXPECT_EQ(made->cost.loginAt, dateFromReference(boot + 30));
  // Calm begins 180 seconds after the first point, which is boot + 220. Counted from the login at
  // boot + 30, that makes 190.
  EXPECT_EQ(made->cost.settledAfter, 190);

  // Recording began twelve minutes after the login: its first minutes are
  // not the start's, so there is no report of this boot.
  Stage late;
  // With the boot at -800 and the login at -780, the first point at boot + 40 comes 820 seconds
  // after the login.
  inputs = late.inputs(boot - 800);
  inputs.loginTime = [] { return dateFromReference(boot - 780); };
  EXPECT_FALSE(StartupReport::current(inputs, dateFromReference(login + 3'600)));
}

TEST(StartupReport, GivesNoneWhereItCannotMeasure) {
  // Well past the ten-minute wait, so in each block the one changed input is the reason for having
  // no report.
  const auto later = dateFromReference(login + 3'600);
  {
    Stage stage;
    auto inputs = stage.inputs();
    inputs.isSimulated = true;
    EXPECT_FALSE(StartupReport::current(inputs, later));
  }
  {
    Stage stage;
    auto inputs = stage.inputs();
    inputs.bootTime.reset();
    EXPECT_FALSE(StartupReport::current(inputs, later));
  }
  {
    Stage stage;
    stage.launchAtLogin = false;
    EXPECT_FALSE(StartupReport::current(stage.inputs(), later));
    // The launch setting is checked before the history is asked for anything.
    EXPECT_EQ(stage.history->seriesCalls, 0);
  }
  {
    Stage stage;
    auto inputs = stage.inputs();
    inputs.history.reset();
    EXPECT_FALSE(StartupReport::current(inputs, later));
  }
  {
    Stage stage;
    stage.history->seriesFails = true;
    EXPECT_FALSE(StartupReport::current(stage.inputs(), later));
    // A failed series query stores nothing, so no empty report is left behind to be recalled for
    // this boot.
    EXPECT_FALSE(StartupReport::kept(stage.preferences));
  }
}

TEST(StartupReport, AFailedBusiestAppsQueryStillKeepsTheReport) {
  Stage stage;
  stage.history->topFails = true;
  const auto report = StartupReport::current(stage.inputs(), dateFromReference(login + 3'600));
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->apps.empty());
  const auto bytes = stage.preferences.text(StartupReport::preferenceKey);
  ASSERT_TRUE(bytes);
  // The empty list must be written out, because a stored form without the apps key is refused as
  // unreadable and could not be recalled.
  EXPECT_NE(bytes->find("\"apps\":[]"), std::string::npos) << *bytes;
  // Recalled for the rest of the boot without asking the history again.
  EXPECT_EQ(StartupReport::current(stage.inputs(), dateFromReference(login + 7'200)), report);
  EXPECT_EQ(stage.history->seriesCalls, 1);
}

TEST(StartupReport, StoredFormRoundTripsAndLeavesAbsentKeysOut) {
  const auto report = sampleReport(boot);
  const auto bytes = report.encoded();
  ASSERT_TRUE(bytes);
  // Keys in field order, the cost first; no key for the absent settled time.
  const auto at = [&](const char* key) { return bytes->find(std::string("\"") + key + "\""); };
  EXPECT_LT(at("cost"), at("bootedAt"));
  EXPECT_LT(at("bootedAt"), at("loginAt"));
  EXPECT_LT(at("loginAt"), at("averageCPU"));
  EXPECT_LT(at("averageCPU"), at("apps"));
  // The search includes the quotes around the key, so a match is the whole key and not a part of a
  // longer one.
  EXPECT_EQ(at("settledAfter"), std::string::npos);
  EXPECT_NE(at("bundleID"), std::string::npos);
  EXPECT_EQ(StartupReport::decoded(*bytes), report);
  // Keys in another order, an app without an app ID, and a settled time.
  const auto reordered = StartupReport::decoded(
      R"({"apps":[{"value":3,"app":{"kind":"other","iconKey":"other","name":"make","id":"other:make"}}],)"
      R"("cost":{"averageCPU":40,"settledAfter":95.5,"loginAt":2,"bootedAt":1}})");
  ASSERT_TRUE(reordered);
  EXPECT_EQ(reordered->cost.settledAfter, 95.5);
  // The app ID may be missing, unlike the icon key, the kind and the value, whose faults the next
  // test covers.
  EXPECT_FALSE(reordered->apps.at(0).app.bundleID);
}

TEST(StartupReport, AnyFaultInTheStoredFormMakesItUnreadable) {
  // Both pieces are valid, and each case below spoils one thing about the whole. One bad app makes
  // the entire report unreadable; it is not merely left out.
  const std::string app = R"({"app":{"id":"a","name":"A","iconKey":"a","kind":"app"},"value":1})";
  const std::string cost = R"({"bootedAt":1,"loginAt":2,"averageCPU":3})";
  for (const std::string& bytes : {
           std::string(R"({"apps":[]})"),                                                     // no cost
           R"({"cost":)" + cost + "}",                                                        // no apps
           std::string(R"({"cost":{"bootedAt":1,"averageCPU":3},"apps":[]})"),                // no login
           std::string(R"({"cost":{"bootedAt":"1","loginAt":2,"averageCPU":3},"apps":[]})"),  // a text for a number
           R"({"cost":)" + cost + R"(,"apps":{}})",                                           // apps not a list
           R"({"cost":)" + cost + R"(,"apps":[{"app":{"id":"a","name":"A","iconKey":"a","kind":"widget"},"value":1}]})",
           R"({"cost":)" + cost + R"(,"apps":[{"app":{"id":"a","name":"A","kind":"app"},"value":1}]})",
           R"({"cost":)" + cost + R"(,"apps":[{"app":{"id":"a","name":"A","iconKey":"a","kind":"app"}}]})",
           std::string("not json"),
       }) {
    EXPECT_FALSE(StartupReport::decoded(bytes)) << bytes;
  }
  // The same pieces put together correctly do decode, so the refusals above come from the faults
  // and not from the pieces.
  EXPECT_TRUE(StartupReport::decoded(R"({"cost":)" + cost + R"(,"apps":[)" + app + "]}"));

  // Unreadable bytes read as no report and stay as they are.
  testing::TestFolder folder;
  core::Preferences preferences(folder / "preferences.json");
  ASSERT_TRUE(preferences.setText(StartupReport::preferenceKey, "{\"apps\":[]}"));
  EXPECT_FALSE(StartupReport::kept(preferences));
  EXPECT_EQ(preferences.text(StartupReport::preferenceKey), "{\"apps\":[]}");
}

TEST(StartupReport, AFigureThatIsNoNumberIsLoggedAndNotKept) {
  testing::TestFolder folder;
  core::Preferences preferences(folder / "preferences.json");
  // Has to exist before keep is called in order to catch its message.
  testing::LogCapture log("ui", "startup-cost");
  auto report = sampleReport(boot);
  // JSON has no way to write NaN, so encoding fails and keep logs that instead of storing
  // anything.
  report.cost.averageCPU = std::numeric_limits<double>::quiet_NaN();
  report.keep(preferences);
  EXPECT_FALSE(preferences.contains(StartupReport::preferenceKey));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("Couldn't keep the startup report: "), std::string::npos) << log.lines()[0];
}

TEST(StartupCostCard, Texts) {
  // Booted at 06:01; the app first recorded at 06:14.
  core::StartupCost cost{dateFromReference(819'525'660), dateFromReference(819'526'440), std::nullopt, 23.4};
  // No settled time means it was still busy when the ten minutes ran out.
  EXPECT_EQ(StartupCostCard::headline(cost), "Still busy 10 minutes after logging in");
  EXPECT_EQ(StartupCostCard::symbolName(cost), "hourglass");
  cost.settledAfter = 59.9;
  EXPECT_EQ(StartupCostCard::headline(cost), "Calm within a minute of logging in");
  EXPECT_EQ(StartupCostCard::symbolName(cost), "power");
  // The boundary belongs to the longer wording: 59.9 is within a minute, 60 is already 1m.
  cost.settledAfter = 60;
  EXPECT_EQ(StartupCostCard::headline(cost), "Settled 1m after logging in");
  cost.settledAfter = 0;
  EXPECT_EQ(StartupCostCard::symbolName(cost), "power");
  // 2026-12-21 06:01 UTC was a Monday.
  const auto summary = StartupCostCard::summary(cost, "UTC");
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // prefix. The time that follows must be the boot's and not the login's, and the average of 23.4
  // is shown as 23%.
  EXPECT_EQ(summary.rfind("Last startup: Monday", 0), 0u) << summary;
  EXPECT_NE(summary.find("6:01"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("6:14"), std::string::npos) << summary;
  EXPECT_NE(summary.find(" \u00b7 the processor averaged 23% over the first 10 minutes"), std::string::npos) << summary;

  const auto bare = core::AppIdentity::other("make");
  EXPECT_FALSE(StartupCostCard::startsWithComputer(bare, {""}));
  core::AppIdentity app{"org.x.App", "App", "org.x.App", "", core::AppIdentity::Kind::app};
  EXPECT_TRUE(StartupCostCard::startsWithComputer(app, {"org.x.App"}));
  EXPECT_EQ(StartupCostCard::appToolTip(app, true), "App starts with your computer. Click to see its history.");
  EXPECT_EQ(StartupCostCard::appToolTip(app, false), "Show App’s history");
}

TEST(StartupCostCard, ShowsOneButtonPerAppInOrder) {
  auto report = sampleReport(boot);
  report.apps.clear();
  EXPECT_TRUE(StartupCostCard(report, {}, {}).appButtons().empty());
  // The names run backwards and the values are equal, so sorting by name would change the order
  // and be noticed.
  for (const char* name : {"d", "c", "b", "a"}) report.apps.push_back({core::AppIdentity::other(name), 1});
  std::vector<std::string> opened;
  StartupCostCard card(report, {}, [&](const core::AppIdentity& app) { opened.push_back(app.name); });
  ASSERT_EQ(card.appButtons().size(), 4u);
  // click emits its signal at once, so opened is filled without running an event loop.
  for (auto* button : card.appButtons()) button->click();
  EXPECT_EQ(opened, (std::vector<std::string>{"d", "c", "b", "a"}));
}

}  // namespace startup_report_tests
}  // namespace ombrelith::ui
