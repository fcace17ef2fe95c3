/*
 * Checks how lists of level sizes become core numbers, how a map of CPU numbers to type texts is
 * matched to those levels, and how per-core loads are combined into overall and per-cluster
 * percentages. Several aggregation cases take their topology from fromPerfLevels, so a change to
 * the numbering also moves the cluster results expected further down. The last test pins the JSON
 * text and what decoding rejects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Devices/CPUTopology.h"
#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {
namespace cpu_topology_tests {

using Level = CPUTopology::Level;
using Perf = CPUTopology::PerfLevel;

// Both ends are included, so range(0, 9) gives ten numbers; a start above the end gives an empty
// list.
std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> out;
  for (std::int64_t i = from; i <= to; ++i) out.push_back(i);
  return out;
}

// Core numbers start at the end of the list: with levels of 8 and 4, the second takes 0 to 3 and
// the first 4 to 11. The level number still follows the list position, so the first entry stays
// level 0.
TEST(CPUTopology, FromPerfLevelsHandsOutNumbersFromTheLastListedLevel) {
  struct Case {
    const char* what;
    std::vector<Perf> perf;
    std::vector<Level> expected;
  };
  // With sizes 2, 3 and 1 the last level gets 0, the middle one 1 to 3 and the first 4 to 5. A
  // level without cores keeps its entry and its level number but uses up no core numbers.
  const Case cases[] = {
      {"no levels", {}, {}},
      {"one level of 10", {{"Cores", 10}}, {{"Cores", 0, range(0, 9)}}},
      {"8 performance then 4 efficiency",
       {{"Performance", 8}, {"Efficiency", 4}},
       {{"Performance", 0, range(4, 11)}, {"Efficiency", 1, range(0, 3)}}},
      {"three levels", {{"P", 2}, {"M", 3}, {"E", 1}}, {{"P", 0, range(4, 5)}, {"M", 1, range(1, 3)}, {"E", 2, {0}}}},
      {"an empty level in between", {{"P", 2}, {"X", 0}, {"E", 2}}, {{"P", 0, {2, 3}}, {"X", 1, {}}, {"E", 2, {0, 1}}}},
      {"a negative count counts as none", {{"P", 2}, {"E", -3}}, {{"P", 0, {0, 1}}, {"E", 1, {}}}},
  };
  for (const auto& c : cases) {
    const auto topology = CPUTopology::fromPerfLevels(c.perf);
    EXPECT_EQ(topology.levels, c.expected) << c.what;
  }
  EXPECT_EQ(CPUTopology::fromPerfLevels({{"Cores", 10}}).coreCount(), 10);
  EXPECT_EQ(CPUTopology::fromPerfLevels({{"P", 8}, {"E", 4}}).coreCount(), 12);
}

// Turns groups of CPUs into the map from CPU number to type text that fromClusterTypes takes. A
// CPU listed in two groups would keep the later type, because the assignment overwrites.
std::map<std::int64_t, std::string> clusterMap(
    std::initializer_list<std::pair<std::string, std::vector<std::int64_t>>> groups) {
  std::map<std::int64_t, std::string> map;
  for (const auto& [type, cpus] : groups)
    for (auto cpu : cpus) map[cpu] = type;
  return map;
}

TEST(CPUTopology, FromClusterTypesMatchesLevelsToGroupsBySizeOnly) {
  // Interleaved numbering and type texts unrelated to the level names.
  const auto map = clusterMap({{"E", {0, 2, 4, 6}}, {"P", {1, 3, 5, 7, 8, 9, 10, 11}}});
  // The group typed "E" holds four CPUs, so it goes to the level named Performance, which has 4
  // cores here. A match by name or by numbering order would give the opposite result.
  const auto topology = CPUTopology::fromClusterTypes({{"Efficiency", 8}, {"Performance", 4}}, map);
  ASSERT_TRUE(topology);
  EXPECT_EQ(topology->levels,
            (std::vector<Level>{{"Efficiency", 0, {1, 3, 5, 7, 8, 9, 10, 11}}, {"Performance", 1, {0, 2, 4, 6}}}));

  struct Case {
    const char* what;
    std::vector<Perf> perf;
    std::map<std::int64_t, std::string> map;
    std::optional<CPUTopology> expected;
  };
  // Matching needs sizes that tell the levels apart: two levels of 4 are ambiguous and give
  // nothing, even though the totals agree. Equal totals are not enough either, as 3 + 1 against 2
  // + 2 shows. No levels with no CPUs is a valid, empty topology and not a failure.
  const Case cases[] = {
      {"two levels of the same size",
       {{"A", 4}, {"B", 4}},
       clusterMap({{"x", range(0, 3)}, {"y", range(4, 7)}}),
       std::nullopt},
      {"a level of 0 cores", {{"A", 4}, {"B", 0}}, clusterMap({{"x", range(0, 3)}}), std::nullopt},
      {"counts add to 12, map holds 10", {{"A", 8}, {"B", 4}}, clusterMap({{"x", range(0, 9)}}), std::nullopt},
      {"sizes add up but do not fit", {{"A", 3}, {"B", 1}}, clusterMap({{"x", {0, 1}}, {"y", {2, 3}}}), std::nullopt},
      {"no levels, some CPUs", {}, clusterMap({{"x", {0}}}), std::nullopt},
      {"no levels, no CPUs", {}, {}, CPUTopology{}},
  };
  for (const auto& c : cases) EXPECT_EQ(CPUTopology::fromClusterTypes(c.perf, c.map), c.expected) << c.what;
}

// With no cores the means are expected to be 0, so the division by the number of cores must not be
// let through as not-a-number.
TEST(CPUTopology, AggregateWithNothingGivesAZeroReading) {
  const auto stats = aggregateCPUStats({}, CPUTopology{}, LoadAverage::zero());
  EXPECT_EQ(stats, (CPUStats{0, 0, 0, {}, {}, LoadAverage::zero()}));
}

TEST(CPUTopology, AggregateClampsCoresButKeepsRawMeans) {
  const auto topology = CPUTopology::fromPerfLevels({{"P", 2}, {"E", 2}});  // P = 2,3; E = 0,1
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // User and system add up to 110, 15, -15 and not-a-number, which become 100, 15, 0 and 0 per
  // core. Cluster E covers cores 0 and 1, so it reads (100 + 15) / 2 = 57.5, and P covers cores 2
  // and 3 and reads 0.
  const auto stats = aggregateCPUStats({{80, 30}, {10, 5}, {-20, 5}, {nan, 1}}, topology, LoadAverage{1, 2, 3});
  EXPECT_EQ(stats.perCorePercent, (std::vector<double>{100, 15, 0, 0}));
  // Not-a-number never equals itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(stats.userPercent));  // the means are not cleaned
  EXPECT_DOUBLE_EQ(stats.systemPercent, 41.0 / 4);
  EXPECT_EQ(stats.totalPercent, 0);  // not a number counts as 0
  ASSERT_EQ(stats.clusters.size(), 2u);
  EXPECT_EQ(stats.clusters[0], (CoreCluster{"P", 0, {2, 3}, 0}));
  EXPECT_EQ(stats.clusters[1], (CoreCluster{"E", 1, {0, 1}, 57.5}));
  EXPECT_EQ(stats.loadAverage, (LoadAverage{1, 2, 3}));

  // The cores are clamped to 100 and 50 before the cluster mean, which gives 75, while the total
  // is the sum of the unclamped means, 60 + 20 = 80. The two may differ, so neither can be derived
  // from the other.
  const auto plain = aggregateCPUStats({{80, 30}, {40, 10}}, CPUTopology::fromPerfLevels({{"C", 2}}), {});
  EXPECT_DOUBLE_EQ(plain.userPercent, 60);
  EXPECT_DOUBLE_EQ(plain.systemPercent, 20);
  EXPECT_DOUBLE_EQ(plain.totalPercent, 80);
  EXPECT_DOUBLE_EQ(plain.clusters[0].percent, 75);
  // Means above 100 in sum are clamped for the total only.
  EXPECT_EQ(aggregateCPUStats({{90, 30}}, {}, {}).totalPercent, 100);
}

// Indexes without a matching core are left out of both the sum and the divisor, so a cluster with
// none left reads 0. A repeated index counts once for each time it is listed.
TEST(CPUTopology, AggregateIgnoresIndexesOutsideTheListAndCountsRepeats) {
  const CPUTopology topology{{{"Far", 0, {5, 6, -1}}, {"Twice", 1, {0, 0, 1, 9}}}};
  const auto stats = aggregateCPUStats({{30, 0}, {60, 0}}, topology, {});
  EXPECT_EQ(stats.clusters[0].percent, 0);
  EXPECT_EQ(stats.clusters[0].coreIndexes, (std::vector<std::int64_t>{5, 6, -1}));  // kept in full
  EXPECT_DOUBLE_EQ(stats.clusters[1].percent, 40);                                  // (30 + 30 + 60) / 3
}

TEST(CPUTopology, CodesWithFieldNamesAndRequiresEveryKey) {
  const auto topology = CPUTopology::fromPerfLevels({{"P", 1}, {"E", 1}});
  const auto text = json::encodeText(topology);
  // The exact text is compared, so the order of the keys is fixed along with their names.
  EXPECT_EQ(text, R"({"levels":[{"name":"P","level":0,"coreIndexes":[1]},{"name":"E","level":1,"coreIndexes":[0]}]})");
  EXPECT_EQ(json::decodeText<CPUTopology>(text), topology);
  // A level without coreIndexes, or an object without levels, fails to decode instead of falling
  // back to an empty list.
  EXPECT_FALSE(json::decodeText<CPUTopology>(R"({"levels":[{"name":"P","level":0}]})"));
  EXPECT_FALSE(json::decodeText<CPUTopology>(R"({})"));
}

}  // namespace cpu_topology_tests
}  // namespace ombrelith::core
