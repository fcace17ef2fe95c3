/*
 * Checks the CSV text RecordingCSV makes of a snapshot: the header, the whole-machine line, the
 * app lines with their choice and order, and the file name. The tests build snapshots by hand at
 * one fixed instant and pass the time zone in, so the machine's own zone can't change a result.
 * Lines are compared as whole texts where the exact format matters, and split back into cells
 * where only a column or the column count does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Export/RecordingCSV.h"

namespace ombrelith::exporting {
namespace recording_csv_tests {

// 2026-09-21 14:13:20 UTC.
const core::Date recordingInstant = core::dateFromReference(1'790'000'000 - core::ReferenceClock::unixOffset);
// Has a calendar of its own, so it doesn't follow the system's zone; its times end in "Z".
const InternetDateFormatter recordingUTC{core::LocalCalendar("UTC")};

core::AppAggregate recordingApp(std::string name, double cpu, std::optional<std::string> bundleID = std::nullopt) {
  core::AppAggregate app;
  // Must come before the moves below, since it still reads both `name` and `bundleID`. An app
  // without a bundle ID called "Terminal" gets the id "exe:Terminal".
  app.app.id = bundleID.value_or("exe:" + name);
  app.app.name = std::move(name);
  app.app.bundleID = std::move(bundleID);
  app.cpuPercent = cpu;
  return app;
}

core::Snapshot recordingSnapshot(std::vector<core::AppAggregate> apps) {
  core::Snapshot snapshot;
  snapshot.at = recordingInstant;
  snapshot.apps = std::move(apps);
  return snapshot;
}

// Splits at commas outside quotes and leaves the quotes in the cells. A doubled quote flips
// `quoted` twice and so changes nothing: "a ""b"", c" stays one cell.
std::vector<std::string> recordingCells(const std::string& line) {
  // Starts with one empty cell, so a line with n separating commas gives n + 1 cells, empty ones
  // at the end included.
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted)
      cells.emplace_back();
    else
      cells.back() += c;
  }
  return cells;
}

std::vector<std::string> recordingAppNames(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (std::size_t i = 1; i < lines.size(); ++i) names.push_back(recordingCells(lines[i])[1]);
  return names;
}

TEST(RecordingCSV, HeaderNamesEveryColumnWithItsUnit) {
  EXPECT_EQ(RecordingCSV::header(),
            "Time,App,App ID,CPU (%),Memory (bytes),Power (mW),Disk read (bytes/s),Disk write (bytes/s),"
            "Network in (bytes/s),Network out (bytes/s),GPU (%),Energy Impact,CPU temperature (°C),"
            "GPU temperature (°C),Fan (rpm),Thermal pressure (0 nominal to 3 critical),Battery level (%),"
            "Memory pressure (%),Swap used (bytes),Free space on the system disk (bytes),On battery (1 or 0),"
            "Power draw of the whole computer (mW),Battery temperature while charging (°C),"
            "Battery temperature while not charging (°C)");
  // Three leading columns and 21 metrics make 24.
  EXPECT_EQ(recordingCells(RecordingCSV::header()).size(), RecordingCSV::columnCount);
}

TEST(RecordingCSV, WholeMachineLineLeavesAbsentAndNonFiniteFiguresEmpty) {
  core::Snapshot bare = recordingSnapshot({});
  bare.system.cpu.totalPercent = 12.25;
  bare.system.memory.usedBytes = 16ull << 30;
  // The column holds the part that is not available: 100 - 40 is the 60 expected below.
  bare.system.memory.availableLevel = 40;
  bare.system.disk.readBPS = std::numeric_limits<double>::quiet_NaN();
  bare.system.disk.writeBPS = std::numeric_limits<double>::infinity();
  bare.system.network.inBPS = 1.0 / 3.0;
  // Negative zero must be written as "0", without its sign.
  bare.system.network.outBPS = -0.0;
  bare.system.thermal = core::ThermalPressure::serious;

  core::Snapshot onBattery = bare;
  core::BatteryStats battery;
  battery.percent = 81;
  battery.source = core::BatteryStats::PowerSource::battery;
  battery.powerDrawWatts = 7.5;
  battery.temperatureCelsius = 31.5;
  onBattery.system.battery = battery;
  // Keeps the 7.5 W draw of the copy, yet 20000 mW is expected: on external power the system load
  // is the figure used. Charging also moves the 31.5 °C to the other battery temperature column.
  core::Snapshot pluggedIn = onBattery;
  pluggedIn.system.battery->source = core::BatteryStats::PowerSource::ac;
  pluggedIn.system.battery->isCharging = true;
  pluggedIn.system.battery->systemLoadWatts = 20;

  struct Case {
    const char* name;
    core::Snapshot snapshot;
    std::string line;
  };
  // Runs from the time to the thermal pressure, where `serious` is 2; each case goes on from the
  // battery level.
  const std::string common = "2026-09-21T14:13:20Z,All apps,,12.250,17179869184,,,,0.333,0,,,,,,2,";
  const std::vector<Case> cases{
      {"no battery, no GPU, no sensors, no apps' energy", bare, common + ",60,0,,,,,"},
      {"on battery", onBattery, common + "81,60,0,,1,7500,,31.500"},
      {"on external power, charging", pluggedIn, common + "81,60,0,,0,20000,31.500,"},
  };
  for (const auto& c : cases) {
    const auto lines = RecordingCSV::rows(c.snapshot, recordingUTC);
    ASSERT_EQ(lines.size(), 1u) << c.name;  // no apps: the whole-machine line alone
    EXPECT_EQ(lines[0], c.line) << c.name;
    EXPECT_EQ(recordingCells(lines[0]).size(), RecordingCSV::columnCount) << c.name;
  }
}

TEST(RecordingCSV, AppLinesCarryTheAppsNineFiguresQuotedNamesAndTheBlocksTime) {
  auto quoted = recordingApp("Say \"hi\", then\nleave", 50.5, "org.example.Say");
  quoted.memoryBytes = 16ull << 30;
  quoted.energyMW = 120;
  quoted.diskReadBPS = 2048;
  quoted.netInBPS = 10;
  // Not a number, so the cell must be empty, just like an absent figure.
  quoted.gpuPercent = std::numeric_limits<double>::quiet_NaN();
  auto plain = recordingApp("Terminal", 3);  // no bundle id, missing rates
  const auto lines =
      RecordingCSV::rows(recordingSnapshot({plain, quoted}), InternetDateFormatter(core::LocalCalendar("Etc/GMT-2")));
  // The whole machine and two apps. The app at 50.5% comes first although it was passed second.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1],
            "2026-09-21T16:13:20+02:00,\"Say \"\"hi\"\", then\nleave\",org.example.Say,50.500,17179869184,120,2048,0,"
            "10,,,,,,,,,,,,,,,");
  // Memory and disk rates are plain numbers and show 0 when never set; energy and network rates
  // are optional and stay empty.
  EXPECT_EQ(lines[2], "2026-09-21T16:13:20+02:00,Terminal,,3,0,,0,0,,,,,,,,,,,,,,,,");
  for (const auto& line : lines) {
    EXPECT_EQ(recordingCells(line)[0], "2026-09-21T16:13:20+02:00");
    EXPECT_EQ(recordingCells(line).size(), RecordingCSV::columnCount);
  }
  // The 21 metrics less an app's nine leave 12 machine-only cells, each an empty one after its
  // comma.
  EXPECT_TRUE(lines[2].ends_with(std::string(12, ',')));
}

TEST(RecordingCSV, ANameASpreadsheetWouldRunIsWrittenAsText) {
  const auto lines =
      RecordingCSV::rows(recordingSnapshot({recordingApp("=HYPERLINK(\"http://x\")", -0.0)}), recordingUTC);
  ASSERT_EQ(lines.size(), 2u);
  // The apostrophe goes before the equals sign, inside the quotes that the name's own quotes make
  // necessary.
  EXPECT_EQ(recordingCells(lines[1])[1], "\"'=HYPERLINK(\"\"http://x\"\")\"");
  EXPECT_EQ(recordingCells(lines[1])[3], "0");  // figures are numbers, never guarded
}

TEST(RecordingCSV, TheTwentyBusiestAndEveryAppWithTrafficGetALineInRankedOrder) {
  std::vector<core::AppAggregate> apps;
  // App 1 gets 30%, App 30 gets 1%, so the number in the name is also the rank.
  for (int i = 1; i <= 30; ++i) apps.push_back(recordingApp("App " + std::to_string(i), 31 - i));
  apps[24].cpuPercent = 0;
  apps[24].diskWriteBPS = 1;  // 25th, idle but writing
  apps[26].netOutBPS = 5;     // 27th, missing inbound rate counts as 0
  apps[28].netInBPS = 0;      // 29th, zero traffic: no line
  // Reversed so that the expected order can only come from the ranking, not from the order given.
  std::reverse(apps.begin(), apps.end());

  const auto names = recordingAppNames(RecordingCSV::rows(recordingSnapshot(apps), recordingUTC));
  std::vector<std::string> expected;
  for (int i = 1; i <= 20; ++i) expected.push_back("App " + std::to_string(i));
  // Apps 21 to 24, 26 and 28 to 30 are past the 20th place without traffic and get no line.
  expected.push_back("App 27");  // 4% outranks the 25th's 0%
  expected.push_back("App 25");
  EXPECT_EQ(names, expected);

  // Equal figures go by name as people read it: "App 2" before "App 10".
  const auto tied = recordingAppNames(RecordingCSV::rows(
      recordingSnapshot({recordingApp("App 10", 5), recordingApp("app 2", 5), recordingApp("Zed", 6)}), recordingUTC));
  EXPECT_EQ(tied, (std::vector<std::string>{"Zed", "app 2", "App 10"}));
}

TEST(RecordingCSV, FileNameUsesTheLocalDayAndA24HourTime) {
  struct Case {
    const char* zone;
    core::Date at;
    const char* name;
  };
  // Kiritimati is 14 hours ahead, so 14:13 UTC is 04:13 on the next day. Ten hours later it is
  // 00:13 UTC on the 22nd, still 20:13 on the 21st in New York, four hours behind in September.
  const std::vector<Case> cases{
      {"UTC", recordingInstant, "Ombrelith Recording 2026-09-21 at 14.13.csv"},
      {"Pacific/Kiritimati", recordingInstant, "Ombrelith Recording 2026-09-22 at 04.13.csv"},
      {"America/New_York", recordingInstant + std::chrono::hours(10), "Ombrelith Recording 2026-09-21 at 20.13.csv"},
  };
  // A 12-hour locale and locales with their own digits name the file alike.
  for (const char* locale : {"en_US", "ar_EG", "fa_IR", "hi_IN@numbers=deva"})
    for (const auto& c : cases)
      EXPECT_EQ(RecordingCSV::fileName(c.at, core::LocalCalendar(c.zone, locale)), c.name) << c.zone << " " << locale;
}

}  // namespace recording_csv_tests
}  // namespace ombrelith::exporting
