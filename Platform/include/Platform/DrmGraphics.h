#pragma once

// Graphics figures from the kernel's DRM layer: a card's busy percent and
// memory in use (sysfs), and the engine time of each process's DRM clients
// (/proc/<pid>/fdinfo). Drivers that offer neither leave them absent.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// A graphics card that reports its utilisation.
struct DrmCard {
  std::filesystem::path device;     // <sys>/class/drm/cardN/device
  std::optional<std::string> model;  // the driver's product name, when it gives a non-empty one
  std::optional<std::string> pciSlot;  // "0000:03:00.0": what its clients' fdinfo names as drm-pdev

  friend bool operator==(const DrmCard&, const DrmCard&) = default;
};

// The first card (cardN in number order, connectors skipped) whose device
// has gpu_busy_percent; absent when none does.
std::optional<DrmCard> findBusyPercentCard(const SystemRoots& roots = {});

// A card's current figures as the driver writes them; each absent when its
// file is missing or does not hold a number.
struct DrmStatistics {
  std::optional<double> busyPercent;          // gpu_busy_percent
  std::optional<std::uint64_t> memoryInUse;   // mem_info_vram_used plus mem_info_gtt_used, bytes

  friend bool operator==(const DrmStatistics&, const DrmStatistics&) = default;
};

// Absent when gpu_busy_percent can no longer be read (the card went away).
std::optional<DrmStatistics> readDrmStatistics(const DrmCard& card);

// One open DRM file of a process, as its fdinfo describes it.
struct DrmClient {
  std::int32_t pid = 0;
  std::string clientID;                 // drm-client-id: the same client may be open through several descriptors
  std::optional<std::string> pciSlot;   // drm-pdev
  // Busy time of each engine ("gfx", "compute", "render"...), in
  // nanoseconds; empty when the driver reports none.
  std::map<std::string, std::uint64_t> engineNanoseconds;

  friend bool operator==(const DrmClient&, const DrmClient&) = default;
};

// One fdinfo text; absent when it does not describe a DRM client (no
// drm-client-id). Only "drm-engine-<name>: <n> ns" lines count as engine
// time (capacity and cycle lines are other figures).
std::optional<DrmClient> parseDrmFdinfo(std::int32_t pid, std::string_view fdinfo);

// Every DRM client of every process whose descriptors can be read (other
// users' processes are skipped without error), in pid order.
std::vector<DrmClient> readDrmClients(const SystemRoots& roots = {});

}  // namespace ombrelith::platform
