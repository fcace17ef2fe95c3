/*
 * Pins the figures derived from a system sample and the JSON form the sample is stored in. Two
 * builders feed the tests: one sample with its optional parts filled in, and one derived from it
 * with those parts absent. The derived figures are checked at the edges of their thresholds. The
 * JSON tests encode a sample, compare exact text or decode it again, and then damage one value at
 * a time to see that decoding fails at the right path.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::core {
namespace system_sample_tests {

using namespace std::chrono_literals;
using Source = BatteryStats::PowerSource;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Every optional present, so every key is written.
SystemSample fullSample() {
  // The values are positional, so they must follow the declaration order of the fields; a field
  // inserted in the middle of a record shifts those after it. The extra nanosecond on the uptime
  // makes a round trip fail if durations are rounded to a coarser unit.
  return SystemSample{
      CPUStats{42.5, 30, 12.5, {80, 5.25}, {{"Performance", 0, {0}, 80}, {"Efficiency", 1, {1}, 5.25}},
               LoadAverage{2.5, 1.75, 1}},
      MemoryStats{17'179'869'184, 8'000'000'000, 5'000'000'000, 2'000'000'000, 1'000'000'000, 3'000'000'000,
                  123'456, MemoryPressure::warning, 37},
      DiskStats{{{"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "Macintosh HD", 494'384'795'648, 200'000'000'000},
                 {"/media/usb", "usb", 64'000'000'000, 1'000}},
                1'024.5, 2'048, DiskTotals{10, 20, 3, 4}, 12.5, 7},
      NetworkStats{1'500.25, 300, "en0"},
      GPUStats{"Mesa Intel Graphics", 12.5, 268'435'456},
      BatteryStats{76.5, true, Source::ac, 5400s, 321, 91.5, 0, 14.25, 96, 31.5, 20.5},
      SensorStats{{{"cpu", "CPU", 61.5}, {"gpu", "GPU", 50}},
                  {{0, 2'100, 1'200, 6'000}},
                  {{"aa:bb", "Magic Mouse", PeripheralBattery::Kind::mouse, 55}}},
      ThermalPressure::fair,
      std::chrono::hours(49) + 1ns,
  };
}

// Only what every sample must carry.
SystemSample minimalSample() {
  // Processor, memory, thermal state and uptime stay as in the full sample. Disk and network are
  // required too, so they are replaced by records with empty optional fields instead of being
  // reset.
  auto s = fullSample();
  s.disk = DiskStats{{}, 0, 0, std::nullopt, std::nullopt, std::nullopt};
  s.network = NetworkStats{0, 0, std::nullopt};
  s.gpu.reset();
  s.battery.reset();
  s.sensors.reset();
  return s;
}

TEST(SystemSample, DerivedProcessorAndMemoryFigures) {
  struct Case {
    double total;
    MetricStatus status;
    double idle;
  };
  // Both thresholds belong to the higher status: 85 is critical and 84.99 elevated, 50 is elevated
  // and 49.99 normal. Idle is 100 minus the total, held at zero from below but not capped above,
  // so 130 gives 0 and -20 gives 120. A NaN total must give a real 0, because a NaN result would
  // fail the comparison.
  for (const Case& c : {Case{85, MetricStatus::critical, 15}, Case{84.99, MetricStatus::elevated, 100 - 84.99},
                        Case{50, MetricStatus::elevated, 50}, Case{49.99, MetricStatus::normal, 100 - 49.99},
                        Case{30, MetricStatus::normal, 70}, Case{100, MetricStatus::critical, 0},
                        Case{130, MetricStatus::critical, 0}, Case{-20, MetricStatus::normal, 120},
                        Case{nan, MetricStatus::normal, 0}}) {
    CPUStats cpu{c.total, 0, 0, {}, {}, LoadAverage::zero()};
    EXPECT_EQ(cpu.status(), c.status) << c.total;
    EXPECT_DOUBLE_EQ(cpu.idlePercent(), c.idle) << c.total;
  }

  // A total of zero bytes must give a fraction of 0 instead of dividing 10 by 0. With a total of 5
  // the same 10 used bytes give 2.
  MemoryStats memory{0, 10, 0, 0, 0, 0, 0, MemoryPressure::normal, 50};
  EXPECT_EQ(memory.usedFraction(), 0);
  memory.totalBytes = 5;
  EXPECT_EQ(memory.usedFraction(), 2);  // not clamped
  // The memory still reports 10 of 5 bytes used here, so a normal status at normal pressure shows
  // that the status follows the pressure and not the fraction.
  for (auto [pressure, status] : {std::pair{MemoryPressure::normal, MetricStatus::normal},
                                  std::pair{MemoryPressure::warning, MetricStatus::elevated},
                                  std::pair{MemoryPressure::critical, MetricStatus::critical}}) {
    memory.pressure = pressure;
    EXPECT_EQ(memory.status(), status);
  }
  EXPECT_EQ(fromString<MemoryPressure>("critical"), MemoryPressure::critical);
  // Names must match exactly; a different capital or an empty text yields no value, not a default.
  EXPECT_EQ(fromString<MemoryPressure>("Critical"), std::nullopt);
  EXPECT_EQ(fromString<MemoryPressure>(""), std::nullopt);
}

TEST(SystemSample, DerivedDiskFigures) {
  // A volume with no capacity reports 0 free even though it claims 10 free bytes, which avoids a
  // division by zero; 25 of 100 gives 0.25.
  EXPECT_EQ((VolumeStats{"a", "a", 0, 10}).freeFraction(), 0);
  EXPECT_EQ((VolumeStats{"a", "a", 100, 25}).freeFraction(), 0.25);
  EXPECT_EQ(minimalSample().disk.bootVolume(), std::nullopt);
  EXPECT_EQ(fullSample().disk.bootVolume(), fullSample().disk.volumes.front());
}

TEST(SystemSample, BatteryStatus) {
  struct Case {
    Source source;
    double percent;
    bool charging;
    MetricStatus status;
  };
  // On mains power even 3 percent is normal. On battery, 10 is still critical and 20 still
  // elevated, while 10.5 and 20.5 fall into the next milder status. Charging does not lift 15
  // percent out of elevated while the source is the battery, and NaN counts as normal.
  const Case cases[] = {
      {Source::ac, 3, false, MetricStatus::normal},         {Source::battery, 10, false, MetricStatus::critical},
      {Source::battery, 10.5, false, MetricStatus::elevated}, {Source::battery, 20, false, MetricStatus::elevated},
      {Source::battery, 20.5, false, MetricStatus::normal},   {Source::battery, 15, true, MetricStatus::elevated},
      {Source::battery, nan, false, MetricStatus::normal},
  };
  for (const auto& c : cases) {
    BatteryStats b{c.percent, c.charging, c.source, {}, {}, {}, {}, {}, {}, {}, {}};
    EXPECT_EQ(b.status(), c.status) << toString(c.source) << " " << c.percent;
  }
}

TEST(SystemSample, SensorLookupAndThermalOrder) {
  // The two "cpu" entries sit behind another sensor and carry different values, so the lookup has
  // to pass over the first entry and then stop at 61 without reaching 70. It matches the first
  // text of an entry, not the second, which is why "CPU" finds nothing.
  const SensorStats sensors{{{"gpu", "GPU", 50}, {"cpu", "CPU", 61}, {"cpu", "CPU 2", 70}}, {}, {}};
  EXPECT_EQ(sensors.temperature("cpu"), 61);  // the first match only
  EXPECT_EQ(sensors.temperature("CPU"), std::nullopt);
  EXPECT_EQ((SensorStats{{{"gpu", "GPU", 50}}, {}, {}}).temperature("cpu"), std::nullopt);

  EXPECT_GT(ThermalPressure::serious, ThermalPressure::fair);
  EXPECT_GT(ThermalPressure::critical, ThermalPressure::serious);
  // The order is strict, so a state is not below itself.
  EXPECT_FALSE(ThermalPressure::nominal < ThermalPressure::nominal);
  EXPECT_EQ(rank(ThermalPressure::nominal), 0);
  EXPECT_EQ(rank(ThermalPressure::critical), 3);
  EXPECT_EQ(fromString<PeripheralBattery::Kind>("headphones"), std::nullopt);
  EXPECT_EQ(fromString<PeripheralBattery::Kind>("airPods"), PeripheralBattery::Kind::airPods);
}

TEST(SystemSample, EqualityAndHashCoverEveryField) {
  const std::hash<SystemSample> hash;
  EXPECT_EQ(fullSample(), fullSample());
  // The two samples are built separately, so the hash must depend on their contents. Unequal
  // samples below are not compared by hash, since different values may share one.
  EXPECT_EQ(hash(fullSample()), hash(fullSample()));
  auto later = fullSample();
  later.uptime += 1ns;  // durations are kept to the nanosecond
  EXPECT_NE(later, fullSample());
  auto volume = fullSample();
  volume.disk.volumes[0].freeBytes -= 1;  // same id, other free space
  EXPECT_NE(volume, fullSample());
}

TEST(SystemSample, JSONRoundTripAndAbsentParts) {
  for (const auto& sample : {fullSample(), minimalSample()}) {
    // Going through text, not just a JSON value, also tests that numbers survive being printed and
    // parsed.
    auto decoded = json::decodeText<SystemSample>(json::encodeText(sample));
    ASSERT_TRUE(decoded) << decoded.error().describe();
    EXPECT_EQ(*decoded, sample);
  }

  const auto minimal = json::encode(minimalSample());
  // Absent optional parts leave out their key instead of writing null. The exact texts below also
  // fix the order in which keys are written.
  for (const char* key : {"gpu", "battery", "sensors"}) EXPECT_FALSE(minimal.contains(key)) << key;
  EXPECT_EQ(json::dump(minimal["disk"]), R"({"volumes":[],"readBPS":0,"writeBPS":0})");
  EXPECT_EQ(json::dump(minimal["network"]), R"({"inBPS":0,"outBPS":0})");

  auto withNulls = minimal;
  // Reading is more lenient than writing: a null for an optional part decodes the same as a
  // missing key.
  for (const char* key : {"gpu", "battery", "sensors"}) withNulls[key] = nullptr;
  EXPECT_EQ(json::decode<SystemSample>(withNulls), minimalSample());

  const auto full = json::encode(fullSample());
  EXPECT_EQ(json::dump(full["disk"]["totals"]), R"({"bytesRead":10,"bytesWritten":20,"reads":3,"writes":4})");
  EXPECT_EQ(json::dump(json::encode(DiskTotals{10, 20, {}, {}})), R"({"bytesRead":10,"bytesWritten":20})");
  EXPECT_EQ(json::dump(json::encode(BatteryStats{50, false, Source::battery, {}, {}, {}, {}, {}, {}, {}, {}})),
            R"({"percent":50,"isCharging":false,"source":"battery"})");
  // 5400 s is 5.4e21 attoseconds, beyond the low 64 bits.
  EXPECT_EQ(json::dump(full["battery"]["timeRemaining"]), "[292,13550730476810928128]");
  // A duration is written as the high and low 64-bit halves of a 128-bit count of attoseconds.
  // Sixty seconds are 6e19, which is 3 times 2^64 plus 4659767778871345152.
  EXPECT_EQ(json::dump(json::encode(Duration(60s))), "[3,4659767778871345152]");
  EXPECT_EQ(json::dump(full["memory"]["pressure"]), R"("warning")");
  EXPECT_EQ(json::dump(full["thermal"]), R"("fair")");
  EXPECT_EQ(json::dump(full["sensors"]["peripherals"][0]["kind"]), R"("mouse")");
  EXPECT_EQ(json::dump(full["cpu"]["clusters"][1]),
            R"({"name":"Efficiency","level":1,"coreIndexes":[1],"percent":5.25})");
}

TEST(SystemSample, BadObjectsFailWhole) {
  // Each case pairs one change to a valid document with the path the decoder must report. A
  // missing key is reported under its own name, not its parent's, and list positions count from
  // zero, so volumes[1] is the second volume.
  struct Case {
    const char* what;
    std::function<void(json::Value&)> damage;
    const char* path;
  };
  const Case cases[] = {
      {"capitalised pressure", [](json::Value& v) { v["memory"]["pressure"] = "Warning"; }, "memory.pressure"},
      {"unknown pressure", [](json::Value& v) { v["memory"]["pressure"] = "high"; }, "memory.pressure"},
      {"no availableLevel", [](json::Value& v) { v["memory"].erase("availableLevel"); }, "memory.availableLevel"},
      {"negative byte count", [](json::Value& v) { v["memory"]["usedBytes"] = -1; }, "memory.usedBytes"},
      {"no outBPS", [](json::Value& v) { v["network"].erase("outBPS"); }, "network.outBPS"},
      {"text for a rate", [](json::Value& v) { v["disk"]["readBPS"] = "1"; }, "disk.readBPS"},
      {"volume without name", [](json::Value& v) { v["disk"]["volumes"][1].erase("name"); }, "disk.volumes[1].name"},
      {"totals without bytesRead", [](json::Value& v) { v["disk"]["totals"].erase("bytesRead"); },
       "disk.totals.bytesRead"},
      {"text for a cluster level", [](json::Value& v) { v["cpu"]["clusters"][0]["level"] = "0"; },
       "cpu.clusters[0].level"},
      {"load average without fifteen", [](json::Value& v) { v["cpu"]["loadAverage"].erase("fifteen"); },
       "cpu.loadAverage.fifteen"},
      {"core figure not a number", [](json::Value& v) { v["cpu"]["perCorePercent"][1] = "12"; },
       "cpu.perCorePercent[1]"},
      {"gpu without name", [](json::Value& v) { v["gpu"].erase("name"); }, "gpu.name"},
      {"capitalised power source", [](json::Value& v) { v["battery"]["source"] = "AC"; }, "battery.source"},
      {"number for isCharging", [](json::Value& v) { v["battery"]["isCharging"] = 1; }, "battery.isCharging"},
      {"bad timeRemaining", [](json::Value& v) { v["battery"]["timeRemaining"] = 5400; }, "battery.timeRemaining"},
      {"sensors without peripherals", [](json::Value& v) { v["sensors"].erase("peripherals"); },
       "sensors.peripherals"},
      {"unknown accessory kind", [](json::Value& v) { v["sensors"]["peripherals"][0]["kind"] = "headphones"; },
       "sensors.peripherals[0].kind"},
      {"fan id with a fraction", [](json::Value& v) { v["sensors"]["fans"][0]["id"] = 0.5; }, "sensors.fans[0].id"},
      {"unknown thermal state", [](json::Value& v) { v["thermal"] = "hot"; }, "thermal"},
      {"no uptime", [](json::Value& v) { v.erase("uptime"); }, "uptime"},
      {"no memory", [](json::Value& v) { v.erase("memory"); }, "memory"},
  };
  for (const auto& c : cases) {
    // A fresh document for each case keeps earlier damage from deciding a later result.
    auto v = json::encode(fullSample());
    c.damage(v);
    auto decoded = json::decode<SystemSample>(v);
    // This must stop the test on success, because the next line reads the error, which exists only
    // when decoding failed.
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_EQ(decoded.error().path, c.path) << c.what << ": " << decoded.error().describe();
  }

  // An empty accessory list is fine; unknown keys are ignored.
  auto v = json::encode(fullSample());
  // The key itself must still be there: erasing it is one of the failing cases above.
  v["sensors"]["peripherals"] = json::Value::array();
  v["cpu"]["futureKey"] = "x";
  auto decoded = json::decode<SystemSample>(v);
  ASSERT_TRUE(decoded) << decoded.error().describe();
  EXPECT_TRUE(decoded->sensors->peripherals.empty());
}

}  // namespace system_sample_tests
}  // namespace ombrelith::core
