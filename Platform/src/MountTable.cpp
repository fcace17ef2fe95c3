/*
 * Parses the kernel's mount table, picks the mounts that count as user volumes, and looks up sizes
 * and link names. Text flows from readMountInfo through parseMountInfo to the line parser; the
 * entries can then go to userVolumes, which relies on their order in the table. fileSystemFigures
 * and deviceLinkName stand apart and ask the system about one path or one source.
 */
#include "Platform/MountTable.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <set>
#include <tuple>

#include "Core/Foundation/Files.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

std::optional<MountInfoEntry> parseLine(std::string_view line) {
  // 36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue
  auto parts = splitWords(line, " ");
  if (parts.size() < 10) return std::nullopt;
  // The optional fields before the hyphen vary in number. In the sample, parts[6] is master:1 and
  // the hyphen is parts[7]; with no optional field the hyphen is parts[6]. The size check above
  // keeps begin() + 6 within the list.
  auto separator = std::find(parts.begin() + 6, parts.end(), std::string_view("-"));
  if (separator == parts.end() || parts.end() - separator < 3) return std::nullopt;

  auto mountID = parseNumber<std::uint64_t>(parts[0]);
  auto parentID = parseNumber<std::uint64_t>(parts[1]);
  auto colon = parts[2].find(':');
  if (!mountID || !parentID || colon == std::string_view::npos) return std::nullopt;
  auto major = parseNumber<std::uint32_t>(parts[2].substr(0, colon));
  auto minor = parseNumber<std::uint32_t>(parts[2].substr(colon + 1));
  if (!major || !minor) return std::nullopt;

  // Unescaping waits until the words are split: a space in a mount point is written as \040, and
  // decoding it earlier would break the field in two.
  return MountInfoEntry{*mountID,
                        *parentID,
                        *major,
                        *minor,
                        unescapeMountField(parts[3]),
                        unescapeMountField(parts[4]),
                        unescapeMountField(separator[1]),
                        unescapeMountField(separator[2])};
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// The slash test compares whole path components: /boot/efi is under /boot, but /bootstrap is not.
bool isUnder(std::string_view path, std::string_view folder) {
  return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

// File systems that hold data on a block device of this machine without
// naming one as their source.
bool isDeviceFreeDiskFileSystem(std::string_view type) { return type == "zfs"; }

}  // namespace

std::string unescapeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
        isOctal(field[i + 3])) {
      // For \040 this gives 0 * 64 + 4 * 8 + 0 = 32, a space. Three octal digits can reach 511, so
      // \400, which is 256, fails the check below and is copied as it stands.
      int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      if (value <= 0xff) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<MountInfoEntry> parseMountInfo(std::string_view text) {
  std::vector<MountInfoEntry> entries;
  // Lines that don't parse are dropped without an error, and the rest keep the table's order.
  forEachLine(text, [&](std::string_view line) {
    if (auto entry = parseLine(line)) entries.push_back(std::move(*entry));
  });
  return entries;
}

std::expected<std::vector<MountInfoEntry>, std::error_code> readMountInfo(const std::filesystem::path& file) {
  auto contents = core::readFile(file, 16 << 20);
  if (!contents) return std::unexpected(contents.error());
  return parseMountInfo(*contents);
}

bool isNetworkFileSystem(std::string_view type) {
  static constexpr std::array<std::string_view, 18> network{
      "nfs", "nfs4",   "cifs",  "smb3", "smbfs",          "ncpfs",      "afs",         "ceph",      "glusterfs",
      "9p",  "lustre", "davfs", "coda", "fuse.glusterfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.cephfs"};
  return std::find(network.begin(), network.end(), type) != network.end();
}

std::vector<MountInfoEntry> userVolumes(const std::vector<MountInfoEntry>& mounts) {
  std::vector<MountInfoEntry> volumes;
  // Device numbers plus root: a second mount of the same tree is dropped, while btrfs subvolumes
  // with different roots are both kept. Network mounts bypass this set.
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::string>> seen;
  for (const auto& mount : mounts) {
    if (!isNetworkFileSystem(mount.fileSystem)) {
      // Sources such as tmpfs or proc fail the /dev/ test. A squashfs image on /dev/loop0 would
      // pass it, so that type is ruled out by name.
      bool onDevice = mount.source.starts_with("/dev/") || isDeviceFreeDiskFileSystem(mount.fileSystem);
      if (!onDevice || mount.fileSystem == "squashfs" || isUnder(mount.mountPoint, "/boot") ||
          isUnder(mount.mountPoint, "/efi"))
        continue;
      // btrfs names the mounted subvolume as the root; for everything else a
      // root other than "/" is a bind mount of one folder or file.
      if (mount.root != "/" && mount.fileSystem != "btrfs") continue;
      if (!seen.emplace(mount.major, mount.minor, mount.root).second) continue;
    }
    // A later mount on the same mount point hides the earlier one.
    std::erase_if(volumes, [&](const MountInfoEntry& v) { return v.mountPoint == mount.mountPoint; });
    volumes.push_back(mount);
  }
  return volumes;
}

std::optional<FileSystemFigures> fileSystemFigures(const std::filesystem::path& path) {
  struct statvfs figures {};
  if (::statvfs(path.c_str(), &figures) != 0) return std::nullopt;
  // Block counts are in fragments, so f_bsize serves only when f_frsize is zero.
  const std::uint64_t unit = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize;
  // glibc puts the kernel's first identifier word in the lower half.
  const std::uint64_t fsid = figures.f_fsid;
  // Swaps the two halves: 0x1111111122222222 becomes 0x2222222211111111.
  const std::uint64_t packed = ((fsid & 0xffffffffu) << 32) | (fsid >> 32);
  return FileSystemFigures{
      {static_cast<std::uint64_t>(figures.f_blocks) * unit, static_cast<std::uint64_t>(figures.f_bavail) * unit},
      packed,
      static_cast<std::uint64_t>(figures.f_bfree) * unit};
}

std::string unescapeDeviceLinkName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      int high = hexDigit(name[i + 2]), low = hexDigit(name[i + 3]);
      if (high >= 0 && low >= 0) {
        // In \x20 the digits give 2 * 16 + 0 = 32, a space.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 3;
        continue;
      }
    }
    out.push_back(name[i]);
  }
  return out;
}

std::optional<std::string> deviceLinkName(const std::string& source, const std::filesystem::path& byFolder) {
  namespace fs = std::filesystem;
  // A source that is not an absolute path would otherwise be resolved against the working
  // directory.
  if (!source.starts_with("/")) return std::nullopt;
  std::error_code ec;
  const fs::path device = fs::canonical(source, ec);
  if (ec) return std::nullopt;
  for (fs::directory_iterator link(byFolder, ec), end; !ec && link != end; link.increment(ec)) {
    // Separate from ec, which ends the loop, so one dangling link is passed over and the search
    // goes on.
    std::error_code linkError;
    fs::path target = fs::canonical(link->path(), linkError);
    if (!linkError && target == device) return unescapeDeviceLinkName(link->path().filename().native());
  }
  return std::nullopt;
}

}  // namespace ombrelith::platform
