/*
 * Runs the checkup's gathering over fake services and checks which findings come out and where
 * their limits lie. Each gathering test builds a Hub, scripts its history or sources, and calls
 * gather() with a chosen moment, which returns the finished inputs. Changing the script and
 * calling gather() again tests the other side of a limit. The last test covers the summary
 * sentence and needs no hub.
 */
#include <gtest/gtest.h>

#include "CheckupFakes.h"
#include "Core/Developer/InstalledSoftwareSource.h"
#include "Core/Privacy/SecuritySource.h"
#include "UI/Shared/Checkup/CheckupGathering.h"
#include "UI/Shared/Checkup/CheckupLine.h"
#include "UI/Shared/Checkup/UnusedAppsModel.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"
#include "UI/Shared/Security/SecurityModel.h"
#include "UI/Shared/Startup/StartupModel.h"
#include "UI/Shared/Storage/Reclaimable.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace checkup_gathering_tests {

using namespace checkup_fakes;
// A fixed zone keeps midnight, and with it the morning limits tested below, the same on every
// computer.
const core::LocalCalendar utc{"UTC"};

// Turns the callback interface of the gathering into a plain return value, with the clock,
// calendar, boot time and space cache replaced by fixed ones. It can be called repeatedly on one
// hub, and the hub's models keep what they loaded between calls.
core::CheckupInputs gather(AppServices& services, Date now, std::optional<Date> booted = std::nullopt,
                           ReclaimableCache* reclaimable = nullptr) {
  // Never the user's own folders: a cache that found nothing stands in.
  static ReclaimableCache nothingFound([](Date) { return Reclaimable{}; }, [](std::function<void()> work) { work(); },
                                       [] { return core::ReferenceClock::now(); });
  CheckupGathering::Options options;
  options.reclaimable = reclaimable ? reclaimable : &nothingFound;
  options.now = [now] { return now; };
  options.calendar = utc;
  options.bootTime = [booted] { return booted; };
  // The models kept by the hub read at once, in the call.
  const auto inline_ = [](std::function<void()> work) { work(); };
  services.models().security()->setRunner(inline_);
  services.models().software().setRunner(inline_);
  // Shared with the callback, not a local captured by reference, so a callback arriving after this
  // function has given up still writes to live memory.
  auto answer = std::make_shared<std::optional<core::CheckupInputs>>();
  CheckupGathering::gather(checkupPageServices(services), options,
                           [answer](core::CheckupInputs inputs) { *answer = std::move(inputs); });
  // Stops as soon as the answer is there and gives up after 50 rounds, so a gathering that never
  // answers fails the test and does not hang it.
  for (int round = 0; round < 50 && !*answer; ++round) Hub::settle();
  // An ASSERT would not compile here, because it returns without a value. The test goes on with
  // empty inputs, so later failures in the same test may follow from this one.
  EXPECT_TRUE(*answer) << "the gathering always answers";
  return answer->value_or(core::CheckupInputs{});
}

core::PeripheralBattery accessory(std::string name, double percent) {
  core::PeripheralBattery battery;
  // The id is copied before the next line moves the name away; swapping the two would leave the id
  // with a moved-from string.
  battery.id = name;
  battery.name = std::move(name);
  battery.percent = percent;
  return battery;
}

// Gives the snapshot a battery with default readings. The drain and sleep tests feed it first, so
// that what they check depends on the scripted history.
core::Snapshot onBattery() {
  core::Snapshot snapshot;
  snapshot.system.battery = core::BatteryStats{};
  return snapshot;
}

TEST(CheckupGathering, BeforeTheFirstSnapshotTheLiveFieldsStayUnset) {
  Hub hub(true, std::make_shared<PlainHistory>());
  const auto inputs = gather(*hub, utc.date(2026, 3, 4, 14));
  EXPECT_FALSE(inputs.diskFreeBytes);
  EXPECT_FALSE(inputs.swapBytes);
  EXPECT_FALSE(inputs.biggestMemoryApp);
  EXPECT_TRUE(inputs.lowAccessories.empty());
  // A store with the main protocol alone: the facet fields stay empty, the
  // throttled minutes read 0.
  EXPECT_TRUE(inputs.memoryGrowth.empty());
  EXPECT_FALSE(inputs.drain);
  EXPECT_FALSE(inputs.awakeLastNight);
  EXPECT_EQ(inputs.throttledMinutesToday, 0);
}

TEST(CheckupGathering, ReadsTheSnapshotAccessoriesAtTwentyPercentOrLessAndTheBiggestApp) {
  Hub hub(true, std::make_shared<PlainHistory>());
  auto snapshot = onBattery();
  // The system entry is by far the largest yet must not be named, and the two apps tie at 500, so
  // the one listed first wins.
  snapshot.apps = {aggregate("system", "Linux", 9'000'000'000, 0, core::AppIdentity::Kind::system),
                   aggregate("a", "First", 500), aggregate("b", "Second", 500)};
  snapshot.system.memory.swapUsedBytes = 42;
  snapshot.system.sensors = core::SensorStats{};
  // Twenty itself counts as low and 20.5 does not. The two that remain keep the order of the
  // snapshot, not the order of charge.
  snapshot.system.sensors->peripherals = {accessory("Mouse", 20), accessory("Keyboard", 20.5), accessory("Headset", 3)};
  hub.feed(snapshot);
  const auto inputs = gather(*hub, utc.date(2026, 3, 4, 14));
  EXPECT_EQ(inputs.biggestMemoryApp, "First");
  EXPECT_EQ(inputs.swapBytes, 42u);
  ASSERT_EQ(inputs.lowAccessories.size(), 2u);
  EXPECT_EQ(inputs.lowAccessories[0].name, "Mouse");
  EXPECT_EQ(inputs.lowAccessories[1].name, "Headset");
}

TEST(CheckupGathering, ALateLaunchIsReportedOnlyPastTenMinutesLiveAndWithoutOpeningAtLogin) {
  Hub live(false, std::make_shared<PlainHistory>());
  // Boot times are set relative to the hub's own launch moment, so the gap is exact: 600 seconds
  // is not yet late, 900 is. An unknown boot time gives no finding.
  const Date launched = live->launchedAt();
  EXPECT_FALSE(gather(*live, launched, launched - secs(600)).missedAfterRestart);
  EXPECT_EQ(gather(*live, launched, launched - secs(900)).missedAfterRestart, 900);
  EXPECT_FALSE(gather(*live, launched, std::nullopt).missedAfterRestart);
  AppControls opensAtLogin = previewControls();
  opensAtLogin.isLaunchAtLoginEnabled = [] { return true; };
  // From here on the same hub opens at login, so the 900-second gap that was reported above must
  // now stay silent.
  live->setControls(opensAtLogin);
  EXPECT_FALSE(gather(*live, launched, launched - secs(900)).missedAfterRestart);
  Hub simulated(true, std::make_shared<PlainHistory>());
  EXPECT_FALSE(gather(*simulated, launched, launched - secs(900)).missedAfterRestart);
}

TEST(CheckupGathering, BatteryDrainNeedsThreeHoursOnBatteryInBothWindows) {
  auto history = std::make_shared<FullHistory>();
  Hub hub(true, history);
  hub.feed(onBattery());
  const Date now = utc.date(2026, 3, 4, 14);
  // The recent window starts 604,800 seconds, seven days, before now; FullHistory answers with
  // recentUse from that start on and with earlierUse before it.
  history->recentFrom = core::referenceSeconds(now - secs(604'800));
  history->recentUse = {{}, 10'800, 12};
  history->earlierUse = {{}, 36'000, 20};
  const auto inputs = gather(*hub, now);
  ASSERT_TRUE(inputs.drain);
  // Rates are points per hour: 12 points over 10,800 seconds (3 hours) is 4, and 20 points over
  // 36,000 seconds (10 hours) is 2.
  EXPECT_DOUBLE_EQ(inputs.drain->now, 4);
  EXPECT_DOUBLE_EQ(inputs.drain->before, 2);
  // One second short of three hours in the recent window is enough to drop the finding, though the
  // earlier window still has ten hours.
  history->recentUse.onBatterySeconds = 10'799;
  EXPECT_FALSE(gather(*hub, now).drain);
}

TEST(CheckupGathering, OnlyAHeavyRecentSleepIsReported) {
  auto history = std::make_shared<FullHistory>();
  Hub hub(true, history);
  hub.feed(onBattery());
  const Date now = utc.date(2026, 3, 4, 14);
  // Replaces the history with a single sleep and puts a battery reading a minute before it and a
  // minute after it. The charge used is the difference between the two: 80 down to 70 for a used
  // value of 10.
  const auto sleep = [&](double hoursAgo, double hours, double used) {
    const Date start = now - secs(hoursAgo * 3600), end = start + secs(hours * 3600);
    history->events = {{start, core::PowerEvent::Kind::sleep, std::nullopt},
                       {end, core::PowerEvent::Kind::wake, std::nullopt}};
    history->daily[core::Metric::batteryLevel] = {{start - secs(60), 80, 80}, {end + secs(60), 80 - used, 80 - used}};
  };
  sleep(10, 4, 10);  // 2.5 points an hour over four hours
  const auto heavy = gather(*hub, now).heavySleep;
  ASSERT_TRUE(heavy);
  EXPECT_DOUBLE_EQ(*heavy->batteryUsed, 10);
  // At 2.5 points over two hours the rate is 1.25 an hour, so the total alone rules this sleep
  // out.
  sleep(10, 2, 2.5);  // under 3 points in all
  EXPECT_FALSE(gather(*hub, now).heavySleep);
  // The opposite case: 3 points in all is enough, but over four hours that is 0.75 an hour.
  sleep(10, 4, 3);  // under a point an hour
  EXPECT_FALSE(gather(*hub, now).heavySleep);
  // Same drain as the reported sleep, but it started 30 hours ago and lasted four, so it ended 26
  // hours ago.
  sleep(30, 4, 10);  // ended more than eighteen hours ago
  EXPECT_FALSE(gather(*hub, now).heavySleep);
}

TEST(CheckupGathering, TheNightIsJudgedInTheMorningWithEnoughRecordedPoints) {
  auto history = std::make_shared<FullHistory>();
  Hub hub(true, history);
  const Date midnight = utc.date(2026, 3, 4);
  // Writes points half an hour apart from 01:00, replacing earlier ones: eight points reach 04:30,
  // seven reach 04:00.
  const auto record = [&](int points) {
    auto& cpu = history->daily[core::Metric::cpu];
    cpu.clear();
    for (int i = 0; i < points; ++i) cpu.push_back({midnight + secs(3600 + i * 1800.0), 5, 5});
  };
  record(8);
  EXPECT_EQ(gather(*hub, midnight + secs(6 * 3600)).awakeLastNight, true);
  // EXPECT_FALSE on an optional checks that it is unset, not that it holds false. Noon and
  // 05:59:59 are outside the morning, so no judgement is made; compare the later check against
  // false, where the night was judged.
  EXPECT_FALSE(gather(*hub, midnight + secs(12 * 3600)).awakeLastNight);
  EXPECT_FALSE(gather(*hub, midnight + secs(5 * 3600 + 3599)).awakeLastNight);
  // Two recorded hours of sleep, from 01:00 to 03:00, turn the judgement from awake to not awake
  // with the same eight points.
  history->events = {{midnight + secs(3600), core::PowerEvent::Kind::sleep, std::nullopt},
                     {midnight + secs(3 * 3600), core::PowerEvent::Kind::wake, std::nullopt}};
  EXPECT_EQ(gather(*hub, midnight + secs(7 * 3600)).awakeLastNight, false);
  // One point fewer than above leaves the night unjudged, even though the sleep is still in the
  // history.
  record(7);
  EXPECT_FALSE(gather(*hub, midnight + secs(7 * 3600)).awakeLastNight);
}

// ---- the summary sentence and routing -----------------------------------------

core::CheckupItem item(core::CheckupItem::Area area, core::CheckupItem::Severity severity) {
  // The id comes from the area, so two items of the same area share it. That does no harm in the
  // summary tests, which count by severity.
  return {std::string(core::toString(area)), area, severity, "title", "detail"};
}

// Counts the reads of the settings, so a test can tell a fresh read from an answer the model
// already held. Reads of permissions and extensions are not counted.
class GatheringSecurity final : public core::SecuritySource {
 public:
  int reads = 0;
  core::SecuritySettings settings() override {
    ++reads;
    return {false, true, std::nullopt, std::nullopt, true, false};
  }
  core::PermissionsReading permissions() override { return core::PermissionsReading::read({}, {}); }
  std::vector<core::SystemExtensionItem> systemExtensions() override { return {}; }
  core::BrowserExtensionsReading browserExtensions() override { return {}; }
};

// Reports one package whose installed version, 1.21, is behind its latest, 1.24, so the outdated
// list has exactly one entry to find.
class GatheringSoftware final : public core::InstalledSoftwareSource {
 public:
  int inventories = 0;
  std::vector<core::InstalledSoftware> inventory() override {
    ++inventories;
    core::InstalledSoftware wget;
    wget.name = "wget";
    wget.version = "1.21";
    wget.latest = "1.24";
    return {wget};
  }
  std::optional<core::VulnerabilityScan> vulnerabilities() override { return std::nullopt; }
  std::vector<std::string> upgradePlan(const std::vector<std::string>&) override { return {}; }
  core::UpgradeResult upgrade(const core::UpgradeConfirmation&) override { return {}; }
};

class GatheringCrashes : public core::CrashReportSource {
 public:
  std::vector<core::CrashReport> reports(Date since) override {
    std::vector<core::CrashReport> found;
    // The caller's start is applied here, with a report at that very moment included, so the
    // length of the week is decided by the code under test.
    for (const auto& report : list)
      if (report.at >= since) found.push_back(report);
    return found;
  }
  std::vector<core::CrashReport> list;
};

// Only crashes of the versions installed now are findings: one of a version
// since replaced is nothing left to act on. A version that cannot be
// compared keeps its crash.
TEST(CheckupGathering, CountsTheWeeksCrashesOfTheVersionsInstalledNow) {
  Hub hub;
  const Date now = utc.date(2026, 3, 4, 14);
  auto crashes = std::make_shared<GatheringCrashes>();
  const auto crash = [&](std::string app, std::string version, double hoursAgo) {
    core::CrashReport report;
    report.at = now - secs(hoursAgo * 3600);
    report.appName = app;
    report.bundleID = "org.example." + app;
    report.appVersion = std::move(version);
    return report;
  };
  // Of the three recent Editor crashes, the one from 2.0 counts and the two from 1.0 do not. The
  // last is from 2.0 but 216 hours old, past the week's 168. Viewer has no known installed
  // version, so its crash stays.
  crashes->list = {crash("Editor", "2.0", 5), crash("Editor", "1.0", 30), crash("Editor", "1.0", 40),
                   crash("Viewer", "7", 2), crash("Editor", "2.0", 24 * 9)};
  hub->sources().crashReports = crashes;
  hub->sources().installedVersions = [] {
    return CrashFilter::VersionLookup([](const std::string& id) -> std::optional<std::string> {
      if (id == "org.example.Editor") return "2.0";
      return std::nullopt;  // not from a package: cannot be compared
    });
  };
  const auto inputs = gather(*hub, now);
  EXPECT_EQ(inputs.crashesThisWeek, (std::map<std::string, std::int64_t>{{"Editor", 1}, {"Viewer", 1}}));
}

TEST(CheckupGathering, TakesProtectionsSoftwareStartupAndSpaceFromTheirModelsAndReadsNoneOfThemAgainWarm) {
  Hub hub;
  auto security = std::make_shared<GatheringSecurity>();
  auto software = std::make_shared<GatheringSoftware>();
  hub->setSecuritySource(security);
  hub->setSoftwareSource(software);
  // Counts the measurings. The cache's lambda holds this and found by reference, so both must be
  // declared before the cache and outlive it.
  int measured = 0;
  const Date now = utc.date(2026, 3, 4, 14);
  Reclaimable found;
  found.backups = Reclaimable::Backups{7'000'000'000, utc.date(2025, 6, 1)};
  found.trash = 1'500'000;
  found.messages = 9;
  ReclaimableCache reclaimable(
      [&](Date) {
        ++measured;
        return found;
      },
      [](std::function<void()> work) { work(); }, [now] { return now; });

  // The first gathering has nothing loaded, so each source is read once; its results are the
  // yardstick for the second one.
  const auto cold = gather(*hub, now, std::nullopt, &reclaimable);
  ASSERT_TRUE(cold.security);
  EXPECT_EQ(cold.security, (core::SecuritySettings{false, true, std::nullopt, std::nullopt, true, false}));
  ASSERT_EQ(cold.software.size(), 1u);
  EXPECT_EQ(cold.software[0].item.name, "wget");
  ASSERT_TRUE(cold.oldBackups);
  EXPECT_EQ(cold.oldBackups->bytes, 7'000'000'000u);
  EXPECT_EQ(cold.trashBytes, 1'500'000u);
  EXPECT_EQ(cold.oldMessagesBytes, 9u);
  // The total leaves the Trash out.
  EXPECT_EQ(cold.reclaimableBytes, 7'000'000'009u);
  EXPECT_TRUE(hub->models().startup().hasLoaded());
  // The startup entries are not scripted here, so the count is compared with the model's own
  // summary and not with a fixed number.
  EXPECT_EQ(cold.brokenStartupItems, hub->models().startup().summary().broken);

  // A minute later every one of them answers from what it holds.
  const auto warm = gather(*hub, now + secs(60), std::nullopt, &reclaimable);
  // The counters stay at one after two gatherings, and the warm results still have to match the
  // cold ones; a cache that answered with nothing would pass the counts alone.
  EXPECT_EQ(security->reads, 1);
  EXPECT_EQ(software->inventories, 1);
  EXPECT_EQ(measured, 1);
  EXPECT_EQ(warm.security, cold.security);
  EXPECT_EQ(warm.software.size(), 1u);
  EXPECT_EQ(warm.trashBytes, cold.trashBytes);
}

TEST(CheckupSummary, CountsWhatIsWorthDoingSoonAndWhatIsWorthKnowing) {
  using S = core::CheckupItem::Severity;
  using A = core::CheckupItem::Area;
  // With no attention items the first half of the sentence changes to "Nothing urgent", while the
  // second half stays even at zero.
  EXPECT_EQ(checkupSummary({}), "Nothing urgent. Worth knowing: 0.");
  EXPECT_EQ(checkupSummary({item(A::disk, S::suggestion), item(A::trash, S::suggestion)}),
            "Nothing urgent. Worth knowing: 2.");
  // Two attention items and three suggestions, given in mixed areas, show that severity alone
  // decides which number an item adds to.
  EXPECT_EQ(checkupSummary({item(A::disk, S::attention), item(A::crashes, S::attention), item(A::trash, S::suggestion),
                            item(A::login, S::suggestion), item(A::memory, S::suggestion)}),
            "Worth doing soon: 2. Worth knowing: 3.");
}

}  // namespace checkup_gathering_tests
}  // namespace ombrelith::ui
