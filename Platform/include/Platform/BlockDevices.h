#pragma once

// The block devices the disk figures count. /proc/diskstats has one line per
// block device and per partition; /sys/block lists the whole disks only, and
// a disk that sits on hardware has a "device" link there, while the kernel's
// own devices (loop images, RAM disks, zram, device-mapper and md volumes)
// have none. Counting the whole hardware disks and nothing else counts every
// byte once: a partition's traffic is already in its disk's line, and a
// mapped or RAID volume's traffic is in the lines of the disks below it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// One line of /proc/diskstats: the device name and the numbers after it in
// the kernel's order (reads completed, reads merged, sectors read, time
// reading, writes completed, writes merged, sectors written, ...). Sectors
// there are 512 bytes whatever the device's own sector size.
struct DiskStatsLine {
  std::string name;
  // Up to the first field that is no whole number; a line cut short has
  // fewer fields.
  std::vector<std::uint64_t> fields;
  friend bool operator==(const DiskStatsLine&, const DiskStatsLine&) = default;
};

// Every line with a major number, a minor number and a name, in file order.
std::vector<DiskStatsLine> parseDiskStats(std::string_view text);

// /proc/diskstats of the given roots.
std::expected<std::vector<DiskStatsLine>, std::error_code> readDiskStats(const SystemRoots& roots = {});

// The whole disks the kernel knows (/sys/block), named as /proc/diskstats
// names them; sysfs writes a "/" in a name as "!". Empty when the folder
// cannot be read.
std::vector<std::string> wholeDisks(const SystemRoots& roots = {});

// Whether the disk sits on hardware: /sys/block/<name>/device exists.
bool hasHardwareDevice(std::string_view disk, const SystemRoots& roots = {});

}  // namespace ombrelith::platform
