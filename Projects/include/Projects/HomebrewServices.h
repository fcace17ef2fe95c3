#pragma once

// The background services Homebrew installs ("brew services start"), each
// with its processes, memory, CPU time, start, listening ports and the
// command that stops it. The command is text for the user to copy: nothing
// here runs brew or changes a service. On Linux brew makes each service a
// systemd unit, "homebrew.<formula>.service": the user's own in the user
// manager, and a system unit for one started as root; the managers list the
// units and the processes in each. Job descriptions in a Mac's folders
// (~/Library/LaunchAgents, /Library/LaunchDaemons) are read too where they
// exist. The installation prefixes are Homebrew's on this system.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Platform/Bus.h"
#include "Projects/ProcessLookup.h"

namespace ombrelith::projects {

struct HomebrewService {
  std::string formula;
  std::string plistPath;  // identifies the service
  bool asRoot = false;    // a system-wide job rather than the user's
  // The matched processes in table order, then their descendants breadth first.
  std::vector<std::int32_t> pids;
  std::uint64_t memoryBytes = 0;
  double cpuSeconds = 0;
  std::optional<core::Date> startedAt;  // the earliest start among the processes
  std::vector<std::uint16_t> ports;     // listening TCP ports, each once, ascending
  std::string executableName;
  // False only when the service has processes and none of their usage could
  // be read (a service that runs as another user).
  bool isReadable = true;

  const std::string& id() const { return plistPath; }
  bool isRunning() const { return !pids.empty(); }
  // For copying, never run; the formula comes from a file name and is quoted
  // for a shell.
  std::string stopCommand() const;
  // Percent of one core since the start; absent until it has run 60 seconds.
  std::optional<double> averageCPUPercent(core::Date now) const;

  friend bool operator==(const HomebrewService&, const HomebrewService&) = default;
};
OMBRELITH_RECORD(HomebrewService, formula, plistPath, asRoot, pids, memoryBytes, cpuSeconds, startedAt, ports,
                 executableName, isReadable);

class HomebrewServiceSource {
 public:
  virtual ~HomebrewServiceSource() = default;
  virtual std::vector<HomebrewService> services() = 0;
};

namespace HomebrewServiceRules {

struct Process {
  std::int32_t pid = 0;
  std::int32_t parentPID = 0;
  std::string name;
  std::string executable;
  // Read only for candidate processes; empty for all others.
  std::vector<std::string> arguments;
  friend bool operator==(const Process&, const Process&) = default;
};

// Programs that start a service through a script. /bin is a link to /usr/bin
// here, so the kernel names these by their /usr/bin paths.
bool isInterpreter(std::string_view executable);
// "homebrew.mxcl.redis.plist" is "redis".
std::optional<std::string> formula(std::string_view plistName);
// The program a job description starts: "Program", else the first of
// "ProgramArguments"; absent when the bytes are not such a description.
std::optional<std::string> program(std::string_view plistBytes);
std::vector<std::int32_t> pids(std::string_view keg, const std::optional<std::string>& optFolder,
                               const std::vector<Process>& processes);
std::string executableName(const std::vector<std::int32_t>& pids, const std::vector<Process>& processes,
                           const std::optional<std::string>& program, std::string_view formula);

}  // namespace HomebrewServiceRules

// One of Homebrew's units as a service manager knows it.
struct HomebrewUnit {
  std::string name;                // "homebrew.redis.service"
  std::string file;                // its unit file
  std::vector<std::int32_t> pids;  // the processes of its control group; empty when it is not running
  friend bool operator==(const HomebrewUnit&, const HomebrewUnit&) = default;
};

// The units named "homebrew.*.service" that a service manager has files of,
// each with its processes. A manager that cannot be reached lists none.
using HomebrewUnitLister = std::function<std::vector<HomebrewUnit>()>;

namespace HomebrewUnits {
// Asks the systemd manager on the bus that `open` connects to (the user's
// session bus for the user manager, the system bus for the system's).
HomebrewUnitLister onBus(std::function<std::expected<platform::Bus, platform::BusError>()> open);
// "homebrew.redis.service" is "redis".
std::optional<std::string> formula(std::string_view unitName);
// The program of the unit's first ExecStart=, without systemd's prefixes;
// absent when the text names none.
std::optional<std::string> program(std::string_view unitText);
}  // namespace HomebrewUnits

class LiveHomebrewServices final : public HomebrewServiceSource {
 public:
  // Where the units come from: the user manager's (run as the user) and
  // the system manager's (run as root).
  struct Managers {
    HomebrewUnitLister user;
    HomebrewUnitLister system;
    static Managers live();
  };

  struct Places {
    std::string userAgents;  // <home>/Library/LaunchAgents
    std::string daemons;     // /Library/LaunchDaemons
    // Homebrew's installation prefixes, the usual one first.
    std::vector<std::string> prefixes = {"/home/linuxbrew/.linuxbrew", "/usr/local"};
    static Places standard(const std::string& home);
  };

  LiveHomebrewServices();
  LiveHomebrewServices(Places places, ProcessInspector inspector, Managers managers)
      : places_(std::move(places)), inspector_(std::move(inspector)), managers_(std::move(managers)) {}

  std::vector<HomebrewService> services() override { return read(); }
  std::vector<HomebrewService> read() const;

  // (plist path, formula, asRoot) of the service descriptions in a folder.
  static std::vector<std::tuple<std::string, std::string, bool>> plists(const std::string& folder, bool asRoot);
  std::vector<HomebrewServiceRules::Process> processTable() const;
  static std::optional<std::string> program(const std::string& plistPath);
  // The folder holding every installed version of the formula.
  std::optional<std::string> kegFolder(const std::string& formula, const std::optional<std::string>& program) const;
  HomebrewService service(const std::string& plistPath, const std::string& formula, bool asRoot,
                          const std::vector<HomebrewServiceRules::Process>& processes) const;
  // A unit's service: its processes are the unit's own.
  HomebrewService service(const HomebrewUnit& unit, bool asRoot) const;

 private:
  // Memory, processor time, start, ports and name of the service's processes.
  void measure(HomebrewService& service, const std::vector<HomebrewServiceRules::Process>& processes,
               const std::optional<std::string>& program) const;

  Places places_;
  ProcessInspector inspector_;
  Managers managers_;
};

class SimulatedHomebrewServices final : public HomebrewServiceSource {
 public:
  // `home` is the demonstration user's home folder, where the user units lie.
  SimulatedHomebrewServices(core::Date now, std::string home) : now_(now), home_(std::move(home)) {}
  std::vector<HomebrewService> services() override;

 private:
  core::Date now_;
  std::string home_;
};

}  // namespace ombrelith::projects
