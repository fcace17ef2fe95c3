/*
 * Feeds hand-made CheckupInputs to the checkup and compares the findings that come out by ID,
 * area, severity, title and, in places, detail. Each input starts empty and gets only the fields a
 * case needs, so an unexpected finding shows up as a wrong count or ID. Many tests go through
 * run(), which applies all the rules and puts attention before suggestion; a few call one rule's
 * own function to see its result alone. Values are often placed just on either side of a limit,
 * and dates are read in the Berlin zone unless a test names another.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Core/Devices/SystemProcessDescriptions.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Rules/Checkup.h"
#include "Core/Slowdown/MacReportText.h"
#include "Testing/RecordChecks.h"
#include "Testing/SystemNameOverride.h"

namespace ombrelith::core {
namespace checkup_tests {

using Area = CheckupItem::Area;
using Severity = CheckupItem::Severity;

// The calendar is built on the first call and shared after that. Its fixed zone keeps the expected
// dates the same on every machine.
const LocalCalendar& calendar() {
  static const LocalCalendar berlin("Europe/Berlin");
  return berlin;
}

std::vector<CheckupItem> run(const CheckupInputs& in) { return Checkup::items(in, calendar()); }

std::vector<std::string> ids(const std::vector<CheckupItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.id);
  return out;
}

AppIdentity app(const std::string& id, const std::string& name, AppIdentity::Kind kind = AppIdentity::Kind::app) {
  return AppIdentity{id, name, std::nullopt, id, kind};
}

// One finding expected of a rule.
struct Expected {
  std::string id;
  Area area;
  Severity severity;
  std::string title;
};

// Compares in order, so the sorting is tested along with the content. A different count ends this
// helper at once, which keeps the loop inside both lists; the name tells which case failed.
void expectFindings(const std::vector<CheckupItem>& items, const std::vector<Expected>& expected,
                    const std::string& name) {
  ASSERT_EQ(items.size(), expected.size()) << name;
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].id, expected[i].id) << name;
    EXPECT_EQ(items[i].area, expected[i].area) << name;
    EXPECT_EQ(items[i].severity, expected[i].severity) << name;
    EXPECT_EQ(items[i].title, expected[i].title) << name;
  }
}

TEST(Checkup, EmptyInputsFindNothing) { EXPECT_TRUE(run(CheckupInputs{}).empty()); }

TEST(Checkup, StartupDiskFindings) {
  // Decimal units: a tenth of this disk is 100 GB, so 20 GB free is a fiftieth.
  constexpr std::uint64_t TB = 1'000'000'000'000;
  const std::string full = "Your startup disk is almost full";
  struct Case {
    const char* name;
    std::optional<std::uint64_t> free, total;
    std::optional<double> days;
    std::vector<Expected> expected;
  };
  // Free space needs a total above 0 to be judged. The forecast counts up to 30 days: 14 asks for
  // attention, 20 and 30 only suggest. Weeks are cut, not rounded, so 20 days, or 2.86 weeks, read
  // as 2 and 30 days as 4; 0.2 days are raised to 1 day.
  const Case cases[] = {
      {"just under 20 GB free", 19'999'999'999, TB, {}, {{"disk", Area::disk, Severity::attention, full}}},
      {"20 GB free is still under a tenth", 20'000'000'000, TB, {}, {{"disk", Area::disk, Severity::attention, full}}},
      {"plenty free", 300'000'000'000, TB, {}, {}},
      {"fills in 20 days",
       300'000'000'000,
       TB,
       20,
       {{"disk", Area::disk, Severity::suggestion, "Your startup disk fills up in about 2 weeks"}}},
      {"fills in 14 days",
       300'000'000'000,
       TB,
       14,
       {{"disk", Area::disk, Severity::attention, "Your startup disk fills up in about 2 weeks"}}},
      {"a fifth of a day reads as a day",
       {},
       {},
       0.2,
       {{"disk", Area::disk, Severity::attention, "Your startup disk fills up in about 1 day"}}},
      {"31 days is too far", {}, {}, 31, {}},
      {"a total of 0 skips to the forecast",
       5,
       0,
       30,
       {{"disk", Area::disk, Severity::suggestion, "Your startup disk fills up in about 4 weeks"}}},
      {"free without a total", 5, {}, {}, {}},
  };
  for (const auto& c : cases) {
    CheckupInputs in;
    in.diskFreeBytes = c.free;
    in.diskTotalBytes = c.total;
    in.diskDaysUntilFull = c.days;
    expectFindings(run(in), c.expected, c.name);
  }

  CheckupInputs in;
  in.diskFreeBytes = 19'999'999'999;
  in.diskTotalBytes = TB;
  // One byte short of 1 GB: the detail keeps its general hint. At exactly 1 GB it names Clean Up
  // and the amount.
  in.reclaimableBytes = 999'999'999;
  EXPECT_EQ(run(in)[0].detail, Formatters::bytes(19'999'999'999.0) + " free of " + Formatters::bytes(1e12) +
                                   ". Storage shows what's taking the space.");
  in.reclaimableBytes = 1'000'000'000;
  EXPECT_EQ(run(in)[0].detail, Formatters::bytes(19'999'999'999.0) + " free of " + Formatters::bytes(1e12) +
                                   ". Storage → Clean Up can get back " + Formatters::bytes(1e9) + ".");
  in = {};
  in.diskDaysUntilFull = 20;
  EXPECT_EQ(run(in)[0].detail, "At the rate of the last 30 days. Storage shows what's taking the space.");
}

TEST(Checkup, DriveFindings) {
  // Starts from a sound drive, with all its spare left and a threshold of 10, so that what the
  // caller changes is the reason for any finding.
  auto drive = [](std::int64_t index, auto change) {
    DriveHealth d;
    d.index = index;
    d.model = "Fast SSD";
    d.availableSpare = 100;
    d.spareThreshold = 10;
    change(d);
    return d;
  };
  CheckupInputs in;
  in.drives = {
      drive(0, [](DriveHealth& d) { d.percentUsed = 80; }),
      drive(1,
            [](DriveHealth& d) {
              // This drive is as worn as the first but also has a media error. The problem takes
              // the place of the wear finding, so the drive appears once.
              d.percentUsed = 80;
              d.mediaErrors = 1;
            }),
      drive(2, [](DriveHealth&) {}),
      // Failing only because its volatile-memory backup failed: no problem
      // text, so no finding.
      drive(3, [](DriveHealth& d) { d.criticalWarning = 16; }),
  };
  const auto items = run(in);
  // Both drives are the same model, so the index in the ID tells them apart. Drive 1 comes first
  // because a problem asks for attention.
  expectFindings(items,
                 {{"drive:Fast SSD#1", Area::disk, Severity::attention, "Fast SSD reports a problem"},
                  {"drive:Fast SSD#0", Area::disk, Severity::suggestion, "Fast SSD is wearing out"}},
                 "drives");
  EXPECT_EQ(items[0].detail, "The drive reports errors reading or keeping data. Make sure your backups are current.");
  EXPECT_EQ(items[1].detail, Formatters::percent(80, 0) +
                                 " of its rated life is used. Plan to replace it; until then, keep backups current.");
}

TEST(Checkup, CrashFindingsByCountThenName) {
  CheckupInputs in;
  // One crash is no finding, two suggest and five ask for attention. Mail and Xcode tie at five
  // and are ordered by name.
  in.crashesThisWeek = {{"Safari", 2}, {"Mail", 5}, {"Notes", 1}, {"Xcode", 5}};
  const auto items = run(in);
  expectFindings(items,
                 {{"crash-Mail", Area::crashes, Severity::attention, "Mail crashes this week: 5"},
                  {"crash-Xcode", Area::crashes, Severity::attention, "Xcode crashes this week: 5"},
                  {"crash-Safari", Area::crashes, Severity::suggestion, "Safari crashes this week: 2"}},
                 "crashes");
  EXPECT_EQ(items[0].detail, "An update often fixes it. History → Crashes and hangs has the reports.");
}

TEST(Checkup, AttentionFirstThenRuleOrder) {
  // The order in which the fields are set has no effect. Steps 1 and 25 ask for attention and come
  // first, then the suggestions of steps 7, 9 and 20.
  CheckupInputs in;
  in.throttledMinutesToday = 20;                                                          // step 9, suggestion
  in.timeMachineStopped = CheckupInputs::BackupsStopped{9, calendar().date(2026, 3, 1)};  // step 25, attention
  in.heavierUpdates = {UpdateImpact{InstalledUpdate{std::nullopt, "macOS 26.1", "26.1", {}}, 7, 7, {}}};  // step 20
  in.crashesThisWeek = {{"Safari", 2}};  // step 7, suggestion
  in.notificationsOff = true;            // step 1, attention
  EXPECT_EQ(ids(run(in)),
            (std::vector<std::string>{"notifications", "timeMachine", "crash-Safari", "heat", "afterUpdates"}));
}

TEST(Checkup, SystemHealthRules) {
  {
    CheckupInputs in;
    // The limit is tested on the value as it is: 79.6 counts as low, although the title rounds it
    // to 80 percent.
    in.batteryHealthPercent = 79.6;
    expectFindings(run(in),
                   {{"battery", Area::battery, Severity::attention, "Battery health is " + Formatters::percent(80, 0)}},
                   "health");
    in = {};
    // Half a month is raised to 2 months in the title, and of the values below 12.0 still counts
    // while 12.1 doesn't.
    in.batteryMonthsTo80 = 0.5;
    expectFindings(run(in),
                   {{"battery", Area::battery, Severity::suggestion, "Battery health reaches 80% in about 2 months"}},
                   "half a month");
    in.batteryMonthsTo80 = 12.0;
    EXPECT_EQ(run(in).at(0).title, "Battery health reaches 80% in about 12 months");
    in.batteryMonthsTo80 = 12.1;
    EXPECT_TRUE(run(in).empty());
  }
  {
    CheckupInputs in;
    const SleepBlocker caffeine{
        "1", 10, app("com.example.caffeine", "Caffeine"), "busy", SleepBlocker::Keeps::system, std::nullopt};
    SleepBlocker display = caffeine;
    display.app = app("com.example.video", "Video");
    display.keeps = SleepBlocker::Keeps::display;
    SleepBlocker system = caffeine;
    system.app = AppIdentity::system();
    // Of these four, one name remains: the display blocker and the system's own are passed over,
    // and the second Caffeine entry doesn't repeat the name.
    in.sleepBlockers = {caffeine, display, system, caffeine};
    expectFindings(run(in), {{"sleep-now", Area::sleep, Severity::suggestion, "Keeping your computer awake: Caffeine"}},
                   "blockers");
    in.awakeLastNight = true;
    EXPECT_EQ(ids(run(in)), (std::vector<std::string>{"sleep-night", "sleep-now"}));
  }
  {
    CheckupInputs in;
    // 4 GB of swap is enough without any pressure reading, which the detail then gives as 0
    // percent.
    in.swapBytes = 4'000'000'000;
    auto items = run(in);
    expectFindings(items, {{"memory", Area::memory, Severity::suggestion, "Memory has been tight today"}}, "swap");
    EXPECT_EQ(items[0].detail,
              "Pressure averaged " + Formatters::percent(0, 0) + ", with " + Formatters::bytes(4e9) + " in swap.");
    in.biggestMemoryApp = "Chrome";
    EXPECT_EQ(run(in)[0].detail, "Pressure averaged " + Formatters::percent(0, 0) + ", with " + Formatters::bytes(4e9) +
                                     " in swap. Quitting Chrome would free the most.");
    in = {};
    // Just under the limit, and with no swap there is nothing else to raise the finding.
    in.memoryPressureDay = 59.9;
    EXPECT_TRUE(run(in).empty());
  }
  {
    CheckupInputs in;
    // 14.9 minutes are too few. Of the longer time the detail gives both parts: 90 minutes are 1
    // hour, 30 minutes.
    in.throttledMinutesToday = 14.9;
    EXPECT_TRUE(run(in).empty());
    in.throttledMinutesToday = 90;
    EXPECT_EQ(run(in).at(0).detail, "For 1 hour, 30 minutes today. The CPU tab shows which apps were busiest.");
  }
  {
    CheckupInputs in;
    in.lastStartup = StartupCost{{}, {}, 299, 40};
    in.lastStartupApps = {"Dropbox"};
    EXPECT_TRUE(run(in).empty());
    in.lastStartup->settledAfter = 480;
    auto items = run(in);
    expectFindings(
        items,
        {{"slow-startup", Area::startup, Severity::suggestion,
          "Your computer took " + Formatters::duration(std::chrono::seconds(480)) + " to settle after logging in"}},
        "slow");
    EXPECT_EQ(items[0].detail, "Busiest then: Dropbox. Startup shows what opens with your computer.");
    // An unset settling time means the computer was still busy when the 10 minutes were up, so the
    // finding stays with another title. Without apps the detail loses its first sentence.
    in.lastStartup->settledAfter = std::nullopt;
    in.lastStartupApps.clear();
    items = run(in);
    EXPECT_EQ(items.at(0).title, "Your computer was still busy 10 minutes after logging in");
    EXPECT_EQ(items.at(0).detail, "Startup shows what opens with your computer.");
  }
  {
    CheckupInputs in;
    // Program assessment and system integrity protection off (another
    // system's flags) raise nothing here; the kernel's protections do, all
    // but lockdown, which follows Secure Boot.
    SecuritySettings security{false, false, false, false, std::nullopt, false};
    security.accessControl = {AccessControl::Module::appArmor, ProtectionState::off};
    security.secureBoot = ProtectionState::off;
    security.lockdown = {ProtectionState::off, "none"};
    in.security = security;
    expectFindings(run(in),
                   {{"security-filevault", Area::security, Severity::attention, "Disk encryption is off"},
                    {"security-access-control", Area::security, Severity::attention, "AppArmor is off"},
                    {"security-secure-boot", Area::security, Severity::attention, "Secure Boot is off"}},
                   "security");
    // The module decides the wording: the same off state reads as off for AppArmor and as not
    // enforcing for SELinux. Secure Boot that is unavailable is no finding.
    security.accessControl = {AccessControl::Module::seLinux, ProtectionState::off};
    security.secureBoot = ProtectionState::unavailable;
    in.security = security;
    expectFindings(run(in),
                   {{"security-filevault", Area::security, Severity::attention, "Disk encryption is off"},
                    {"security-access-control", Area::security, Severity::attention, "SELinux isn't enforcing"}},
                   "security, selinux");
    // Unreadable or missing protections are no finding.
    security.accessControl = {AccessControl::Module::appArmor, ProtectionState::unreadable};
    // Encryption has to be cleared too, because its false value would still give a finding;
    // nullopt means the state isn't known.
    security.fileVault = std::nullopt;
    in.security = security;
    EXPECT_TRUE(run(in).empty());
  }
  {
    CheckupInputs in;
    in.brokenStartupItems = 2;
    // The accessories come out in the order they went in, 12 percent before 5, so they aren't
    // sorted by charge.
    in.lowAccessories = {PeripheralBattery{"mouse-1", "Mouse", PeripheralBattery::Kind::mouse, 12},
                         PeripheralBattery{"kb-1", "Keyboard", PeripheralBattery::Kind::keyboard, 5}};
    expectFindings(
        run(in),
        {{"startup", Area::startup, Severity::suggestion, "Broken startup items: 2"},
         {"accessory-mouse-1", Area::accessories, Severity::suggestion, "Mouse is at " + Formatters::percent(12, 0)},
         {"accessory-kb-1", Area::accessories, Severity::suggestion, "Keyboard is at " + Formatters::percent(5, 0)}},
        "startup and accessories");
  }
}

InstalledSoftware package(const std::string& name) {
  InstalledSoftware s;
  s.name = name;
  s.version = "1.0";
  return s;
}

CheckupInputs::Software concern(const std::string& name, SoftwareConcern c) { return {package(name), c}; }

TEST(Checkup, InstalledPackages) {
  using C = SoftwareConcern;
  const C critical{C::Vulnerable{Vulnerability::Severity::critical}};
  const C low{C::Vulnerable{Vulnerability::Severity::low}};
  {
    CheckupInputs in;
    // Three names are listed and the rest counted, so five packages give two more. With exactly
    // three the last is joined by and, with no count.
    for (const char* name : {"a", "b", "c", "d", "e"}) in.software.push_back(concern(name, critical));
    auto items = run(in);
    expectFindings(items, {{"software", Area::software, Severity::attention, "5 packages need updating for security"}},
                   "five");
    EXPECT_EQ(items[0].detail, "a, b, c and 2 more. Outdated Software shows them, with how to update each.");
    in.software.resize(3);
    EXPECT_EQ(run(in)[0].detail, "a, b, and c. Outdated Software shows them, with how to update each.");
  }
  {
    CheckupInputs in;
    InstalledSoftware php = package("php@8.1");
    php.runtime = Runtime{Runtime::Kind::php, "8.1"};
    // Lost support belongs to the finding that asks for attention, and the low vulnerability to
    // the later one. The merely outdated jq is in neither, which is why the later count is 1.
    in.software = {{php, C{C::Unsupported{}}}, concern("openssl@3", low), concern("jq", C{C::Outdated{}})};
    auto items = run(in);
    expectFindings(items,
                   {{"software", Area::software, Severity::attention, "PHP 8.1 no longer gets security fixes"},
                    {"software-later", Area::software, Severity::suggestion, "Worth updating soon: 1"}},
                   "now and later");
    EXPECT_EQ(items[1].detail, "openssl@3. Outdated Software shows them, with how to update each.");
    in.software = {concern("openssl@3", critical)};
    EXPECT_EQ(run(in).at(0).title, "openssl@3 has known vulnerabilities");
    in.software = {concern("jq", C{C::Outdated{}})};
    EXPECT_TRUE(run(in).empty());
  }
}

TEST(Checkup, CleanUpAndTrendRules) {
  {
    CheckupInputs in;
    // Each value is just too small: an empty backup, and one byte under 1 GB of messages and 5 GB
    // of trash.
    in.oldBackups = CheckupInputs::Backups{0, calendar().date(2025, 1, 15)};
    in.oldMessagesBytes = 999'999'999;
    in.trashBytes = 4'999'999'999;
    EXPECT_TRUE(run(in).empty());
    in.oldBackups->bytes = 1;
    in.oldMessagesBytes = 1'000'000'000;
    in.trashBytes = 5'000'000'000;
    in.idleServers = 2;
    auto items = run(in);
    EXPECT_EQ(ids(items), (std::vector<std::string>{"projects", "messages", "backups", "trash"}));
    EXPECT_EQ(items[0].detail, "They hold " + Formatters::bytes(0.0) + ". Projects can stop them.");
    EXPECT_EQ(items[2].detail,
              "The oldest is from Jan 2025. Storage → Clean Up shows them; check you don't need one first.");
  }
  {
    CheckupInputs in;
    in.pendingUpdates = {PendingUpdate{"Backup Tool", "2.1"}};
    EXPECT_EQ(run(in).at(0).title, "An update is ready: Backup Tool 2.1");
    // A single update is named in the title; with two the title gives the count, and the detail
    // has the general sentence.
    in.pendingUpdates.push_back(PendingUpdate{"Safari", std::nullopt});
    auto items = run(in);
    EXPECT_EQ(items.at(0).title, "Updates ready: 2");
    EXPECT_EQ(items.at(0).detail, "Updates often include security fixes.");
  }
  {
    CheckupInputs in;
    // The 1 GB limit applies to the sum: one app a byte under it is no finding, while 600 MB and
    // 500 MB together reach 1.1 GB, though neither would alone.
    in.unusedApps = {UnusedApp{app("a", "Alpha"), 999'999'999, std::nullopt, 400'000}};
    EXPECT_TRUE(run(in).empty());
    in.unusedApps = {UnusedApp{app("a", "Alpha"), 600'000'000, std::nullopt, 400'000},
                     UnusedApp{app("b", "Beta"), 500'000'000, std::nullopt, 400'000}};
    auto items = run(in);
    expectFindings(items,
                   {{"unusedApps", Area::unusedApps, Severity::suggestion, "Open but unused for days: Alpha and Beta"}},
                   "unused");
    EXPECT_EQ(items[0].detail, "Together they hold " + Formatters::memory(1.1e9) + " of memory. Quitting frees it.");
  }
  {
    CheckupInputs in;
    // Alpha is unusual in two metrics but is named once.
    in.unusual = {UnusualUsage{app("a", "Alpha"), Metric::cpu, 50, 10},
                  UnusualUsage{app("a", "Alpha"), Metric::energy, 900, 100},
                  UnusualUsage{app("b", "Beta"), Metric::memory, 5e9, 1e9}};
    EXPECT_EQ(run(in).at(0).title, "Busier than usual today: Alpha and Beta");
  }
  {
    CheckupInputs in;
    ProjectBuilds builds;
    builds.project = "ombrelith";
    in.slowerBuilds = {builds};
    // 5,400 seconds are an hour and a half, which the title cuts to 1 hour.
    in.missedAfterRestart = 5400;
    auto items = run(in);
    expectFindings(
        items,
        {{"login", Area::login, Severity::suggestion, "History has a gap: 1 hour after your computer started"},
         {"slowerBuilds", Area::builds, Severity::suggestion, "Builds got slower this week: ombrelith"}},
        "login and builds");
  }
  {
    CheckupInputs in;
    // Four apps grow and two are reported, the first two in the order given.
    for (const char* id : {"a", "b", "c", "d"}) in.memoryGrowth.push_back(Trends::Growth{app(id, id), 1e9, 2e9});
    in.drain = CheckupInputs::Drain{5.0, 4.0};
    auto items = run(in);
    EXPECT_EQ(ids(items), (std::vector<std::string>{"trend:memory:a", "trend:memory:b", "trend:drain"}));
    EXPECT_EQ(items[0].title, "a uses more memory than it used to");
    // 4.9 against 4.0 is 1.225 times, under the 1.25 that 5.0 reached. 3.0 against 0.0 has no
    // ratio, and 1.9 against 1.0 is a large ratio of too small a drain. The two memory findings
    // remain.
    for (auto [now, before] : {std::pair{4.9, 4.0}, std::pair{3.0, 0.0}, std::pair{1.9, 1.0}}) {
      in.drain = CheckupInputs::Drain{now, before};
      EXPECT_EQ(run(in).size(), 2u) << now << " against " << before;
    }
  }
}

MacReport report(std::string process, MacReport::Kind kind, double at) {
  MacReport r;
  // The ID is built before the name is moved from below; the time in it keeps two reports of one
  // process apart.
  r.id = "/reports/" + process + std::to_string(at);
  r.at = dateFromReference(at);
  r.kind = std::move(kind);
  if (!process.empty()) r.process = std::move(process);
  r.path = r.id;
  return r;
}

TEST(Checkup, FlaggedReportsAndHangs) {
  CheckupInputs in;
  // A single CPU report is not notable and has no finding of its own.
  in.flagged = {report("node", MacReport::CPU{90, 113}, 100)};
  EXPECT_TRUE(MacReportText::checkupItems(in).empty());

  // The two panics are 4,900 seconds apart, so collapsing wouldn't merge them; they still share
  // one finding.
  in.flagged = {report("", MacReport::Panic{"panic(cpu 0)"}, 100),
                report("", MacReport::Panic{"panic(cpu 1)"}, 5000),
                report("mds_stores", MacReport::DiskWrites{9e9, 3600}, 300),
                report("backupd", MacReport::DiskWrites{3e9, 3600}, 400),  // under the bar
                report("Safari", MacReport::MemoryKill{}, 200),
                report("Safari", MacReport::MemoryKill{}, 250),
                report("Slack", MacReport::MemoryKill{}, 260)};
  in.worseHangs = {HangTrend::Worse{"Xcode", 3, 2.0 / 3}, HangTrend::Worse{"Mail", 3, 0}};
  // Set before the findings are built, because their texts carry the system's name.
  testing::SystemNameOverride debian("Debian GNU/Linux");
  const auto items = MacReportText::checkupItems(in);
  // A missing description becomes an empty string and fails at the assertion below, before the
  // title is compared.
  const std::string spotlight = SystemProcesses::describe("mds_stores").value_or("");
  ASSERT_FALSE(spotlight.empty());
  // Slack, closed at 260 seconds, comes before Safari, last closed at 250, and Safari is named
  // once for its two reports. The hangs keep the order given.
  expectFindings(
      items,
      {{"restarts", Area::flagged, Severity::attention, "Your computer restarted on its own this week"},
       {"diskWrites", Area::flagged, Severity::suggestion, "Heavy disk writing: mds_stores (" + spotlight + ")"},
       {"memoryKills", Area::flagged, Severity::attention,
        "Debian GNU/Linux closed apps because memory ran out: Slack and Safari"},
       {"hangs", Area::crashes, Severity::suggestion, "Hanging more this week: Xcode and Mail"}},
      "flagged");
  EXPECT_EQ(items[0].detail, "History → Flagged by the system shows when, and what was running just before.");
  EXPECT_EQ(items[1].detail,
            "Debian GNU/Linux flagged them for writing far more than usual, which wears the SSD. History → Flagged by "
            "the system shows how much.");
  // The detail speaks of the first app only, and its earlier rate of two thirds a week is rounded
  // to 1.
  EXPECT_EQ(items[3].detail, "Xcode stopped responding 3 times this week, about 1 a week before.");

  // In the whole checkup, attention before suggestion.
  EXPECT_EQ(ids(run(in)), (std::vector<std::string>{"restarts", "memoryKills", "diskWrites", "hangs"}));
}

TEST(Checkup, RulesKeptWithTheirRecords) {
  {
    CheckupInputs in;
    // Eight hours with 12 percent used give 1.5 percent an hour in the detail. Until batteryUsed
    // is set there is nothing to judge.
    const Date start = calendar().date(2026, 3, 9, 22);
    in.heavySleep = SleepSpan{start, start + std::chrono::hours(8), PowerEvent{}, std::nullopt};
    EXPECT_TRUE(Checkup::heavySleepItems(in).empty());
    in.heavySleep->batteryUsed = 12;
    auto items = Checkup::heavySleepItems(in);
    expectFindings(items,
                   {{"heavySleep", Area::sleep, Severity::suggestion,
                     "Your computer used " + Formatters::percent(12, 0) + " of its battery while asleep"}},
                   "heavy sleep");
    EXPECT_EQ(items[0].detail, "About " + Formatters::percent(1.5, 1) +
                                   " an hour, more than resting should take. History → Sleep shows what woke it.");
    // A span of no length has no hourly rate, so it must give no finding instead of dividing by 0.
    in.heavySleep->end = start;
    EXPECT_TRUE(Checkup::heavySleepItems(in).empty());
  }
  {
    CheckupInputs in;
    in.timeMachineStopped = CheckupInputs::BackupsStopped{12, calendar().date(2026, 3, 9, 23, 30)};
    auto items = Checkup::timeMachineItems(in, calendar());
    expectFindings(
        items, {{"timeMachine", Area::timeMachine, Severity::attention, "No backup has finished in 12 days"}},
        "time machine");
    EXPECT_EQ(items[0].detail,
              "Automatic backups are on, but none has finished since Mar 9, 2026. Connect the backup "
              "disk, or open the backup app to see why.");
    // The date is read in the calendar's zone: late evening in Berlin is the next morning in Tokyo.
    EXPECT_NE(Checkup::timeMachineItems(in, LocalCalendar("Asia/Tokyo"))[0].detail.find("Mar 10, 2026"),
              std::string::npos);
  }
  {
    CheckupInputs in;
    // Four apps are slower, but the title names the first three and, unlike the package list,
    // doesn't count the rest.
    in.slowerLaunches = {AppLaunchTimes{"a", "Alpha", 5, 3.0, 2.0}, AppLaunchTimes{"b", "Beta", 5, 4.0, 1.0},
                         AppLaunchTimes{"c", "Gamma", 5, 4.0, 1.0}, AppLaunchTimes{"d", "Delta", 5, 4.0, 1.0}};
    auto items = Checkup::slowerLaunches(in);
    expectFindings(
        items,
        {{"slowerLaunches", Area::launches, Severity::suggestion, "Slower to open lately: Alpha, Beta, and Gamma"}},
        "launches");
    EXPECT_EQ(items[0].detail, "Alpha takes " + Formatters::seconds(3.0) + " to open, against " +
                                   Formatters::seconds(2.0) +
                                   " before. A recent update or a crowded login can do that.");
    // The detail compares the first app with its earlier time. Without that time the whole finding
    // is dropped, though the other three still have theirs.
    in.slowerLaunches[0].earlier = std::nullopt;
    EXPECT_TRUE(Checkup::slowerLaunches(in).empty());
  }
}

// A gap counts only above 600 seconds: 600 gives none, 601 is returned as it is. A true last
// argument rules it out even at 5,000 seconds, as does a time before the boot.
TEST(Checkup, MissedAfterRestart) {
  const Date boot = dateFromReference(1000);
  auto after = [&](double s) { return dateFromReference(1000 + s); };
  EXPECT_EQ(Checkup::missedAfterRestart(boot, after(600), false), std::nullopt);
  EXPECT_EQ(Checkup::missedAfterRestart(boot, after(601), false), 601);
  EXPECT_EQ(Checkup::missedAfterRestart(boot, after(5000), true), std::nullopt);
  EXPECT_EQ(Checkup::missedAfterRestart(boot, after(-50), false), std::nullopt);
}

TEST(CheckupItem, RawValuesAndEquality) {
  EXPECT_EQ(CheckupItem::severityFromRaw(0), Severity::attention);
  EXPECT_EQ(CheckupItem::severityFromRaw(2), std::nullopt);
  // The smaller raw value ranks first, which matches attention coming before suggestion in the
  // checkup.
  EXPECT_LT(Severity::attention, Severity::suggestion);
  EXPECT_EQ(fromString<Area>("disk"), Area::disk);
  EXPECT_EQ(fromString<Area>("Disk"), std::nullopt);
  EXPECT_EQ(allCases<Area>().size(), 24u);

  const CheckupItem a{"disk", Area::disk, Severity::attention, "t", "d"};
  CheckupItem b = a;
  EXPECT_EQ(a, b);
  testing::expectEveryFieldCounts(a);
  b.severity = Severity::suggestion;
  EXPECT_NE(a, b);
}

}  // namespace checkup_tests
}  // namespace ombrelith::core
