#pragma once

// The mounted file systems as /proc/self/mountinfo lists them, which of them
// a person would call a volume, and each volume's capacity, identifier and
// label. Capacities come from statvfs; the identifier and the label from the
// links udev keeps under /dev/disk/by-uuid and /dev/disk/by-label.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Core/Devices/MountEntry.h"

namespace ombrelith::platform {

// One line of mountinfo, its escapes ("\040" for a space) undone.
struct MountInfoEntry {
  std::uint64_t mountID = 0;
  std::uint64_t parentID = 0;
  std::uint32_t major = 0;  // the device of the file system
  std::uint32_t minor = 0;
  // The folder of the file system that is mounted: "/" for a whole file
  // system, the folder for a bind mount, the subvolume for btrfs.
  std::string root;
  std::string mountPoint;
  std::string fileSystem;  // the type: "ext4", "nfs4", "fuse.sshfs"...
  std::string source;      // "/dev/nvme0n1p2", "server:/export", "tmpfs"...
  friend bool operator==(const MountInfoEntry&, const MountInfoEntry&) = default;
};

// Every well-formed line in file order; a malformed line is skipped.
std::vector<MountInfoEntry> parseMountInfo(std::string_view text);

std::expected<std::vector<MountInfoEntry>, std::error_code> readMountInfo(
    const std::filesystem::path& file = "/proc/self/mountinfo");

// A mount field with its octal escapes ("\040", "\011", "\012", "\134") undone.
std::string unescapeMountField(std::string_view field);

// File systems whose data lives on another machine (NFS, SMB, sshfs...).
bool isNetworkFileSystem(std::string_view type);

// The mounts a person would call volumes, in mount order: file systems on a
// block device, ZFS datasets, and network shares. Left out, as the system's
// own: pseudo file systems (proc, tmpfs, overlay...), read-only images
// (squashfs, as snaps mount), whatever is mounted at or under /boot or /efi
// (kernels and firmware), bind mounts of a folder or file, a file system
// mounted a second time, and a mount hidden by a later one on the same
// mount point.
std::vector<MountInfoEntry> userVolumes(const std::vector<MountInfoEntry>& mounts);

// What statvfs says of the file system holding a path.
struct FileSystemFigures {
  core::DriveSpace space;  // capacity, and bytes available to an unprivileged user
  // The file-system identifier: the first 32-bit word of the kernel's
  // identifier in the upper half, the second in the lower half.
  std::uint64_t fileSystemID = 0;
  // Free bytes including those the file system keeps back for root, which
  // an unprivileged user cannot write to.
  std::uint64_t freeBytes = 0;
  friend bool operator==(const FileSystemFigures&, const FileSystemFigures&) = default;
};

// Absent when statvfs fails.
std::optional<FileSystemFigures> fileSystemFigures(const std::filesystem::path& path);

// The name of the link in `byFolder` (udev's /dev/disk/by-uuid or by-label)
// that leads to the same device node as `source`, with udev's "\x20" escapes
// undone; absent when the source is no device node or no link leads to it.
std::optional<std::string> deviceLinkName(const std::string& source, const std::filesystem::path& byFolder);

// udev's escapes in a link name ("\x20" for a space) undone.
std::string unescapeDeviceLinkName(std::string_view name);

}  // namespace ombrelith::platform
