#pragma once

// The health log that every NVMe drive keeps (the SMART / Health Information
// log page, identifier 02h, 512 bytes, little-endian), read through the
// kernel's NVMe admin-command ioctl on /dev/nvme<N>, and the drive facts
// sysfs gives beside it (/sys/class/nvme/nvme<N>). Opening the controller
// needs root (or CAP_SYS_ADMIN for the admin command), so an unprivileged
// caller gets no records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

constexpr std::size_t nvmeHealthLogBytes = 512;
using NvmeHealthLog = std::array<std::uint8_t, nvmeHealthLogBytes>;

// One drive's figures as the log gives them, with its model and place.
struct NvmeHealthRecord {
  std::string model;  // as sysfs gives it, trimmed; empty when it has none
  bool isInternal = false;
  std::int32_t percentUsed = 0;        // byte 5
  std::int32_t availableSpare = 0;     // byte 3
  std::int32_t spareThreshold = 0;     // byte 4
  std::int32_t criticalWarning = 0;    // byte 0
  std::int32_t temperatureKelvin = 0;  // bytes 1-2
  // The low 64 bits of the 128-bit counters.
  std::uint64_t unitsRead = 0;        // bytes 32-47
  std::uint64_t unitsWritten = 0;     // bytes 48-63
  std::uint64_t powerCycles = 0;      // bytes 112-127
  std::uint64_t powerOnHours = 0;     // bytes 128-143
  std::uint64_t unsafeShutdowns = 0;  // bytes 144-159
  std::uint64_t mediaErrors = 0;      // bytes 160-175
  friend bool operator==(const NvmeHealthRecord&, const NvmeHealthRecord&) = default;
};

// The log's figures (model and place left empty); absent unless the page
// has exactly 512 bytes.
std::optional<NvmeHealthRecord> parseNvmeHealthLog(std::span<const std::uint8_t> page);

// One NVMe controller sysfs lists.
struct NvmeController {
  std::string name;  // "nvme0"
  std::string model;
  // Inside the machine: a PCIe controller whose slot the kernel does not
  // mark as external-facing ("removable", as Thunderbolt slots are). NVMe
  // over a network (tcp, rdma, fc) and the loop target are not.
  bool isInternal = false;
  friend bool operator==(const NvmeController&, const NvmeController&) = default;
};

// The controllers under <sys>/class/nvme, in name order with numbers
// compared by value (nvme2 before nvme10).
std::vector<NvmeController> nvmeControllers(const SystemRoots& roots = {});

// Reads one controller's health log; absent when the device cannot be
// opened or the command fails.
using NvmeLogRead = std::function<std::optional<NvmeHealthLog>(const NvmeController&)>;

// The admin command "get log page 02h" for all namespaces on /dev/<name>.
std::optional<NvmeHealthLog> readNvmeHealthLogFromDevice(const NvmeController& controller,
                                                         const std::filesystem::path& devices = "/dev");

// The records of the controllers whose log could be read, in controller
// order, at most `capacity`: a controller whose read fails does not use a place.
std::vector<NvmeHealthRecord> readNvmeHealth(std::size_t capacity, const SystemRoots& roots = {},
                                             const NvmeLogRead& read = {});

}  // namespace ombrelith::platform
