/*
 * Checks how Homebrew services are found, matched to their processes and summed up, from launchd
 * job files as well as from systemd units. The rule tests pass strings and small process tables
 * directly. The reading tests combine description files in a temporary folder with a fake process
 * tree, and the systemd one also answers over a private bus, where FakeManager plays the service
 * manager. In both, the description file or unit creates the service, and the process tree only
 * supplies its memory, CPU time, ports and start.
 */
#include <gtest/gtest.h>

#include "FakeProcessTree.h"
#include "Projects/HomebrewServices.h"
#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"
#include "Testing/RecordChecks.h"
#include "Testing/TestFolder.h"

namespace ombrelith::projects {
namespace homebrew_services_tests {

using testing::FakeDescriptor;
using testing::FakeProcess;
using testing::FakeProcessTree;
using Row = HomebrewServiceRules::Process;

// Wraps a fragment of keys in a complete job file. The label is the same for each job, so a
// formula found by these tests can only come from the file name.
std::string jobPlist(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Label</key>"
         "<string>homebrew.mxcl.x</string>" +
         std::string(body) + "</dict></plist>\n";
}

// The name between prefix and suffix may be a single letter or hold an @ version, but it may not
// be empty, and nothing may follow ".plist".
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

// A string under Program wins over ProgramArguments, and an empty one is returned as it is. A
// Program of another type falls back to the first argument, but one argument that is not a string
// spoils the whole array.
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
  // Direct children of process 1 come first, in table order: 10 through its executable in the keg,
  // 13 through a script under the opt link. Their children 11 and 15 follow, whatever they run.
  EXPECT_EQ(HomebrewServiceRules::pids(keg, "/brew/opt/redis", table), (std::vector<std::int32_t>{10, 13, 11, 15}));
  // Without the opt link 13 no longer matches, and its child 15 goes with it.
  EXPECT_EQ(HomebrewServiceRules::pids(keg, std::nullopt, table), (std::vector<std::int32_t>{10, 11}));
  EXPECT_TRUE(HomebrewServiceRules::pids("/brew/Cellar/nginx", std::nullopt, table).empty());

  // The name comes from the first pid given, not from the first row of the table.
  EXPECT_EQ(HomebrewServiceRules::executableName({13, 10}, table, "/p/bin/start", "redis"), "dash");
  EXPECT_EQ(HomebrewServiceRules::executableName({15}, table, "/p/bin/start", "redis"), "start");  // empty name
  // With neither a process nor a program left to name it, the formula is used.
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
  // A formula with shell characters is quoted, so that pasting the command into a shell cannot
  // start a second one.
  EXPECT_EQ(service.stopCommand(), "brew services stop 'x;reboot'");

  const auto now = core::dateFromReference(5'000);
  service.cpuSeconds = 50;
  // No start time, no average; 59 seconds of running, tried next, are still too few to give one.
  EXPECT_FALSE(service.averageCPUPercent(now));
  service.startedAt = core::dateFromReference(5'000 - 59);
  EXPECT_FALSE(service.averageCPUPercent(now));
  service.startedAt = core::dateFromReference(5'000 - 100);
  // 50 CPU seconds over 100 seconds of running are 50 percent.
  EXPECT_DOUBLE_EQ(*service.averageCPUPercent(now), 50);
  testing::expectEveryFieldCounts(HomebrewService{"f", "/p", true, {1}, 1, 1, core::Date{}, {1}, "e", false});
}

FakeProcess serviceProcess(int pid, std::string comm, int parent, std::string exe) {
  FakeProcess process;
  process.pid = pid;
  process.comm = std::move(comm);
  process.parentPID = parent;
  process.exe = std::move(exe);
  // Read from the field, since the parameter has been moved from by now. With the executable as
  // the only argument, a process can match by its script only if a test adds one.
  process.arguments = {*process.exe};
  return process;
}

TEST(LiveHomebrewServices, ServicesWithProcessesPortsAndOrder) {
  testing::TestFolder folders;
  const std::string prefix = (folders / "brew").string();
  const std::string keg = prefix + "/Cellar/redis";
  folders.write("brew/Cellar/redis/7.2/bin/redis-server", "");
  std::filesystem::create_directories(folders / "brew/opt");
  // The opt link points to the installed version, as Homebrew lays it out. The job file names the
  // program through this link while the process shows its real path in the keg, so the two meet
  // only once the link is resolved or compared.
  std::filesystem::create_symlink(keg + "/7.2", folders / "brew/opt/redis");
  const std::string agents = (folders / "LaunchAgents").string();
  const std::string daemons = (folders / "LaunchDaemons").string();
  folders.write(
      "LaunchAgents/homebrew.mxcl.redis.plist",
      jobPlist("<key>ProgramArguments</key><array><string>" + prefix + "/opt/redis/bin/redis-server</string></array>"));
  // This file has an empty formula and the next one lacks the prefix, so neither may appear among
  // the services.
  folders.write("LaunchAgents/homebrew.mxcl..plist", jobPlist(""));
  folders.write("LaunchAgents/other.plist", jobPlist(""));
  folders.write("LaunchDaemons/homebrew.mxcl.redis.plist", jobPlist(""));  // the same formula, as root
  folders.write("LaunchDaemons/homebrew.mxcl.nginx.plist",
                jobPlist("<key>Program</key><string>" + prefix + "/opt/nginx/bin/nginx</string>"));
  // Contents that cannot be parsed do not drop the service: its formula still comes from the file
  // name.
  folders.write("LaunchAgents/homebrew.mxcl.unread.plist", "not a list");

  FakeProcessTree tree;
  auto server = serviceProcess(100, "redis-server", 1, keg + "/7.2/bin/redis-server");
  server.userTicks = 100;
  server.rssAnonKB = 4;
  server.startTicks = 500;
  // A listening socket (state 0A) on port 0x18EB, which is 6379. Its inode 77 ties it to the
  // descriptor "socket:[77]" on the next line; without that pair the port has no owner.
  server.tcp = FakeProcessTree::inetRow("00000000:18EB", "00000000:0000", "0A", 77);
  server.descriptors = std::vector<FakeDescriptor>{{6, "socket:[77]", 02}};
  tree.add(server);
  auto child = serviceProcess(101, "redis-bg", 100, "/usr/bin/true");
  child.userTicks = 100;  // ties the server: the earlier process stays the busiest
  child.rssAnonKB = 6;
  child.startTicks = 400;
  // The child holds the same socket as the server, so the port is found twice and must be listed
  // once.
  child.tcp = server.tcp;
  child.descriptors = std::vector<FakeDescriptor>{{3, "socket:[77]", 02}};
  tree.add(child);
  // Runs from the keg, but its parent is 55 and not process 1, so it stays out of the service's
  // pids.
  tree.add(serviceProcess(102, "redis-cli", 55, keg + "/7.2/bin/redis-cli"));

  // The second prefix does not exist on disk and must not disturb the reading.
  LiveHomebrewServices::Places places{agents, daemons, {prefix, (folders / "usr-local").string()}};
  auto services = LiveHomebrewServices(places, ProcessInspector(tree.roots()), {}).read();
  ASSERT_EQ(services.size(), 4u);

  const auto& redis = services[0];  // running, the user's agent before the daemon
  EXPECT_EQ(redis.formula, "redis");
  EXPECT_FALSE(redis.asRoot);
  EXPECT_EQ(redis.pids, (std::vector<std::int32_t>{100, 101}));
  // 4 KB of the server and 6 KB of its child; the CPU time below adds up the same way, 100 and 100
  // ticks making 2 seconds.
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
  // The keg and the running server are still there, but without job files they do not make a
  // service.
  LiveHomebrewServices::Places none{(empty / "a").string(), (empty / "b").string(), {prefix}};
  EXPECT_TRUE(LiveHomebrewServices(none, ProcessInspector(tree.roots()), {}).read().empty());
}

// A systemd manager of the test's own: the unit files it was given, and the
// processes of the units that run.
struct FakeManager {
  // Full paths of the unit files, as the manager reports them.
  std::vector<std::string> files;
  // Pids by unit name. A unit with an empty list is loaded but stopped, while a unit that is
  // absent here is answered with an error.
  std::map<std::string, std::vector<std::uint32_t>> running;

  static int listFiles(sd_bus_message* call, void* self, sd_bus_error*) {
    auto& fake = *static_cast<FakeManager*>(self);
    char** states = nullptr;
    char** patterns = nullptr;
    // Both arrays have to be read in the order of the signature. They are allocated for the
    // caller, strings included, which is why the loop below frees each item and then the list.
    if (sd_bus_message_read_strv(call, &states) < 0 || sd_bus_message_read_strv(call, &patterns) < 0) return -EINVAL;
    // Files are handed out only for exactly this one pattern, so a caller that asks for anything
    // else sees no units and the test fails.
    const bool asked = patterns && patterns[0] && std::string(patterns[0]) == "homebrew.*.service" && !patterns[1];
    for (auto* list : {states, patterns}) {
      for (char** item = list; item && *item; ++item) free(*item);
      free(list);
    }
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(call, &reply);
    // Opened even when nothing will be added, because the reply must still carry an array, if an
    // empty one.
    sd_bus_message_open_container(reply, 'a', "(ss)");
    if (asked)
      for (const auto& file : fake.files) sd_bus_message_append(reply, "(ss)", file.c_str(), "enabled");
    sd_bus_message_close_container(reply);
    // With no bus given, the message goes out on the connection it belongs to. Sending takes its
    // own reference, so ours is dropped right after.
    const int sent = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return sent;
  }
  static int unitProcesses(sd_bus_message* call, void* self, sd_bus_error* error) {
    auto& fake = *static_cast<FakeManager*>(self);
    // Points into the call message, so unlike the arrays above it is not freed.
    const char* name = nullptr;
    if (sd_bus_message_read(call, "s", &name) < 0) return -EINVAL;
    auto unit = fake.running.find(name);
    // The error call returns a negative number, which makes sd-bus answer the caller with this
    // error instead of a reply.
    if (unit == fake.running.end())
      return sd_bus_error_setf(error, "org.freedesktop.systemd1.NoSuchUnit", "Unit %s not loaded.", name);
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(call, &reply);
    sd_bus_message_open_container(reply, 'a', "(sus)");
    // One entry per process: control group path, pid and command line. The path is built from the
    // unit's name.
    for (auto pid : unit->second)
      sd_bus_message_append(reply, "(sus)", ("/user.slice/" + unit->first).c_str(), pid, "server");
    sd_bus_message_close_container(reply);
    const int sent = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return sent;
  }
};

// The signatures must agree with what the handlers read and append. The table is kept by reference
// while the object is registered, so it lives outside the test.
const sd_bus_vtable fakeManagerTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("ListUnitFilesByPatterns", "asas", "a(ss)", FakeManager::listFiles, 0),
    SD_BUS_METHOD("GetUnitProcesses", "s", "a(sus)", FakeManager::unitProcesses, 0), SD_BUS_VTABLE_END};

// brew services on Linux: each service a unit of the user's manager (or of
// the system's, run as root), its processes those of the unit, whatever
// started them.
TEST(LiveHomebrewServices, UnitsOfTheServiceManagers) {
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  testing::TestFolder folders;
  folders.write("user/homebrew.redis.service",
                "[Service]\nExecStart=/home/linuxbrew/.linuxbrew/opt/redis/bin/redis-server /etc/redis.conf\n");
  // The "-" before the path is a systemd prefix and not part of the program.
  folders.write("user/homebrew.ollama.service", "[Service]\nExecStart=-/home/linuxbrew/.linuxbrew/bin/ollama serve\n");
  folders.write("system/homebrew.nginx.service", "[Service]\nExecStart=/home/linuxbrew/.linuxbrew/bin/nginx\n");
  // Declared before the bus service that gets its address, so it is destroyed after it. The last
  // file, homebrew.service, carries no formula and must be left out.
  FakeManager user{{(folders / "user/homebrew.redis.service").string(),
                    (folders / "user/homebrew.ollama.service").string(), (folders / "user/homebrew.service").string()},
                   {{"homebrew.redis.service", {200, 201}}, {"homebrew.ollama.service", {}}}};
  testing::FakeBusService manager(bus.address(), "org.freedesktop.systemd1", [&](sd_bus* connection) {
    sd_bus_add_object_vtable(connection, nullptr, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                             fakeManagerTable, &user);
  });
  ASSERT_TRUE(manager.isReady());

  FakeProcessTree tree;
  // Its parent is 900 and not process 1, so the rule used for launchd jobs would miss it; it
  // counts because the unit lists pid 200.
  auto server =
      serviceProcess(200, "redis-server", 900, "/home/linuxbrew/.linuxbrew/Cellar/redis/7.2/bin/redis-server");
  server.userTicks = 300;
  server.rssAnonKB = 8;
  server.tcp = FakeProcessTree::inetRow("00000000:18EB", "00000000:0000", "0A", 77);
  server.descriptors = std::vector<FakeDescriptor>{{6, "socket:[77]", 02}};
  tree.add(server);
  auto helper = serviceProcess(201, "redis-bg", 200, "/usr/bin/true");
  helper.rssAnonKB = 2;
  tree.add(helper);

  const auto address = bus.address();
  // The first reader asks the user's manager over the private bus. The second stands for the
  // system's manager and returns its unit directly, with no processes.
  LiveHomebrewServices::Managers managers{
      HomebrewUnits::onBus([address] { return platform::Bus::at(address); }), [&] {
        return std::vector<HomebrewUnit>{
            {"homebrew.nginx.service", (folders / "system/homebrew.nginx.service").string(), {}}};
      }};
  testing::TestFolder empty;
  // Folders that do not exist and no prefixes, so whatever is listed comes from the units.
  LiveHomebrewServices::Places macFolders{(empty / "a").string(), (empty / "b").string(), {}};
  const auto services = LiveHomebrewServices(macFolders, ProcessInspector(tree.roots()), managers).read();
  // The running service comes first, then the stopped ones by name: redis, nginx, ollama.
  ASSERT_EQ(services.size(), 3u);

  const auto& redis = services[0];
  EXPECT_EQ(redis.formula, "redis");
  EXPECT_EQ(redis.plistPath, (folders / "user/homebrew.redis.service").string());
  EXPECT_FALSE(redis.asRoot);
  EXPECT_EQ(redis.pids, (std::vector<std::int32_t>{200, 201}));
  EXPECT_EQ(redis.memoryBytes, 10u * 1024);
  EXPECT_DOUBLE_EQ(redis.cpuSeconds, 3);
  EXPECT_EQ(redis.ports, std::vector<std::uint16_t>{6379});
  EXPECT_EQ(redis.executableName, "redis-server");
  EXPECT_EQ(redis.stopCommand(), "brew services stop redis");

  const auto& nginx = services[1];  // not running, the system's: stopped as root
  EXPECT_EQ(nginx.formula, "nginx");
  EXPECT_TRUE(nginx.asRoot);
  EXPECT_FALSE(nginx.isRunning());
  EXPECT_EQ(nginx.executableName, "nginx");
  EXPECT_EQ(nginx.stopCommand(), "sudo brew services stop nginx");

  const auto& ollama = services[2];  // loaded but stopped
  EXPECT_FALSE(ollama.isRunning());
  EXPECT_EQ(ollama.executableName, "ollama");

  // A manager that cannot be reached lists nothing.
  const auto none = HomebrewUnits::onBus([] {
    return std::expected<platform::Bus, platform::BusError>(
        std::unexpected(platform::BusError{platform::BusError::Kind::absent}));
  });
  EXPECT_TRUE(none().empty());
}

TEST(HomebrewUnits, FormulaAndProgramOfAUnit) {
  EXPECT_EQ(HomebrewUnits::formula("homebrew.postgresql@16.service"), "postgresql@16");
  EXPECT_EQ(HomebrewUnits::formula("homebrew..service"), std::nullopt);
  EXPECT_EQ(HomebrewUnits::formula("homebrew.redis.timer"), std::nullopt);
  // Indentation and the "@" prefix are dropped. The word after the path, which systemd passes as
  // the program's own name, is ignored.
  EXPECT_EQ(HomebrewUnits::program("[Unit]\nDescription=x\n[Service]\n  ExecStart=@/opt/bin/x x --y\n"), "/opt/bin/x");
  // A quoted path gives no program rather than a piece cut off at the space.
  EXPECT_EQ(HomebrewUnits::program("[Service]\nExecStart=\"/opt/my app/x\"\n"), std::nullopt);
  EXPECT_EQ(HomebrewUnits::program("[Service]\nType=simple\n"), std::nullopt);
}

TEST(SimulatedHomebrewServices, FourSampleServices) {
  auto services = SimulatedHomebrewServices(core::dateFromReference(2'000'000), "/home/demo").services();
  ASSERT_EQ(services.size(), 4u);
  EXPECT_EQ(services[0].formula, "postgresql@16");
  // 1'641'600 seconds are 19 days.
  EXPECT_EQ(services[0].startedAt, core::dateFromReference(2'000'000 - 1'641'600));
  // Despite the field's name, this is the path of a systemd unit.
  EXPECT_EQ(services[0].plistPath, "/home/demo/.config/systemd/user/homebrew.postgresql@16.service");
  EXPECT_EQ(services[3].stopCommand(), "sudo brew services stop nginx");
}

}  // namespace homebrew_services_tests
}  // namespace ombrelith::projects
