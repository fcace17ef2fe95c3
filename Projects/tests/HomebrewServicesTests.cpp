#include <gtest/gtest.h>

#include "FakeProcessTree.h"
#include "Projects/HomebrewServices.h"
#include "Testing/RecordChecks.h"
#include "Testing/TestFolder.h"

namespace ombrelith::projects {
namespace homebrew_services_tests {

using testing::FakeDescriptor;
using testing::FakeProcess;
using testing::FakeProcessTree;
using Row = HomebrewServiceRules::Process;

std::string jobPlist(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Label</key>"
         "<string>homebrew.mxcl.x</string>" +
         std::string(body) + "</dict></plist>\n";
}

TEST(HomebrewServiceRules, FormulaFromTheFileName) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"homebrew.mxcl.postgresql@16.plist", "postgresql@16"},
      {"homebrew.mxcl.a.plist", "a"},
      {"homebrew.mxcl..plist", std::nullopt},
      {"homebrew.mxcl.plist", std::nullopt},
      {"homebrew.mxcl.redis.plist.bak", std::nullopt},
      {"com.example.redis.plist", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(HomebrewServiceRules::formula(name), expected) << name;
}

TEST(HomebrewServiceRules, ProgramOfAJobDescription) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {jobPlist("<key>Program</key><string>/p/bin/redis</string><key>ProgramArguments</key><array><string>/q"
                "</string></array>"),
       "/p/bin/redis"},
      {jobPlist("<key>Program</key><string></string>"), ""},
      {jobPlist("<key>Program</key><integer>3</integer><key>ProgramArguments</key><array><string>/p/bin/nginx"
                "</string><string>-g</string></array>"),
       "/p/bin/nginx"},
      {jobPlist("<key>ProgramArguments</key><array><string>/p/bin/nginx</string><integer>1</integer></array>"),
       std::nullopt},
      {jobPlist("<key>ProgramArguments</key><array></array>"), std::nullopt},
      {jobPlist(""), std::nullopt},
      {"<plist><array><string>/p</string></array></plist>", std::nullopt},
      {"garbage", std::nullopt},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(HomebrewServiceRules::program(bytes), expected) << bytes;
}

TEST(HomebrewServiceRules, MatchingProcessesAndTheirName) {
  const std::string keg = "/brew/Cellar/redis";
  const std::vector<Row> table = {
      {10, 1, "redis-server", keg + "/7.2/bin/redis-server", {}},
      {11, 10, "worker", "/usr/bin/worker", {}},
      {12, 300, "redis-cli", keg + "/7.2/bin/redis-cli", {}},  // not the service manager's child
      {13, 1, "dash", "/usr/bin/dash", {"/bin/sh", "/brew/opt/redis/bin/start.sh"}},
      {14, 1, "dash", "/usr/bin/dash", {"/brew/opt/redis/bin/start.sh"}},  // only as the program: no match
      {15, 13, "", "/usr/bin/x", {}},
  };
  EXPECT_EQ(HomebrewServiceRules::pids(keg, "/brew/opt/redis", table), (std::vector<std::int32_t>{10, 13, 11, 15}));
  EXPECT_EQ(HomebrewServiceRules::pids(keg, std::nullopt, table), (std::vector<std::int32_t>{10, 11}));
  EXPECT_TRUE(HomebrewServiceRules::pids("/brew/Cellar/nginx", std::nullopt, table).empty());

  EXPECT_EQ(HomebrewServiceRules::executableName({13, 10}, table, "/p/bin/start", "redis"), "dash");
  EXPECT_EQ(HomebrewServiceRules::executableName({15}, table, "/p/bin/start", "redis"), "start");  // empty name
  EXPECT_EQ(HomebrewServiceRules::executableName({}, table, std::nullopt, "redis"), "redis");
}

TEST(HomebrewService, StopCommandAndAverage) {
  HomebrewService service;
  service.formula = "nginx";
  service.asRoot = true;
  EXPECT_EQ(service.stopCommand(), "sudo brew services stop nginx");
  service.asRoot = false;
  service.formula = "redis";
  EXPECT_EQ(service.stopCommand(), "brew services stop redis");
  service.formula = "x;reboot";
  EXPECT_EQ(service.stopCommand(), "brew services stop 'x;reboot'");

  const auto now = core::dateFromReference(5'000);
  service.cpuSeconds = 50;
  EXPECT_FALSE(service.averageCPUPercent(now));
  service.startedAt = core::dateFromReference(5'000 - 59);
  EXPECT_FALSE(service.averageCPUPercent(now));
  service.startedAt = core::dateFromReference(5'000 - 100);
  EXPECT_DOUBLE_EQ(*service.averageCPUPercent(now), 50);
  testing::expectEveryFieldCounts(HomebrewService{"f", "/p", true, {1}, 1, 1, core::Date{}, {1}, "e", false});
}

FakeProcess serviceProcess(int pid, std::string comm, int parent, std::string exe) {
  FakeProcess process;
  process.pid = pid;
  process.comm = std::move(comm);
  process.parentPID = parent;
  process.exe = std::move(exe);
  process.arguments = {*process.exe};
  return process;
}

TEST(LiveHomebrewServices, ServicesWithProcessesPortsAndOrder) {
  testing::TestFolder folders;
  const std::string prefix = (folders / "brew").string();
  const std::string keg = prefix + "/Cellar/redis";
  folders.write("brew/Cellar/redis/7.2/bin/redis-server", "");
  std::filesystem::create_directories(folders / "brew/opt");
  std::filesystem::create_symlink(keg + "/7.2", folders / "brew/opt/redis");
  const std::string agents = (folders / "LaunchAgents").string();
  const std::string daemons = (folders / "LaunchDaemons").string();
  folders.write(
      "LaunchAgents/homebrew.mxcl.redis.plist",
      jobPlist("<key>ProgramArguments</key><array><string>" + prefix + "/opt/redis/bin/redis-server</string></array>"));
  folders.write("LaunchAgents/homebrew.mxcl..plist", jobPlist(""));
  folders.write("LaunchAgents/other.plist", jobPlist(""));
  folders.write("LaunchDaemons/homebrew.mxcl.redis.plist", jobPlist(""));  // the same formula, as root
  folders.write("LaunchDaemons/homebrew.mxcl.nginx.plist",
                jobPlist("<key>Program</key><string>" + prefix + "/opt/nginx/bin/nginx</string>"));
  folders.write("LaunchAgents/homebrew.mxcl.unread.plist", "not a list");

  FakeProcessTree tree;
  auto server = serviceProcess(100, "redis-server", 1, keg + "/7.2/bin/redis-server");
  server.userTicks = 100;
  server.rssAnonKB = 4;
  server.startTicks = 500;
  server.tcp = FakeProcessTree::inetRow("00000000:18EB", "00000000:0000", "0A", 77);
  server.descriptors = std::vector<FakeDescriptor>{{6, "socket:[77]", 02}};
  tree.add(server);
  auto child = serviceProcess(101, "redis-bg", 100, "/usr/bin/true");
  child.userTicks = 100;  // ties the server: the earlier process stays the busiest
  child.rssAnonKB = 6;
  child.startTicks = 400;
  child.tcp = server.tcp;
  child.descriptors = std::vector<FakeDescriptor>{{3, "socket:[77]", 02}};
  tree.add(child);
  tree.add(serviceProcess(102, "redis-cli", 55, keg + "/7.2/bin/redis-cli"));

  LiveHomebrewServices::Places places{agents, daemons, {prefix, (folders / "usr-local").string()}};
  auto services = LiveHomebrewServices(places, ProcessInspector(tree.roots())).read();
  ASSERT_EQ(services.size(), 4u);

  const auto& redis = services[0];  // running, the user's agent before the daemon
  EXPECT_EQ(redis.formula, "redis");
  EXPECT_FALSE(redis.asRoot);
  EXPECT_EQ(redis.pids, (std::vector<std::int32_t>{100, 101}));
  EXPECT_EQ(redis.memoryBytes, 10u * 1024);
  EXPECT_DOUBLE_EQ(redis.cpuSeconds, 2);
  EXPECT_EQ(redis.ports, std::vector<std::uint16_t>{6379});
  EXPECT_EQ(redis.executableName, "redis-server");
  EXPECT_TRUE(redis.isReadable);
  ASSERT_TRUE(redis.startedAt);
  EXPECT_EQ(*redis.startedAt, ProcessInspector(tree.roots()).basics(101)->startedAt);  // the earlier start
  EXPECT_EQ(services[1].plistPath, daemons + "/homebrew.mxcl.redis.plist");
  EXPECT_EQ(services[1].pids, redis.pids);  // matched through the opt link alone

  const auto& nginx = services[2];  // not running: no opt link and its program is missing
  EXPECT_EQ(nginx.formula, "nginx");
  EXPECT_TRUE(nginx.asRoot);
  EXPECT_TRUE(nginx.pids.empty());
  EXPECT_FALSE(nginx.startedAt);
  EXPECT_TRUE(nginx.ports.empty());
  EXPECT_EQ(nginx.executableName, "nginx");
  EXPECT_TRUE(nginx.isReadable);
  EXPECT_EQ(services[3].formula, "unread");
  EXPECT_EQ(services[3].executableName, "unread");

  testing::TestFolder empty;
  LiveHomebrewServices::Places none{(empty / "a").string(), (empty / "b").string(), {prefix}};
  EXPECT_TRUE(LiveHomebrewServices(none, ProcessInspector(tree.roots())).read().empty());
}

TEST(SimulatedHomebrewServices, FourSampleServices) {
  auto services = SimulatedHomebrewServices(core::dateFromReference(2'000'000), "/home/demo").services();
  ASSERT_EQ(services.size(), 4u);
  EXPECT_EQ(services[0].formula, "postgresql@16");
  EXPECT_EQ(services[0].startedAt, core::dateFromReference(2'000'000 - 1'641'600));
  EXPECT_EQ(services[0].plistPath, "/home/demo/.config/systemd/user/homebrew.postgresql@16.service");
  EXPECT_EQ(services[3].stopCommand(), "sudo brew services stop nginx");
}

}  // namespace homebrew_services_tests
}  // namespace ombrelith::projects
