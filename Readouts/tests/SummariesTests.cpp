/*
 * Checks short sentences about the system, the top apps and the dev servers, written so that they
 * can be read aloud. The helpers make a plain sample, battery, app or server, and the tests change
 * one thing at a time against it. System text grows by whole sentences as conditions arise. Server
 * text depends on how a project combines the ports and activity of its servers, while the idle
 * list goes server by server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Readouts/Summaries.h"

namespace ombrelith::readouts {
namespace summaries_tests {

constexpr const char* spokenLocale = "en_US";

// An unremarkable machine: no battery and no pressure set. In decimal units 8589934592 bytes reads
// 8.6 GB and 17179869184 reads 17.2 GB.
core::SystemSample spokenSample() {
  core::SystemSample sample;
  sample.cpu.totalPercent = 12.4;
  sample.memory.usedBytes = 8589934592;
  sample.memory.totalBytes = 17179869184;
  return sample;
}

// Without left the remaining time is unknown, which differs from zero time left.
core::BatteryStats spokenBattery(double percent, bool charging, core::BatteryStats::PowerSource source,
                                 std::optional<core::Duration> left = std::nullopt) {
  core::BatteryStats battery;
  battery.percent = percent;
  battery.isCharging = charging;
  battery.source = source;
  battery.timeRemaining = left;
  return battery;
}

// Energy stays absent unless a test sets it, which makes the dash cases possible.
core::AppAggregate spokenApp(std::string name, double cpu) {
  core::AppAggregate a;
  a.app = core::AppIdentity{"id." + name, name, std::nullopt, "app", core::AppIdentity::Kind::app};
  a.cpuPercent = cpu;
  return a;
}

core::DevServer spokenServer(std::vector<std::uint16_t> ports, core::ProjectActivity activity) {
  core::DevServer server;
  server.ports = std::move(ports);
  server.activity = activity;
  return server;
}

TEST(Summaries, SystemFigures) {
  using Source = core::BatteryStats::PowerSource;
  // The two sentences the cases share. Most cases append to it, so an unwanted extra sentence
  // shows up as a mismatch.
  const std::string base = "CPU is at 12%. 8.6 GB of 17.2 GB memory used.";
  struct Case {
    const char* name;
    core::SystemSample sample;
    std::string text;
  };
  std::vector<Case> cases;
  // Each case starts from a new sample, so a change made for one cannot leak into the next.
  auto with = [&](const char* name, auto change, std::string text) {
    auto sample = spokenSample();
    change(sample);
    cases.push_back({name, sample, std::move(text)});
  };
  with(
      "normal, no battery, nominal", [](auto&) {}, base);
  // A small load reads <1%, because 0% would suggest an idle processor.
  with(
      "a trace of CPU", [](auto& s) { s.cpu.totalPercent = 0.3; }, "CPU is at <1%. 8.6 GB of 17.2 GB memory used.");
  with(
      "pressure elevated", [](auto& s) { s.memory.pressure = core::MemoryPressure::warning; },
      base + " Memory pressure is elevated.");
  with(
      "pressure critical", [](auto& s) { s.memory.pressure = core::MemoryPressure::critical; },
      base + " Memory pressure is critical.");
  with(
      "charging on the adapter", [](auto& s) { s.battery = spokenBattery(80, true, Source::ac); },
      base + " Battery at 80%, charging.");
  // The 30 minutes are ignored here: remaining time is mentioned when running on battery, not on
  // the adapter.
  with(
      "on the adapter, not charging, time given",
      [](auto& s) { s.battery = spokenBattery(100, false, Source::ac, std::chrono::minutes(30)); },
      base + " Battery at 100%, on power.");
  // 45.4 percent rounds to 45, and 125 minutes becomes 2h 5m.
  with(
      "on battery with time left",
      [](auto& s) { s.battery = spokenBattery(45.4, false, Source::battery, std::chrono::minutes(125)); },
      base + " Battery at 45%, 2h 5m left.");
  with(
      "on battery, time unknown", [](auto& s) { s.battery = spokenBattery(45, false, Source::battery); },
      base + " Battery at 45%.");
  // A fair state adds no sentence; the serious one below does.
  with(
      "fair thermal state", [](auto& s) { s.thermal = core::ThermalPressure::fair; }, base);
  // Fixes the order when several conditions hold: memory pressure, then battery, then heat.
  with(
      "serious thermal state, all sentences",
      [](auto& s) {
        s.memory.pressure = core::MemoryPressure::warning;
        s.battery = spokenBattery(50, true, Source::ac);
        s.thermal = core::ThermalPressure::serious;
      },
      base + " Memory pressure is elevated. Battery at 50%, charging. Your computer is running hot.");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Summaries::system(c.sample, spokenLocale), c.text);
  }
}

TEST(Summaries, TopApps) {
  // An empty list has a sentence of its own, in place of a heading with nothing after it.
  EXPECT_EQ(Summaries::topApps({}, AppRanking::cpu, spokenLocale), "No apps to rank right now.");
  EXPECT_EQ(Summaries::topApps({spokenApp("Firefox", 12)}, AppRanking::cpu, spokenLocale),
            "Top apps by CPU: Firefox 12%.");
  // Two items are joined by "and" without a comma; from three on, commas are used, with one before
  // "and".
  EXPECT_EQ(Summaries::topApps({spokenApp("Firefox", 12), spokenApp("make", 3)}, AppRanking::cpu, spokenLocale),
            "Top apps by CPU: Firefox 12% and make 3%.");
  auto files = spokenApp("Files", 1);
  files.energyMW = 1500;
  // The list is taken in the order given: make stays before bash though neither has an energy
  // figure. 1500 mW reads 1.5 W, and an absent figure becomes a dash and not a zero.
  EXPECT_EQ(Summaries::topApps({files, spokenApp("make", 3), spokenApp("bash", 1)}, AppRanking::energy, spokenLocale),
            "Top apps by energy: Files 1.5 W, make \u2013, and bash \u2013.");
}

TEST(Summaries, Ports) {
  EXPECT_EQ(Summaries::ports({}, spokenLocale), "no ports");
  EXPECT_EQ(Summaries::ports({8080}, spokenLocale), "port 8080");
  EXPECT_EQ(Summaries::ports({8080, 8081}, spokenLocale), "ports 8080 and 8081");
  // Ports keep the order they are passed in; sorting, where wanted, happens before this call.
  EXPECT_EQ(Summaries::ports({65535, 3000, 5173}, spokenLocale), "ports 65535, 3000, and 5173");
  EXPECT_EQ(Summaries::ports({8080}, "de_DE"), "port 8080");  // never grouped as 8.080
}

TEST(Summaries, DevServers) {
  const core::Project empty1("/p/a", "a", {});
  const core::Project empty2("/p/b", "b", {});
  EXPECT_EQ(Summaries::devServers({}, spokenLocale), "No dev servers are running.");
  // Projects without servers count as nothing running, the same as an empty list.
  EXPECT_EQ(Summaries::devServers({empty1, empty2}, spokenLocale), "No dev servers are running.");

  // With both servers idle the project takes the shorter time, 20 minutes and not 125, since its
  // latest use is what counts.
  const core::Project web(
      "/p/web", "web",
      {spokenServer({4321}, core::ProjectActivity::idle(125)), spokenServer({4322}, core::ProjectActivity::idle(20))});
  // Port 8080 appears on two servers and 8081 comes first. The project text merges them into 8080
  // and 8081, while the idle list below keeps the first server's own order, 8081 and 8080. Its
  // working server outweighs the barely used one for the project as a whole.
  const core::Project api("/p/api", "api",
                          {spokenServer({8081, 8080}, core::ProjectActivity::barelyUsed()),
                           spokenServer({8080}, core::ProjectActivity::working())});
  const core::Project docs("/p/docs", "docs", {spokenServer({3000}, core::ProjectActivity::barelyUsed())});
  // The servers add up to 2 + 2 + 1 + 0 = 5. The empty project still counts among the 4 and gets
  // its own "no ports" entry, because other projects have servers.
  EXPECT_EQ(Summaries::devServers({web, api, docs, empty1}, spokenLocale),
            "5 dev servers in 4 projects. web: ports 4321 and 4322, idle 20m. api: ports 8080 and 8081, working. "
            "docs: port 3000, barely used. a: no ports, working.");

  // A working server makes its project working, yet its idle neighbours are
  // still listed; a project with two idle servers is listed twice.
  EXPECT_EQ(Summaries::idleServers({web, api, docs}, spokenLocale),
            "4 idle dev servers: web (port 4321), web (port 4322), api (ports 8081 and 8080), and docs (port 3000).");
  // Neither a project without servers nor one whose single server is working adds to the idle
  // list.
  EXPECT_EQ(
      Summaries::idleServers(
          {empty1, core::Project("/p/w", "w", {spokenServer({1}, core::ProjectActivity::working())})}, spokenLocale),
      "No dev servers are idle.");
  // A barely used server counts as idle here, and a count of one takes the singular.
  EXPECT_EQ(Summaries::idleServers({docs}, spokenLocale), "1 idle dev server: docs (port 3000).");
  EXPECT_EQ(Summaries::devServers({docs}, spokenLocale), "1 dev server in 1 project. docs: port 3000, barely used.");
}

}  // namespace summaries_tests
}  // namespace ombrelith::readouts
