/*
 * Checks the figures a project derives from its development servers, how a server's activity is
 * judged and worded, and how these values are stored as JSON. Nearly all servers come from one
 * helper with fixed defaults, so a test states only the fields it depends on. Project computes its
 * runtime, ports, memory, start and activity from its list of servers, and a server added later
 * changes the answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Core/Developer/Project.h"
#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {
namespace project_tests {

// Each server uses 1000 bytes and the same fixed texts and times unless told otherwise. Two calls
// with equal arguments therefore give equal servers, which the hash test relies on.
DevServer server(std::int32_t pid, DevRuntime runtime, std::vector<std::uint16_t> ports = {},
                 ProjectActivity activity = ProjectActivity::working(), double started = 700'000'000) {
  return DevServer{pid,
                   "node",
                   "node server.js",
                   runtime,
                   std::move(ports),
                   1000,
                   dateFromReference(started),
                   std::chrono::seconds(3),
                   activity,
                   TerminationTarget::processGroup(pid)};
}

TEST(Project, DominantRuntimeFavoursTheEarliestOnATie) {
  using R = DevRuntime;
  auto runtimeOf = [](std::vector<R> runtimes) {
    std::vector<DevServer> servers;
    // The pid is taken from the current count, giving 10, 11 and so on, so no two servers share
    // one.
    for (auto r : runtimes) servers.push_back(server(static_cast<std::int32_t>(servers.size() + 10), r));
    return Project("/p", "p", servers).runtime();
  };
  EXPECT_EQ(runtimeOf({R::node, R::python, R::python}), R::python);
  // Node and Python both appear twice, and Node wins because it was seen first.
  EXPECT_EQ(runtimeOf({R::node, R::python, R::python, R::node}), R::node);
  EXPECT_EQ(runtimeOf({R::rust}), R::rust);
  EXPECT_EQ(runtimeOf({}), R::other);
}

TEST(Project, DerivedFiguresOverItsServers) {
  Project p("/code/site", "site",
            {server(10, DevRuntime::node, {5173, 3000}, ProjectActivity::idle(40), 700'000'100),
             server(11, DevRuntime::node, {3000}, ProjectActivity::idle(20), 700'000'000),
             server(12, DevRuntime::node, {}, ProjectActivity::barelyUsed())});
  // Ports are merged over all servers, sorted and freed of duplicates: 3000 is used twice and
  // listed once.
  EXPECT_EQ(p.ports(), (std::vector<std::uint16_t>{3000, 5173}));
  EXPECT_EQ(p.memoryBytes(), 3000u);
  EXPECT_EQ(p.startedAt(), dateFromReference(700'000'000));
  // The least idle server speaks for the project: 20 minutes beats 40, and both beat barely used.
  EXPECT_EQ(p.activity(), ProjectActivity::idle(20));
  EXPECT_EQ(p.rootPath(), "/code/site");

  p.servers.push_back(server(13, DevRuntime::node));
  // One working server is enough to make the whole project working.
  EXPECT_EQ(p.activity(), ProjectActivity::working());
  EXPECT_EQ(Project("/x", "x", {server(1, DevRuntime::go, {}, ProjectActivity::barelyUsed())}).activity(),
            ProjectActivity::barelyUsed());

  Project empty("/e", "e", {});
  EXPECT_EQ(empty.activity(), ProjectActivity::working());
  EXPECT_TRUE(empty.ports().empty());
  EXPECT_EQ(empty.memoryBytes(), 0u);
  // With no servers the start is a date in the far past, more than 1,900 years before the
  // reference date, so callers get a date and not an empty value.
  EXPECT_LT(empty.startedAt(), dateFromReference(-60'000'000'000.0));
}

TEST(ProjectActivity, TitlesAndIdleness) {
  EXPECT_EQ(ProjectActivity::idle(125).title(), "Idle 2h 5m");
  EXPECT_EQ(ProjectActivity::idle(45).shortTitle(), "Idle 45m");
  // The short form keeps only the largest unit: 125 minutes become 2h, and 3000 minutes, or 50
  // hours, become 2d.
  EXPECT_EQ(ProjectActivity::idle(125).shortTitle(), "Idle 2h");
  EXPECT_EQ(ProjectActivity::idle(3000).shortTitle(), "Idle 2d");
  EXPECT_EQ(ProjectActivity::working().shortTitle(), "Working");
  EXPECT_FALSE(ProjectActivity::working().isIdle());
  EXPECT_TRUE(ProjectActivity::idle(15).isIdle());
  EXPECT_TRUE(ProjectActivity::barelyUsed().isIdle());
  EXPECT_EQ(fromString<DevRuntime>("Node"), std::nullopt);
  EXPECT_EQ(title(DevRuntime::node), "Node");
}

TEST(ProjectActivity, AssessedFromUptimeAndCPU) {
  constexpr double day = 86'400;
  // The arguments are uptime, CPU time and idle time in seconds. A full day of uptime with under
  // 60 seconds of CPU counts as barely used; exactly 60 does not.
  EXPECT_EQ(ProjectActivity::assess(day, 59, 0), ProjectActivity::barelyUsed());
  EXPECT_EQ(ProjectActivity::assess(day, 60, 0), ProjectActivity::working());
  // One second short of a day rules out barely used, and 899.9 seconds is just under 15 idle
  // minutes, so the server still counts as working.
  EXPECT_EQ(ProjectActivity::assess(day - 1, 0, 899.9), ProjectActivity::working());
  // Idle time is cut to whole minutes: 7559 seconds give 125, not 126.
  EXPECT_EQ(ProjectActivity::assess(7200, 300, 125 * 60 + 59), ProjectActivity::idle(125));
  // Hostile figures neither trap nor wrap: not-finite counts as none, a huge
  // idle time saturates.
  EXPECT_EQ(ProjectActivity::assess(NAN, NAN, NAN), ProjectActivity::working());
  EXPECT_EQ(ProjectActivity::assess(0, 0, 1e300), ProjectActivity::idle(INT64_MAX));
  EXPECT_EQ(ProjectActivity::assess(0, 0, INFINITY), ProjectActivity::working());
  // Its title stays a sane text however long the idle time.
  EXPECT_FALSE(ProjectActivity::idle(INT64_MAX).title().empty());
  // A negative idle time is shown as zero.
  EXPECT_EQ(ProjectActivity::idle(-5).title(), "Idle 0s");
}

TEST(Project, MemorySaturates) {
  auto big = server(1, DevRuntime::go);
  // Added plainly, two of these would wrap round to UINT64_MAX - 3, so the sum has to stop at the
  // largest value.
  big.memoryBytes = UINT64_MAX - 1;
  EXPECT_EQ(Project("/p", "p", {big, big}).memoryBytes(), UINT64_MAX);
}

TEST(DevServer, JsonRoundTripsAndActivityNeedsExactlyOneCase) {
  auto s = server(42, DevRuntime::python, {8000}, ProjectActivity::idle(30));
  auto text = json::encodeText(s);
  // An activity is stored as an object with one key, the name of its case, whose value holds the
  // case's data.
  EXPECT_NE(text.find(R"("activity":{"idle":{"minutes":30}})"), std::string::npos) << text;
  EXPECT_EQ(json::decodeText<DevServer>(text), s);
  Project p("/p", "p", {s});
  EXPECT_EQ(json::decodeText<Project>(json::encodeText(p)), p);

  EXPECT_EQ(json::decodeText<ProjectActivity>(R"({"barelyUsed":{}})"), ProjectActivity::barelyUsed());
  // With two keys it would be unclear which case is meant, so decoding fails instead of picking
  // one. An unknown case name fails as well.
  auto two = json::decodeText<ProjectActivity>(R"({"working":{},"barelyUsed":{}})");
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().reason, "Invalid number of keys found, expected one.");
  EXPECT_FALSE(json::decodeText<ProjectActivity>(R"({"sleeping":{}})"));
}

TEST(DevServer, EqualServersHashAlike) {
  std::hash<DevServer> h;
  EXPECT_EQ(h(server(1, DevRuntime::go)), h(server(1, DevRuntime::go)));
  // Ports are part of equality, so the same process with another port list is a different value.
  EXPECT_NE(server(1, DevRuntime::go), server(1, DevRuntime::go, {80}));
}

}  // namespace project_tests
}  // namespace ombrelith::core
