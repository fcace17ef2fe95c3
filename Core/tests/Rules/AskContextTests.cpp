/*
 * Compares the text that describes the machine with lines built from the same formatters, so the
 * wording is fixed while numbers and dates follow the locale. A fixture supplies a fixed time in
 * Berlin and a desktop snapshot, which the tests with figures copy and change before passing it to
 * AskContext::describe. The tests cover the text without a snapshot, the full text line by line,
 * and the parts that come and go with batteries, temperatures and slowdown causes.
 */
#include <gtest/gtest.h>
#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Localized.h"
#include "Core/Rules/AskContext.h"

namespace ombrelith::core {
namespace ask_context_tests {

using std::chrono::minutes;
using std::chrono::seconds;

AppAggregate aggregate(const std::string& name, double cpu, std::uint64_t memory) {
  AppAggregate a;
  a.app = AppIdentity{"id." + name, name, std::nullopt, name, AppIdentity::Kind::app};
  a.cpuPercent = cpu;
  a.memoryBytes = memory;
  return a;
}

// The abbreviated date with the short time, in the locale's own words.
std::string dateAndTime(Date date, const char* zone) {
  // createDateTimeInstance hands over a new object, so the unique_ptr owns it and frees it.
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(currentLocaleName().c_str())));
  // The formatter takes ownership of the zone, so nothing here deletes it.
  format->adoptTimeZone(icu::TimeZone::createTimeZone(zone));
  icu::UnicodeString out;
  // ICU counts dates in milliseconds since 1970, hence the factor of 1,000 on the seconds.
  format->format(ReferenceClock::toUnixSeconds(date) * 1000.0, out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

SlowdownCause cause(const std::string& title, const std::string& detail) {
  SlowdownCause c;
  c.title = title;
  c.detail = detail;
  return c;
}

class AskContextTest : public ::testing::Test {
 protected:
  const LocalCalendar berlin{"Europe/Berlin"};
  const Date now = berlin.date(2026, 3, 9, 15, 4);
  std::string timeLine() const { return "Time now: " + dateAndTime(now, "Europe/Berlin") + "."; }

  // A desktop machine: no battery, no graphics reading, one volume.
  Snapshot desktop() const {
    SystemSample s;
    s.cpu.totalPercent = 37.4;
    // The text takes its core count from the length of this list: ten entries read as 10 cores.
    s.cpu.perCorePercent = std::vector<double>(10, 37.4);
    s.cpu.loadAverage = LoadAverage{2.25, 2, 1.5};
    s.memory.usedBytes = 12'000'000'000;
    s.memory.totalBytes = 17'179'869'184;
    s.memory.swapUsedBytes = 0;
    s.memory.pressure = MemoryPressure::warning;
    s.disk.volumes = {VolumeStats{"root", "Macintosh HD", 500'000'000'000, 120'000'000'000}};
    s.disk.readBPS = 1'500'000;
    s.disk.writeBPS = 250'000;
    s.network.inBPS = 80'000;
    s.network.outBPS = 12'000;
    // The GPU reading stands first, so the CPU temperature has to be found by its identity and not
    // its position. The 64.5 lies on a rounding edge and is expected as 65.
    s.sensors = SensorStats{{TemperatureReading{"gpu", "GPU", 50}, TemperatureReading{"cpu", "CPU", 64.5}}, {}, {}};
    s.thermal = ThermalPressure::fair;
    return Snapshot(now, seconds(1), s, {}, {});
  }
};

TEST_F(AskContextTest, WithoutASnapshotOnlyTwoLines) {
  // The cause passed here must not show up, because without figures the text ends after its second
  // line.
  const auto text = AskContext::describe(std::nullopt, {cause("Busy", "Very")}, now, berlin);
  EXPECT_EQ(text, timeLine() + "\nNo figures yet: Ombrelith has just started.");
}

TEST_F(AskContextTest, DescribesTheMachineLineByLine) {
  Snapshot snapshot = desktop();
  // CPU rises with the index while memory falls: App6 has 60 percent and 100 MB, App0 has 0
  // percent and 700 MB. Each list stops at six, so App0 is missing from the first and App6 from
  // the second.
  for (int i = 0; i < 7; ++i)
    snapshot.apps.push_back(aggregate("App" + std::to_string(i), 10.0 * i, 100'000'000ull * (7 - i)));

  const std::string expected =
      timeLine() + "\n" + "CPU: " + Formatters::percent(37.4, 0) + " of the whole computer (10 cores), load average " +
      Formatters::number(2.25, 1) + ".\n" + "Memory: " + Formatters::memory(12e9) + " used of " +
      Formatters::memory(17'179'869'184.0) + ", memory pressure warning, swap " + Formatters::memory(0.0) + ".\n" +
      "Startup disk: " + Formatters::bytes(120e9) + " free of " + Formatters::bytes(500e9) + "; reading " +
      Formatters::rate(1.5e6) + ", writing " + Formatters::rate(250e3) + ".\n" + "Network: receiving " +
      Formatters::rate(80e3) + ", sending " + Formatters::rate(12e3) + ".\n" +
      "Thermal pressure: fair, CPU 65 \u00B0C.\n" + "Busiest apps by CPU: App6 " + Formatters::percent(60, 1) +
      ", App5 " + Formatters::percent(50, 1) + ", App4 " + Formatters::percent(40, 1) + ", App3 " +
      Formatters::percent(30, 1) + ", App2 " + Formatters::percent(20, 1) + ", App1 " + Formatters::percent(10, 1) +
      ".\n" + "Largest apps by memory: App0 " + Formatters::memory(7e8) + ", App1 " + Formatters::memory(6e8) +
      ", App2 " + Formatters::memory(5e8) + ", App3 " + Formatters::memory(4e8) + ", App4 " + Formatters::memory(3e8) +
      ", App5 " + Formatters::memory(2e8) + ".\n" + "Slowdown check: nothing stands out.";
  const auto text = AskContext::describe(snapshot, {}, now, berlin);
  EXPECT_EQ(text, expected);
  // The lines are joined by breaks, with none after the last.
  EXPECT_NE(text.back(), '\n');
}

TEST_F(AskContextTest, OptionalLinesAndWords) {
  Snapshot snapshot = desktop();
  snapshot.system.disk.volumes.clear();
  snapshot.system.gpu = GPUStats{"GPU", 12.4, std::nullopt};
  BatteryStats battery;
  battery.percent = 81;
  battery.source = BatteryStats::PowerSource::ac;
  battery.isCharging = false;
  battery.timeRemaining = minutes(95);
  snapshot.system.battery = battery;
  // Index 1 is the CPU reading in desktop(); 64.49 rounds down to 64, where 64.5 gave 65.
  snapshot.system.sensors->temperatures[1].celsius = 64.49;
  snapshot.apps = {aggregate("Solo", 5, 10), aggregate("Duo", 1, 20)};
  // Five causes go in and four come out: the text must end with D, so E is cut.
  const std::vector<SlowdownCause> causes{cause("A", "a."), cause("B", "b."), cause("C", "c."), cause("D", "d."),
                                          cause("E", "e.")};

  const auto text = AskContext::describe(snapshot, causes, now, berlin);
  EXPECT_EQ(text.find("Startup disk:"), std::string::npos);
  EXPECT_NE(text.find("\nGPU: " + Formatters::percent(12.4, 0) + ".\n"), std::string::npos);
  EXPECT_NE(text.find("\nBattery: " + Formatters::percent(81, 0) + ", plugged in, about " +
                      Formatters::duration(minutes(95)) + " left.\n"),
            std::string::npos);
  EXPECT_NE(text.find("CPU 64 \u00B0C."), std::string::npos);
  EXPECT_NE(text.find("Busiest apps by CPU: Solo " + Formatters::percent(5, 1) + ", Duo " + Formatters::percent(1, 1) +
                      ".\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("\nSlowdown check, worst first:\n- A. a.\n- B. b.\n- C. c.\n- D. d."));

  // The battery was copied into the snapshot, so each change here needs the assignment again
  // before describe sees it.
  battery.source = BatteryStats::PowerSource::battery;
  battery.timeRemaining = std::nullopt;
  snapshot.system.battery = battery;
  // With only a GPU reading left, the thermal line ends after the pressure.
  snapshot.system.sensors->temperatures = {TemperatureReading{"gpu", "GPU", 50}};
  const auto onBattery = AskContext::describe(snapshot, {}, now, berlin);
  EXPECT_NE(onBattery.find("\nBattery: " + Formatters::percent(81, 0) + ", on battery.\n"), std::string::npos);
  EXPECT_NE(onBattery.find("\nThermal pressure: fair.\n"), std::string::npos);
  // On mains power isCharging decides the word: plugged in above, charging here.
  battery.source = BatteryStats::PowerSource::ac;
  battery.isCharging = true;
  snapshot.system.battery = battery;
  EXPECT_NE(AskContext::describe(snapshot, {}, now, berlin).find(", charging.\n"), std::string::npos);

  // A temperature that is no number still gives the text, without the part.
  snapshot.system.sensors->temperatures = {TemperatureReading{"cpu", "CPU", std::nan("")}};
  EXPECT_NE(AskContext::describe(snapshot, {}, now, berlin).find("\nThermal pressure: fair.\n"), std::string::npos);
}

}  // namespace ask_context_tests
}  // namespace ombrelith::core
