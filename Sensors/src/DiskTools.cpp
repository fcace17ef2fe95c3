/*
 * Turns the mount table into entries with space figures, runs command-line tools under limits, and
 * names the folders where a user's removable drives are mounted. entries() marks each mount as
 * local and browsable and asks the given space function only about local volumes backed by a
 * device node. diskInfo() gets its text from a run function passed in and hands it to the parser.
 * A failed step gives an empty result.
 */
#include "Sensors/DiskTools.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "Platform/BlockDeviceFacts.h"
#include "Platform/ChildProcess.h"
#include "Sensors/MountReader.h"

namespace ombrelith::sensors {

std::vector<core::MountEntry> DiskTools::entries(const std::vector<platform::MountInfoEntry>& mounts,
                                                 const LocalSpace& space) {
  // Volumes are matched by mount ID, not by path, since one mount can lie over another at the same
  // mount point.
  std::set<std::uint64_t> volumes;
  for (const auto& volume : platform::userVolumes(mounts)) volumes.insert(volume.mountID);

  std::vector<core::MountEntry> out;
  out.reserve(mounts.size());
  for (const auto& mount : mounts) {
    core::MountEntry entry;
    entry.path = mount.mountPoint;
    entry.fileSystem = mount.fileSystem;
    entry.source = mount.source;
    entry.isLocal = !platform::isNetworkFileSystem(mount.fileSystem);
    entry.isBrowsable = volumes.contains(mount.mountID);
    // Network mounts are not asked here: the call runs on the caller's own thread without the time
    // limit that MountReader::read() adds, and a dead server could block it.
    if (entry.isLocal && entry.isBrowsable && entry.source.starts_with("/dev/") && space) {
      if (auto figures = space(entry.path)) {
        entry.totalBytes = figures->totalBytes;
        entry.availableBytes = figures->availableBytes;
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<core::MountEntry> DiskTools::entries(const std::filesystem::path& mountInfo) {
  auto mounts = platform::readMountInfo(mountInfo);
  if (!mounts) return {};
  return entries(*mounts, space);
}

std::optional<core::DriveSpace> DiskTools::space(const std::string& path) { return MountReader::volumeSpace(path); }

std::optional<std::string> DiskTools::run(const std::string& executable, const std::vector<std::string>& arguments,
                                          core::Duration timeout) {
  platform::ChildRequest request;
  request.path = executable;
  request.arguments = arguments;
  // The tools' output is read by a parser, never shown: the plain locale.
  request.environment = std::vector<std::string>{"LC_ALL=C", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  request.timeout = timeout;
  request.stopGrace = toolStopGrace;
  request.drainGrace = toolStopGrace;
  request.outputLimit = toolOutputLimit;
  auto result = platform::runChild(request);
  // A run that timed out, wrote too much, was killed or exited with an error gives nothing, so
  // that cut-off output is not taken for an answer.
  if (!result || result->timedOut || result->outputTooLarge) return std::nullopt;
  if (result->ending != platform::ChildResult::Ending::exited || result->exitCode != 0) return std::nullopt;
  return std::move(result->output);
}

std::optional<core::DiskInfo> DiskTools::diskInfo(const std::string& device, const ToolRun& run) {
  if (!run) return std::nullopt;
  auto output = run(blockDeviceTool, platform::blockDeviceFactsArguments(device), toolTimeout);
  if (!output || output->empty()) return std::nullopt;
  return platform::parseBlockDeviceFacts(*output);
}

std::vector<std::string> DiskTools::externalPrefixes(std::string_view user) {
  // A name that could climb out of the folder, or is empty, gives no folder.
  if (user.empty() || user == "." || user == ".." || user.find('/') != std::string_view::npos ||
      user.find('\0') != std::string_view::npos)
    return {};
  const std::string name(user);
  // The trailing slash matters when these are compared as prefixes: "/media/ana/" does not match
  // "/media/anabel/T7", while "/media/ana" would.
  return {"/media/" + name + "/", "/run/media/" + name + "/"};
}

std::optional<std::string> DiskTools::userName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A return of 0 with found still null means the user has no entry. The name points into buffer,
  // so it is copied before buffer goes away.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
    return std::nullopt;
  return std::string(found->pw_name);
}

}  // namespace ombrelith::sensors
