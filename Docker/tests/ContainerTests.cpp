/*
 * Checks the parts that need no engine: grouping containers by compose project, decoding the
 * engine's JSON, working out CPU and memory figures, and checking container ids. Containers are
 * built directly or decoded from short JSON texts, and the results are compared with fixed values.
 * The statistics tests follow one reading from its decoded form to the figures and the sample to
 * keep for the next reading.
 */
#include <gtest/gtest.h>

#include "Docker/Container.h"
#include "Docker/EnginePayloads.h"

namespace ombrelith::docker {
namespace container_tests {

using S = Container::State;

// A project of nullopt means no project, while an empty string is a project with an empty name;
// the grouping tests depend on the difference.
Container make(std::string name, S state, std::optional<std::string> project = std::nullopt,
               std::optional<std::string> directory = std::nullopt) {
  Container c;
  c.id = name + "-id";
  c.name = std::move(name);
  c.state = state;
  c.composeProject = std::move(project);
  c.workingDirectory = std::move(directory);
  return c;
}

std::vector<std::string> ids(const std::vector<grouping::Group>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.push_back(g.id());
  return out;
}

TEST(ContainerGrouping, ActiveProjectsFirstThenIdleOnesThenStandalone) {
  // Project "b" has only an exited container and so is idle, while "a" is active because paused
  // counts as active.
  const std::vector<Container> list{make("solo-1", S::running),  make("b-1", S::exited, "b"),
                                    make("a-1", S::paused, "a"), make("c-1", S::running, "c"),
                                    make("solo-2", S::running),  make("idle", S::exited, "")};
  const auto groups = grouping::groups(list);
  // Projects are sorted by name within the active and the idle ones, which puts the empty name
  // before "b". The standalone group comes last even though both of its containers are running.
  EXPECT_EQ(ids(groups), (std::vector<std::string>{"compose:a", "compose:c", "compose:", "compose:b", "standalone"}));
  EXPECT_EQ(groups.back().activeCount(), 2u);
  EXPECT_TRUE(grouping::groups({}).empty());
}

TEST(ContainerGrouping, ContainersActiveFirstThenByNameNumerically) {
  const std::vector<Container> list{make("web-10", S::running, "p"), make("db", S::created, "p"),
                                    make("Web", S::restarting, "p"), make("web-9", S::running, "p"),
                                    make("web", S::restarting, "p")};
  const auto groups = grouping::groups(list);
  ASSERT_EQ(groups.size(), 1u);
  std::vector<std::string> names;
  for (const auto& c : groups[0].containers) names.push_back(c.name);
  // "Web" and "web" compare equal and keep their order.
  EXPECT_EQ(names, (std::vector<std::string>{"Web", "web", "web-9", "web-10", "db"}));
  // Restarting counts as active along with running, which leaves only the created "db" out. That
  // also puts "db" last, although its name would sort first.
  EXPECT_EQ(groups[0].activeCount(), 4u);
}

TEST(ContainerGrouping, TheWorkingDirectoryIsTheFirstInTheEnginesOrder) {
  const std::vector<Container> list{make("z", S::running, "p"), make("y", S::exited, "p", "/src/p"),
                                    make("a", S::running, "p", "/src/other")};
  // "z" comes first but has no directory, so the next one is taken. Sorting the group would put
  // the running "a" ahead of the exited "y" and give "/src/other", so the choice has to follow the
  // order of the list.
  EXPECT_EQ(grouping::groups(list)[0].workingDirectory, "/src/p");
}

TEST(Container, IsInsideAFolder) {
  auto in = [](std::optional<std::string> directory) {
    return make("x", S::running, "p", std::move(directory)).isInside("/Users/demo/Developer/api");
  };
  // A trailing slash does not matter, and the folder itself counts as inside.
  EXPECT_TRUE(in("/Users/demo/Developer/api/"));
  EXPECT_TRUE(in("/Users/demo/Developer/api/backend"));
  // Shares the text of the folder's path but is a sibling, so a plain prefix comparison would
  // wrongly accept it.
  EXPECT_FALSE(in("/Users/demo/Developer/apis"));
  EXPECT_FALSE(in(std::nullopt));
  EXPECT_EQ(make("x", S::running).terminationTarget(), core::TerminationTarget::container("x-id", "x"));
}

TEST(EnginePayloads, ContainerFromAListEntry) {
  auto list = decodeContainerList(R"([
    {"Id":"0123456789abcdef0123456789abcdef","Names":["/web-1","/other"],"Image":"nginx","State":"Running",
     "Status":"Up 1 second","Ports":[{"PublicPort":5432},{"PrivatePort":6379},{"PublicPort":8080},
     {"PublicPort":5432},{"PublicPort":0}],"Labels":{"com.docker.compose.project":"api"}},
    {"Id":"0123456789abcdef0123456789abcdef","Names":[],"State":"up"},
    {"Id":"abc","Names":["//double"],"Image":null}])");
  ASSERT_TRUE(list) << list.error().describe();
  const Container web = makeContainer((*list)[0], 1.5, 2, 3);
  // Takes the first name and drops its leading slash.
  EXPECT_EQ(web.name, "web-1");
  EXPECT_EQ(web.state, S::running);
  // The repeated 5432, the entry with only a private port and the public port 0 are left out.
  EXPECT_EQ(web.ports, (std::vector<std::uint16_t>{5432, 8080}));
  EXPECT_EQ(web.composeProject, "api");
  EXPECT_EQ(web.composeService, std::nullopt);
  EXPECT_EQ(web.workingDirectory, std::nullopt);
  EXPECT_EQ(web.cpuPercent, 1.5);
  EXPECT_EQ(web.memoryLimitBytes, 3u);

  const Container unnamed = makeContainer((*list)[1], std::nullopt, std::nullopt, std::nullopt);
  // Without a name, the first twelve characters of the id are used.
  EXPECT_EQ(unnamed.name, "0123456789ab");
  // An unknown state such as "up" reads as exited instead of failing the list.
  EXPECT_EQ(unnamed.state, S::exited);
  EXPECT_EQ(unnamed.image, "");
  // Only one slash is removed, so the second stays. This entry's null image does not fail the
  // decoding either.
  EXPECT_EQ(makeContainer((*list)[2], {}, {}, {}).name, "/double");
}

TEST(EnginePayloads, StrictDecoding) {
  // One bad entry fails the whole list. The ports -1 and 65536 lie just outside the 16-bit range
  // on either side, and the last three bodies are an object instead of an array, a cut text and an
  // empty one.
  for (const char* body : {R"([{"Names":["/x"]}])", R"([{"Id":"a","Ports":[{"PublicPort":-1}]}])",
                           R"([{"Id":"a","Ports":[{"PublicPort":65536}]}])", R"([{"Id":"a","Labels":{"x":1}}])",
                           R"([{"Id":7}])", R"({"Id":"a"})", "[", ""}) {
    EXPECT_FALSE(decodeContainerList(body)) << body;
  }
  EXPECT_FALSE(decodeContainerStats(R"({"cpu_stats":{"system_cpu_usage":"1"}})"));
  // A number too large for 64 bits is refused, not cut down to fit.
  EXPECT_FALSE(decodeContainerStats(R"({"memory_stats":{"usage":1e30}})"));
  // The one lenient part: odd detailed memory counters drop only themselves.
  auto lenient = decodeContainerStats(R"({"memory_stats":{"usage":10,"limit":0,"stats":{"a":-1}}})");
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->memoryStats->stats, std::nullopt);
  // A limit of 0 is kept as a value, distinct from a limit that is absent.
  EXPECT_EQ(lenient->memoryStats->limit, 0u);
}

TEST(DockerStatsMath, CPUPercent) {
  using stats::CPUSample;
  // The container's rise over the host's rise, times the CPUs, times 100: 1/20 * 8 * 100 = 40. The
  // CPU count comes from the newer sample; the older one's 3 would give 15.
  EXPECT_EQ(stats::cpuPercent({2'000'000'000, 40'000'000'000, 8}, {1'000'000'000, 20'000'000'000, 3}), 40.0);
  // The host counter did not move, so there is nothing to divide by and no percent is given.
  EXPECT_EQ(stats::cpuPercent({2, 40, 8}, {1, 40, 8}), std::nullopt);
  // A container counter that went backwards gives 0, not a negative percent or a wrapped unsigned
  // value.
  EXPECT_EQ(stats::cpuPercent({1, 50, 8}, {2, 40, 8}), 0.0);
  EXPECT_EQ(stats::cpuPercent({3, 50, 0}, {1, 40, 8}), 20.0);     // fewer than one CPU counts as one
  EXPECT_EQ(stats::cpuPercent({40, 50, 8}, {0, 40, 8}), 3200.0);  // not clamped
}

TEST(DockerStatsMath, Figures) {
  auto payload = [](const char* body) { return std::optional(*decodeContainerStats(body)); };
  // The readings compared with this below rise by 1000 against a host rise of 10000, a share of
  // 0.1, so the expected percent depends only on the CPU count: 4 gives 40 and 1 gives 10.
  const stats::CPUSample remembered{1'000, 10'000, 2};

  // Without a reading there are no figures and nothing to remember, even when an earlier sample
  // exists.
  EXPECT_EQ(stats::figures(std::nullopt, remembered), stats::Figures{});

  // Online CPUs 0 with four per-CPU entries counts four.
  auto f = stats::figures(payload(R"({"cpu_stats":{"cpu_usage":{"total_usage":2000,"percpu_usage":[1,1,1,1]},
      "system_cpu_usage":20000,"online_cpus":0}})"),
                          remembered);
  EXPECT_EQ(f.remember, (stats::CPUSample{2000, 20000, 4}));
  EXPECT_EQ(f.cpuPercent, 40.0);
  // An empty per-CPU list counts 0, used as 1; neither counts 1.
  f = stats::figures(payload(R"({"cpu_stats":{"cpu_usage":{"total_usage":2000,"percpu_usage":[]},
      "system_cpu_usage":20000}})"),
                     remembered);
  // The sample keeps the raw count of 0; raising it to 1 happens only when the percent is
  // computed.
  EXPECT_EQ(f.remember->onlineCPUs, 0);
  EXPECT_EQ(f.cpuPercent, 10.0);
  f = stats::figures(payload(R"({"cpu_stats":{"cpu_usage":{"total_usage":2000},"system_cpu_usage":20000}})"),
                     std::nullopt);
  // With no earlier sample there is no percent yet, but this reading is kept so that the next one
  // can have it.
  EXPECT_EQ(f.remember->onlineCPUs, 1);
  EXPECT_EQ(f.cpuPercent, std::nullopt);
  // A host counter of 0: no percent, nothing remembered, memory still read.
  f = stats::figures(payload(R"({"cpu_stats":{"cpu_usage":{"total_usage":2000},"system_cpu_usage":0},
      "memory_stats":{"usage":100,"limit":0}})"),
                     remembered);
  EXPECT_EQ(f.cpuPercent, std::nullopt);
  EXPECT_EQ(f.remember, std::nullopt);
  EXPECT_EQ(f.memoryUsedBytes, 100u);
  EXPECT_EQ(f.memoryLimitBytes, 0u);
  // Memory without usage: only the limit.
  f = stats::figures(payload(R"({"memory_stats":{"limit":5}})"), std::nullopt);
  EXPECT_EQ(f.memoryUsedBytes, std::nullopt);
  EXPECT_EQ(f.memoryLimitBytes, 5u);
}

TEST(DockerStatsMath, MemoryUsed) {
  constexpr std::uint64_t MiB = 1 << 20;
  EXPECT_EQ(stats::memoryUsed(100 * MiB, {{"total_inactive_file", 30 * MiB}}), 70 * MiB);
  // 120 MiB is more than the usage and cannot be subtracted, so the next counter is tried: 100 -
  // 20 = 80.
  EXPECT_EQ(stats::memoryUsed(100 * MiB, {{"total_inactive_file", 120 * MiB}, {"inactive_file", 20 * MiB}}), 80 * MiB);
  // A counter equal to the usage is not subtracted either, since that would show a container using
  // no memory.
  EXPECT_EQ(stats::memoryUsed(100 * MiB, {{"inactive_file", 100 * MiB}}), 100 * MiB);
  EXPECT_EQ(stats::memoryUsed(100 * MiB, {}), 100 * MiB);
  EXPECT_EQ(stats::memoryUsed(100 * MiB, {{"rss", 1}}), 100 * MiB);
}

TEST(CheckedContainerID, OnlyPlainIdsPass) {
  // Letters, digits, dots, underscores and hyphens pass, up to 128 characters.
  for (const std::string& id : std::vector<std::string>{"a.b", "0123456789abcdef", "web_1-x", std::string(128, 'a')})
    EXPECT_EQ(checkedContainerID(id), id);
  // "." and ".." are refused although dots are allowed inside an id, because alone they are path
  // steps. The percent sign is refused too, so an encoded slash cannot get through.
  for (const std::string& id : std::vector<std::string>{"", ".", "..", std::string(129, 'a'), "a/b", "a b",
                                                        "caf\xc3\xa9", "a?b", "a%2Fb", "a\nb"})
    EXPECT_EQ(checkedContainerID(id), std::unexpected(DockerError::refused())) << id;
}

}  // namespace container_tests
}  // namespace ombrelith::docker
