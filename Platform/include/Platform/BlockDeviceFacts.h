#pragma once

// What lsblk says of the block device under a mounted volume, as a disk
// description: the file system's identifier, label and type from the device
// itself, and the model, bus and removability from the device or the disks
// it sits on. lsblk is asked for the device and everything below it
// ("--inverse"), so one run describes a partition together with its disk.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Devices/DiskDescription.h"

namespace ombrelith::platform {

// The arguments for lsblk that the parser reads, the device last after "--"
// so that a device name never reads as an option.
std::vector<std::string> blockDeviceFactsArguments(const std::string& device);

// Reads lsblk's JSON ("blockdevices": the device, its "children" being the
// devices it sits on). Nothing when the text is no such document or names no
// device.
//  - volumeUUID, name, format: the device's "uuid", "label", "fstype"
//    (empty texts count as absent);
//  - model: the first "model" on the way down (the disk's), trimmed;
//  - connection: "Disk Image" when the way down passes a loop device,
//    otherwise the first "tran" as a bus name ("usb" reads "USB", "nvme"
//    "NVMe", "sata" "SATA", others upper-cased);
//  - isInternal: false when any device on the way is removable ("rm") or
//    hot-pluggable ("hotplug"), or the bus is USB, FireWire or Thunderbolt;
//  - physicalStore: "/dev/" and the disk's name, when the device is not the
//    disk itself;
//  - smartStatus: none (lsblk does not know it).
std::optional<core::DiskInfo> parseBlockDeviceFacts(std::string_view json);

}  // namespace ombrelith::platform
