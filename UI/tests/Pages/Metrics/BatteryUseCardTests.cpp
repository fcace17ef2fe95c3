/*
 * Checks the battery page's rules, texts and widgets against an in-memory store that hands back
 * whatever a test put in it. Most checks call static rule functions directly: a test fills the
 * store or a plain value, loads from it, and compares the resulting figures and exact wording. The
 * store also notes the spans and limits it was asked for, so a test can check the question as well
 * as the answer. The last tests build real widgets over a hub whose loads run at once, and they
 * must let the event loop run before reading a widget's state.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/ChargerUse.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertSettings.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/EmptyDailyHistory.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Metrics/BatteryHistoryCards.h"
#include "UI/Pages/Metrics/BatteryUseCard.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/BatteryTabCards.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {
namespace battery_use_tests {

using core::AppTotal;
using core::Date;
using std::chrono::hours;
using std::chrono::seconds;

// A fixed UTC calendar keeps the expected clock texts the same on a computer in any time zone.
const core::LocalCalendar utc("UTC");
// Noon on a Wednesday. The expected texts count back from here: 3 hours earlier is 9:00 AM the
// same day, 30 hours earlier is Tuesday 6:00 AM.
const Date now = utc.date(2026, 3, 4, 12);

// The id doubles as the name, so a test can look an app up and read it in a text by the same
// string.
core::AppIdentity app(const std::string& id) {
  core::AppIdentity identity;
  identity.id = id;
  identity.name = id;
  return identity;
}

// The main store with whichever battery protocols a test needs: answers
// what it is given and remembers the spans it was asked about.
class BatteryHistory : public core::HistoryStore,
                       public testing::EmptyDailyHistory,
                       public core::BatteryUseStore,
                       public core::BatteryHistoryStore {
 public:
  // From here to setRetentionDays the answers are constants: snapshots are dropped, and `fails`
  // has no effect on these calls. The using lines after them keep the inherited overloads visible,
  // which the overrides of the same names would otherwise hide.
  std::expected<void, core::StoreError> record(const core::Snapshot&) override { return {}; }
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric,
                                                                         const std::optional<std::string>&,
                                                                         core::HistoryRange) override {
    return {};
  }
  std::expected<std::vector<AppTotal>, core::StoreError> topApps(core::Metric, core::HistoryRange,
                                                                 std::int64_t) override {
    return {};
  }
  std::expected<std::vector<AppTotal>, core::StoreError> topAppsBefore(core::Metric, core::HistoryRange,
                                                                       std::int64_t) override {
    return {};
  }
  std::expected<double, core::StoreError> total(core::Metric, core::HistoryRange) override { return 0.0; }
  std::expected<void, core::StoreError> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  std::expected<void, core::StoreError> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}
  using EmptyDailyHistory::series;
  using EmptyDailyHistory::topApps;
  using EmptyDailyHistory::total;

  // Energy gets `power`, any other metric gets `impact`. The start and the limit are noted before
  // the failure check, so a failing call leaves its trace too. The limit is recorded but not
  // applied: the whole list comes back.
  std::expected<std::vector<AppTotal>, core::StoreError> topApps(core::Metric metric, Date from, Date, int limit) override {
    averagesFrom = from;
    limits.push_back(limit);
    if (fails) return std::unexpected(core::StoreError{});
    return metric == core::Metric::energy ? power : impact;
  }
  // An unset `use` is an error, not an empty result. The span is noted first, so a test can check
  // what was asked without supplying an answer.
  std::expected<core::BatteryUse, core::StoreError> batteryUse(Date from, Date, std::int64_t limit) override {
    useFrom = from;
    useLimit = limit;
    if (fails || !use) return std::unexpected(core::StoreError{});
    return *use;
  }
  // Two different outcomes: an error when `fails` is set, and a success holding nothing when no
  // unplugging was found.
  std::expected<std::optional<Date>, core::StoreError> onBatterySince(Date) override {
    if (fails) return std::unexpected(core::StoreError{});
    return unplugged;
  }
  std::expected<std::vector<core::BatteryDay>, core::StoreError> batteryDays(std::int64_t) override {
    if (fails) return std::unexpected(core::StoreError{});
    return days;
  }

  // Left unset, this makes batteryUse fail even while `fails` is false.
  std::optional<core::BatteryUse> use;
  std::optional<Date> unplugged;
  std::vector<AppTotal> impact, power;
  std::vector<core::BatteryDay> days;
  // Fails the dated topApps, batteryUse, onBatterySince and batteryDays together, whatever data
  // the test has set.
  bool fails = false;
  std::optional<Date> useFrom, averagesFrom;
  std::int64_t useLimit = 0;
  // One entry for each dated topApps call, in order, so the length also tells how many such
  // queries a load made.
  std::vector<int> limits;
};

// `use` stays unset here, so the battery query fails throughout; the spans can still be checked
// because the store notes them before answering.
TEST(BatteryUseRules, TheSpanStartsAtTheRangeOrTheUnpluggingElseAMinuteAgo) {
  auto store = std::make_shared<BatteryHistory>();
  BatteryUseRules::load(store, BatteryUseSpan::range, core::HistoryRange::d7, now);
  // Seven days of 86,400 seconds make 604,800.
  EXPECT_EQ(*store->useFrom, now - seconds(604'800));
  EXPECT_EQ(store->useLimit, 12);

  // No unplugging found (before the first minute on battery is written).
  auto load = BatteryUseRules::load(store, BatteryUseSpan::sinceUnplugged, core::HistoryRange::d7, now);
  EXPECT_EQ(*store->useFrom, now - seconds(60));
  EXPECT_FALSE(load.unpluggedAt);

  store->unplugged = now - hours(3);
  load = BatteryUseRules::load(store, BatteryUseSpan::sinceUnplugged, core::HistoryRange::d7, now);
  EXPECT_EQ(*store->useFrom, now - hours(3));
  EXPECT_EQ(load.unpluggedAt, now - hours(3));
}

// The battery use is there but too short to count over a range, so the load has to bring the
// energy shares as well, and the rows are built from those.
TEST(BatteryUseRules, TooLittleTimeOnBatteryShowsTheEnergySharesInstead) {
  auto store = std::make_shared<BatteryHistory>();
  // 29 minutes on battery over a range: under the 1,800-second threshold.
  store->use = core::BatteryUse{{{app("mail"), 0.7}}, 29 * 60, 4};
  // Fourteen equal values of 10 add up to 140, so each app's share is 10 / 140, about 7.14 %. The
  // twelve rows kept then come to about 85.7 %.
  for (int i = 0; i < 14; ++i) store->impact.push_back({app("app" + std::to_string(i)), 10});
  const auto load = BatteryUseRules::load(store, BatteryUseSpan::range, core::HistoryRange::h24, now);
  EXPECT_FALSE(BatteryUseRules::counts(load.use, BatteryUseSpan::range));
  // Twelve rows, each a share of all fourteen apps: together less than 100 %.
  ASSERT_EQ(load.energy.size(), 12u);
  // The load holds shares in percent, while the rows below hold fractions of one: 100 / 14 here, 1
  // / 14 there.
  EXPECT_NEAR(load.energy[0].value, 100.0 / 14, 1e-9);
  const auto rows = BatteryUseRules::rows(load, BatteryUseSpan::range);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_NEAR(rows[0].value, 1.0 / 14, 1e-9);
  // The flag says whether the computer is plugged in; in this fallback it only adds the opening
  // words.
  EXPECT_EQ(BatteryUseRules::summary(load, BatteryUseSpan::range, true, now, utc),
            "Plugged in: how the energy divided up between apps");
  EXPECT_EQ(BatteryUseRules::summary(load, BatteryUseSpan::range, false, now, utc),
            "How the energy divided up between apps");
  // The same 29 minutes count since unplugged (threshold 60 seconds).
  EXPECT_TRUE(BatteryUseRules::counts(load.use, BatteryUseSpan::sinceUnplugged));
  // 4,000 seconds is well past the 1,800 needed, but with no app in the list the use still does
  // not count.
  EXPECT_FALSE(BatteryUseRules::counts(core::BatteryUse{{}, 4'000, 3}, BatteryUseSpan::range));
}

TEST(BatteryUseRules, SummariesNameTheTimeOnBatteryOrTheUnplugging) {
  BatteryUseLoad load;
  // 2 × 3,600 + 15 × 60 is 8,100 seconds, shown as 2h 15m, and 23.4 is rounded to 23%.
  load.use = core::BatteryUse{{{app("mail"), 0.5}}, 2 * 3600 + 15 * 60, 23.4};
  EXPECT_EQ(BatteryUseRules::summary(load, BatteryUseSpan::range, true, now, utc), "On battery 2h 15m · used 23%");
  // Two hours before noon is still the same day, so the time stands alone. The 30 hours further
  // down reach into the day before, and the weekday is added. The space before AM is a narrow
  // no-break one, which the comparison needs exactly.
  load.unpluggedAt = now - hours(2);
  EXPECT_EQ(BatteryUseRules::summary(load, BatteryUseSpan::sinceUnplugged, true, now, utc),
            "Unplugged at 10:00\u202fAM · used 23%");
  load.unpluggedAt = now - hours(30);
  EXPECT_EQ(BatteryUseRules::summary(load, BatteryUseSpan::sinceUnplugged, true, now, utc),
            "Unplugged at Tue 6:00\u202fAM · used 23%");
  // With neither battery use nor energy shares there is nothing to caption, so the text is empty
  // rather than the fallback wording.
  EXPECT_EQ(BatteryUseRules::summary(BatteryUseLoad{}, BatteryUseSpan::range, true, now, utc), "");
}

// Use and days are filled in although the store fails, so an empty load can only come from the
// failure and not from missing data. A null store must give the same empty load.
TEST(BatteryUseRules, AStoreThatFailsOrLacksTheProtocolsGivesNothing) {
  auto store = std::make_shared<BatteryHistory>();
  store->fails = true;
  store->use = core::BatteryUse{{{app("mail"), 1}}, 7'200, 10};
  store->days = {{now, 90, 100, 10}};
  EXPECT_EQ(BatteryUseRules::load(store, BatteryUseSpan::sinceUnplugged, core::HistoryRange::h24, now),
            BatteryUseLoad{});
  EXPECT_EQ(BatteryUseRules::load(nullptr, BatteryUseSpan::range, core::HistoryRange::h24, now), BatteryUseLoad{});
}

TEST(BatteryUseRules, PowerComesFromTheAveragesAndIsEmptyWithoutOne) {
  auto store = std::make_shared<BatteryHistory>();
  store->use = core::BatteryUse{{{app("mail"), 0.6}, {app("web"), 0.4}}, 7'200, 10};
  // "mail" is listed twice and the first entry counts: 1,500 becomes 1.5 W and the 9 is ignored.
  // "web" used battery but has no average, so its text is empty rather than zero.
  store->power = {{app("mail"), 1'500}, {app("mail"), 9}};
  const auto load = BatteryUseRules::load(store, BatteryUseSpan::range, core::HistoryRange::h24, now);
  EXPECT_EQ(store->limits, std::vector<int>{200});  // the battery use counted: no shares asked for
  EXPECT_EQ(BatteryUseRules::powerText(load, "mail"), "1.5 W");
  EXPECT_EQ(BatteryUseRules::powerText(load, "web"), "");
}

// A figure without a reading is left out of the line instead of being shown as zero or a dash, and
// the closing sentence depends on what the readings allow.
TEST(BatteryUseRules, HealthLine) {
  struct Case {
    std::vector<core::BatteryDay> days;
    std::string expected;
  };
  // The days run from oldest to newest. 99.4 is shown as 99%, and at 79 the service hint takes the
  // place of the forecast sentence. In the last case health comes from two days ago and cycles
  // from today, since neither day has both.
  const std::vector<Case> cases{
      {{}, "A forecast appears after a few weeks of readings."},
      {{{now - hours(24 * 7), 100, 5, 0}, {now, 100, 12, 0}},
       "Health 100% · Cycles: 12 · No wear yet: still at full capacity."},
      {{{now, 99.4, std::nullopt, 0}}, "Health 99% · A forecast appears after a few weeks of readings."},
      {{{now, 79, std::nullopt, 0}}, "Health 79% · At 80% or below: the battery may need service."},
      // Each figure from its own latest day.
      {{{now - hours(48), 91, std::nullopt, 0}, {now, std::nullopt, 300, 0}},
       "Health 91% · Cycles: 300 · A forecast appears after a few weeks of readings."},
  };
  for (const auto& test : cases) EXPECT_EQ(BatteryUseRules::healthLine(test.days), test.expected);
}

TEST(BatteryUseRules, ChargerLine) {
  // Builds a snapshot with just the battery fields set that this test varies. The adapter's rating
  // and the system's load are optional, so a missing reading can be told from a zero.
  const auto snapshot = [](core::BatteryStats::PowerSource source, std::optional<double> adapter,
                           std::optional<double> load, bool charging, double percent) {
    core::Snapshot shot;
    core::BatteryStats battery;
    battery.source = source;
    battery.adapterWatts = adapter;
    battery.systemLoadWatts = load;
    battery.isCharging = charging;
    battery.percent = percent;
    shot.system.battery = battery;
    return shot;
  };
  using S = core::BatteryStats::PowerSource;
  // A load of 40 W fits within the 96 W rating, so the charger is not short even though the
  // battery is not charging.
  const auto holding = snapshot(S::ac, 96, 40, false, 80);
  const auto line = BatteryUseRules::chargerLine(&holding);
  ASSERT_TRUE(line);
  EXPECT_FALSE(line->isShort);
  EXPECT_NE(line->text.find("not charging at 80%"), std::string::npos) << line->text;
  // Now the load of 110 W is more than the 96 W the charger is rated for, which is what makes it
  // short.
  const auto overdrawn = snapshot(S::ac, 96, 110, false, 80);
  ASSERT_TRUE(BatteryUseRules::chargerLine(&overdrawn));
  EXPECT_TRUE(BatteryUseRules::chargerLine(&overdrawn)->isShort);
  // No line is given on battery power, without a rating, with a rating of zero, or without a
  // snapshot. A zero rating is thus treated like a missing one.
  const auto onBattery = snapshot(S::battery, 96, 40, false, 80);
  const auto noRating = snapshot(S::ac, std::nullopt, 40, false, 80);
  const auto zeroRating = snapshot(S::ac, 0, 40, false, 80);
  EXPECT_FALSE(BatteryUseRules::chargerLine(&onBattery));
  EXPECT_FALSE(BatteryUseRules::chargerLine(&noRating));
  EXPECT_FALSE(BatteryUseRules::chargerLine(&zeroRating));
  EXPECT_FALSE(BatteryUseRules::chargerLine(nullptr));
}

// ---- Sleep blockers banner and accessories ------------------------------------------

core::SleepBlocker blocker(const std::string& name, const std::string& reason,
                           core::AppIdentity::Kind kind = core::AppIdentity::Kind::app) {
  // app() sets just the id and the name, so the kind has to be set here; the system entries in the
  // banner test depend on it.
  core::SleepBlocker result;
  result.app = app(name);
  result.app.kind = kind;
  result.reason = reason;
  return result;
}

// Five blockers go in and logind drops out as part of the system, which leaves four. Firefox stays
// in the list twice because its reasons differ: the summary names it once, the tool tip gives both
// reasons in the order they came.
TEST(SleepBlockersBanner, NamesEveryAppOnceAndLeavesOutTheSystem) {
  const auto shown = SleepBlockersBanner::shown({blocker("Firefox", "video"), blocker("logind", "x", core::AppIdentity::Kind::system),
                                                 blocker("Music", "playing"), blocker("Firefox", "download"),
                                                 blocker("Zoom", "call")});
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(SleepBlockersBanner::summary(shown), "Keeping your computer awake: Firefox, Music, and Zoom");
  EXPECT_EQ(SleepBlockersBanner::toolTip(shown),
            "Firefox: video\nMusic: playing\nFirefox: download\nZoom: call");
  EXPECT_TRUE(SleepBlockersBanner::shown({blocker("systemd", "x", core::AppIdentity::Kind::system)}).empty());
}

// Levels are 50 plus the number, so the fifth and sixth devices are at 55% and 56%. Those two fall
// beyond the four rows and are named in the tool tip.
TEST(AccessoriesCard, RowsBeyondFourAreCountedWithTheirLevels) {
  std::vector<core::PeripheralBattery> accessories;
  for (int i = 1; i <= 6; ++i) accessories.push_back({std::to_string(i), "Device " + std::to_string(i), {}, 50.0 + i});
  EXPECT_EQ(AccessoriesCard::moreText(accessories), "2 more");
  EXPECT_EQ(AccessoriesCard::moreToolTip(accessories), "Device 5 55%\nDevice 6 56%");
  // Exactly four fit, so there is nothing more to announce.
  accessories.resize(4);
  EXPECT_EQ(AccessoriesCard::moreText(accessories), "");
  // The limit itself counts as low: 20 is low, 21 is not.
  EXPECT_TRUE(AccessoriesCard::isLow({"a", "a", {}, 20}));
  EXPECT_FALSE(AccessoriesCard::isLow({"a", "a", {}, 21}));
  // A full bar is 26 wide, so 50% gives 13. At 1% the share would be 0.26, which is raised to 3 to
  // stay visible, and 120% is held at the full 26.
  EXPECT_DOUBLE_EQ(AccessoriesCard::barWidth(1), 3);
  EXPECT_DOUBLE_EQ(AccessoriesCard::barWidth(50), 13);
  EXPECT_DOUBLE_EQ(AccessoriesCard::barWidth(120), 26);
}

TEST(AccessoriesCard, EachRowIsOneElementWithItsNameAndLevel) {
  AccessoriesCard card({{"k", "Keyboard", core::PeripheralBattery::Kind::keyboard, 80},
                        {"m", "Mouse", core::PeripheralBattery::Kind::mouse, 15}},
                       true);
  // The rows are found by their object name, so renaming it in the card leaves this list empty and
  // the size check fails.
  const auto rows = card.findChildren<QWidget*>(QStringLiteral("accessoryRow"));
  ASSERT_EQ(rows.size(), 2);
  QStringList names;
  for (auto* row : rows) {
    auto* accessible = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(accessible);
    names << accessible->text(QAccessible::Name);
    // A child here would be a separate stop for a screen reader, although the row's own name
    // already carries both the device and its level.
    EXPECT_EQ(accessible->childCount(), 0) << "the symbol, name, bar and level are not read apart";
  }
  EXPECT_EQ(names, (QStringList{"Keyboard, 80%", "Mouse, 15%"}));
}

// The texts are checked by their openings and separators, not by the temperatures in them.
// Charging comes before use when both are known, and a single part has no separator.
TEST(BatteryTemperatureTexts, SummaryPartsAndTheLateStart) {
  core::BatteryTemperatureSummary summary;
  summary.inUse = core::BatteryTemperatureSummary::Side{30, 36};
  const auto inUseOnly = BatteryTemperatureTexts::summary(summary, core::HistoryRange::h24, utc);
  EXPECT_TRUE(inUseOnly.starts_with("In use: average ")) << inUseOnly;
  EXPECT_EQ(inUseOnly.find(" · "), std::string::npos);
  summary.charging = core::BatteryTemperatureSummary::Side{33, 39};
  const auto both = BatteryTemperatureTexts::summary(summary, core::HistoryRange::h24, utc);
  EXPECT_TRUE(both.starts_with("While charging: average ")) << both;
  EXPECT_NE(both.find(" · In use: average "), std::string::npos) << both;
  // Recording began at 9:00 that morning. Over 24 hours the time is enough; over seven days it
  // could be any of several days, so the date is added.
  summary.since = now - hours(3);
  EXPECT_TRUE(BatteryTemperatureTexts::summary(summary, core::HistoryRange::h24, utc)
                  .starts_with("Recording since 9:00\u202fAM. While charging"));
  EXPECT_TRUE(BatteryTemperatureTexts::summary(summary, core::HistoryRange::d7, utc)
                  .starts_with("Recording since Mar 4, 2026, 9:00\u202fAM. "));
}

TEST(BatteryTemperatureTexts, EmptyTextSaysWhetherTheBatteryReportsIt) {
  core::Snapshot snapshot;
  EXPECT_EQ(BatteryTemperatureTexts::emptyText(nullptr),
            "This computer's battery isn't reporting its temperature, so there's nothing to record.");
  // A battery that gives no temperature reads the same as having no snapshot at all. Once a
  // temperature is present, the text says that recording has just begun.
  snapshot.system.battery = core::BatteryStats{};
  EXPECT_EQ(BatteryTemperatureTexts::emptyText(&snapshot), BatteryTemperatureTexts::emptyText(nullptr));
  snapshot.system.battery->temperatureCelsius = 31;
  EXPECT_TRUE(BatteryTemperatureTexts::emptyText(&snapshot).starts_with("Ombrelith has only just started"));
}

// The same charger is filled in step by step, so each check shows what one more figure adds. A
// cell without its figure shows an en dash.
TEST(ChargersComparedTexts, CellsAndVerdictLines) {
  core::ChargerComparison::Charger charger;
  charger.ratingWatts = 96;
  EXPECT_EQ(ChargersComparedTexts::delivers(charger), "\u2013");
  charger.averageDeliveredWatts = 40;
  EXPECT_EQ(ChargersComparedTexts::delivers(charger), "40 W");
  charger.peakDeliveredWatts = 61;
  EXPECT_EQ(ChargersComparedTexts::delivers(charger), "40 W, up to 61 W");
  // Speeds are kept for each charge band; the high band was never filled, so it shows a dash
  // rather than borrowing the low one's speed.
  charger.fillSpeed[core::ChargeBand::low] = 22;
  EXPECT_EQ(ChargersComparedTexts::fillSpeed(charger, core::ChargeBand::low), "22% an hour");
  EXPECT_EQ(ChargersComparedTexts::fillSpeed(charger, core::ChargeBand::high), "\u2013");

  // A single charger has nothing to be compared with, so the one line invites another instead of
  // giving a verdict.
  core::ChargerComparison one;
  one.chargers = {charger};
  EXPECT_EQ(ChargersComparedTexts::verdictLines(one),
            std::vector<std::string>{"Charge with another charger and the two are compared here, like for like."});
  core::ChargerComparison four;
  four.chargers = {charger, charger, charger, charger};
  // The two ratings come first and the seconds of matching charging last. A ratio of 1.15 reads as
  // 15% faster, 7,200 seconds as 2h, 5,400 as 1h 30m and 1,800 as 30m.
  four.verdicts = {core::ChargerComparison::Faster{96, 30, 1.15, 7'200},
                   core::ChargerComparison::AboutTheSame{96, 65, 5'400},
                   core::ChargerComparison::TooLittle{96, 20, 1'800},
                   core::ChargerComparison::TooLittle{65, 30, 0}};
  const auto lines = ChargersComparedTexts::verdictLines(four);
  // Four verdicts give three lines: the 65 W and 30 W pair, with no matching charging at all, adds
  // none.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "Like for like, the 96 W charger filled the battery 15% faster than the 30 W one, over 2h of matching "
            "charging.");
  EXPECT_EQ(lines[1], "Like for like, the 96 W and 65 W chargers fill the battery about as fast, over 1h 30m of "
                      "matching charging.");
  EXPECT_EQ(lines[2], "Too little matching charging to compare the 96 W and 20 W chargers yet: 30m of the hour it "
                      "takes.");
}


// ---- cards over the hub -----------------------------------------------------------

// Chargers recorded by a store, as many as a test gives it.
class ChargerHistory final : public BatteryHistory, public core::ChargerHistoryStore {
 public:
  // Adds the charger protocol to the battery store and always succeeds. A plain BatteryHistory
  // therefore serves as the store that records no chargers.
  std::expected<std::vector<core::ChargerUse>, core::StoreError> chargerUses(std::int64_t) override { return uses; }
  std::vector<core::ChargerUse> uses;
};

// The members are built in the order written, and later ones use earlier ones: prefs needs folder,
// and the hub needs metrics, first, devServers and prefs. Moving one below its user would pass on
// an object that is not yet built.
struct BatteryCards : ::testing::Test {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<LiveMetrics> metrics =
      std::make_shared<LiveMetrics>(std::make_shared<simulated::SimulatedSnapshotSource>(), true);
  std::shared_ptr<ChargerHistory> first = std::make_shared<ChargerHistory>();
  std::shared_ptr<simulated::SimulatedDevServers> devServers =
      std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  AppServices hub{metrics, first, std::make_shared<simulated::SimulatedAlertStateStore>(),
                  core::AlertSettings::defaults(), devServers, devServers, [](const core::AlertSettings&) {}, prefs};
  // Counts the pieces of work handed to the hub's runner, which is how a test sees that a widget
  // has read its data.
  int loads = 0;

  // The runner does the work at once on the calling thread, so a load has finished by the time it
  // returns and the count needs no locking.
  BatteryCards() {
    hub.setRunner([this](std::function<void()> work) {
      ++loads;
      work();
    });
  }
  // Several passes, because handling one event can post another. It does not wait for timers that
  // are not yet due.
  static void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
};

// The hub replacing its stores reaches the card: it reads the new store.
TEST_F(BatteryCards, ChargersFollowAReplacedStore) {
  // The card starts on the same store as the hub. That store has no chargers, yet a comparison
  // must exist: empty, not missing.
  ChargersComparedCard card(first, hub.pageServices());
  settle();
  ASSERT_TRUE(card.comparison());
  EXPECT_TRUE(card.comparison()->chargers.empty());

  auto second = std::make_shared<ChargerHistory>();
  core::ChargerUse use;
  use.day = utc.startOfDay(now);
  use.ratingWatts = 65;
  use.seconds = 3'600;
  use.percentGained = 30;
  second->uses = {use};
  // Nothing is called on the card itself; the change has to reach it through the hub, and settling
  // lets that happen before the check.
  hub.replaceStores(second, std::make_shared<simulated::SimulatedAlertStateStore>());
  settle();
  ASSERT_TRUE(card.comparison());
  ASSERT_EQ(card.comparison()->chargers.size(), 1u);
  EXPECT_EQ(card.comparison()->chargers[0].ratingWatts, 65);

  // A store that records no chargers leaves nothing of the one before.
  hub.replaceStores(std::make_shared<BatteryHistory>(), std::make_shared<simulated::SimulatedAlertStateStore>());
  settle();
  ASSERT_TRUE(card.comparison());
  EXPECT_TRUE(card.comparison()->chargers.empty());
}

// The list is read when shown and every 300 seconds while it is seen, never
// while hidden.
TEST_F(BatteryCards, TheBatteryUseListRefreshesOnlyWhileSeen) {
  // The list is a child of this widget, which deletes it at the end of the test. Showing the
  // parent is also what first shows the list.
  QWidget place;
  auto* list = new BatteryUseList(hub.pageServices(), *metrics, BatteryUseSpan::range, core::HistoryRange::h24, &place);
  settle();
  EXPECT_FALSE(list->refreshesPeriodically()) << "never shown";
  // Earlier work may already have been counted, so the check is on the difference and not on a
  // fixed number.
  const int before = loads;
  place.show();
  settle();
  EXPECT_EQ(loads, before + 1) << "read when shown";
  EXPECT_TRUE(list->refreshesPeriodically());
  // There is no settling between hiding and the check: refreshing has to stop at once, and further
  // down it has to start again just as directly. The 300 seconds are never waited for; the test
  // asks the list for its state instead.
  list->hide();
  EXPECT_FALSE(list->refreshesPeriodically());
  // A new range while hidden is read once; it starts no refreshing.
  list->setRange(core::HistoryRange::d7);
  settle();
  EXPECT_FALSE(list->refreshesPeriodically());
  list->show();
  EXPECT_TRUE(list->refreshesPeriodically());
}

}  // namespace battery_use_tests
}  // namespace ombrelith::ui
