// The figures the app records against the kernel's own counters. A workload
// whose truth is known runs as an app of its own (its processes in an app
// scope named after a desktop entry, as a desktop starts an app) and goes
// through the app's real sampling pipeline, the live snapshot sampler, and the
// snapshot loop's recording step into the real history file:
//   - a busy child told how much CPU to burn, by its own CPU clock, between
//     looks of varied length, then reaped by its parent;
//   - short-lived children that burn and are reaped between two looks;
//   - a `/bin/sh -c` parent whose child writes a known number of bytes with
//     fsync, seen while it writes, then reaped by the shell;
//   - forked sleepers sharing an anonymous region;
//   - a TCP upload of a known size to a peer in a network namespace of its
//     own over a veth pair, and a short paced fetch from it.
// The sampler's clocks are the test's: each look is moved to a chosen second
// of one evening, so minutes, quarters, the hour and the day close without
// waiting for them; every process of the app is started before the first look
// or both starts and ends between two looks, so the clock never meets a real
// start time. The truth is what the kernel counted over the same span: the
// scope's CPU time (cpu.stat), the processes' /proc counters with their reaped
// children's, their proportional anonymous memory, and the veth's own counts.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <tuple>

#include "App/SnapshotLoop.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/SamplingExecutor.h"
#include "Grouping/LiveAppResolver.h"
#include "Grouping/SnapshotSampler.h"
#include "History/SQLiteHistoryStore.h"
#include "KernelAgreementWorkload.h"
#include "Platform/DesktopEntries.h"
#include "Testing/TestFolder.h"

namespace ombrelith::kernel_agreement_tests {

// A copy of this program started in a role runs it before main and never
// reaches the tests.
[[maybe_unused]] const bool startedInARole = [] {
  const char* role = std::getenv(roleVariable);
  if (!role) return false;
  const std::string name = role;
  ::unsetenv(roleVariable);
  if (name == "parent") parentRole();
  if (name == "server") serverRole();
  ::_exit(2);
}();

using core::Metric;

// 2024-03-14 00:00:00 UTC. The workload's looks fall between 23:44 and 23:49
// of that day, across the 23:45 quarter; two looks of the machine alone at
// 23:59:30 and 00:00:10 close the quarter, the hour and the day.
constexpr double dayStart = 1'710'374'400;
constexpr double day = 86'400;
constexpr double at(int hour, int minute, int second) { return dayStart + hour * 3600 + minute * 60 + second; }
constexpr double recordedFrom = at(23, 40, 0);
constexpr double recordedTo = at(23, 50, 0);
constexpr double uploadFrom = at(23, 45, 0), uploadTo = at(23, 47, 0);
constexpr double fetchFrom = at(23, 47, 0), fetchTo = at(23, 48, 0);

constexpr std::uint64_t writtenBytes = 16u << 20;
constexpr std::uint64_t uploadBytes = 24u << 20;
constexpr std::uint64_t fetchBytes = 4u << 20;
constexpr int fetchMilliseconds = 300;
constexpr int sleeperCount = 4;
constexpr int sharedMebibytes = 64;
constexpr int shortCount = 6;
constexpr int shortMilliseconds = 300;
constexpr int serverPort = 5001;

// The tolerances.
constexpr double cpuTolerance = 0.02;      // per-app CPU-seconds against the scope's cpu.stat
constexpr double diskTolerance = 0.02;     // per-app bytes written against /proc/<pid>/io
constexpr double networkTolerance = 0.05;  // per-app bytes moved against the veth's counters
constexpr double memoryTolerance = 0.05;   // per-app memory against the sum of Pss_Anon
constexpr double tierTolerance = 0.001;    // one amount read from two tiers, or a minute against its looks

core::Date unixDate(double seconds) { return core::ReferenceClock::fromUnixSeconds(seconds); }

// The time of day of a moment of the recorded evening, "23:44:04".
std::string clockText(double unixSeconds) {
  const auto seconds = static_cast<long>(std::lround(unixSeconds - dayStart)) % 86'400;
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

// The sampler's two clocks, moved together by the test.
struct TestClocks {
  using Instant = grouping::SnapshotSampler::Instant;
  std::atomic<Instant::rep> ticks{std::chrono::steady_clock::now().time_since_epoch().count()};
  core::ManualClock wall;
  double unixNow = 0;

  Instant now() const { return Instant(Instant::duration(ticks.load())); }
  void moveTo(double unixSeconds) {
    if (unixNow > 0)
      ticks +=
          std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(unixSeconds - unixNow)).count();
    unixNow = unixSeconds;
    wall.set(unixDate(unixSeconds));
  }
};

// One recorded look and what the kernel said right after it.
struct Look {
  double at = 0;
  double seconds = 0;  // the snapshot's interval
  std::optional<core::AppAggregate> app;
  std::uint64_t pssAnonBytes = 0;  // the scope's processes, summed
  std::uint64_t rssAnonBytes = 0;
  std::size_t processes = 0;
};

// What the kernel counted over the recorded span.
struct Truth {
  double scopeCPU = 0;      // the scope's cpu.stat
  double processCPU = 0;    // the scope's processes' /proc stat, with their reaped children
  double writeBytes = 0;    // their /proc io write_bytes, with their reaped children
  double requestedCPU = 0;  // what the workload was told to burn
  double burnerCPU = 0;     // what the busy child's own clock says it burned
  std::uint64_t fileBytes = 0;
  // Payload bytes over the veth, sent to the peer and received from it.
  double uploadSent = 0, uploadReceived = 0, fetchSent = 0, fetchReceived = 0;
  std::uint64_t fetched = 0;
};

struct Problem {
  bool skip = false;
  std::string what;
};
using Outcome = std::expected<void, Problem>;
Outcome failed(std::string what) { return std::unexpected(Problem{false, std::move(what)}); }
Outcome skipped(std::string what) { return std::unexpected(Problem{true, std::move(what)}); }

// The whole recorded run, shared by every check.
struct Recording {
  std::optional<Problem> problem;
  std::string networkSkip;  // why the network part could not run here
  std::string app;          // the app id the workload is filed under
  double cores = 1;
  Truth truth;
  std::vector<Look> looks;
  std::unique_ptr<ombrelith::testing::TestFolder> folder;
  core::ManualClock storeClock;
  std::unique_ptr<history::SQLiteHistoryStore> store;
};

std::string figure(double value, std::string_view unit) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  if (unit == "B") {
    out.precision(3);
    out << value / (1 << 20) << " MiB";
  } else {
    out.precision(3);
    out << value << ' ' << unit;
  }
  return out.str();
}

// Whether `got` lies within `tolerance` (a share) of `truth`, saying by how
// much it does not.
::testing::AssertionResult agrees(std::string_view what, double got, double truth, double tolerance,
                                  std::string_view unit, std::string_view hint = {}) {
  const double allowed = tolerance * std::abs(truth) + 1e-9;
  if (std::abs(got - truth) <= allowed) return ::testing::AssertionSuccess();
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(1);
  out << what << ": " << figure(got, unit) << " against " << figure(truth, unit) << " ("
      << (truth != 0 ? (got - truth) / std::abs(truth) * 100 : 0.0) << " %, tolerance " << tolerance * 100 << " %)";
  if (!hint.empty()) out << "; " << hint;
  return ::testing::AssertionFailure() << out.str();
}

// ---- recording -----------------------------------------------------------------

std::optional<std::string> ipProgram() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (::access(path, X_OK) == 0) return std::string(path);
  return std::nullopt;
}

// The peer: a server in a network namespace of its own at the far end of a
// veth pair. The namespace and the pair end with the server.
struct Network {
  std::unique_ptr<Worker> server;
  std::string ip, hostLink, hostAddress, peerAddress;
  // The size of the headers of one frame on the link (Ethernet, IPv4, TCP with
  // its timestamps where they are on), so that the link's bytes less its
  // frames' headers are the payload it carried: a frame without payload adds
  // nothing; a segment sent again counts again, which the tolerance allows.
  std::uint64_t frameHeader = 14 + 20 + 20;

  ~Network() {
    if (server) server->end();
    if (!hostLink.empty()) (void)runProgram({ip, "link", "del", hostLink});
  }

  // Payload bytes sent to the peer and received from it since `before`.
  std::pair<double, double> payloadSince(const LinkCounters& before) const {
    const auto now = LinkCounters::of(hostLink);
    auto payload = [&](std::uint64_t bytes, std::uint64_t packets) {
      return static_cast<double>(bytes) - static_cast<double>(frameHeader * packets);
    };
    return {payload(now.txBytes - before.txBytes, now.txPackets - before.txPackets),
            payload(now.rxBytes - before.rxBytes, now.rxPackets - before.rxPackets)};
  }
};

std::expected<std::unique_ptr<Network>, std::string> makeNetwork(const std::string& self) {
  if (::geteuid() != 0) return std::unexpected(std::string("a network namespace and a veth pair need root"));
  auto ip = ipProgram();
  if (!ip) return std::unexpected(std::string("no `ip` program (iproute2) to make a veth pair with"));
  auto network = std::make_unique<Network>();
  network->ip = *ip;
  const auto pid = static_cast<unsigned>(::getpid());
  const std::string host = "agrh" + std::to_string(pid), peer = "agrp" + std::to_string(pid);
  // A /30 of the link-local range of its own per run: nothing routes it
  // beyond the link.
  const unsigned third = 10 + (pid / 64) % 150, fourth = (pid % 64) * 4;
  network->hostAddress = "169.254." + std::to_string(third) + "." + std::to_string(fourth + 1);
  network->peerAddress = "169.254." + std::to_string(third) + "." + std::to_string(fourth + 2);
  if (wholeFile("/proc/sys/net/ipv4/tcp_timestamps") != "0\n") network->frameHeader += 12;

  auto server = Worker::start(self, {self}, "server");
  if (!server) return std::unexpected(server.error());
  network->server = std::move(*server);
  if (auto ready = network->server->answer("the peer's namespace"); !ready) return std::unexpected(ready.error());
  if (auto made = runProgram({*ip, "link", "add", host, "type", "veth", "peer", "name", peer, "netns",
                              std::to_string(network->server->pid())});
      !made)
    return std::unexpected(made.error());
  network->hostLink = host;
  std::ofstream("/proc/sys/net/ipv6/conf/" + host + "/disable_ipv6") << "1";
  for (const auto& step : std::vector<std::vector<std::string>>{
           {*ip, "addr", "add", network->hostAddress + "/30", "dev", host}, {*ip, "link", "set", host, "up"}}) {
    if (auto ran = runProgram(step); !ran) return std::unexpected(ran.error());
  }
  if (auto listening = network->server->ask("configure " + *ip + " " + peer + " " + network->peerAddress + "/30 " +
                                            std::to_string(serverPort));
      !listening)
    return std::unexpected(listening.error());
  for (int wait = 0; wholeFile("/sys/class/net/" + host + "/operstate") != "up\n"; ++wait) {
    if (wait == 250) return std::unexpected("the veth " + host + " did not come up");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return network;
}

// A folder on storage that counts written bytes (not tmpfs, whose pages never
// reach a disk): the system's temporary folder, else the working folder.
std::filesystem::path storageFolder(const ombrelith::testing::TestFolder& temporary) {
  struct statfs about {};
  constexpr long tmpfsMagic = 0x01021994, ramfsMagic = 0x858458f6;
  if (::statfs(temporary.path().c_str(), &about) == 0 && about.f_type != tmpfsMagic && about.f_type != ramfsMagic)
    return temporary.path();
  return std::filesystem::current_path();
}

Outcome record(Recording& run) {
  if (::geteuid() != 0)
    return skipped("the workload's app scope is a control group of its own, which only root may make here");
  run.folder = std::make_unique<ombrelith::testing::TestFolder>();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string desktopID = "ombrelith.agreement.p" + std::to_string(::getpid());
  run.app = desktopID;
  run.folder->write("data/applications/" + desktopID + ".desktop",
                    "[Desktop Entry]\nType=Application\nName=Kernel Agreement Workload\n"
                    "Exec=/nonexistent/ombrelith-kernel-agreement\n");
  auto scope = AppScope::create("app-" + desktopID + "-1.scope");
  if (!scope) return skipped(scope.error());

  // The app: its parent process, with the busy child and the sleepers.
  auto parent = Worker::start(self, {self}, "parent");
  if (!parent) return failed(parent.error());
  if (auto joined = (*scope)->add((*parent)->pid()); !joined) return skipped(joined.error());
  for (const auto& command :
       {std::string("burner"), "sleepers " + std::to_string(sleeperCount) + " " + std::to_string(sharedMebibytes)}) {
    if (auto done = (*parent)->ask(command); !done) return failed(done.error());
  }

  // The shell whose child writes: dd starts before the first look and waits
  // for its input.
  const auto written = storageFolder(*run.folder) / ("kernel-agreement-" + std::to_string(::getpid()));
  int data[2];
  if (!pipeAboveStandard(data)) return failed("no pipe for the writer");
  const std::string script =
      "read go || exit 1; dd if=/dev/fd/3 of=\"$1\" bs=65536 conv=fsync 2>/dev/null & echo started; wait; "
      "echo written; read go";
  auto shell = Worker::start("/bin/sh", {"sh", "-c", script, "sh", written.string()}, std::nullopt, data[0]);
  ::close(data[0]);
  core::UniqueFd feed(data[1]);
  if (!shell) return failed(shell.error());
  if (auto joined = (*scope)->add((*shell)->pid()); !joined) return failed(joined.error());
  if (auto started = (*shell)->ask("go"); !started) return failed(started.error());
  for (int wait = 0;; ++wait) {
    const auto pids = (*scope)->processes();
    if (std::any_of(pids.begin(), pids.end(), [](pid_t pid) {
          auto c = countersOf(pid);
          return c && c->name == "dd";
        }))
      break;
    if (wait == 500) return failed("the shell's dd did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::unique_ptr<Network> network;
  if (auto made = makeNetwork(self))
    network = std::move(*made);
  else
    run.networkSkip = made.error();

  // The app's history file, on the test's clock.
  auto opened = history::SQLiteHistoryStore::open(
      run.folder->path() / "history.sqlite", history::SQLiteHistoryStore::defaultRetentionDays,
      [&clock = run.storeClock] { return clock.now(); }, core::LocalCalendar("UTC"));
  if (!opened) return failed("the history could not be opened: " + opened.error().describe());
  run.store = std::move(*opened);

  // The live sampler as the app makes it, on the test's clocks and executor;
  // its resolver also reads the workload's desktop entry.
  TestClocks clocks;
  core::SamplingExecutor executor{"app.ombrelith.agreement"};
  auto sources = grouping::SnapshotSampler::liveSources();
  grouping::LiveAppResolver::Options resolving;
  auto dataFolders = platform::dataFoldersFromEnvironment();
  dataFolders.insert(dataFolders.begin(), run.folder->path() / "data");
  resolving.dataFolders = std::move(dataFolders);
  sources.resolver = std::make_shared<grouping::LiveAppResolver>(std::move(resolving));
  grouping::SnapshotSampler::Environment environment;
  environment.executor = &executor;
  environment.clock = [&clocks] { return clocks.now(); };
  environment.wallClock = &clocks.wall;
  environment.lowPowerMode = [] { return false; };
  auto sampler = grouping::SnapshotSampler::create(std::move(sources), grouping::SnapshotSampler::appNetworkIntervals,
                                                   std::move(environment));
  sampler->setCadence(core::SamplingCadence::visible);

  // The snapshot loop's recording step, as the app's pipeline fills it.
  app::SnapshotLoopSteps steps;
  history::SQLiteHistoryStore& store = *run.store;
  steps.record = [&store](const core::Snapshot& snapshot) { return store.record(snapshot); };
  app::SnapshotLoop loop(std::move(steps));

  auto scopeTotals = [&] {
    Truth sums;
    for (const pid_t pid : (*scope)->processes()) {
      if (auto c = countersOf(pid)) {
        sums.processCPU += c->cpuSeconds;
        sums.writeBytes += static_cast<double>(c->writeBytes);
      }
    }
    sums.scopeCPU = (*scope)->cpuSeconds().value_or(0);
    return sums;
  };

  // The first look only sets the baselines, and the app's loop never
  // publishes it: it is not recorded. Every process of the workload is filed
  // under the workload's app from it on.
  clocks.moveTo(at(23, 43, 59));
  const core::Snapshot baseline = sampler->tick();
  const Truth before = scopeTotals();
  run.cores = static_cast<double>(std::max<std::size_t>(baseline.system.cpu.perCorePercent.size(), 1));
  {
    std::string strays;
    for (const pid_t pid : (*scope)->processes()) {
      auto sample = std::find_if(baseline.processes.begin(), baseline.processes.end(),
                                 [pid](const core::ProcessSample& p) { return p.pid == pid; });
      const std::string filed = sample == baseline.processes.end() ? "no sample" : sample->app;
      if (filed != desktopID)
        strays += " " + std::to_string(pid) + " (" + countersOf(pid).value_or(ProcessCounters{}).name + ") → " + filed;
    }
    if (!strays.empty())
      return failed("the workload's processes are not filed under its app " + desktopID + ":" + strays);
  }

  double requested = 0;
  std::string burned;
  auto burn = [&](int milliseconds) -> std::expected<void, std::string> {
    requested += milliseconds / 1000.0;
    auto said = (*parent)->ask("burn " + std::to_string(milliseconds));
    if (!said) return std::unexpected(said.error());
    burned = *said;
    return {};
  };
  auto ask = [](Worker& worker, const std::string& command) -> std::expected<void, std::string> {
    if (auto said = worker.ask(command); !said) return std::unexpected(said.error());
    return {};
  };
  auto feedWriter = [&](std::uint64_t bytes) -> std::expected<void, std::string> {
    if (!sendPattern(feed.get(), bytes)) return std::unexpected(std::string("the writer's input broke"));
    return {};
  };
  LinkCounters linkBefore;
  auto networkStep = [&](auto&& work) -> std::expected<void, std::string> {
    if (!network) return {};
    return work();
  };

  struct Step {
    double at;
    std::function<std::expected<void, std::string>()> work;
  };
  const std::vector<Step> schedule{
      // 23:44: four looks 5, 25, 10 and 20 s apart, each over a different burn.
      {at(23, 44, 4), [&] { return burn(1200); }},
      {at(23, 44, 29), [&] { return burn(400); }},
      {at(23, 44, 39),
       [&]() -> std::expected<void, std::string> {
         if (auto done = burn(1200); !done) return done;
         // Half the bytes, seen while dd is still writing.
         if (auto fed = feedWriter(writtenBytes / 2); !fed) return fed;
         for (int wait = 0; scopeTotals().writeBytes - before.writeBytes < writtenBytes / 2; ++wait) {
           if (wait == 1000) return std::unexpected(std::string("dd did not write its first half"));
           std::this_thread::sleep_for(std::chrono::milliseconds(10));
         }
         return {};
       }},
      {at(23, 44, 59), [&] { return burn(400); }},
      // 23:45: six looks 10 s apart.
      {at(23, 45, 9),
       [&]() -> std::expected<void, std::string> {
         // The rest; dd ends, synced, and the shell reaps it.
         if (auto fed = feedWriter(writtenBytes - writtenBytes / 2); !fed) return fed;
         feed.reset();
         if (auto done = (*shell)->answer("the writer's end"); !done) return std::unexpected(done.error());
         return {};
       }},
      {at(23, 45, 19),
       [&] {
         requested += shortCount * shortMilliseconds / 1000.0;
         return ask(**parent, "short " + std::to_string(shortCount) + " " + std::to_string(shortMilliseconds));
       }},
      {at(23, 45, 29), [&] { return burn(800); }},
      {at(23, 45, 39), [&] { return ask(**parent, "end-burner"); }},
      {at(23, 45, 49),
       [&] {
         return networkStep([&] {
           linkBefore = LinkCounters::of(network->hostLink);
           return ask(**parent, "upload " + network->peerAddress + " " + std::to_string(serverPort) + " " +
                                    std::to_string(uploadBytes) + " " + std::to_string(uploadBytes / 2));
         });
       }},
      {at(23, 45, 59), [&] { return networkStep([&] { return ask(**parent, "upload-rest"); }); }},
      // 23:46: one look over the whole minute.
      {at(23, 46, 59), [&] { return networkStep([&] { return ask(**parent, "close-upload"); }); }},
      // 23:47: a short fetch between two looks 15 and 45 s apart.
      {at(23, 47, 14),
       [&] {
         return networkStep([&]() -> std::expected<void, std::string> {
           std::this_thread::sleep_for(std::chrono::milliseconds(50));
           std::tie(run.truth.uploadSent, run.truth.uploadReceived) = network->payloadSince(linkBefore);
           linkBefore = LinkCounters::of(network->hostLink);
           auto said = (*parent)->ask("fetch " + network->peerAddress + " " + std::to_string(serverPort) + " " +
                                      std::to_string(fetchBytes) + " " + std::to_string(fetchMilliseconds));
           if (!said) return std::unexpected(said.error());
           run.truth.fetched = std::strtoull(said->c_str() + 3, nullptr, 10);
           std::this_thread::sleep_for(std::chrono::milliseconds(50));
           std::tie(run.truth.fetchSent, run.truth.fetchReceived) = network->payloadSince(linkBefore);
           return {};
         });
       }},
      {at(23, 47, 59), [] { return std::expected<void, std::string>{}; }},
      // 23:48: the last look of the workload, everything at rest.
      {at(23, 48, 59), [] { return std::expected<void, std::string>{}; }},
  };

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGPIPE, &ignore, &previous);
  for (const auto& step : schedule) {
    if (auto done = step.work(); !done) {
      ::sigaction(SIGPIPE, &previous, nullptr);
      return failed("the workload failed before the look at " + clockText(step.at) + ": " + done.error());
    }
    clocks.moveTo(step.at);
    run.storeClock.set(clocks.wall.now());
    const core::Snapshot snapshot = sampler->tick();
    loop.process(snapshot);
    Look look{step.at, core::toSeconds(snapshot.interval)};
    for (const auto& a : snapshot.apps)
      if (a.app.id == desktopID) look.app = a;
    for (const pid_t pid : (*scope)->processes()) {
      if (auto c = countersOf(pid)) {
        look.pssAnonBytes += c->pssAnonBytes;
        look.rssAnonBytes += c->rssAnonBytes;
        ++look.processes;
      }
    }
    run.looks.push_back(std::move(look));
  }
  ::sigaction(SIGPIPE, &previous, nullptr);

  const Truth after = scopeTotals();
  run.truth.scopeCPU = after.scopeCPU - before.scopeCPU;
  run.truth.processCPU = after.processCPU - before.processCPU;
  run.truth.writeBytes = after.writeBytes - before.writeBytes;
  run.truth.requestedCPU = requested;
  run.truth.burnerCPU = std::strtod(burned.c_str() + 3, nullptr) / 1e9;
  std::error_code error;
  run.truth.fileBytes = std::filesystem::file_size(written, error);
  std::filesystem::remove(written, error);

  // The workload ends; the machine alone is looked at twice more, which
  // writes the workload's last minute and rolls the quarter, the hour and
  // the day up.
  if (auto ended = (*parent)->ask("end-sleepers"); !ended) return failed(ended.error());
  (*parent)->end();
  (*shell)->send("go");
  (*shell)->end();
  if (network) network->server->end();
  for (int wait = 0; !(*scope)->processes().empty(); ++wait) {
    if (wait == 500) return failed("the workload's processes did not end");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (const double later : {at(23, 59, 30), at(24, 0, 10)}) {
    clocks.moveTo(later);
    run.storeClock.set(clocks.wall.now());
    loop.process(sampler->tick());
  }
  if (auto flushed = run.store->flush(); !flushed) return failed("the last minute: " + flushed.error().describe());
  return {};
}

class KernelAgreement : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new Recording;
    if (auto recorded = record(*run_); !recorded)
      run_->problem = recorded.error();
    else
      std::cout << summary();
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }

  // The figures side by side, for the log.
  static std::string summary() {
    const auto& truth = run_->truth;
    const double from = recordedFrom, to = recordedTo;
    std::ostringstream out;
    out << "[ figures  ] the app " << run_->app << ", " << run_->looks.size() << " looks, " << run_->cores
        << " cores: kernel / snapshots / history\n"
        << "[ figures  ] CPU: " << figure(truth.scopeCPU, "s") << " (/proc " << figure(truth.processCPU, "s")
        << ", asked " << figure(truth.requestedCPU, "s") << ") / " << figure(cpuSeconds(looked(cpuRate)), "s") << " / "
        << figure(cpuSeconds(amount({Metric::cpu}, from, to)), "s") << "\n"
        << "[ figures  ] written: " << figure(truth.writeBytes, "B") << " / " << figure(looked(writeRate), "B") << " / "
        << figure(amount({Metric::diskWrite}, from, to), "B") << "\n";
    if (run_->networkSkip.empty())
      out << "[ figures  ] sent: " << figure(truth.uploadSent + truth.fetchSent, "B") << " / "
          << figure(looked(outRate), "B") << " / " << figure(amount({Metric::netOut}, from, to), "B") << "\n"
          << "[ figures  ] received: " << figure(truth.uploadReceived + truth.fetchReceived, "B") << " / "
          << figure(looked(inRate), "B") << " / " << figure(amount({Metric::netIn}, from, to), "B") << "\n";
    if (!run_->looks.empty() && run_->looks.front().app)
      out << "[ figures  ] memory at the first look: "
          << figure(static_cast<double>(run_->looks.front().pssAnonBytes), "B") << " Pss_Anon (RssAnon "
          << figure(static_cast<double>(run_->looks.front().rssAnonBytes), "B") << ") / "
          << figure(static_cast<double>(run_->looks.front().app->memoryBytes), "B") << "\n";
    return out.str();
  }

  void SetUp() override {
    if (run_->problem && run_->problem->skip) GTEST_SKIP() << run_->problem->what;
    ASSERT_FALSE(run_->problem) << run_->problem->what;
  }

  static const Recording& run() { return *run_; }

  // The moment the store reads "now" at: the end of the recording, or a
  // number of days after it, where the day's minutes and quarters count as
  // long gone and its hours answer.
  static void readAt(double daysLater) { run_->storeClock.set(unixDate(at(24, 0, 10) + daysLater * day)); }

  // The app's amount of the metrics between two moments, as the store adds it up.
  static double amount(const std::vector<Metric>& metrics, double from, double to) {
    auto totals = run_->store->appTotals(metrics, unixDate(from), unixDate(to), 1000);
    EXPECT_TRUE(totals.has_value()) << (totals ? "" : totals.error().describe());
    if (!totals) return NAN;
    for (const auto& total : *totals)
      if (total.app.id == run_->app) return total.value;
    return 0;
  }

  // The app's ranking figure between two moments (its average over the
  // machine's looks there), as the store's top apps give it.
  static double ranked(Metric metric, double from, double to) {
    auto top = run_->store->topApps(metric, unixDate(from), unixDate(to), 1000);
    EXPECT_TRUE(top.has_value()) << (top ? "" : top.error().describe());
    if (!top) return NAN;
    for (const auto& total : *top)
      if (total.app.id == run_->app) return total.value;
    return 0;
  }

  // The app's figure summed over the recorded looks in [from, to), each rate
  // by its look's seconds: what the snapshots say before the store.
  static double looked(double (*rate)(const core::AppAggregate&), double from = 0, double to = 1e12) {
    double sum = 0;
    for (const auto& look : run_->looks)
      if (look.app && look.at >= from && look.at < to) sum += rate(*look.app) * look.seconds;
    return sum;
  }

  static double cpuRate(const core::AppAggregate& a) { return a.cpuPercent; }
  static double writeRate(const core::AppAggregate& a) { return a.diskWriteBPS; }
  static double inRate(const core::AppAggregate& a) { return a.netInBPS.value_or(0); }
  static double outRate(const core::AppAggregate& a) { return a.netOutBPS.value_or(0); }

  // Percent of the machine for a second into CPU-seconds.
  static double cpuSeconds(double percentSeconds) { return percentSeconds / 100 * run_->cores; }

  static inline Recording* run_ = nullptr;
};

TEST_F(KernelAgreement, TheWorkloadIsOneAppInEveryLook) {
  for (const auto& look : run().looks) {
    SCOPED_TRACE(clockText(look.at));
    ASSERT_TRUE(look.app) << "no row for " << run().app;
    EXPECT_EQ(look.app->processCount, static_cast<std::int64_t>(look.processes))
        << "the app's processes against the scope's";
  }
}

TEST_F(KernelAgreement, AppCPUSecondsAgreeWithTheKernel) {
  const auto& truth = run().truth;
  // The workload did what it was told, and the kernel's two counts agree.
  EXPECT_GE(truth.burnerCPU, 4.0);
  EXPECT_GE(truth.scopeCPU, truth.requestedCPU);
  EXPECT_LE(truth.scopeCPU, truth.requestedCPU + 1.0);
  EXPECT_TRUE(agrees("the scope's processes' /proc CPU time", truth.processCPU, truth.scopeCPU, cpuTolerance, "s"));

  const double snapshots = cpuSeconds(looked(cpuRate));
  const double stored = cpuSeconds(amount({Metric::cpu}, recordedFrom, recordedTo));
  EXPECT_TRUE(
      agrees("per-app CPU-seconds in the snapshots", snapshots, truth.scopeCPU, cpuTolerance, "s",
             "the children reaped between two looks used " + figure(shortCount * shortMilliseconds / 1000.0, "s")));
  EXPECT_TRUE(agrees("per-app CPU-seconds in the history's minutes", stored, truth.scopeCPU, cpuTolerance, "s",
                     "the snapshots held " + figure(snapshots, "s")));
}

TEST_F(KernelAgreement, AShellChildsBytesCountOnce) {
  const auto& truth = run().truth;
  EXPECT_EQ(truth.fileBytes, writtenBytes);
  EXPECT_TRUE(agrees("the kernel's write_bytes of the scope against the bytes dd wrote", truth.writeBytes,
                     static_cast<double>(writtenBytes), 0.01, "B"));

  const double snapshots = looked(writeRate);
  const double stored = amount({Metric::diskWrite}, recordedFrom, recordedTo);
  const std::string twice =
      "a parent charged again with the bytes of the child it reaped would show " + figure(truth.writeBytes * 1.5, "B");
  EXPECT_TRUE(agrees("per-app bytes written in the snapshots", snapshots, truth.writeBytes, diskTolerance, "B", twice));
  EXPECT_TRUE(agrees("per-app bytes written in the history's minutes", stored, truth.writeBytes, diskTolerance, "B",
                     "the snapshots held " + figure(snapshots, "B")));
}

TEST_F(KernelAgreement, AppNetworkAgreesWithTheVeth) {
  if (!run().networkSkip.empty()) GTEST_SKIP() << "no non-loopback peer here: " << run().networkSkip;
  const auto& truth = run().truth;
  // The veth counted what was moved.
  EXPECT_EQ(truth.fetched, fetchBytes);
  EXPECT_TRUE(agrees("the veth's payload sent by the upload", truth.uploadSent, uploadBytes, networkTolerance, "B"));
  EXPECT_TRUE(
      agrees("the veth's payload received by the fetch", truth.fetchReceived, fetchBytes, networkTolerance, "B"));

  const struct {
    const char* what;
    double (*rate)(const core::AppAggregate&);
    Metric metric;
    double from, to, expected;
  } figures[] = {
      {"bytes sent by the upload", outRate, Metric::netOut, uploadFrom, uploadTo, truth.uploadSent},
      {"bytes received by the short fetch", inRate, Metric::netIn, fetchFrom, fetchTo, truth.fetchReceived},
      {"bytes sent in all", outRate, Metric::netOut, recordedFrom, recordedTo, truth.uploadSent + truth.fetchSent},
      {"bytes received in all", inRate, Metric::netIn, recordedFrom, recordedTo,
       truth.uploadReceived + truth.fetchReceived},
  };
  for (const auto& f : figures) {
    const double snapshots = looked(f.rate, f.from, f.to);
    EXPECT_TRUE(
        agrees(std::string("per-app ") + f.what + " in the snapshots", snapshots, f.expected, networkTolerance, "B"));
    EXPECT_TRUE(agrees(std::string("per-app ") + f.what + " in the history's minutes", amount({f.metric}, f.from, f.to),
                       f.expected, networkTolerance, "B", "the snapshots held " + figure(snapshots, "B")));
  }
}

TEST_F(KernelAgreement, ForkedSleepersCountTheirSharedPagesOnce) {
  // In every look, and in every minute the history holds (a level: its
  // average over the minute, each look by its seconds).
  std::string looks;
  std::map<double, std::pair<double, double>> minutes;  // minute → (pss × seconds, seconds)
  for (const auto& look : run().looks) {
    if (!look.app) continue;
    const double truth = static_cast<double>(look.pssAnonBytes);
    if (auto disagreement = agrees("", static_cast<double>(look.app->memoryBytes), truth, memoryTolerance, "B");
        !disagreement)
      looks += "\n  at " + clockText(look.at) + disagreement.message() + " (the sum of RssAnon is " +
               figure(static_cast<double>(look.rssAnonBytes), "B") + ")";
    auto& minute = minutes[std::floor(look.at / 60) * 60];
    minute.first += truth * look.seconds;
    minute.second += look.seconds;
  }
  EXPECT_TRUE(looks.empty()) << "per-app memory against the sum of the scope's Pss_Anon, " << sleeperCount
                             << " sleepers sharing " << sharedMebibytes << " MiB:" << looks;

  auto series = run().store->series(Metric::memory, run().app, unixDate(recordedFrom), unixDate(recordedTo));
  ASSERT_TRUE(series.has_value()) << series.error().describe();
  ASSERT_EQ(series->size(), minutes.size());
  for (const auto& point : *series) {
    const double minute = core::ReferenceClock::toUnixSeconds(point.at);
    const auto found = minutes.find(minute);
    ASSERT_NE(found, minutes.end()) << "a minute the workload was not looked at in: " << clockText(minute);
    const auto [weighted, seconds] = found->second;
    EXPECT_TRUE(agrees("the history's memory of the minute at " + clockText(minute), point.average, weighted / seconds,
                       memoryTolerance, "B"));
  }
}

// Each minute's amount is what its looks measured, each by its seconds: the
// looks of every minute here cover exactly its 60 seconds.
TEST_F(KernelAgreement, MinutesHoldWhatTheirLooksMeasured) {
  const struct {
    const char* what;
    double (*rate)(const core::AppAggregate&);
    Metric metric;
    bool network;
  } figures[] = {{"CPU", cpuRate, Metric::cpu, false},
                 {"bytes written", writeRate, Metric::diskWrite, false},
                 {"bytes sent", outRate, Metric::netOut, true},
                 {"bytes received", inRate, Metric::netIn, true}};
  for (const auto& f : figures) {
    if (f.network && !run().networkSkip.empty()) continue;
    for (int minute = 44; minute <= 48; ++minute) {
      const double from = at(23, minute, 0), to = from + 60;
      EXPECT_TRUE(agrees(std::string("the app's ") + f.what + " in the minute 23:" + std::to_string(minute),
                         amount({f.metric}, from, to), looked(f.rate, from, to), tierTolerance,
                         f.metric == Metric::cpu ? "%·s" : "B"));
    }
  }
}

// A day's amount is its minutes' amount, read from the quarters and from
// the hours; each day's sums rank the app by what its rows hold.
TEST_F(KernelAgreement, RollUpsHoldWhatTheirMinutesHold) {
  for (const auto metric : {Metric::cpu, Metric::diskWrite, Metric::netOut, Metric::netIn}) {
    if ((metric == Metric::netOut || metric == Metric::netIn) && !run().networkSkip.empty()) continue;
    SCOPED_TRACE(core::toString(metric));
    const std::string unit = metric == Metric::cpu ? "%·s" : "B";
    readAt(0);
    const double minutes = amount({metric}, recordedFrom, dayStart + day);
    const double firstQuarter = amount({metric}, recordedFrom, at(23, 45, 0));
    const double minuteRank = ranked(metric, recordedFrom, dayStart + day);
    EXPECT_TRUE(agrees("the day's amount from its quarters", amount({metric}, dayStart, dayStart + day), minutes,
                       tierTolerance, unit));
    EXPECT_TRUE(agrees("the quarter at 23:30 from the quarters", amount({metric}, dayStart, at(23, 45, 0)),
                       firstQuarter, tierTolerance, unit));
    EXPECT_TRUE(agrees("the day's rank from its quarters' day sums", ranked(metric, dayStart, dayStart + day),
                       minuteRank, tierTolerance, unit));
    readAt(32);
    EXPECT_TRUE(agrees("the day's amount from its hours", amount({metric}, dayStart, dayStart + day), minutes,
                       tierTolerance, unit));
    EXPECT_TRUE(agrees("the day's rank from its hours' day sums", ranked(metric, dayStart, dayStart + day), minuteRank,
                       tierTolerance, unit));
    readAt(0);
  }
}

}  // namespace ombrelith::kernel_agreement_tests
