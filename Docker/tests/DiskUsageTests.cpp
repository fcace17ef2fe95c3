/*
 * Feeds JSON replies to diskmath::usage and checks the sums that come out: a total for each part
 * with its count, bytes and reclaimable bytes, and a share for each Compose project. Much of the
 * input has missing, negative or contradictory sizes, because the sums must neither count these as
 * space nor wrap below zero. The last test covers part names and prune commands, which are only
 * compared as text and never run.
 */
#include <gtest/gtest.h>

#include "Docker/DiskUsage.h"

namespace ombrelith::docker {
namespace disk_usage_tests {

using P = DockerDiskUsage::Part;
using Total = DockerDiskUsage::Total;
using Share = DockerDiskUsage::ProjectShare;

// The message after the check is evaluated only on failure, so error() isn't touched when there is
// a value. After a failed decode the caller goes on with an empty usage.
DockerDiskUsage usageOf(const char* body) {
  auto usage = diskmath::usage(std::string_view(body));
  EXPECT_TRUE(usage) << body << ": " << usage.error().describe();
  return usage.value_or(DockerDiskUsage{});
}

// Uses the part's enum value as the index, so totals must keep the order of the enum; at() throws
// if the entry is absent.
Total total(const DockerDiskUsage& usage, P part) { return usage.totals.at(static_cast<std::size_t>(part)); }

TEST(DockerDiskMath, AnEmptyReplyIsFourEmptyTotals) {
  const auto usage = usageOf("{}");
  EXPECT_EQ(usage.totals, (std::vector<Total>{{P::images}, {P::volumes}, {P::buildCache}, {P::containers}}));
  EXPECT_TRUE(usage.projects.empty());
  EXPECT_EQ(usage.totalBytes(), 0u);
}

// A missing SharedSize counts as 0, so an image in use takes up its whole 500. With -1, or with
// more shared than the size, nothing is deducted as in use and all 500 stay reclaimable.
TEST(DockerDiskMath, Images) {
  struct Case {
    const char* body;
    Total expected;
  };
  // Expected rows read part, count, bytes, reclaimable. LayersSize wins over the sum of the images
  // (1000, not 800 + 900), and -1 there gives 0. Without it the sizes are summed; a negative or
  // missing Size adds nothing, yet its image is counted.
  const std::vector<Case> cases{
      {R"({"LayersSize":1000,"Images":[{"Size":800},{"Size":900}]})", {P::images, 2, 1000, 1000}},
      {R"({"LayersSize":-1,"Images":[{"Size":800,"Containers":1}]})", {P::images, 1, 0, 0}},
      {R"({"Images":[{"Size":800},{"Size":-1},{}]})", {P::images, 3, 800, 800}},
      {R"({"LayersSize":1000})", {P::images, 0, 1000, 1000}},
      // In use: 500 - 200 shared.
      {R"({"Images":[{"Size":500,"SharedSize":200,"Containers":2}]})", {P::images, 1, 500, 200}},
      {R"({"Images":[{"Size":500,"Containers":2}]})", {P::images, 1, 500, 0}},
      {R"({"Images":[{"Size":500,"SharedSize":-1,"Containers":2}]})", {P::images, 1, 500, 500}},
      {R"({"Images":[{"Size":500,"SharedSize":800,"Containers":2}]})", {P::images, 1, 500, 500}},
      // More in use than the layers hold: nothing reclaimable, never a wrap.
      {R"({"LayersSize":100,"Images":[{"Size":500,"Containers":1}]})", {P::images, 1, 100, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(total(usageOf(c.body), P::images), c.expected) << c.body;
}

TEST(DockerDiskMath, VolumesBuildCacheAndContainers) {
  const auto usage = usageOf(R"({
    "Volumes":[{"UsageData":{"Size":100,"RefCount":1}},{"UsageData":{"Size":10}},{"UsageData":{"Size":5,"RefCount":-1}},
               {"UsageData":{"Size":-1,"RefCount":0}},{"Name":"no usage"}],
    "BuildCache":[{"Size":7,"Shared":true},{"Size":3,"InUse":true},{"Size":2},{"Size":-4}],
    "Containers":[{"SizeRw":1,"State":"RUNNING"},{"SizeRw":2},{"SizeRw":4,"State":"paused"},{"SizeRw":-1}]})");
  // 100 + 10 + 5 = 115; the volumes without a known size aren't even counted. Only the 10 is
  // reclaimable: a missing RefCount means unused, while -1 does not.
  EXPECT_EQ(total(usage, P::volumes), (Total{P::volumes, 3, 115, 10}));
  // The shared 7 is left out and -4 adds nothing, so 3 + 2 = 5, of which the 3 is in use. All four
  // entries count.
  EXPECT_EQ(total(usage, P::buildCache), (Total{P::buildCache, 4, 5, 2}));
  // Only the running container is held back, whatever the case of its state: 2 + 4 = 6 of 7.
  EXPECT_EQ(total(usage, P::containers), (Total{P::containers, 4, 7, 6}));
  EXPECT_EQ(usage.totalBytes(), 127u);
  EXPECT_EQ(usage.reclaimableBytes(), 18u);
}

TEST(DockerDiskMath, ProjectShares) {
  const auto usage = usageOf(R"({
    "Images":[{"Size":100,"SharedSize":40,"Labels":{"com.docker.compose.project":"web"}},
              {"Size":30,"SharedSize":-1,"Containers":3,"Labels":{"com.docker.compose.project":"Zed"}},
              {"Size":-1,"Labels":{"com.docker.compose.project":"ghost"}}],
    "Containers":[{"SizeRw":5,"State":"exited","Labels":{"com.docker.compose.project":"web"}},
                  {"SizeRw":30,"Labels":{"com.docker.compose.project":"alpha"}},
                  {"SizeRw":9,"Labels":{}}],
    "Volumes":[{"Labels":{"com.docker.compose.project":"ghost"},"UsageData":{"Size":-1}}]})");
  // web is 100 - 40 + 5 = 65. An unknown SharedSize leaves Zed its full 30, and ghost has no known
  // size, so it gets no entry. Largest come first; in the tie at 30, Zed precedes alpha, so it
  // isn't settled by a case-blind sort.
  EXPECT_EQ(usage.projects, (std::vector<Share>{{"web", 65}, {"Zed", 30}, {"alpha", 30}}));
}

// One bad value rejects the whole reply rather than being skipped, but null is accepted where a
// list or number is expected.
TEST(DockerDiskMath, AValueOfTheWrongTypeFailsTheDecode) {
  EXPECT_FALSE(diskmath::usage(std::string_view(R"({"Images":[{"Size":"500"}]})")));
  EXPECT_FALSE(diskmath::usage(std::string_view(R"({"BuildCache":[{"InUse":1}]})")));
  EXPECT_TRUE(diskmath::usage(std::string_view(R"({"Images":null,"LayersSize":null})")));
}

TEST(DockerDiskUsage, PartsAndPruneCommands) {
  EXPECT_EQ(core::fromString<P>("buildCache"), P::buildCache);
  // Names match by exact case.
  EXPECT_EQ(core::fromString<P>("Images"), std::nullopt);
  EXPECT_EQ(pruneCommand(P::volumes), "docker volume prune -a");
  EXPECT_EQ(pruneCommand(P::containers), "docker container prune");
}

}  // namespace disk_usage_tests
}  // namespace ombrelith::docker
