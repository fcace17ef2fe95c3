#pragma once

// The ground the mounted-drive source stands on: the list of mounted file
// systems, the space of one volume, running a system tool with a time limit,
// and the description of the disk under a volume. No state, nothing logged:
// every failure comes back as an empty list or as nothing.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Devices/DiskDescription.h"
#include "Core/Devices/MountEntry.h"
#include "Core/Foundation/Date.h"
#include "Platform/MountTable.h"

namespace ombrelith::sensors {

struct DiskTools {
  DiskTools() = delete;

  // How long a tool may run before it is stopped (SIGTERM), and how long it
  // then has before SIGKILL.
  static constexpr core::Duration toolTimeout = std::chrono::seconds(5);
  static constexpr core::Duration toolStopGrace = std::chrono::seconds(1);
  // More output than this from a disk tool is not a description: the tool is
  // stopped and the run counts as failed.
  static constexpr std::size_t toolOutputLimit = std::size_t{1} << 20;
  static constexpr const char* blockDeviceTool = "/usr/bin/lsblk";

  // The space of a local device's volume, for the table's own figures.
  using LocalSpace = std::function<std::optional<core::DriveSpace>(const std::string& path)>;

  // One entry per mount, in the kernel's order. Local: the file system keeps
  // its data on this machine (not NFS, SMB, sshfs...). Browsable: a person
  // would call it a volume (no pseudo file system, bind mount, boot folder or
  // hidden mount). The figures come only from volumes on a local "/dev/"
  // device: a network share is never asked here, as it can block; its
  // figures are 0 and the mount reader asks it with a time limit.
  static std::vector<core::MountEntry> entries(const std::vector<platform::MountInfoEntry>& mounts,
                                               const LocalSpace& space);
  // The same from /proc/self/mountinfo and statvfs; empty when the table
  // cannot be read.
  static std::vector<core::MountEntry> entries(const std::filesystem::path& mountInfo = "/proc/self/mountinfo");

  // statvfs of the path; nothing when the volume cannot be asked. May block
  // indefinitely on a network share: call it through the mount reader.
  static std::optional<core::DriveSpace> space(const std::string& path);

  // Runs the tool (an absolute path, with no shell) and answers what it wrote
  // on standard output when it exited with status 0 within the limit.
  // Nothing when it cannot start, fails, is stopped by the limit (SIGTERM,
  // then SIGKILL after the grace) or writes more than the output limit.
  // Blocks its thread at most about timeout + grace: a descendant that keeps
  // the output open is not waited for.
  static std::optional<std::string> run(const std::string& executable, const std::vector<std::string>& arguments,
                                        core::Duration timeout);

  using ToolRun = std::function<std::optional<std::string>(
      const std::string& executable, const std::vector<std::string>& arguments, core::Duration timeout)>;

  // The description of the device under a volume ("/dev/sdb1") from lsblk,
  // run with the tool limit; nothing when the tool fails or its answer
  // cannot be read.
  static std::optional<core::DiskInfo> diskInfo(const std::string& device, const ToolRun& run = DiskTools::run);

  // The folders where the desktop mounts the user's plugged-in drives
  // (udisks2): "/media/<user>/" and "/run/media/<user>/". Empty without a
  // usable user name.
  static std::vector<std::string> externalPrefixes(std::string_view user);
  // The name of the user this process runs as; nothing when unknown.
  static std::optional<std::string> userName();
};

}  // namespace ombrelith::sensors
