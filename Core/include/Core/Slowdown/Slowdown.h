#pragma once

// "Why is my computer slow?": a few seconds of snapshots turned into the
// causes of slowness, most important first, each with its texts and the
// remedy the interface offers.

#include <vector>

#include "Core/Slowdown/SlowdownCause.h"
#include "Core/Slowdown/UnusedApp.h"

namespace ombrelith::core {

struct Snapshot;

struct Slowdown {
  Slowdown() = delete;

  static constexpr double busyLoad = 70;                   // percent of the whole processor
  static constexpr double busyAppCores = 1.5;              // cores one app keeps busy
  static constexpr double swapBytes = 4'000'000'000;       // swap worth a mention
  static constexpr double unusedMemory = 1'000'000'000;    // memory the unused apps must hold together
  static constexpr double backgroundCores = 0.33;          // a background activity's average use
  static constexpr double diskFreeBytes = 10'000'000'000;  // below this the startup disk is full
  static constexpr double diskFreeShare = 0.05;            // or below this share of it
  static constexpr double diskBusyBPS = 150'000'000;       // reads and writes together
  static constexpr double gpuBusyPercent = 90;

  // The causes in the snapshots (oldest first), the Low Power Mode flag and
  // the unused apps (largest first): rule order within each severity, major
  // before minor. No snapshots give no causes.
  static std::vector<SlowdownCause> diagnose(const std::vector<Snapshot>& snapshots, bool lowPowerMode,
                                             const std::vector<UnusedApp>& unused);
};

}  // namespace ombrelith::core
