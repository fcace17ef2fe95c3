/*
 * Runs the container source against a fake engine on a Unix socket and checks the list, the CPU
 * and memory figures, the disk usage and each kind of failure. A poll fetches the list, then asks
 * for statistics of the running containers, and remembers CPU samples so that the next poll can
 * ask for a single reading. Several tests therefore poll twice or count request lines, since the
 * order of polls changes what is asked. Failure tests shorten one time limit to 200 ms so that an
 * engine that stays silent ends the call quickly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include "Core/Foundation/UniqueFd.h"
#include "Docker/ContainerSource.h"
#include "FakeEngine.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::docker {
namespace container_source_tests {

using namespace std::chrono_literals;
using testing::FakeEngine;
using testing::FakeReply;

// The folder comes from a macro that the build has to define, so the tests do not depend on the
// directory they are started in.
std::string fixture(const char* name) {
  return ombrelith::testing::TestFolder::read(std::string(OMBRELITH_FIXTURES_DIR) + "/" + name);
}

// Both ids have to match the recorded list, because recordedEngine answers statistics requests
// only for these two and gives 404 for others.
const std::string dbID = "8dfafdbc3a40a4f7b6bb3b4c0e8a5d1f0c2e4b6a8d0f2e4c6b8a0d2f4e6c8b0a";
const std::string minioID = "1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d";

// A later reading of the database container whose earlier reading is empty,
// so its CPU figure rests on the sample remembered from the first poll.
const std::string dbSecondSample = R"({"cpu_stats":{"cpu_usage":{"total_usage":4000000000},
  "system_cpu_usage":80000000000,"online_cpus":8},"precpu_stats":{"cpu_usage":{"total_usage":0}},
  "memory_stats":{"usage":104857600,"limit":8589934592}})";

// The recorded engine: the list, and one stats reply per running container.
FakeReply recordedEngine(const std::string& line) {
  // Sent in chunks of 512 so that the client has to join the body before it can decode it.
  if (line == "GET /containers/json?all=1 HTTP/1.1")
    return testing::chunkedReply(200, fixture("containers-list.json"), 512);
  // The database needs exact matches, because the full request and the one-shot request get
  // different replies. The other container gets the same reply either way, so a prefix is enough
  // for it.
  if (line == "GET /containers/" + dbID + "/stats?stream=false HTTP/1.1")
    return testing::reply(200, fixture("stats-first-sample.json"));
  if (line == "GET /containers/" + dbID + "/stats?stream=false&one-shot=true HTTP/1.1")
    return testing::reply(200, dbSecondSample);
  if (line.starts_with("GET /containers/" + minioID + "/stats?stream=false"))
    return testing::reply(200, fixture("stats-two-samples.json"));
  return testing::reply(404, R"({"message":"page not found"})", "Not Found");
}

// Carries only the socket path, so the fake engine must outlive any source built from this.
DockerEngine engineAt(const FakeEngine& engine) { return {DockerEngine::Kind::other, engine.socketPath()}; }

TEST(DockerContainerSource, ListsEveryContainerWithTheFiguresOfTheRunningOnes) {
  FakeEngine engine(recordedEngine);
  DockerContainerSource source(engineAt(engine));

  auto first = source.containers();
  ASSERT_TRUE(first) << first.error().describe();
  // Ends the test on a wrong size, since the entries are read by index below.
  ASSERT_EQ(first->size(), 3u);
  const Container& db = (*first)[0];
  EXPECT_EQ(db.name, "storefront-db-1");
  EXPECT_EQ(db.state, Container::State::running);
  EXPECT_EQ(db.ports, std::vector<std::uint16_t>{5432});
  EXPECT_EQ(db.composeProject, "storefront");
  EXPECT_EQ(db.workingDirectory, "/home/demo/src/storefront");
  EXPECT_EQ(db.cpuPercent, std::nullopt);  // a first reading with an empty earlier one
  // Used memory is the usage less the inactive file cache: 100 MiB - 30 MiB = 70 MiB.
  EXPECT_EQ(db.memoryUsedBytes, 104857600u - 31457280u);
  EXPECT_EQ(db.memoryLimitBytes, 8589934592u);

  const Container& minio = (*first)[1];
  EXPECT_EQ(minio.ports, (std::vector<std::uint16_t>{9000, 9001}));
  ASSERT_TRUE(minio.cpuPercent);
  EXPECT_DOUBLE_EQ(*minio.cpuPercent, 20.0);  // 4 CPUs counted from percpu_usage
  EXPECT_EQ(minio.memoryUsedBytes, 104857600u - 20971520u);
  EXPECT_EQ(minio.composeProject, std::nullopt);

  const Container& worker = (*first)[2];
  EXPECT_EQ(worker.state, Container::State::exited);
  // An exited container is still listed, but its figures are absent rather than zero.
  EXPECT_EQ(worker.cpuPercent, std::nullopt);
  EXPECT_EQ(worker.memoryUsedBytes, std::nullopt);

  // The second poll asks for one reading of the containers it remembers and
  // measures against the remembered sample.
  auto second = source.containers();
  ASSERT_TRUE(second) << second.error().describe();
  ASSERT_TRUE((*second)[0].cpuPercent);
  // With 8 CPUs, 40 percent means that the container's counter rose by one twentieth of the host
  // counter's rise: 0.05 * 8 * 100. The reply's own earlier reading has no host counter, so the
  // remembered sample must be used.
  EXPECT_DOUBLE_EQ(*(*second)[0].cpuPercent, 40.0);

  const auto lines = engine.requestLines();
  // Counts whole request lines, so the plain request is not mistaken for the one-shot request that
  // begins the same way.
  auto asked = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
  EXPECT_EQ(asked("GET /containers/" + dbID + "/stats?stream=false HTTP/1.1"), 1);
  EXPECT_EQ(asked("GET /containers/" + dbID + "/stats?stream=false&one-shot=true HTTP/1.1"), 1);
  // The exited container must not be asked about in either poll.
  EXPECT_EQ(asked("GET /containers/f00dfeed0000111122223333444455556666777788889999aaaabbbbccccdddd/stats?stream=false "
                  "HTTP/1.1"),
            0);
}

TEST(DockerContainerSource, NoEngineForgetsTheRememberedSamples) {
  FakeEngine engine(recordedEngine);
  std::atomic<bool> present{true};
  // The flag is captured by reference, so flipping it makes the engine vanish and return for the
  // same source, with its memory of samples intact until the source clears it.
  DockerContainerSource source([&](Deadline) -> std::optional<DockerEngine> {
    if (!present) return std::nullopt;
    return engineAt(engine);
  });
  ASSERT_TRUE(source.containers());
  present = false;
  EXPECT_EQ(source.engine(), std::nullopt);
  EXPECT_EQ(source.containers(), std::unexpected(EngineError(DockerError::noEngine())));
  present = true;
  ASSERT_TRUE(source.containers());
  const auto lines = engine.requestLines();
  // Two plain requests mean that the last poll started afresh. Had the sample survived the gap,
  // that poll would have asked with one-shot=true and the count would be 1.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /containers/" + dbID + "/stats?stream=false HTTP/1.1"), 2);
}

TEST(DockerContainerSource, AnEngineThatRefusesConnectionsIsFoundButDoesNotAnswer) {
  ombrelith::testing::TestFolder folder;
  const std::string path = (folder / "docker.sock").string();
  core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the array holds; the address was zeroed above, so the path
  // stays terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fd.reset();  // bound but never listening: every connection is refused
  DockerContainerSource source(DockerEngine{DockerEngine::Kind::other, path});
  // Finding an engine does not involve connecting to it, so this succeeds although the next call
  // cannot.
  EXPECT_TRUE(source.engine());
  EXPECT_EQ(source.containers(), std::unexpected(EngineError(DockerError::cannotConnect(ECONNREFUSED))));
}

TEST(DockerContainerSource, ListFailuresArePassedOn) {
  struct Case {
    const char* name;
    FakeReply answer;
    bool decoding;  // a decoding error rather than a DockerError
    // Read only when decoding is false, and then dereferenced, so every such case has to set it.
    std::optional<DockerError> error;
  };
  // The cut reply promises 900 bytes and ends after a few, which must count as a closed connection
  // and not as bad JSON. The last case sends nothing and keeps the connection open, so only the
  // time limit can end it. Port 70000 does not fit in 16 bits and fails the whole list.
  const std::vector<Case> cases{
      {"500", testing::reply(500, R"({"message":"server error"})", "Internal Server Error"), false,
       DockerError::http(500, "server error")},
      {"not JSON", testing::reply(200, "<html>"), true, std::nullopt},
      {"an entry without Id", testing::reply(200, R"([{"Names":["/x"]}])"), true, std::nullopt},
      {"a port out of range", testing::reply(200, R"([{"Id":"a","Ports":[{"PublicPort":70000}]}])"), true,
       std::nullopt},
      {"cut in the middle",
       {"HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n[{\"Id\":"},
       false,
       DockerError::connectionClosed()},
      {"never answers", {"", /*close=*/false}, false, DockerError::timedOut()},
  };
  for (const auto& c : cases) {
    FakeEngine engine([&](const std::string&) { return c.answer; });
    // Only the list limit is shortened; the silent case would otherwise wait for the default.
    DockerContainerSource source(engineAt(engine), {.list = 200ms});
    auto result = source.containers();
    ASSERT_FALSE(result) << c.name;
    if (c.decoding) {
      EXPECT_TRUE(result.error().decoding()) << c.name << ": " << result.error().describe();
    } else {
      EXPECT_EQ(result.error(), EngineError(*c.error)) << c.name << ": " << result.error().describe();
    }
  }
}

// Builds a list of running containers with ids c0, c1 and so on; a count of 0 gives an empty
// array. The capital in "Running" also requires the state to be read without regard to case.
std::string runningList(int count) {
  std::string list = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) list += ",";
    list += R"({"Id":"c)" + std::to_string(i) + R"(","Names":["/c)" + std::to_string(i) + R"("],"State":"Running"})";
  }
  return list + "]";
}

TEST(DockerContainerSource, AsksForStatisticsAtMostEightAtATime) {
  FakeEngine engine([](const std::string& line) {
    if (line.starts_with("GET /containers/json")) return testing::reply(200, runningList(20));
    FakeReply answer = testing::reply(200, R"({"memory_stats":{"usage":1000}})");
    answer.delay = 30ms;  // long enough for requests to overlap
    return answer;
  });
  DockerContainerSource source(engineAt(engine));
  auto result = source.containers();
  ASSERT_TRUE(result) << result.error().describe();
  ASSERT_EQ(result->size(), 20u);
  for (const auto& c : *result) EXPECT_EQ(c.memoryUsedBytes, 1000u) << c.name;
  // One request for the list and one for each of the 20 containers, so the limit delays requests
  // but drops none.
  EXPECT_EQ(engine.requests().size(), 21u);
  // Only an upper bound, because how many requests really overlap depends on scheduling.
  EXPECT_LE(engine.mostOpenAtOnce(), 8);
}

TEST(DockerContainerSource, OneContainerWhoseStatisticsFailHasNoFigures) {
  // The return type is spelled out because one branch returns a braced list, from which a lambda
  // cannot deduce it.
  FakeEngine engine([](const std::string& line) -> FakeReply {
    if (line.starts_with("GET /containers/json"))
      return testing::reply(200, R"([{"Id":"slow","State":"running"},{"Id":"fine","State":"running"},
                                    {"Id":"bad/id","State":"running"}])");
    if (line.starts_with("GET /containers/slow/")) return {"", /*close=*/false};
    return testing::reply(200, R"({"memory_stats":{"usage":5}})");
  });
  ombrelith::testing::LogCapture log("docker", "containers");
  DockerContainerSource source(engineAt(engine), {.stats = 200ms});
  auto result = source.containers();
  ASSERT_TRUE(result) << result.error().describe();
  // A container whose statistics time out loses its own figures, while the poll succeeds and the
  // others keep theirs.
  EXPECT_EQ((*result)[0].memoryUsedBytes, std::nullopt);
  EXPECT_EQ((*result)[1].memoryUsedBytes, 5u);
  EXPECT_EQ((*result)[2].memoryUsedBytes, std::nullopt);  // never asked: its id fails the check
  // Logged once, for the silent container; the one with the bad id adds no such line.
  EXPECT_EQ(log.count("Stats for a container failed: "), 1u);
  // The list, "slow" and "fine" make three; "bad/id" would have been the fourth.
  EXPECT_EQ(engine.requests().size(), 3u);
}

TEST(DockerContainerSource, OnlyStoppedContainersSendNoStatisticsRequest) {
  // The second entry has no State and must count as not running, so the list is the only request.
  FakeEngine engine(
      [](const std::string&) { return testing::reply(200, R"([{"Id":"a","State":"exited"},{"Id":"b"}])"); });
  DockerContainerSource source(engineAt(engine));
  auto result = source.containers();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->size(), 2u);
  EXPECT_EQ(engine.requests().size(), 1u);
}

TEST(DockerContainerSource, DiskUsageFromTheRecordedReply) {
  FakeEngine engine([](const std::string& line) {
    if (line == "GET /system/df HTTP/1.1") return testing::chunkedReply(200, fixture("system-df.json"), 1000);
    return testing::reply(404, "{}", "Not Found");
  });
  DockerContainerSource source(engineAt(engine));
  auto usage = source.diskUsage();
  ASSERT_TRUE(usage) << usage.error().describe();
  using P = DockerDiskUsage::Part;
  const std::vector<DockerDiskUsage::Total> totals{{P::images, 2, 1092588, 492588},
                                                   {P::volumes, 2, 50000000, 2000000},
                                                   {P::buildCache, 3, 500000, 300000},
                                                   {P::containers, 2, 16384, 4096}};
  // Compares the whole vector, so the order of the parts is fixed as well as their numbers.
  EXPECT_EQ(usage->totals, totals);
  EXPECT_EQ(usage->projects, (std::vector<DockerDiskUsage::ProjectShare>{{"storefront", 48616384}}));
}

// Each block has its own source and, where needed, its own engine, so no state carries over from
// one failure to the next.
TEST(DockerContainerSource, DiskUsageFailures) {
  {
    DockerContainerSource source(discovery::fixed(std::nullopt));
    EXPECT_EQ(source.diskUsage(), std::unexpected(EngineError(DockerError::noEngine())));
  }
  {
    FakeEngine engine([](const std::string&) { return testing::reply(404, R"({"message":"page not found"})"); });
    EXPECT_EQ(DockerContainerSource(engineAt(engine)).diskUsage(),
              std::unexpected(EngineError(DockerError::http(404, "page not found"))));
  }
  {
    // A size given as a string is a decoding error; it is not converted to a number.
    FakeEngine engine([](const std::string&) { return testing::reply(200, R"({"Images":[{"Size":"12"}]})"); });
    auto usage = DockerContainerSource(engineAt(engine)).diskUsage();
    ASSERT_FALSE(usage);
    EXPECT_TRUE(usage.error().decoding());
  }
  {
    FakeEngine engine([](const std::string&) { return FakeReply{"", /*close=*/false}; });
    EXPECT_EQ(DockerContainerSource(engineAt(engine), {.diskUsage = 200ms}).diskUsage(),
              std::unexpected(EngineError(DockerError::timedOut())));
  }
}

TEST(DockerContainerSource, TheRequestsDeadlineBoundsDiscoveryToo) {
  std::vector<core::Duration> given;
  // Reports no engine, so each call ends right after the lookup and the deadline is all that is
  // observed.
  DockerContainerSource source([&](Deadline deadline) -> std::optional<DockerEngine> {
    given.push_back(deadline - core::ContinuousClock::now());
    return std::nullopt;
  });
  (void)source.containers();
  (void)source.diskUsage();
  ASSERT_EQ(given.size(), 2u);
  // The list has 2 s and disk usage 60 s, each counted from before the lookup. The one-second
  // margin below allows for a slow machine.
  EXPECT_GT(given[0], 1s);
  EXPECT_LE(given[0], 2s);
  EXPECT_GT(given[1], 59s);
  EXPECT_LE(given[1], 60s);
}

}  // namespace container_source_tests
}  // namespace ombrelith::docker
