/*
 * Lists Homebrew's background services with their processes, memory, CPU time and ports. read
 * draws on two sources: systemd units asked for over the bus, where systemd names the processes
 * itself, and launchd job descriptions in two folders, where processes have to be matched by path.
 * Both end in measure, which totals the usage of the pids already set on the service and picks a
 * name to show. A source that cannot be reached adds no services and does not stop the other. The
 * rules work on plain values, while the live class does the reading.
 */
#include "Projects/HomebrewServices.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/PropertyListReading.h"
#include "Platform/FolderEntries.h"
#include "Projects/DevDevices.h"
#include "Projects/ProjectMonitor.h"

namespace ombrelith::projects {

namespace {

// A job description is a few kilobytes.
constexpr std::size_t homebrewPlistLimit = 1u << 20;
// In seconds. Below this, the work of starting up would dominate the average.
constexpr double homebrewAverageAfter = 60;

// "/a/b" gives "/a", "/a" gives "/", and a text without a slash gives an empty one. Callers must
// be ready for the last two, which would match far too much as a folder prefix.
std::string homebrewParent(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

// The result is a view into path and must not outlive it.
std::string_view homebrewLastComponent(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The path with every link resolved; unchanged when it does not resolve.
std::string homebrewResolved(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it has to be released with
  // free.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  return resolved ? std::string(resolved.get()) : path;
}

// stat follows links, so an opt link whose target is gone counts as absent.
bool homebrewExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

// Homebrew manages the services of whoever calls it, so one run as root has to be stopped with
// sudo.
std::string HomebrewService::stopCommand() const {
  return std::string(asRoot ? "sudo " : "") + "brew services stop " + ProcessDetails::commandLine({formula});
}

// The average covers the service's whole life, not the present load. 30 CPU seconds over 120
// seconds give 25, and several busy cores can take it above 100.
std::optional<double> HomebrewService::averageCPUPercent(core::Date now) const {
  if (!startedAt) return std::nullopt;
  const double running = (now - *startedAt).count();
  // Written as a negated comparison so that a value that is not a number is refused too, as are
  // start times in the future.
  if (!(running >= homebrewAverageAfter)) return std::nullopt;
  return cpuSeconds / running * 100;
}

namespace HomebrewServiceRules {

// Matches complete paths. When a script runs, the executable is the shell, so processTable needs
// to know when the arguments must be read to find the script.
bool isInterpreter(std::string_view executable) {
  for (std::string_view interpreter : {"/bin/sh", "/bin/bash", "/bin/zsh", "/bin/dash", "/usr/bin/env", "/usr/bin/sh",
                                       "/usr/bin/bash", "/usr/bin/zsh", "/usr/bin/dash"})
    if (executable == interpreter) return true;
  return false;
}

// "homebrew.mxcl.redis.plist" has 25 characters; less the 14 of the prefix and the 6 of the
// suffix, the 5 of "redis" remain.
std::optional<std::string> formula(std::string_view plistName) {
  constexpr std::string_view prefix = "homebrew.mxcl.";
  constexpr std::string_view suffix = ".plist";
  // "homebrew.mxcl.plist" passes both text checks because they share a dot. At 19 characters it is
  // stopped here, before the subtraction below could wrap around.
  if (plistName.size() <= prefix.size() + suffix.size()) return std::nullopt;  // empty, or the two overlap
  if (!plistName.starts_with(prefix) || !plistName.ends_with(suffix)) return std::nullopt;
  return std::string(plistName.substr(prefix.size(), plistName.size() - prefix.size() - suffix.size()));
}

// Gives the program a launchd job starts. Program wins over the first entry of ProgramArguments,
// as it does in launchd.
std::optional<std::string> program(std::string_view plistBytes) {
  namespace plist = core::plist;
  auto document = plist::Document::parse(plistBytes);
  if (!document || !plist::isDictionary(document->root())) return std::nullopt;
  if (auto text = plist::text(plist::item(document->root(), "Program"))) return text;
  auto arguments = plist::elements(plist::item(document->root(), "ProgramArguments"));
  if (arguments.empty()) return std::nullopt;
  // Only a list made wholly of texts counts.
  for (auto element : arguments)
    if (!plist::text(element)) return std::nullopt;
  return plist::text(arguments.front());
}

// Finds the service's processes in two steps: direct children of process 1 that match by path
// become roots, and processTree extends them through the parent links.
std::vector<std::int32_t> pids(std::string_view keg, const std::optional<std::string>& optFolder,
                               const std::vector<Process>& processes) {
  // The closing slash keeps a folder ending in "redis" from matching one ending in "redis-stack".
  const std::string kegNeedle = std::string(keg) + "/";
  std::vector<std::string> needles{kegNeedle};
  if (optFolder) needles.push_back(*optFolder + "/");
  std::vector<std::int32_t> roots;
  std::vector<std::pair<std::int32_t, std::int32_t>> links;
  links.reserve(processes.size());
  for (const auto& process : processes) {
    // Every process is linked, matching or not, since a worker's own path need not lie in the keg.
    links.emplace_back(process.pid, process.parentPID);
    if (process.parentPID != 1) continue;
    bool matched = process.executable.starts_with(kegNeedle);
    // Covers scripts, where the executable is an interpreter. The search starts after the
    // program's own name and looks anywhere in the text, so a path inside "--config=" counts as
    // well.
    for (std::size_t i = 1; !matched && i < process.arguments.size(); ++i)
      for (const auto& needle : needles)
        if (process.arguments[i].find(needle) != std::string::npos) matched = true;
    if (matched) roots.push_back(process.pid);
  }
  // No root means that the service is not running.
  if (roots.empty()) return {};
  return DevDeviceRules::processTree(roots, links);
}

// Takes the name of the first pid if its row has one, then the program's file name, then the
// formula. A stopped service therefore still gets a name.
std::string executableName(const std::vector<std::int32_t>& pids, const std::vector<Process>& processes,
                           const std::optional<std::string>& program, std::string_view formula) {
  if (!pids.empty()) {
    auto row = std::find_if(processes.begin(), processes.end(),
                            [&](const Process& process) { return process.pid == pids.front(); });
    if (row != processes.end() && !row->name.empty()) return row->name;
  }
  if (program) return std::string(homebrewLastComponent(*program));
  return std::string(formula);
}

}  // namespace HomebrewServiceRules

// Sets the two launchd folders and leaves prefixes as a new Places has it.
LiveHomebrewServices::Places LiveHomebrewServices::Places::standard(const std::string& home) {
  Places places;
  places.userAgents = home + "/Library/LaunchAgents";
  places.daemons = "/Library/LaunchDaemons";
  return places;
}

// The buses are passed as functions, so nothing is connected until a lister is called, and each
// call opens its own connection.
LiveHomebrewServices::Managers LiveHomebrewServices::Managers::live() {
  return {HomebrewUnits::onBus([] { return platform::Bus::session(); }),
          HomebrewUnits::onBus([] { return platform::Bus::system(); })};
}

LiveHomebrewServices::LiveHomebrewServices()
    : LiveHomebrewServices(Places::standard(ProjectMonitor::Environment::live().home), ProcessInspector::live(),
                           Managers::live()) {}

namespace HomebrewUnits {

// The systemd counterpart of the plist rule: "homebrew.redis.service" gives "redis".
// "homebrew.service" has 16 characters, fewer than the 17 of both affixes, and is refused.
std::optional<std::string> formula(std::string_view unitName) {
  constexpr std::string_view prefix = "homebrew.";
  constexpr std::string_view suffix = ".service";
  if (unitName.size() <= prefix.size() + suffix.size()) return std::nullopt;
  if (!unitName.starts_with(prefix) || !unitName.ends_with(suffix)) return std::nullopt;
  return std::string(unitName.substr(prefix.size(), unitName.size() - prefix.size() - suffix.size()));
}

// Reads the unit line by line and returns the first word of the first ExecStart that has one:
// "ExecStart=-/p/bin/redis-server --port 1" gives "/p/bin/redis-server". The result is used just
// as a name to show.
std::optional<std::string> program(std::string_view unitText) {
  while (!unitText.empty()) {
    // The last line may lack a line break; both min calls then keep the positions within the text.
    const auto end = std::min(unitText.find('\n'), unitText.size());
    std::string_view line = unitText.substr(0, end);
    unitText.remove_prefix(std::min(end + 1, unitText.size()));
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // The equals sign keeps ExecStartPre and its relatives out.
    if (!line.starts_with("ExecStart=")) continue;
    line.remove_prefix(std::string_view("ExecStart=").size());
    // The prefixes systemd allows before the program ("-", "@", "+"...).
    while (!line.empty() && std::string_view("-@:+! \t").find(line.front()) != std::string_view::npos)
      line.remove_prefix(1);
    const auto word = line.substr(0, std::min(line.find_first_of(" \t\r"), line.size()));
    // systemd allows an empty ExecStart, which clears earlier ones, so the search goes on to the
    // next line.
    if (word.empty()) continue;
    if (word.front() == '"') return std::nullopt;  // quoted: not worth unpicking for a name
    return std::string(word);
  }
  return std::nullopt;
}

// Returns a function that owns open and does all its work when called. Failing to connect or to
// get the unit list gives an empty list instead of an error.
HomebrewUnitLister onBus(std::function<std::expected<platform::Bus, platform::BusError>()> open) {
  return [open = std::move(open)] {
    std::vector<HomebrewUnit> units;
    auto bus = open();
    if (!bus) return units;
    constexpr const char* systemd = "org.freedesktop.systemd1";
    constexpr const char* manager = "org.freedesktop.systemd1.Manager";
    // An empty list of states asks for unit files in any state. The element type is spelled out
    // because an empty array has no element to take it from.
    const platform::BusValue noStates = platform::BusArray{"s", {}};
    const platform::BusValue patterns = platform::BusArray{"s", {platform::BusValue("homebrew.*.service")}};
    // Asks for unit files, not loaded units, so that installed but stopped services are found too.
    // Each reply entry is a pair of file path and state, and the wait is limited to two seconds.
    auto files = bus->call({systemd,
                            "/org/freedesktop/systemd1",
                            manager,
                            "ListUnitFilesByPatterns",
                            {noStates, patterns},
                            std::chrono::seconds(2),
                            "a(ss)"});
    if (!files || files->empty() || !files->front().items()) return units;
    for (const auto& entry : *files->front().items()) {
      const auto* fields = entry.fields();
      // Entries of an unexpected shape are skipped one at a time, leaving the others usable.
      if (!fields || fields->size() != 2 || !(*fields)[0].text()) continue;
      HomebrewUnit unit;
      unit.file = *(*fields)[0].text();
      unit.name = std::string(homebrewLastComponent(unit.file));
      // The pattern's star also matches nothing, so "homebrew..service" would get this far; it
      // holds no formula and is dropped.
      if (!formula(unit.name)) continue;
      // A unit that is not loaded has no processes: the call fails.
      if (auto processes = bus->call({systemd,
                                      "/org/freedesktop/systemd1",
                                      manager,
                                      "GetUnitProcesses",
                                      {platform::BusValue(unit.name)},
                                      std::chrono::seconds(2),
                                      "a(sus)"});
          processes && !processes->empty() && processes->front().items())
        for (const auto& process : *processes->front().items())
          if (const auto* row = process.fields(); row && row->size() == 3)
            if (auto pid = (*row)[1].integer(); pid && *pid > 1) unit.pids.push_back(static_cast<std::int32_t>(*pid));
      // Added with or without pids: an empty list is how a stopped service is told apart from a
      // running one.
      units.push_back(std::move(unit));
    }
    std::ranges::sort(units, {}, &HomebrewUnit::name);
    return units;
  };
}

}  // namespace HomebrewUnits

// Gives the path, formula and root flag of each job description in folder. Other files there are
// ignored because their names yield no formula.
std::vector<std::tuple<std::string, std::string, bool>> LiveHomebrewServices::plists(const std::string& folder,
                                                                                     bool asRoot) {
  std::vector<std::tuple<std::string, std::string, bool>> found;
  for (const auto& entry : platform::entriesOf(folder)) {
    const std::string name = entry.filename().string();
    if (auto formula = HomebrewServiceRules::formula(name)) found.emplace_back(folder + "/" + name, *formula, asRoot);
  }
  return found;
}

// Takes one snapshot of the processes, which read shares among all launchd services instead of
// scanning again for each.
std::vector<HomebrewServiceRules::Process> LiveHomebrewServices::processTable() const {
  std::vector<HomebrewServiceRules::Process> table;
  for (auto pid : inspector_.allPIDs()) {
    if (pid < 2) continue;
    auto identity = inspector_.identity(pid);
    if (!identity) continue;
    auto executable = inspector_.executablePath(pid);
    // A process whose executable path cannot be read is left out, and so it is missing from the
    // parent links as well.
    if (!executable) continue;
    HomebrewServiceRules::Process process{pid, identity->parentPID, identity->name, std::move(*executable), {}};
    // Arguments, the costly read, only for the service manager's children
    // that Homebrew installed or that run a script.
    if (process.parentPID == 1) {
      // The slash added to each prefix below makes it match as a folder, not as the start of a
      // longer name.
      bool candidate = HomebrewServiceRules::isInterpreter(process.executable);
      for (const auto& prefix : places_.prefixes)
        if (process.executable.starts_with(prefix + "/")) candidate = true;
      if (candidate) process.arguments = inspector_.arguments(pid);
    }
    table.push_back(std::move(process));
  }
  return table;
}

// An unreadable file gives no program. The service is still listed, with its folder found through
// the formula instead.
std::optional<std::string> LiveHomebrewServices::program(const std::string& plistPath) {
  auto bytes = core::readFile(plistPath, homebrewPlistLimit);
  if (!bytes) return std::nullopt;
  return HomebrewServiceRules::program(*bytes);
}

// Resolves the opt link, which leads to one version, and goes up one level to cover all versions:
// "/p/opt/redis" leads to "/p/Cellar/redis/7.2", which gives "/p/Cellar/redis".
std::optional<std::string> LiveHomebrewServices::kegFolder(const std::string& formula,
                                                           const std::optional<std::string>& program) const {
  std::vector<std::string> prefixes = places_.prefixes;
  if (program) {
    auto under = std::find_if(prefixes.begin(), prefixes.end(),
                              [&](const std::string& prefix) { return program->starts_with(prefix + "/"); });
    // Moves the prefix that holds the program to the front and keeps the order of the rest: with B
    // holding it, A, B, C becomes B, A, C. The formula may be installed under more than one
    // prefix.
    if (under != prefixes.end()) std::rotate(prefixes.begin(), under, under + 1);
  }
  for (const auto& prefix : prefixes) {
    const std::string link = prefix + "/opt/" + formula;
    if (homebrewExists(link)) return homebrewParent(homebrewResolved(link));
  }
  // With no opt link, the folder of the resolved program is the closest substitute.
  if (program) return homebrewParent(homebrewResolved(*program));
  return std::nullopt;
}

// Builds a service from a launchd job description. The pids have to be set before measure runs, as
// it reads them from the service.
HomebrewService LiveHomebrewServices::service(const std::string& plistPath, const std::string& formula, bool asRoot,
                                              const std::vector<HomebrewServiceRules::Process>& processes) const {
  HomebrewService service;
  service.formula = formula;
  service.plistPath = plistPath;
  service.asRoot = asRoot;
  // The class name is required here: the new variable already hides the method of the same name
  // inside its own initialiser.
  const auto program = LiveHomebrewServices::program(plistPath);
  const auto keg = kegFolder(formula, program);
  std::optional<std::string> optFolder;
  for (const auto& prefix : places_.prefixes)
    if (homebrewExists(prefix + "/opt/" + formula)) {
      // Kept unresolved, because scripts are often started through the opt path, which the
      // resolved keg folder would not match.
      optFolder = prefix + "/opt/" + formula;
      break;
    }
  // A keg of "/" or "" would make every process a match.
  if (keg && keg->size() > 1) service.pids = HomebrewServiceRules::pids(*keg, optFolder, processes);
  measure(service, processes, program);
  return service;
}

// Builds a service from a systemd unit. The pids come from systemd, so no path matching is done,
// and the process rows carry just what is needed to look up a name.
HomebrewService LiveHomebrewServices::service(const HomebrewUnit& unit, bool asRoot) const {
  HomebrewService service;
  service.formula = HomebrewUnits::formula(unit.name).value_or(unit.name);
  service.plistPath = unit.file;
  service.asRoot = asRoot;
  service.pids = unit.pids;
  std::vector<HomebrewServiceRules::Process> processes;
  for (auto pid : unit.pids)
    if (auto identity = inspector_.identity(pid))
      processes.push_back({pid, identity->parentPID, identity->name, {}, {}});
  // The unit file is read for its program name, which matters when no process supplies one.
  const auto text = core::readFile(unit.file, homebrewPlistLimit);
  measure(service, processes, text ? HomebrewUnits::program(*text) : std::nullopt);
  return service;
}

// Adds to the memory and CPU fields instead of setting them, so it must run once on a freshly made
// service.
void LiveHomebrewServices::measure(HomebrewService& service,
                                   const std::vector<HomebrewServiceRules::Process>& processes,
                                   const std::optional<std::string>& program) const {
  std::optional<std::int32_t> busiest;
  core::Duration busiestCPU{};
  bool anyUsage = false;
  // A set, because workers often share one listening socket. It removes the repeats and leaves the
  // ports in ascending order.
  std::set<std::uint16_t> ports;
  for (auto pid : service.pids) {
    if (auto usage = inspector_.usage(pid)) {
      service.memoryBytes += usage->footprintBytes;
      service.cpuSeconds += core::toSeconds(usage->cpuTime);
      // The first readable process is taken even at zero CPU time, and later ones must exceed it.
      // Times of 5, 40 and 12 seconds add up to 57, and the second process gives the name.
      if (!anyUsage || usage->cpuTime > busiestCPU) {
        busiest = pid;
        busiestCPU = usage->cpuTime;
      }
      anyUsage = true;
    }
    // The earliest start among the processes stands for the service, so a restarted worker does
    // not make it look new.
    if (auto basics = inspector_.basics(pid))
      if (!service.startedAt || basics->startedAt < *service.startedAt) service.startedAt = basics->startedAt;
    for (const auto& listening : inspector_.listeningPorts(pid)) ports.insert(listening.port);
  }
  // A stopped service has nothing to read and counts as readable. A running one is unreadable when
  // not one of its processes gave its usage.
  service.isReadable = service.pids.empty() || anyUsage;
  service.ports.assign(ports.begin(), ports.end());
  // If no usage could be read, the full pid list is passed and its first entry decides the name.
  service.executableName = HomebrewServiceRules::executableName(
      busiest ? std::vector<std::int32_t>{*busiest} : service.pids, processes, program, service.formula);
}

// Collects from the systemd listers first and then from the launchd folders, and sorts the joined
// list at the end.
std::vector<HomebrewService> LiveHomebrewServices::read() const {
  std::vector<HomebrewService> services;
  for (const auto& [lister, asRoot] : {std::pair{&managers_.user, false}, std::pair{&managers_.system, true}})
    if (*lister)
      for (const auto& unit : (*lister)())
        if (HomebrewUnits::formula(unit.name)) services.push_back(service(unit, asRoot));
  auto found = plists(places_.userAgents, false);
  auto daemons = plists(places_.daemons, true);
  found.insert(found.end(), daemons.begin(), daemons.end());
  // The process scan is costly and serves the launchd matching alone, so it is left out when there
  // are no job descriptions.
  if (!found.empty()) {
    const auto table = processTable();
    for (const auto& [path, formula, asRoot] : found) services.push_back(service(path, formula, asRoot, table));
  }
  // Running services come first, then formulas in alphabetical order. The sort is stable, so
  // within one source the user's service stays ahead of root's for the same formula.
  std::stable_sort(services.begin(), services.end(), [](const HomebrewService& a, const HomebrewService& b) {
    if (a.isRunning() != b.isRunning()) return a.isRunning();
    return a.formula < b.formula;
  });
  return services;
}

// Start times are counted back from now_: 1'641'600 seconds is 19 days and 172'800 is two.
std::vector<HomebrewService> SimulatedHomebrewServices::services() {
  auto before = [&](double seconds) { return now_ - core::ReferenceClock::duration(seconds); };
  // Homebrew on Linux runs its services as systemd units: the user's own,
  // and system units for those run as root.
  const std::string agents = home_ + "/.config/systemd/user/";
  // The nginx row shows the stopped case as measure would leave it: no pids, usage, start time or
  // ports, yet readable.
  return {
      {"postgresql@16",
       agents + "homebrew.postgresql@16.service",
       false,
       {812, 830, 831, 832},
       96'000'000,
       410,
       before(1'641'600),
       {5432},
       "postgres",
       true},
      {"redis",
       agents + "homebrew.redis.service",
       false,
       {815},
       12'000'000,
       95,
       before(1'641'600),
       {6379},
       "redis-server",
       true},
      {"ollama",
       agents + "homebrew.ollama.service",
       false,
       {902},
       5'400'000'000,
       2'600,
       before(172'800),
       {11434},
       "ollama",
       true},
      {"nginx", "/etc/systemd/system/homebrew.nginx.service", true, {}, 0, 0, std::nullopt, {}, "nginx", true},
  };
}

}  // namespace ombrelith::projects
