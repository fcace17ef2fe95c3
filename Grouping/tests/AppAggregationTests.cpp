/*
 * Checks how process samples are folded into one row per app, and how the system row is given what
 * the machine's totals show beyond the rows. Small builders make identities, samples and ready
 * rows; a test passes them to AppAggregation and compares the order, sums and identities that come
 * back. The remainder tests start from rows that are already aggregated: withSystemRemainder
 * returns a new list and records its change, and withoutSystemRemainder needs that same record to
 * undo it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Grouping/AppAggregation.h"

namespace ombrelith::grouping {
namespace app_aggregation_tests {

using core::AppAggregate;
using core::AppIdentity;
using core::ProcessSample;

// The id doubles as the bundle id and as the file name in the icon key, so two identities made
// with one id can differ only in their name. That is how a test sees which of them a row kept.
AppIdentity app(const std::string& id, const std::string& name) {
  return {id, name, id, "/usr/share/applications/" + id + ".desktop", AppIdentity::Kind::app};
}

// All samples carry pid 1, so the expected process counts follow from the number of samples, not
// from distinct pids.
ProcessSample sample(const std::string& appID, const std::string& name, double cpu, std::uint64_t memory = 0) {
  return ProcessSample{.pid = 1, .app = appID, .name = name, .cpuPercent = cpu, .footprintBytes = memory};
}

std::vector<std::string> names(const std::vector<AppAggregate>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.app.name);
  return out;
}

// The pointer leads into the caller's vector and holds only while that vector lives unchanged. An
// id without a row gives null, which a caller must check before reading through it.
const AppAggregate* row(const std::vector<AppAggregate>& rows, const std::string& id) {
  for (const auto& r : rows)
    if (r.app.id == id) return &r;
  return nullptr;
}

TEST(AppAggregation, SumsEachAppsProcesses) {
  const std::unordered_map<std::string, AppIdentity> identities{{"editor", app("editor", "Editor")}};
  // The largest 64-bit value plus the 3 bytes of the second sample is 2^64 + 2, which unsigned
  // arithmetic reduces to 2.
  auto a = sample("editor", "editor", 10, std::numeric_limits<std::uint64_t>::max());
  a.diskReadBPS = 100;
  a.diskWriteBPS = 5;
  a.energyMW = 5;
  a.netInBPS = 7;
  auto b = sample("editor", "editor-helper", 2.5, 3);
  b.diskReadBPS = 50;
  b.diskWriteBPS = 1;
  b.netInBPS = 1;
  // The GPU figure is on the second sample alone and the energy figure on the first alone, so a
  // missing value is met both before and after a present one.
  b.gpuPercent = 4;

  auto rows = AppAggregation::aggregate({a, b}, identities, 0, false);
  ASSERT_EQ(rows.size(), 1u);
  const auto& editor = rows[0];
  EXPECT_EQ(editor.app, identities.at("editor"));
  EXPECT_EQ(editor.processCount, 2);
  EXPECT_DOUBLE_EQ(editor.cpuPercent, 12.5);
  EXPECT_EQ(editor.memoryBytes, 2u);  // wraps around
  EXPECT_DOUBLE_EQ(editor.diskReadBPS, 150);
  EXPECT_DOUBLE_EQ(editor.diskWriteBPS, 6);
  // An optional figure is there when any process had it; the others count as 0.
  EXPECT_EQ(editor.energyMW, 5);
  EXPECT_EQ(editor.netInBPS, 8);
  EXPECT_EQ(editor.gpuPercent, 4);
  EXPECT_EQ(editor.netOutBPS, std::nullopt);
  EXPECT_EQ(editor.energyImpact, std::nullopt);
}

// What no sample shows (processes that ended) adds to its app's row, or
// makes a row of its own, with no process, for an app no sample has.
TEST(AppAggregation, UnseenUseAddsToItsAppsRow) {
  const std::unordered_map<std::string, AppIdentity> identities{{"editor", app("editor", "Editor")}};
  // The first entry has the sampled app's id under another name. It must join that row by id, 10 +
  // 5 = 15 percent CPU, and the second entry's 20 percent then puts Compiler ahead of Editor.
  const AppAggregation::Unseen unseen[] = {
      {.app = app("editor", "Editor (as it was)"), .cpuPercent = 5, .diskWriteBPS = 100, .energyImpact = 2},
      {.app = app("compiler", "Compiler"), .cpuPercent = 20, .diskReadBPS = 10, .diskWriteBPS = 30},
  };
  auto rows = AppAggregation::aggregate({sample("editor", "editor", 10)}, identities, 0, false, unseen);
  ASSERT_EQ(names(rows), (std::vector<std::string>{"Compiler", "Editor"}));
  EXPECT_EQ(rows[0].processCount, 0);
  EXPECT_DOUBLE_EQ(rows[0].cpuPercent, 20);
  EXPECT_DOUBLE_EQ(rows[0].diskReadBPS, 10);
  EXPECT_DOUBLE_EQ(rows[0].diskWriteBPS, 30);
  // A figure that neither a sample nor an unseen entry gave stays absent instead of turning into
  // 0.
  EXPECT_FALSE(rows[0].energyImpact);
  EXPECT_EQ(rows[1].processCount, 1);
  EXPECT_DOUBLE_EQ(rows[1].cpuPercent, 15);
  EXPECT_DOUBLE_EQ(rows[1].diskWriteBPS, 100);
  EXPECT_EQ(rows[1].energyImpact, 2);
}

TEST(AppAggregation, UnknownAppsGoUnderTheirExecutable) {
  // One id is missing from the table and the other is empty. Both fall back to the executable's
  // name, so the two samples meet in a single row.
  auto rows = AppAggregation::aggregate({sample("gone", "python3", 1), sample("", "python3", 2)}, {}, 0, false);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].app, AppIdentity::other("python3"));
  EXPECT_EQ(rows[0].app.id, "other:python3");
  EXPECT_EQ(rows[0].app.kind, AppIdentity::Kind::other);
  EXPECT_EQ(rows[0].processCount, 2);
}

TEST(AppAggregation, TheFirstSampleOfAnIdDecidesTheRowsIdentity) {
  // Two table keys lead to identities with the same id. Rows are formed by the identity's id, not
  // by the key in the sample, so both samples share a row and the name comes from the first.
  const std::unordered_map<std::string, AppIdentity> identities{{"a", app("org.example.App", "App")},
                                                                {"b", app("org.example.App", "App helper")}};
  auto rows = AppAggregation::aggregate({sample("a", "app", 1), sample("b", "helper", 1)}, identities, 0, false);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].app.name, "App");
  EXPECT_EQ(rows[0].processCount, 2);
}

// Runs of one app broken by unknown apps and other apps, and an unknown id
// that follows a run of a known one: each sample still lands in its own row.
TEST(AppAggregation, RunsOfOneAppInterleavedWithOthers) {
  // The CPU figures are distinct powers of two, so a wrong sum tells which sample strayed: app a
  // gets 1 + 2 + 8 + 32 = 43 and b gets 16 + 128 = 144. The unknown sample named "editor" must
  // stay out of app a's row although that app's processes have the same name.
  const std::unordered_map<std::string, AppIdentity> identities{{"a", app("a", "Editor")}, {"b", app("b", "Viewer")}};
  auto rows = AppAggregation::aggregate(
      {sample("a", "editor", 1), sample("a", "editor", 2), sample("gone", "tool", 4), sample("a", "editor", 8),
       sample("b", "viewer", 16), sample("a", "editor", 32), sample("gone", "editor", 64), sample("b", "viewer", 128)},
      identities, 0, false);
  struct Expected {
    std::string id;
    std::int64_t count;
    double cpu;
  } expected[] = {{"b", 2, 144}, {"other:editor", 1, 64}, {"a", 4, 43}, {"other:tool", 1, 4}};
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(rows[i].app.id, expected[i].id);
    EXPECT_EQ(rows[i].processCount, expected[i].count);
    EXPECT_DOUBLE_EQ(rows[i].cpuPercent, expected[i].cpu);
  }
}

TEST(AppAggregation, DroppedSystemProcesses) {
  struct Case {
    const char* label;
    std::unordered_map<std::string, AppIdentity> identities;
    std::vector<ProcessSample> samples;
    std::int64_t dropped;
    // Decides between zero and no figure when the system row is made of dropped processes alone: 0
    // if the GPU was measured, nullopt if not.
    bool gpuMeasured;
    std::size_t rows;
    std::optional<AppIdentity> system;  // the system row's identity, when one is expected
    std::int64_t count;
    std::optional<double> gpu;
  };
  const AppIdentity named{"system", "Linux", std::nullopt, "system", AppIdentity::Kind::system};
  // In the last case this sample and one without a GPU figure meet 2 dropped processes: the count
  // is 2 + 2 = 4 and the GPU figure stays 3.
  auto withGPU = sample("system", "kthreadd", 1);
  withGPU.gpuPercent = 3;
  const Case cases[] = {
      {"nothing", {}, {}, 0, true, 0, std::nullopt, 0, std::nullopt},
      {"dropped only", {}, {}, 3, true, 1, AppIdentity::system(), 3, 0},
      {"without GPU figures", {}, {}, 3, false, 1, AppIdentity::system(), 3, std::nullopt},
      {"the table's system identity", {{"system", named}}, {}, 3, true, 1, named, 3, 0},
      {"added to the sampled system row",
       {{"system", named}},
       {withGPU, sample("system", "init", 0)},
       2,
       true,
       1,
       named,
       4,
       3},
  };
  for (const auto& c : cases) {
    auto rows = AppAggregation::aggregate(c.samples, c.identities, c.dropped, c.gpuMeasured);
    ASSERT_EQ(rows.size(), c.rows) << c.label;
    // Where no system row is expected the list is empty, and reading rows[0] would go past its
    // end.
    if (!c.system) continue;
    EXPECT_EQ(rows[0].app, *c.system) << c.label;
    EXPECT_EQ(rows[0].processCount, c.count) << c.label;
    EXPECT_EQ(rows[0].gpuPercent, c.gpu) << c.label;
    EXPECT_EQ(rows[0].energyMW, std::nullopt) << c.label;
    EXPECT_EQ(rows[0].netInBPS, std::nullopt) << c.label;
  }
  // Only the count changes.
  auto rows = AppAggregation::aggregate({}, {}, 3, true);
  EXPECT_EQ(rows[0].cpuPercent, 0);
  EXPECT_EQ(rows[0].memoryBytes, 0u);
}

TEST(AppAggregation, BusiestFirstThenNameWithoutCase) {
  std::unordered_map<std::string, AppIdentity> identities;
  std::vector<ProcessSample> samples;
  // Equal CPU falls back to the name with case ignored; by plain bytes "Zed" would come before
  // "apple". "Ölbaum" follows the ASCII names, and the app whose CPU is not a number goes last,
  // since NaN has no place in an ordinary comparison.
  const std::pair<const char*, double> apps[] = {{"Zed", 0},   {"beta", 5},   {"apple", 0}, {"Alpha", 5},
                                                 {"Mango", 0}, {"Ölbaum", 0}, {"busy", 40}, {"nan", NAN}};
  for (const auto& [name, cpu] : apps) {
    identities.emplace(name, app(name, name));
    samples.push_back(sample(name, name, cpu));
  }
  auto rows = AppAggregation::aggregate(samples, identities, 0, false);
  EXPECT_EQ(names(rows), (std::vector<std::string>{"busy", "Alpha", "beta", "apple", "Mango", "Zed", "Ölbaum", "nan"}));
}

using Row = std::tuple<const char*, double, std::uint64_t, std::int64_t>;  // id, CPU, memory, processes

// Keeps the order of the list and does not sort, so a case can hand over rows that are out of
// order. The name "system" gets the real system identity, by which the remainder finds its row.
std::vector<AppAggregate> rows(std::initializer_list<Row> list) {
  std::vector<AppAggregate> out;
  for (const auto& [id, cpu, memory, count] : list) {
    const std::string name = id;
    AppIdentity identity = name == "system" ? AppIdentity::system() : app(name, name);
    out.push_back({.app = identity, .processCount = count, .cpuPercent = cpu, .memoryBytes = memory});
  }
  return out;
}

TEST(AppAggregation, SystemRemainder) {
  struct Case {
    const char* label;
    std::vector<AppAggregate> apps;
    std::uint64_t memoryUsed;
    // Becomes the process count of a system row that has to be appended, as in the last case. A
    // row that exists keeps its own count: 4 unreadable processes leave 12 at 12.
    std::int64_t unreadable;
    double cpuTotal;
    std::vector<std::string> order;  // ids
    double systemCPU;
    std::uint64_t systemMemory;
    std::int64_t systemCount;
  };
  // In the first case the rows use 35 percent and 150 bytes, so the system row gets 5 + (50 - 35)
  // = 20 and 50 + (1000 - 150) = 900. In the raised case the rows add up to 25 of 30, which lifts
  // the system row from 5 to 10, level with "a" and placed after it.
  const Case cases[] = {
      {"remainders go to the system row",
       rows({{"a", 30, 100, 1}, {"system", 5, 50, 12}}),
       1000,
       4,
       50,
       {"a", "system"},
       20,
       900,
       12},
      {"totals below the rows' sums give nothing",
       rows({{"a", 30, 100, 1}, {"system", 5, 50, 12}}),
       10,
       0,
       20,
       {"a", "system"},
       5,
       50,
       12},
      {"a CPU total that is not a number gives nothing",
       rows({{"a", 30, 100, 1}, {"system", 5, 50, 12}}),
       150,
       0,
       NAN,
       {"a", "system"},
       5,
       50,
       12},
      {"appended and sorted into place",
       rows({{"a", 30, 100, 1}, {"b", 1, 100, 1}}),
       1000,
       0,
       40,
       {"a", "system", "b"},
       9,
       800,
       0},
      {"an unchanged system row keeps its place among equals",
       rows({{"a", 10, 100, 1}, {"b", 5, 100, 1}, {"system", 5, 0, 3}, {"c", 5, 100, 1}}),
       300,
       0,
       25,
       {"a", "b", "system", "c"},
       5,
       0,
       3},
      {"a raised system row goes after the rows it now equals",
       rows({{"a", 10, 100, 1}, {"b", 5, 100, 1}, {"system", 5, 0, 3}, {"c", 5, 100, 1}}),
       300,
       0,
       30,
       {"a", "system", "b", "c"},
       10,
       0,
       3},
      {"unsorted rows are sorted whole",
       rows({{"b", 1, 100, 1}, {"system", 5, 0, 3}, {"a", 30, 100, 1}, {"c", 2, 100, 1}}),
       400,
       0,
       40,
       {"a", "system", "c", "b"},
       7,
       100,
       3},
      {"appended after the rows with the same CPU",
       rows({{"a", 0, 100, 1}, {"b", 0, 100, 1}}),
       200,
       4,
       0,
       {"a", "b", "system"},
       0,
       0,
       4},
  };
  for (const auto& c : cases) {
    AppAggregation::SystemRowChange change;
    auto out = AppAggregation::withSystemRemainder(c.apps, c.memoryUsed, c.unreadable, c.cpuTotal, &change);
    // Rows given in CPU order can be had back from the result, exactly.
    if (AppAggregation::isInCPUOrder(c.apps)) {
      // The rows are compared with plain equality, so undoing must bring back the very same
      // doubles; subtracting the remainder again could miss by a rounding error. The unsorted case
      // is left out because its first order is not kept.
      EXPECT_EQ(AppAggregation::withoutSystemRemainder(out, change), c.apps) << c.label;
    }
    std::vector<std::string> order;
    for (const auto& r : out) order.push_back(r.app.id);
    EXPECT_EQ(order, c.order) << c.label;
    const auto* system = row(out, "system");
    // Stops the test here if the row is missing, because the lines below read through the pointer.
    ASSERT_TRUE(system) << c.label;
    EXPECT_DOUBLE_EQ(system->cpuPercent, c.systemCPU) << c.label;
    EXPECT_EQ(system->memoryBytes, c.systemMemory) << c.label;
    EXPECT_EQ(system->processCount, c.systemCount) << c.label;
    EXPECT_EQ(system->app, AppIdentity::system()) << c.label;
    EXPECT_EQ(system->energyMW, std::nullopt) << c.label;
    EXPECT_EQ(system->gpuPercent, std::nullopt) << c.label;
  }
}

TEST(AppAggregation, NoRemainderAddsNoRowButResorts) {
  // The totals passed next, 200 bytes and 31 percent, are exactly what these two rows use, and no
  // process is unreadable. Nothing is left over to make a system row from.
  const auto apps = rows({{"b", 1, 100, 1}, {"a", 30, 100, 1}});
  auto out = AppAggregation::withSystemRemainder(apps, 200, 0, 31);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].app.id, "a");
  EXPECT_EQ(out[1].app.id, "b");
  EXPECT_EQ(apps[0].app.id, "b");  // the caller's list is left alone

  // The remainder never accumulates: each tick starts from the kept list.
  const auto kept = rows({{"a", 30, 100, 1}, {"system", 5, 50, 12}});
  // Both calls start from 35 percent in use and raise the system row from 5 to 20.
  auto first = AppAggregation::withSystemRemainder(kept, 1000, 0, 50);
  auto second = AppAggregation::withSystemRemainder(kept, 1000, 0, 50);
  EXPECT_EQ(first, second);

  // No system row and nothing to add: the rows come back as they were.
  AppAggregation::SystemRowChange change;
  out = AppAggregation::withSystemRemainder(apps, 200, 0, 31, &change);
  EXPECT_EQ(change.kind, AppAggregation::SystemRowChange::Kind::none);
  // The expected value is the sorted result, not the caller's list: with nothing recorded, undoing
  // returns the rows it was handed and does not bring back the order b, a.
  EXPECT_EQ(AppAggregation::withoutSystemRemainder(out, change), out);
}

}  // namespace app_aggregation_tests
}  // namespace ombrelith::grouping
