#pragma once

// The live mounted-drive source: the external drives plugged in now and
// before (remembered in "external-drives.json" in the data folder), with
// their space, format, model, bus and health; the mounted network shares with
// their server, kind and whether they answer; and the NFS client's read and
// write counters. Nothing runs periodically: every answer is read on demand.
//
// Calls may come from several threads. The cache of disk descriptions and
// the remembered list are kept under a lock that is never held while a tool,
// the health source or a volume is waited for, so one request may see
// another's changes when it resumes.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/DiskDescription.h"
#include "Core/Devices/ExternalDrives.h"
#include "Core/Devices/NetworkDrives.h"
#include "Core/Rules/DriveHealthVerdict.h"
#include "Sensors/MountReader.h"

namespace ombrelith::sensors {

class LiveMountedDrives final : public core::MountedDriveSource {
 public:
  using Table = std::function<std::vector<core::MountEntry>()>;
  // The description of the disk under a mounted volume.
  using Info = std::function<std::optional<core::DiskInfo>(const core::MountEntry& entry)>;
  using Clock = std::function<core::Date()>;
  // The NFS client's counters, as the kernel's table or the tool's text.
  using NfsCounterRead = std::function<std::optional<core::NFSCounters>()>;

  struct Parts {
    // Where the remembered drives are kept; absent: for this run only.
    std::optional<std::filesystem::path> memory;
    std::shared_ptr<core::DriveHealthSource> health;
    Table table;
    Info info;
    std::shared_ptr<MountReader> reader;
    Clock now;
    NfsCounterRead nfs;
    // The folders under which the system mounts plugged-in drives.
    std::vector<std::string> externalPrefixes;
  };

  // The machine's own: the data folder's "external-drives.json", the mount
  // table, lsblk, a mount reader over statvfs with its 3 s limit, the system
  // clock, the kernel's NFS table and the user's media folders.
  static Parts liveParts(std::shared_ptr<core::DriveHealthSource> health);

  explicit LiveMountedDrives(std::shared_ptr<core::DriveHealthSource> health);
  explicit LiveMountedDrives(Parts parts);

  std::vector<core::ExternalDrive> externalDrives() override;
  void forget(const std::string& id) override;
  std::vector<core::NetworkDrive> networkDrives() override;
  std::optional<core::NFSCounters> nfsCounters() override;

  // Keeps the list in memory and, when there is a file, writes it atomically.
  // A failure is logged; the list in memory stays updated.
  void save(const std::vector<core::ExternalDrive>& drives);

  // The default description: lsblk of the entry's device. lsblk already
  // takes the model from the disk under a partition; when it still has none,
  // the physical disk is asked once more.
  static std::optional<core::DiskInfo> diskInfo(const core::MountEntry& entry);
  // How many remembered drives the list keeps after the connected ones.
  static constexpr std::int64_t rememberedLimit = core::ExternalDrives::rememberedLimit;
  // The kernel's NFS client table.
  static std::optional<core::NFSCounters> kernelNfsCounters(const std::filesystem::path& table = "/proc/net/rpc/nfs");

 private:
  std::vector<core::ExternalDrive> rememberedList();

  Parts parts_;
  std::mutex mutex_;
  std::map<std::string, core::DiskInfo> infoCache_;
  std::optional<std::vector<core::ExternalDrive>> remembered_;
};

}  // namespace ombrelith::sensors
