#pragma once

// The developer's device simulators (kept by CoreSimulator on a Mac; that
// folder is absent here, so none are found) and Android virtual devices, each
// with its folder, runtime, last use, folder size and, while it runs, its
// processes, memory and CPU time. Nothing here runs a command: the simulator
// command texts are only built, for copying.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Projects/ProcessLookup.h"

namespace ombrelith::projects {

struct DevDevice {
  enum class Platform { iOS, watchOS, tvOS, visionOS, android };

  std::string id;  // a simulator's UDID, or the virtual device's name
  std::string name;
  Platform platform = Platform::iOS;
  std::optional<std::string> runtime;  // "iOS 17.2", "Android 15"
  std::string folder;
  std::optional<std::uint64_t> sizeBytes;
  std::optional<core::Date> lastUsed;
  std::vector<std::int32_t> pids;  // the root first; empty when not running
  std::uint64_t memoryBytes = 0;
  double cpuSeconds = 0;  // a running total, not a rate
  std::optional<core::Date> startedAt;

  bool isRunning() const { return !pids.empty(); }
  // Texts for copying, never run; the id is quoted for a shell, since it comes
  // from a file anyone may have written.
  std::optional<std::string> shutdownCommand() const;
  std::optional<std::string> deleteCommand() const;
  // Whether the device was forgotten: a headless simulator up for 10 minutes,
  // or anything up for an hour that used under 1 % of a core since the
  // caller's previous reading (`interval` seconds ago).
  bool isLeftRunning(std::optional<double> previousCPUSeconds, bool simulatorAppOpen, core::Date now,
                     double interval) const;

  friend bool operator==(const DevDevice&, const DevDevice&) = default;
};
OMBRELITH_RECORD(DevDevice, id, name, platform, runtime, folder, sizeBytes, lastUsed, pids, memoryBytes, cpuSeconds,
                 startedAt);

struct DevDeviceReading {
  std::vector<DevDevice> devices;
  bool simulatorAppOpen = false;
  friend bool operator==(const DevDeviceReading&, const DevDeviceReading&) = default;
};
OMBRELITH_RECORD(DevDeviceReading, devices, simulatorAppOpen);

class DevDeviceSource {
 public:
  virtual ~DevDeviceSource() = default;
  virtual DevDeviceReading reading(bool measuringSizes) = 0;
};

namespace DevDeviceRules {

struct Process {
  std::int32_t pid = 0;
  std::int32_t parentPID = 0;
  std::string name;
  std::vector<std::string> arguments;
  friend bool operator==(const Process&, const Process&) = default;
};

inline constexpr std::pair<int, std::string_view> androidVersions[] = {{29, "10"}, {30, "11"}, {31, "12"}, {32, "12L"},
                                                                       {33, "13"}, {34, "14"}, {35, "15"}, {36, "16"}};

// A simulator from its device.plist bytes (XML or binary); nothing when the
// list is unreadable, lacks its UDID or name, or marks the device deleted.
std::optional<DevDevice> simulator(std::string_view plistBytes, const std::string& folder);
// "com.apple.CoreSimulator.SimRuntime.iOS-17-2" is (iOS, "iOS 17.2").
std::optional<std::pair<DevDevice::Platform, std::string>> runtime(std::string_view identifier);
// "key = value" lines; a later key replaces an earlier one.
std::map<std::string, std::string> parseINI(std::string_view text);
// The virtual devices of a folder as (name, folder) pairs in name order: the
// ".ini" file's absolute "path", else the ".avd" folder beside it.
std::vector<std::pair<std::string, std::string>> avds(
    const std::string& folder, const std::function<std::vector<std::string>(const std::string&)>& list,
    const std::function<std::optional<std::string>(const std::string&)>& read);
DevDevice emulator(const std::string& name, const std::map<std::string, std::string>& config, const std::string& folder,
                   std::optional<core::Date> lastUsed = std::nullopt);

std::vector<std::int32_t> simulatorPIDs(std::string_view udid, const std::vector<Process>& processes);
std::vector<std::int32_t> emulatorPIDs(std::string_view avd, const std::vector<Process>& processes);
std::vector<std::int32_t> processTree(std::int32_t root, const std::vector<Process>& processes);
// The roots, then every descendant breadth first, each pid once.
std::vector<std::int32_t> processTree(const std::vector<std::int32_t>& roots,
                                      const std::vector<std::pair<std::int32_t, std::int32_t>>& links);
// The list order: running first, then the later use, then the name.
bool precedes(const DevDevice& first, const DevDevice& second);

}  // namespace DevDeviceRules

class LiveDevDevices final : public DevDeviceSource {
 public:
  using Measure = std::function<std::optional<std::uint64_t>(const std::string&)>;

  // `measure` gives a folder's size; without one sizes stay absent.
  LiveDevDevices(std::string home, Measure measure, ProcessInspector inspector = ProcessInspector::live())
      : home_(std::move(home)), measure_(std::move(measure)), inspector_(std::move(inspector)) {}

  DevDeviceReading reading(bool measuringSizes) override { return read(measuringSizes ? measure_ : Measure{}); }

  DevDeviceReading read(const Measure& measure) const;
  // The folder's entry names, not recursive; empty when it cannot be listed.
  static std::vector<std::string> folderContents(const std::string& folder);
  std::vector<DevDevice> simulators() const;
  std::vector<DevDevice> emulators() const;
  static DevDevice emulator(const std::string& name, const std::string& folder);
  std::vector<DevDeviceRules::Process> processTable() const;
  DevDevice withUsage(DevDevice device, const std::vector<DevDeviceRules::Process>& processes,
                      const Measure& measure) const;

 private:
  std::string home_;
  Measure measure_;
  ProcessInspector inspector_;
};

class SimulatedDevDevices final : public DevDeviceSource {
 public:
  explicit SimulatedDevDevices(core::Date now) : now_(now) {}
  DevDeviceReading reading(bool measuringSizes) override;

 private:
  core::Date now_;
};

}  // namespace ombrelith::projects

template <>
struct ombrelith::core::EnumCases<ombrelith::projects::DevDevice::Platform> {
  using P = ombrelith::projects::DevDevice::Platform;
  static constexpr std::array<std::pair<P, std::string_view>, 5> values{{{P::iOS, "iOS"},
                                                                         {P::watchOS, "watchOS"},
                                                                         {P::tvOS, "tvOS"},
                                                                         {P::visionOS, "visionOS"},
                                                                         {P::android, "android"}}};
};
