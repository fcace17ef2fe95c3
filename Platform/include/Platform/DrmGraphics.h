#pragma once

// Graphics figures from the kernel's DRM layer: every graphics card, its
// driver and model, the busy percent and memory in use that some drivers
// write in sysfs, and the usage statistics each DRM client reports in
// /proc/<pid>/fdinfo (engine time or busy cycles, memory). Drivers that offer
// none of these leave them absent.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// Where Debian's pci.ids package puts the PCI ids database.
inline const std::filesystem::path systemPCIIDs = "/usr/share/misc/pci.ids";

// A graphics card: one cardN under /sys/class/drm (its connectors, cardN-DP-1,
// are not cards).
struct DrmCard {
  std::filesystem::path device;        // <sys>/class/drm/cardN/device
  std::string driver;                  // the bound driver ("amdgpu", "i915", "nvidia"...); empty when unbound
  std::optional<std::string> model;    // the driver's product name, else the PCI ids database's; absent without either
  std::optional<std::string> pciSlot;  // "0000:03:00.0": what its clients' fdinfo names as drm-pdev

  // The model, else the driver's own name, else "GPU".
  std::string displayName() const;

  friend bool operator==(const DrmCard&, const DrmCard&) = default;
};

// Every card in number order; a card's model is looked up in `pciIDs` when
// its driver gives no product name.
std::vector<DrmCard> findDrmCards(const SystemRoots& roots = {}, const std::filesystem::path& pciIDs = systemPCIIDs);

// Whether a driver's clients report engine time or cycles in fdinfo, so that
// a card of its that no process holds open is idle rather than unreadable.
bool reportsEngineUse(std::string_view driver);

// Why a machine gives no GPU figures, as far as its cards tell without
// reading any process: no card at all; NVIDIA's driver without its
// management library (`nvidiaLibrary`, opened and closed again to see); or a
// driver that reports no use (nouveau). Absent when a card's use can be read.
enum class GraphicsAbsence { noCard, nvidiaLibraryMissing, driverReportsNone };
std::optional<GraphicsAbsence> graphicsAbsence(const SystemRoots& roots, const std::string& nvidiaLibrary);

// A device's name in a pci.ids text: the marketing name a device line gives in
// brackets ("TU117M [GeForce GTX 1650 Mobile / Max-Q]" gives the bracketed
// part), else the whole device name. Absent when the vendor or the device is
// not listed. Ids are compared without regard to case.
std::optional<std::string> pciDeviceName(std::string_view database, std::uint16_t vendor, std::uint16_t device);

// A card's current figures as the driver writes them; each absent when its
// file is missing or does not hold a number.
struct DrmStatistics {
  std::optional<double> busyPercent;         // gpu_busy_percent
  std::optional<std::uint64_t> memoryInUse;  // mem_info_vram_used plus mem_info_gtt_used, bytes

  friend bool operator==(const DrmStatistics&, const DrmStatistics&) = default;
};

// Absent when the card's device folder is gone (the card went away).
std::optional<DrmStatistics> readDrmStatistics(const DrmCard& card);

// What one engine of a client reports. An engine is named by the driver
// ("gfx", "render", "rcs", "fragment"...).
struct DrmEngineUse {
  std::optional<std::uint64_t> nanoseconds;  // drm-engine-<name>: busy time
  std::optional<std::uint64_t> cycles;       // drm-cycles-<name>: busy cycles
  std::optional<std::uint64_t> totalCycles;  // drm-total-cycles-<name>: cycles that passed, busy or not
  std::optional<std::uint64_t> maxHertz;     // drm-maxfreq-<name>
  std::uint32_t capacity = 1;                // drm-engine-capacity-<name>: identical units behind the name

  friend bool operator==(const DrmEngineUse&, const DrmEngineUse&) = default;
};

// One open DRM file of a process, as its fdinfo describes it.
struct DrmClient {
  std::int32_t pid = 0;
  std::string clientID;                // drm-client-id: the same client may be open through several descriptors
  std::optional<std::string> pciSlot;  // drm-pdev
  std::string driver;                  // drm-driver
  std::map<std::string, DrmEngineUse> engines;
  // Memory over all regions, bytes: drm-resident-<region> (or the older
  // drm-memory-<region>) and drm-total-<region>; absent when none is given.
  std::optional<std::uint64_t> residentBytes;
  std::optional<std::uint64_t> totalBytes;

  // Resident memory, else total memory.
  std::optional<std::uint64_t> memoryBytes() const { return residentBytes ? residentBytes : totalBytes; }

  friend bool operator==(const DrmClient&, const DrmClient&) = default;
};

// One fdinfo text; absent when it does not describe a DRM client (no
// drm-client-id). Values that are not numbers in the documented unit are
// left out; a capacity of 0 is taken as 1.
std::optional<DrmClient> parseDrmFdinfo(std::int32_t pid, std::string_view fdinfo);

// Every DRM client of every process whose descriptors can be read (other
// users' processes are skipped without error), in pid order.
std::vector<DrmClient> readDrmClients(const SystemRoots& roots = {});

}  // namespace ombrelith::platform
