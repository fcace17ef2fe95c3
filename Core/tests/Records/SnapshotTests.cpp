/*
 * Checks the records that describe one moment of the machine: process readings, app and process
 * figures, and the snapshot that holds them. One fixture snapshot feeds the JSON tests, the
 * lookups by metric and the ranking; tests that need a variation change a fresh copy. The JSON
 * part fixes key order, omitted values, defaults and the path reported for a bad field. The rest
 * fixes how a single number is derived for a metric, when it is absent, and how apps are sorted by
 * such numbers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/NameOrder.h"
#include "Core/Records/ProcessReading.h"
#include "Core/Records/Snapshot.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace snapshot_tests {

using namespace std::chrono_literals;
using Kind = AppIdentity::Kind;
using Source = BatteryStats::PowerSource;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The arguments are the figures that ranking and totals depend on. The rest is constant, with both
// network figures left absent.
AppAggregate aggregate(std::string id, std::string name, double cpu, std::optional<double> gpu = std::nullopt,
                       std::optional<double> energyMW = std::nullopt,
                       std::optional<double> energyImpact = std::nullopt) {
  return AppAggregate{AppIdentity{std::move(id), std::move(name), std::nullopt, "app", Kind::app},
                      2, cpu, 1'000, energyMW, 10, 20, std::nullopt, std::nullopt, gpu, energyImpact};
}

std::vector<std::string> ids(const std::vector<AppAggregate>& apps) {
  std::vector<std::string> out;
  for (const auto& a : apps) out.push_back(a.app.id);
  return out;
}

// Figures differ from one another so that a lookup reading the wrong field is noticed. The GPU
// sensor stands before the CPU one and the slower fan before the faster, so taking the first entry
// would give a wrong answer.
SystemSample system() {
  return SystemSample{
      CPUStats{42.5, 30, 12.5, {80, 5}, {}, LoadAverage{1, 2, 3}},
      MemoryStats{16'000, 9'000, 5'000, 2'000, 2'000, 3'000, 777, MemoryPressure::normal, 40},
      DiskStats{{{"boot", "Macintosh HD", 1'000, 250}, {"data", "Data", 5'000, 4'000}}, 1'024, 2'048, {}, {}, {}},
      NetworkStats{1'500, 300, "en0"},
      GPUStats{"GPU", 12.5, std::nullopt},
      BatteryStats{76.5, false, Source::battery, std::nullopt, 12, 95, 7.5, std::nullopt, std::nullopt, 33,
                   std::nullopt},
      SensorStats{{{"gpu", "GPU", 50}, {"cpu", "CPU", 61}}, {{0, 1'800, {}, {}}, {1, 2'400, {}, {}}}, {}},
      ThermalPressure::serious,
      3600s,
  };
}

// Carries a process count of 250 with a single listed process, and three system pids, to show that
// the count is independent of the list and that the pids are not encoded.
Snapshot snapshot() {
  return Snapshot(dateFromReference(787000000.5), 1500ms, system(),
                  {aggregate("a", "Alpha", 10, std::nullopt, 100, 2.5), aggregate("b", "Beta", 20, 3, 50),
                   aggregate("c", "Gamma", 5)},
                  {ProcessSample{101, "a", "alpha", 10, 1'000, 1, 2, 100, 5, 6, std::nullopt, 2.5}}, 250,
                  {1, 2, 3});
}

ProcessReading reading() {
  ProcessReading r{4242,  1, 501,  "node", std::nullopt, dateFromReference(787000000.25), 1500ms, 150'000'000, 4'096,
                   8'192, 0, true, 17};
  // Set after construction, as the list of initializers above ends before this field.
  r.childCPUTime = 250ms;
  return r;
}

// ---- Process readings: the helper's reply ------------------------------------------------------

TEST(ProcessReading, WritesFourteenKeysInOrder) {
  // Key order is part of the check because whole texts are compared. A duration is written as two
  // integers that together count attoseconds: 1500 ms is 1.5e18, all of it in the second integer,
  // so the first is not whole seconds. The absent executable path leaves out its key.
  EXPECT_EQ(json::encodeText(reading()),
            R"({"pid":4242,"parentPID":1,"uid":501,"name":"node","startTime":787000000.25,)"
            R"("cpuTime":[0,1500000000000000000],"footprintBytes":150000000,"diskReadBytes":4096,)"
            R"("diskWriteBytes":8192,"energyNJ":0,"isComplete":true,"wakeups":17,)"
            R"("childCPUTime":[0,250000000000000000]})");
  // An incomplete reading still carries every counter, at zero.
  const ProcessReading incomplete{7, 1, 0, "kthreadd", "/usr/bin/x", dateFromReference(1), {}, 0, 0, 0, 0, false, 0};
  EXPECT_EQ(json::encodeText(incomplete),
            R"({"pid":7,"parentPID":1,"uid":0,"name":"kthreadd","executablePath":"/usr/bin/x","startTime":1,)"
            R"("cpuTime":[0,0],"footprintBytes":0,"diskReadBytes":0,"diskWriteBytes":0,"energyNJ":0,)"
            R"("isComplete":false,"wakeups":0,"childCPUTime":[0,0]})");
  const std::vector<ProcessReading> reply{reading(), incomplete};
  EXPECT_EQ(json::decodeText<std::vector<ProcessReading>>(json::encodeText(reply)), reply);
  // An older helper's reply has no children's time: it reads as none.
  auto older = json::encode(reading());
  // Builds the older form from the current one by removing the key, so the rest of the object
  // stays valid.
  older.erase("childCPUTime");
  auto withoutChildren = reading();
  withoutChildren.childCPUTime = {};
  EXPECT_EQ(json::decode<ProcessReading>(older), withoutChildren);
  // The shared helper checks that a difference in a field makes two readings unequal.
  testing::expectEveryFieldCounts(reading());
  EXPECT_EQ(reading().id(), 4242);
}

// ---- Coding of every record of this header ----------------------------------------------------

TEST(Snapshot, JSONRoundTripDropsSystemPIDs) {
  const auto original = snapshot();
  auto decoded = json::decodeText<Snapshot>(json::encodeText(original));
  // Stops with the decoder's own description; the lines below dereference the result.
  ASSERT_TRUE(decoded) << decoded.error().describe();
  EXPECT_TRUE(decoded->systemPIDs.empty());
  EXPECT_NE(*decoded, original);  // only because the ids stayed behind
  // Clearing the ids in a copy of the original shows that nothing else was lost on the way.
  auto withoutPIDs = original;
  withoutPIDs.systemPIDs.clear();
  EXPECT_EQ(*decoded, withoutPIDs);
  // Equal snapshots must have equal hashes, including one that has been through JSON.
  EXPECT_EQ(std::hash<Snapshot>{}(*decoded), std::hash<Snapshot>{}(withoutPIDs));

  const auto v = json::encode(original);
  std::vector<std::string> keys;
  for (const auto& [key, value] : v.items()) keys.push_back(key);
  // Fixes the order of the top-level keys, and shows that the system pids have none.
  EXPECT_EQ(keys, (std::vector<std::string>{"at", "interval", "system", "apps", "processes", "processCount"}));
  EXPECT_EQ(json::dump(v["interval"]), "[0,1500000000000000000]");
  // The process has no GPU figure, so that key is missing here and not written as null.
  EXPECT_EQ(json::dump(v["processes"][0]),
            R"({"pid":101,"app":"a","name":"alpha","cpuPercent":10,"footprintBytes":1000,"diskReadBPS":1,)"
            R"("diskWriteBPS":2,"energyMW":100,"netInBPS":5,"netOutBPS":6,"energyImpact":2.5})");
  // The third app has none of the optional figures, which shows the shortest form an app takes.
  EXPECT_EQ(json::dump(v["apps"][2]),
            R"({"app":{"id":"c","name":"Gamma","iconKey":"app","kind":"app"},"processCount":2,"cpuPercent":5,)"
            R"("memoryBytes":1000,"diskReadBPS":10,"diskWriteBPS":20})");
}

TEST(Snapshot, ProcessCountDefaultsToTheProcessList) {
  auto v = json::encode(snapshot());
  EXPECT_EQ(json::decode<Snapshot>(v)->processCount, 250);  // stands even when it differs from the list
  // A missing count and, further down, a null one are treated alike: both fall back to the length
  // of the process list, which is 1 here. The constructor applies the same default.
  v.erase("processCount");
  EXPECT_EQ(json::decode<Snapshot>(v)->processCount, 1);
  v["processCount"] = nullptr;
  EXPECT_EQ(json::decode<Snapshot>(v)->processCount, 1);
  EXPECT_EQ(Snapshot(dateFromReference(0), 1s, system(), {}, {}).processCount, 0);
}

TEST(Snapshot, BadObjectsFailWhole) {
  // Each row spoils one thing in a valid object and names the path the error must report. The
  // callback edits the JSON in place.
  struct Case {
    const char* what;
    std::function<void(json::Value&)> damage;
    const char* path;
  };
  // Values of a wrong type are refused, not converted: "250" is no count and 1.5 no interval. The
  // pid row uses 2 to the power of 32, which would turn into 0 if it were cut to 32 bits. Paths
  // show the index of the list element, as in apps[1].app.
  const Case cases[] = {
      {"no at", [](json::Value& v) { v.erase("at"); }, "at"},
      {"text date", [](json::Value& v) { v["at"] = "787000000"; }, "at"},
      {"seconds for an interval", [](json::Value& v) { v["interval"] = 1.5; }, "interval"},
      {"no apps", [](json::Value& v) { v.erase("apps"); }, "apps"},
      {"bad system", [](json::Value& v) { v["system"]["thermal"] = "Serious"; }, "system.thermal"},
      {"text count", [](json::Value& v) { v["processCount"] = "250"; }, "processCount"},
      {"app without identity", [](json::Value& v) { v["apps"][1].erase("app"); }, "apps[1].app"},
      {"unknown app kind", [](json::Value& v) { v["apps"][0]["app"]["kind"] = "daemon"; }, "apps[0].app.kind"},
      {"text memory", [](json::Value& v) { v["apps"][0]["memoryBytes"] = "1"; }, "apps[0].memoryBytes"},
      {"text energy", [](json::Value& v) { v["apps"][0]["energyMW"] = "100"; }, "apps[0].energyMW"},
      {"process without name", [](json::Value& v) { v["processes"][0].erase("name"); }, "processes[0].name"},
      {"pid beyond 32 bits", [](json::Value& v) { v["processes"][0]["pid"] = 4294967296LL; }, "processes[0].pid"},
      {"app id as a number", [](json::Value& v) { v["processes"][0]["app"] = 1; }, "processes[0].app"},
  };
  for (const auto& c : cases) {
    // Encoded anew for each row, so one row's damage does not carry over to the next.
    auto v = json::encode(snapshot());
    c.damage(v);
    auto decoded = json::decode<Snapshot>(v);
    // Must stop here on an unexpected success, because the next line reads the error.
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_EQ(decoded.error().path, c.path) << c.what << ": " << decoded.error().describe();
  }

  // The same scheme for a single reading, whose paths are bare key names. The counters are
  // required, so a missing one fails instead of reading as zero.
  const Case readingCases[] = {
      {"no pid", [](json::Value& v) { v.erase("pid"); }, "pid"},
      {"negative uid", [](json::Value& v) { v["uid"] = -1; }, "uid"},
      {"null name", [](json::Value& v) { v["name"] = nullptr; }, "name"},
      {"numeric path", [](json::Value& v) { v["executablePath"] = 3; }, "executablePath"},
      {"cpuTime of one integer", [](json::Value& v) { v["cpuTime"] = json::Value::array({1}); }, "cpuTime"},
      {"text isComplete", [](json::Value& v) { v["isComplete"] = "true"; }, "isComplete"},
      {"no wakeups", [](json::Value& v) { v.erase("wakeups"); }, "wakeups"},
      {"text childCPUTime", [](json::Value& v) { v["childCPUTime"] = "1"; }, "childCPUTime"},
  };
  for (const auto& c : readingCases) {
    // The damage is applied to a fresh encoding here as well.
    auto v = json::encode(reading());
    c.damage(v);
    auto decoded = json::decode<ProcessReading>(v);
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_EQ(decoded.error().path, c.path) << c.what << ": " << decoded.error().describe();
  }
}

// ---- Figures by metric ----------------------------------------------------------------------------

TEST(Snapshot, RecordValuesByMetric) {
  // The gaps complement those of the app below: the process has received traffic and GPU but no
  // sent traffic or energy, the app the reverse. Reading a neighbouring field by mistake would
  // therefore show up.
  const ProcessSample process{1, "a", "a", 12.5, 4'096, 1, 2, std::nullopt, 5, std::nullopt, 7, std::nullopt};
  const AppAggregate app{AppIdentity::other("a"), 3, 12.5, 4'096, 100, 1, 2, std::nullopt, 6, std::nullopt, 1.5};
  struct Case {
    Metric metric;
    std::optional<double> process;
    std::optional<double> app;
  };
  const Case cases[] = {
      {Metric::cpu, 12.5, 12.5},        {Metric::memory, 4096, 4096},       {Metric::energy, std::nullopt, 100},
      {Metric::diskRead, 1, 1},         {Metric::diskWrite, 2, 2},          {Metric::netIn, 5, std::nullopt},
      {Metric::netOut, std::nullopt, 6}, {Metric::gpu, 7, std::nullopt},    {Metric::energyImpact, std::nullopt, 1.5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(process.value(c.metric), c.process) << toString(c.metric);
    EXPECT_EQ(app.value(c.metric), c.app) << toString(c.metric);
  }
  // Whole-machine metrics have no figure per process or app. The result must be absent, not 0,
  // which would read as a measurement.
  for (Metric m : allCases<Metric>()) {
    if (!isSystemOnly(m)) continue;
    EXPECT_EQ(process.value(m), std::nullopt) << toString(m);
    EXPECT_EQ(app.value(m), std::nullopt) << toString(m);
  }

  // Both directions are replaced, so passing an absent value clears the old 5 and does not keep
  // it.
  const auto changed = process.withNetwork(std::nullopt, 9);
  EXPECT_EQ(changed.netInBPS, std::nullopt);
  EXPECT_EQ(changed.netOutBPS, 9);
  // Putting the old figures back gives the original again, which shows that the other fields were
  // carried along.
  EXPECT_EQ(changed.withNetwork(5, std::nullopt), process);
}

TEST(Snapshot, SystemValueForEveryMetric) {
  const auto s = snapshot();
  struct Case {
    Metric metric;
    std::optional<double> expected;
  };
  // Some values are derived. Energy is 100 + 50 from two apps, the third having none. Memory
  // pressure is 100 minus the available level of 40. Power draw is 7.5 W as 7,500 mW. The CPU
  // temperature is found by sensor, the fan speed is the highest one, and thermal pressure is the
  // position of its case. The battery temperature goes to one of two metrics, depending on
  // charging.
  const Case cases[] = {
      {Metric::cpu, 42.5},
      {Metric::memory, 9'000},
      {Metric::energy, 150},  // summed over the apps that have it
      {Metric::diskRead, 1'024},
      {Metric::diskWrite, 2'048},
      {Metric::netIn, 1'500},
      {Metric::netOut, 300},
      {Metric::gpu, 12.5},
      {Metric::energyImpact, 2.5},
      {Metric::cpuTemperature, 61},
      {Metric::gpuTemperature, 50},
      {Metric::fanSpeed, 2'400},
      {Metric::thermalPressure, 2},
      {Metric::batteryLevel, 76.5},
      {Metric::memoryPressure, 60},
      {Metric::swapUsed, 777},
      {Metric::diskFree, 250},  // the first volume only
      {Metric::onBattery, 1},
      {Metric::powerDraw, 7'500},  // no system-load figure, on battery
      {Metric::batteryTempCharging, std::nullopt},
      {Metric::batteryTempInUse, 33},
  };
  // Keeps the table complete: a new metric fails here until it has a row.
  ASSERT_EQ(std::size(cases), allCases<Metric>().size());
  for (const auto& c : cases) EXPECT_EQ(s.systemValue(c.metric), c.expected) << toString(c.metric);
}

TEST(Snapshot, SystemValueWhenPartsAreMissingOrAtTheirEdges) {
  // Removes the optional parts and empties the lists, so the metrics drawn from them have nothing
  // to read.
  auto bare = snapshot();
  bare.apps.clear();
  bare.system.gpu.reset();
  bare.system.battery.reset();
  bare.system.sensors.reset();
  bare.system.disk.volumes.clear();
  for (Metric m : {Metric::energy, Metric::energyImpact, Metric::gpu, Metric::cpuTemperature, Metric::gpuTemperature,
                   Metric::fanSpeed, Metric::batteryLevel, Metric::diskFree, Metric::onBattery, Metric::powerDraw,
                   Metric::batteryTempCharging, Metric::batteryTempInUse})
    EXPECT_EQ(bare.systemValue(m), std::nullopt) << toString(m);

  auto noEnergy = snapshot();
  // An app is present, but none has an energy figure. A sum started at zero would report a false
  // 0.
  noEnergy.apps = {aggregate("x", "X", 1)};
  EXPECT_EQ(noEnergy.systemValue(Metric::energy), std::nullopt);  // absent, not 0
  EXPECT_EQ(noEnergy.totalEnergyImpact(), std::nullopt);

  auto s = snapshot();
  // The result is 100 minus the level, held between 0 and 100: a level of 130 gives 0 and not -30,
  // and -5 gives 100 and not 105.
  for (auto [level, pressure] : {std::pair{130, 0.0}, std::pair{-5, 100.0}, std::pair{40, 60.0}}) {
    s.system.memory.availableLevel = level;
    EXPECT_EQ(s.systemValue(Metric::memoryPressure), pressure) << level;
  }

  // The sensors are still there but list no fans, which must give an absent value and not a
  // maximum of nothing.
  s.system.sensors->fans.clear();
  EXPECT_EQ(s.systemValue(Metric::fanSpeed), std::nullopt);
  // The NaN fan comes first. A maximum seeded with it would keep it, because no comparison with
  // NaN succeeds, so the reading has to be skipped.
  s.system.sensors->fans = {{0, nan, {}, {}}, {1, 900, {}, {}}};
  EXPECT_EQ(s.systemValue(Metric::fanSpeed), 900);

  // A reference into the snapshot: the steps below change it in turn, and each builds on the state
  // the previous ones left.
  auto& battery = *s.system.battery;
  battery.source = Source::ac;
  battery.systemLoadWatts = 12.5;
  // On mains power the system load is used, turned from watts into milliwatts: 12.5 becomes
  // 12,500.
  EXPECT_EQ(s.systemValue(Metric::powerDraw), 12'500);
  EXPECT_EQ(s.systemValue(Metric::onBattery), 0);
  battery.systemLoadWatts.reset();
  EXPECT_EQ(s.systemValue(Metric::powerDraw), std::nullopt);  // a battery figure alone does not count on AC
  battery.source = Source::battery;
  // Now neither figure is left, so being on battery does not help either.
  battery.powerDrawWatts.reset();
  EXPECT_EQ(s.systemValue(Metric::powerDraw), std::nullopt);

  // The same 33 degrees move from one metric to the other. The power source is still the battery,
  // so the charging flag alone decides.
  battery.isCharging = true;
  EXPECT_EQ(s.systemValue(Metric::batteryTempCharging), 33);
  EXPECT_EQ(s.systemValue(Metric::batteryTempInUse), std::nullopt);
  battery.temperatureCelsius.reset();
  EXPECT_EQ(s.systemValue(Metric::batteryTempCharging), std::nullopt);

  s.system.thermal = ThermalPressure::nominal;
  // The lowest level is a real reading and gives 0, not an absent value.
  EXPECT_EQ(s.systemValue(Metric::thermalPressure), 0);
}

// ---- Ranking -------------------------------------------------------------------------------------

TEST(Snapshot, NamesOrderLikeTheFinder) {
  // Runs of digits compare as numbers, so 2 comes before 10 although the character "1" sorts
  // before "2".
  EXPECT_TRUE(nameLess("App 2", "App 10"));
  EXPECT_FALSE(nameLess("App 10", "App 2"));
  EXPECT_TRUE(nameLess("alpha", "Beta"));
  EXPECT_EQ(compareNames("Safari", "Safari"), 0);
  EXPECT_NE(compareNames("\xff", "a"), 0);  // invalid UTF-8 still orders

  // Letter case tells otherwise equal names apart, although it does not outweigh the letters:
  // "alpha" came before "Beta" above.
  EXPECT_NE(compareNames("Web", "web"), 0);
  EXPECT_EQ(compareNamesIgnoringCase("Web", "web"), 0);
  EXPECT_TRUE(nameLessIgnoringCase("web 2", "Web 10"));
  EXPECT_NE(compareNamesIgnoringCase("resume", "r\u00e9sum\u00e9"), 0);  // accents still count
}

TEST(Snapshot, RankingOrdersByFigureThenName) {
  // Ranking takes the figure from a function, so the same sort serves any metric.
  const auto byGPU = [](const AppAggregate& a) { return a.value(Metric::gpu); };
  const auto byCPU = [](const AppAggregate& a) { return a.value(Metric::cpu); };
  struct Case {
    const char* what;
    std::vector<AppAggregate> apps;
    std::function<std::optional<double>(const AppAggregate&)> key;
    std::vector<std::string> expected;
  };
  // Names are chosen against the expected order, so that sorting by name alone would fail: in the
  // row on absent values the app without a figure is called A yet comes last. Equal figures go by
  // name, ignoring letter case, and then by id. NaN and absent form one group at the end, again in
  // name order.
  const Case cases[] = {
      {"largest first", {aggregate("a", "A", 1), aggregate("b", "B", 30), aggregate("c", "C", 2)}, byCPU,
       {"b", "c", "a"}},
      {"equal figures in numeric name order", {aggregate("ten", "App 10", 5), aggregate("two", "App 2", 5)}, byCPU,
       {"two", "ten"}},
      {"same names by id", {aggregate("z", "Same", 5), aggregate("m", "Same", 5)}, byCPU, {"m", "z"}},
      {"names apart only in letter case by id", {aggregate("z", "web", 5), aggregate("m", "Web", 5)}, byCPU,
       {"m", "z"}},
      {"absent after zero",
       {aggregate("none", "A", 50), aggregate("zero", "Z", 50, 0.0), aggregate("some", "M", 50, 1.0)}, byGPU,
       {"some", "zero", "none"}},
      {"NaN as absent",
       {aggregate("nan", "A", nan), aggregate("zero", "B", 0), aggregate("none", "C", 0), aggregate("one", "D", 1)},
       [](const AppAggregate& a) -> std::optional<double> {
         if (a.app.id == "none") return std::nullopt;
         return a.cpuPercent;
       },
       {"one", "zero", "nan", "none"}},
      {"nothing", {}, byCPU, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(AppAggregate::ranked(c.apps, c.key)), c.expected) << c.what;

  // Many NaN keys mixed in must still sort to a strict order.
  std::vector<AppAggregate> many;
  // Of the numbers 0 to 63, the 22 multiples of 3 keep their value and the other 42 become NaN.
  // Used directly as a sort key, NaN breaks the strict ordering that std::sort requires, and a
  // larger list makes such an error more likely to show.
  for (int i = 0; i < 64; ++i)
    many.push_back(aggregate(std::to_string(i), "App " + std::to_string(i), i % 3 ? nan : i));
  const auto ranked = AppAggregate::ranked(many, byCPU);
  ASSERT_EQ(ranked.size(), many.size());
  EXPECT_EQ(ranked.front().app.id, "63");
  // The 22 real figures fill indexes 0 to 21, from 63 down to 0, so the NaN group starts at index
  // 22.
  EXPECT_EQ(ranked[21].app.id, "0");
  EXPECT_EQ(ranked[22].app.name, "App 1");  // the NaN apps follow, in name order
  EXPECT_EQ(ranked.back().app.name, "App 62");
}

TEST(Snapshot, TopApps) {
  const auto s = snapshot();
  EXPECT_EQ(ids(s.topApps(Metric::cpu, 10)), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(ids(s.topApps(Metric::cpu, 2)), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(s.topApps(Metric::cpu, 0).empty());
  // A negative count gives an empty list; converted to an unsigned size it would become huge.
  EXPECT_TRUE(s.topApps(Metric::cpu, -1).empty());
  // Energy is 100 for the first app and 50 for the second. The third has none, yet it still fills
  // the last place.
  EXPECT_EQ(ids(s.topApps(Metric::energy, 3)), (std::vector<std::string>{"a", "b", "c"}));
  // A whole-machine metric leaves every app without a figure: name order.
  EXPECT_EQ(ids(s.topApps(Metric::fanSpeed, 3)), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace snapshot_tests
}  // namespace ombrelith::core
