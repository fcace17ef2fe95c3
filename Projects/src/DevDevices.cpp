/*
 * Lists simulators and Android emulators from their files on disk and ties them to the processes
 * that run them. The rules in DevDeviceRules work on text and process lists handed to them, while
 * LiveDevDevices supplies the files, the process table and the usage figures. read() collects the
 * devices first, takes one process table for them all, adds pids, memory, CPU time and start to
 * each, and then sorts. SimulatedDevDevices gives a fixed reading instead.
 */
#include "Projects/DevDevices.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/PropertyListReading.h"
#include "Platform/FolderEntries.h"

namespace ombrelith::projects {

namespace {

using DevPlatform = DevDevice::Platform;

// A device's description is a few kilobytes; anything far larger is not one.
constexpr std::size_t devDeviceFileLimit = 1u << 20;

std::string_view devDeviceTrimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The length of the line break starting at `at`, 0 when there is none: line
// feed, vertical tab, form feed, carriage return, and in UTF-8 next line,
// line separator and paragraph separator.
std::size_t devDeviceLineBreak(std::string_view text, std::size_t at) {
  // `at` must lie inside the text. The size checks below keep a sequence cut off at the end from
  // being read past it; it then counts as ordinary text.
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte >= 0x0A && byte <= 0x0D) return 1;
  if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) return 2;
  if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
      (static_cast<unsigned char>(text[at + 2]) == 0xA8 || static_cast<unsigned char>(text[at + 2]) == 0xA9))
    return 3;
  return 0;
}

// Empty pieces are left out: "a..b" at '.' gives "a" and "b", and a text of separators alone gives
// nothing. The pieces point into `text`, which must outlive them.
std::vector<std::string_view> devDeviceSplit(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    auto at = text.find(separator);
    if (at != 0) pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return pieces;
}

std::optional<core::Date> devDeviceModified(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return core::ReferenceClock::fromUnixSeconds(static_cast<double>(info.st_mtim.tv_sec) +
                                               static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

std::optional<std::string> devDeviceRead(const std::string& path) {
  auto text = core::readFile(path, devDeviceFileLimit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::optional<std::string> DevDevice::shutdownCommand() const {
  // simctl manages Apple's simulators, so there is no such command for an Android device.
  if (platform == DevPlatform::android) return std::nullopt;
  return "xcrun simctl shutdown " + ProcessDetails::commandLine({id});
}

std::optional<std::string> DevDevice::deleteCommand() const {
  if (platform == DevPlatform::android) return std::nullopt;
  return "xcrun simctl delete " + ProcessDetails::commandLine({id});
}

// Two measures: a simulator whose app is closed has no window left, so ten minutes of running
// suffice; otherwise the device must be up for an hour and nearly idle between two readings.
// `interval` is the time between those readings in seconds.
bool DevDevice::isLeftRunning(std::optional<double> previousCPUSeconds, bool simulatorAppOpen, core::Date now,
                              double interval) const {
  if (!isRunning() || !startedAt) return false;
  const double up = (now - *startedAt).count();
  if (platform != DevPlatform::android && !simulatorAppOpen) return up >= 600;
  // The comparisons are written negated so that a value that is not a number also ends here, and
  // the division below cannot meet a zero interval.
  if (!(up >= 3'600) || !previousCPUSeconds || !(interval > 0)) return false;
  const double used = cpuSeconds - *previousCPUSeconds;
  // cpuSeconds sums the processes present at the reading, so it can fall when one of them ends;
  // then nothing can be concluded.
  if (!(used >= 0)) return false;
  // Percent of one core: 0.5 seconds used in 60 is about 0.83, so the device counts as left
  // running; 3 seconds are 5, so it does not.
  return used / interval * 100 < 1;
}

namespace DevDeviceRules {

// Nothing comes back for bytes that are no property list dictionary, for a record without UDID or
// name, or for a device marked as deleted.
std::optional<DevDevice> simulator(std::string_view plistBytes, const std::string& folder) {
  namespace plist = core::plist;
  auto document = plist::Document::parse(plistBytes);
  if (!document || !plist::isDictionary(document->root())) return std::nullopt;
  const plist_t root = document->root();
  auto udid = plist::text(plist::item(root, "UDID"));
  auto name = plist::text(plist::item(root, "name"));
  if (!udid || !name) return std::nullopt;
  if (plist::boolean(plist::item(root, "isDeleted")).value_or(false)) return std::nullopt;

  DevDevice device;
  device.id = std::move(*udid);
  device.name = std::move(*name);
  // The platform when the runtime is missing or not recognised; the runtime text then keeps its
  // initial value.
  device.platform = DevPlatform::iOS;
  if (auto identifier = plist::text(plist::item(root, "runtime")))
    if (auto found = runtime(*identifier)) {
      device.platform = found->first;
      device.runtime = std::move(found->second);
    }
  device.lastUsed = plist::date(plist::item(root, "lastUsedAt"));
  // The last start stands in when no last use is recorded.
  if (!device.lastUsed) device.lastUsed = plist::date(plist::item(root, "lastBootedAt"));
  device.folder = folder;
  return device;
}

// Reads the part after the last dot: "com.apple.CoreSimulator.SimRuntime.iOS-17-2" gives
// "iOS-17-2", split into iOS, 17 and 2, and so the platform's name followed by " 17.2". An unknown
// platform gives nothing.
std::optional<std::pair<DevPlatform, std::string>> runtime(std::string_view identifier) {
  auto pieces = devDeviceSplit(identifier, '.');
  if (pieces.empty()) return std::nullopt;
  auto parts = devDeviceSplit(pieces.back(), '-');
  if (parts.empty()) return std::nullopt;
  DevPlatform platform;
  if (parts[0] == "iOS")
    platform = DevPlatform::iOS;
  else if (parts[0] == "watchOS")
    platform = DevPlatform::watchOS;
  else if (parts[0] == "tvOS")
    platform = DevPlatform::tvOS;
  else if (parts[0] == "xrOS" || parts[0] == "visionOS")
    platform = DevPlatform::visionOS;
  else
    return std::nullopt;
  std::string text(core::toString(platform));
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // A space sets the version off from the name; the further numbers are joined by dots.
    text += i == 1 ? ' ' : '.';
    text += parts[i];
  }
  return std::pair{platform, std::move(text)};
}

// Reads flat key=value lines; sections have no meaning here, and a later line with the same key
// replaces the earlier one.
std::map<std::string, std::string> parseINI(std::string_view text) {
  std::map<std::string, std::string> values;
  auto take = [&](std::string_view line) {
    // Empty pieces before the separator do not count, as in "=key=value".
    while (line.starts_with('=')) line.remove_prefix(1);
    // The first "=" separates, so a value may hold more of them: "path = /a=b" gives "path" and
    // "/a=b". A line without one, or with nothing after it, is ignored.
    auto at = line.find('=');
    if (at == std::string_view::npos || at + 1 == line.size()) return;
    values[std::string(devDeviceTrimmed(line.substr(0, at)))] = std::string(devDeviceTrimmed(line.substr(at + 1)));
  };
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (std::size_t width = devDeviceLineBreak(text, at)) {
      // `start` is where the current line began. Blank lines are passed over, among them the empty
      // one between a carriage return and its line feed.
      if (at > start) take(text.substr(start, at - start));
      at += width;
      start = at;
    } else {
      ++at;
    }
  }
  // The last line may end without a line break.
  if (start < text.size()) take(text.substr(start));
  return values;
}

// Pairs each virtual device's name with its folder, sorted by name. The .ini files go first
// because emplace keeps the first entry: if "Pixel.ini" points to "/data/Pixel.avd", a "Pixel.avd"
// in this folder does not replace it.
std::vector<std::pair<std::string, std::string>> avds(
    const std::string& folder, const std::function<std::vector<std::string>(const std::string&)>& list,
    const std::function<std::optional<std::string>(const std::string&)>& read) {
  std::map<std::string, std::string> found;
  const auto entries = list(folder);
  for (const auto& entry : entries) {
    // A nameless entry (".ini" alone) names no device.
    if (entry.size() <= 4 || !entry.ends_with(".ini")) continue;
    auto text = read(folder + "/" + entry);
    if (!text) continue;
    auto config = parseINI(*text);
    auto path = config.find("path");
    if (path != config.end() && path->second.starts_with('/'))
      found.emplace(entry.substr(0, entry.size() - 4), path->second);
  }
  // Catches devices whose .ini file is missing, unreadable or without an absolute path.
  for (const auto& entry : entries) {
    if (entry.size() <= 4 || !entry.ends_with(".avd")) continue;
    found.emplace(entry.substr(0, entry.size() - 4), folder + "/" + entry);
  }
  return {found.begin(), found.end()};
}

DevDevice emulator(const std::string& name, const std::map<std::string, std::string>& config, const std::string& folder,
                   std::optional<core::Date> lastUsed) {
  DevDevice device;
  // The id has to stay the plain device name, since emulatorPIDs() compares it with the emulator's
  // -avd argument.
  device.id = name;
  device.platform = DevPlatform::android;
  device.folder = folder;
  device.lastUsed = lastUsed;
  // In "system-images/android-35/google_apis/x86_64/" the piece "android-35" leaves "35" after its
  // eight-character prefix. The runtime is then "API 35", or the Android version if
  // androidVersions lists that level.
  auto sysdir = config.find("image.sysdir.1");
  for (auto piece : devDeviceSplit(sysdir == config.end() ? std::string_view{} : sysdir->second, '/')) {
    if (!piece.starts_with("android-")) continue;
    const std::string_view level = piece.substr(8);
    int number = 0;
    // Digits only: a sign or anything after the number is not an API level.
    const bool digits =
        !level.empty() && std::all_of(level.begin(), level.end(), [](char c) { return c >= '0' && c <= '9'; });
    auto [end, error] = std::from_chars(level.data(), level.data() + level.size(), number);
    // A number too large for an int fails here as well, and the runtime stays unset, as it does
    // for a preview named by a word.
    if (digits && error == std::errc{} && end == level.data() + level.size()) {
      device.runtime = "API " + std::to_string(number);
      for (const auto& [api, version] : androidVersions)
        if (api == number) device.runtime = "Android " + std::string(version);
    }
    // The first such piece decides, even when it held no usable level.
    break;
  }
  auto display = config.find("avd.ini.displayname");
  if (display != config.end()) {
    device.name = display->second;
  } else {
    device.name = name;
    std::replace(device.name.begin(), device.name.end(), '_', ' ');
  }
  return device;
}

// Finds the simulator's launchd_sim, whose arguments hold paths with the UDID, and returns it with
// its descendants. The result is empty when the simulator is not running.
std::vector<std::int32_t> simulatorPIDs(std::string_view udid, const std::vector<Process>& processes) {
  if (udid.empty()) return {};
  // The slashes make the UDID match as a whole folder name and not as part of a longer one.
  const std::string needle = "/" + std::string(udid) + "/";
  for (const auto& process : processes) {
    if (process.name != "launchd_sim") continue;
    if (std::any_of(process.arguments.begin(), process.arguments.end(),
                    [&](const std::string& argument) { return argument.find(needle) != std::string::npos; }))
      return processTree(process.pid, processes);
  }
  return {};
}

std::vector<std::int32_t> emulatorPIDs(std::string_view avd, const std::vector<Process>& processes) {
  for (const auto& process : processes) {
    if (!process.name.starts_with("qemu-system")) continue;
    const auto& arguments = process.arguments;
    // The name must be the very next argument and equal in full, so "Pixel" does not match
    // "Pixel_9". The bound also covers an empty list and a trailing -avd.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
      if (arguments[i] == "-avd" && arguments[i + 1] == avd) return processTree(process.pid, processes);
  }
  return {};
}

std::vector<std::int32_t> processTree(std::int32_t root, const std::vector<Process>& processes) {
  std::vector<std::pair<std::int32_t, std::int32_t>> links;
  links.reserve(processes.size());
  for (const auto& process : processes) links.emplace_back(process.pid, process.parentPID);
  return processTree(std::vector<std::int32_t>{root}, links);
}

// Walks breadth first, with `result` serving as the queue too. From root 2, the links 3 under 2, 4
// under 2 and 5 under 3 give 2, 3, 4, 5. Roots come first, repeated ones once, and a root is kept
// even if no link mentions it; withUsage() relies on that order.
std::vector<std::int32_t> processTree(const std::vector<std::int32_t>& roots,
                                      const std::vector<std::pair<std::int32_t, std::int32_t>>& links) {
  std::unordered_map<std::int32_t, std::vector<std::int32_t>> children;
  for (const auto& [pid, parent] : links) children[parent].push_back(pid);
  std::vector<std::int32_t> result;
  std::unordered_set<std::int32_t> seen;
  for (auto root : roots)
    if (seen.insert(root).second) result.push_back(root);
  // Each pid enters once, so a parent loop (pids reused while the table was
  // read) ends the walk instead of growing it.
  for (std::size_t next = 0; next < result.size(); ++next) {
    auto found = children.find(result[next]);
    if (found == children.end()) continue;
    for (auto child : found->second)
      if (seen.insert(child).second) result.push_back(child);
  }
  return result;
}

// Running devices come first, then the latest used, then by name. A device without a date gets a
// value far below any real one and so follows the dated ones.
bool precedes(const DevDevice& first, const DevDevice& second) {
  if (first.isRunning() != second.isRunning()) return first.isRunning();
  const double firstUsed = first.lastUsed ? core::referenceSeconds(*first.lastUsed) : -1e300;
  const double secondUsed = second.lastUsed ? core::referenceSeconds(*second.lastUsed) : -1e300;
  if (firstUsed != secondUsed) return firstUsed > secondUsed;
  return first.name < second.name;
}

}  // namespace DevDeviceRules

std::vector<std::string> LiveDevDevices::folderContents(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : platform::entriesOf(folder)) names.push_back(entry.filename().string());
  return names;
}

std::vector<DevDevice> LiveDevDevices::simulators() const {
  const std::string folder = home_ + "/Library/Developer/CoreSimulator/Devices";
  std::vector<DevDevice> devices;
  for (const auto& entry : folderContents(folder)) {
    const std::string device = folder + "/" + entry;
    auto bytes = devDeviceRead(device + "/device.plist");
    // An entry without a readable description, such as a stray file beside the device folders, is
    // no device.
    if (!bytes) continue;
    if (auto found = DevDeviceRules::simulator(*bytes, device)) devices.push_back(std::move(*found));
  }
  return devices;
}

std::vector<DevDevice> LiveDevDevices::emulators() const {
  std::vector<DevDevice> devices;
  for (const auto& [name, path] : DevDeviceRules::avds(home_ + "/.android/avd", folderContents, devDeviceRead))
    devices.push_back(emulator(name, path));
  return devices;
}

DevDevice LiveDevDevices::emulator(const std::string& name, const std::string& folder) {
  // Without a readable configuration the device is still listed, under the name made from its id.
  // The folder's modification time serves as the date of last use.
  auto text = devDeviceRead(folder + "/config.ini");
  return DevDeviceRules::emulator(name, text ? DevDeviceRules::parseINI(*text) : std::map<std::string, std::string>{},
                                  folder, devDeviceModified(folder));
}

std::vector<DevDeviceRules::Process> LiveDevDevices::processTable() const {
  std::vector<DevDeviceRules::Process> table;
  for (auto pid : inspector_.allPIDs()) {
    if (pid < 2) continue;
    auto identity = inspector_.identity(pid);
    // A process may end between the listing and this read; it is then left out.
    if (!identity) continue;
    DevDeviceRules::Process process{pid, identity->parentPID, identity->name, {}};
    // Reading arguments costs extra for each process, so it is done just for the names that
    // simulatorPIDs() and emulatorPIDs() look at. A name added there must be added here too, or
    // its arguments stay empty and nothing matches.
    if (process.name == "launchd_sim" || process.name.starts_with("qemu-system"))
      process.arguments = inspector_.arguments(pid);
    table.push_back(std::move(process));
  }
  return table;
}

DevDevice LiveDevDevices::withUsage(DevDevice device, const std::vector<DevDeviceRules::Process>& processes,
                                    const Measure& measure) const {
  device.pids = device.platform == DevPlatform::android ? DevDeviceRules::emulatorPIDs(device.id, processes)
                                                        : DevDeviceRules::simulatorPIDs(device.id, processes);
  for (auto pid : device.pids) {
    auto usage = inspector_.usage(pid);
    // Processes whose usage cannot be read are missing from the sums, which are then too low
    // rather than absent.
    if (!usage) continue;
    device.memoryBytes += usage->footprintBytes;
    device.cpuSeconds += core::toSeconds(usage->cpuTime);
  }
  // Measuring a folder is optional: with an empty function the size stays unset.
  if (measure) device.sizeBytes = measure(device.folder);
  // The first pid is the root of the tree, launchd_sim or the emulator itself, so its start is the
  // device's start.
  if (!device.pids.empty())
    if (auto basics = inspector_.basics(device.pids.front())) device.startedAt = basics->startedAt;
  return device;
}

DevDeviceReading LiveDevDevices::read(const Measure& measure) const {
  auto devices = simulators();
  auto emulated = emulators();
  devices.insert(devices.end(), std::make_move_iterator(emulated.begin()), std::make_move_iterator(emulated.end()));
  // Without devices there is nothing to match, so the walk over the whole process table is spared.
  if (devices.empty()) return {};
  const auto table = processTable();
  for (auto& device : devices) device = withUsage(std::move(device), table, measure);
  // Sorting has to follow withUsage(), because the order depends on which devices are running.
  // Devices that compare equal keep their order.
  std::stable_sort(devices.begin(), devices.end(), DevDeviceRules::precedes);
  // Taken from the same table as the pids, so both describe one moment; isLeftRunning() takes this
  // as simulatorAppOpen.
  const bool appOpen = std::any_of(table.begin(), table.end(),
                                   [](const DevDeviceRules::Process& process) { return process.name == "Simulator"; });
  return {std::move(devices), appOpen};
}

DevDeviceReading SimulatedDevDevices::reading(bool measuringSizes) {
  // Android virtual devices in the Linux places: no simulators here.
  auto before = [&](double seconds) { return now_ - core::ReferenceClock::duration(seconds); };
  auto size = [&](std::uint64_t bytes) { return measuringSizes ? std::optional(bytes) : std::nullopt; };
  const std::string avd = "/home/demo/.android/avd/";
  // Thirteen made-up pids, 900 to 912, with 900 in the place of the tree's root.
  std::vector<std::int32_t> running;
  for (std::int32_t pid = 900; pid <= 912; ++pid) running.push_back(pid);
  auto device = [&](std::string id, std::string name, std::string runtime, std::uint64_t bytes,
                    std::optional<core::Date> lastUsed) {
    DevDevice one;
    one.id = id;
    one.name = std::move(name);
    one.platform = DevPlatform::android;
    one.runtime = std::move(runtime);
    one.folder = avd + id + ".avd";
    one.sizeBytes = size(bytes);
    one.lastUsed = lastUsed;
    return one;
  };

  DevDeviceReading reading;
  auto pixel = device("Pixel_9_API_35", "Pixel 9 API 35", "Android 15", 9'800'000'000, now_);
  pixel.pids = running;
  pixel.memoryBytes = 2'400'000'000;
  pixel.cpuSeconds = 1'340;
  pixel.startedAt = before(18'000);
  // Already in the order precedes() would give: the running device, started five hours ago, then
  // those used 4 and 120 days ago, and last the one without a date.
  reading.devices = {
      std::move(pixel),
      device("Pixel_Tablet_API_34", "Pixel Tablet API 34", "Android 14", 7'100'000'000, before(345'600)),
      device("Medium_Phone_API_33", "Medium Phone API 33", "Android 13", 5'400'000'000, before(10'368'000)),
      device("Wear_OS_Large_Round_API_34", "Wear OS Large Round API 34", "Android 14", 900'000'000, std::nullopt),
  };
  return reading;
}

}  // namespace ombrelith::projects
