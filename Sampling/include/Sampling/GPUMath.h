#pragma once

// Turning the graphics driver's figures into the GPU reading, and its
// clients' engine times into each process's cumulative GPU time.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Records/SystemSample.h"
#include "Platform/DrmGraphics.h"

namespace ombrelith::sampling {

struct GPUMath {
  // Nothing without a utilisation figure; the figure is clamped to 0...100;
  // the memory figure is carried when the driver gives one.
  static std::optional<core::GPUStats> stats(std::string_view name, const platform::DrmStatistics& statistics);

  // A client's creator text, "pid 123, name": the process id and the name
  // (what follows the digits, one leading ", " removed). Nothing without the
  // exact prefix "pid ", without digits, or with digits that do not fit a
  // signed 32-bit id.
  static std::optional<std::pair<std::int32_t, std::string>> creator(std::string_view text);

  // Each engine's busy time in nanoseconds of one whole engine: its reported
  // time, or its busy cycles at its highest frequency where it reports cycles
  // and that frequency instead, divided by the engine's capacity (a group of
  // two identical engines busy side by side is one engine's worth, fully
  // busy). Engines that give neither (cycles against total cycles need two
  // readings) are left out.
  static std::map<std::string, double> engineTimes(const platform::DrmClient& client);

  // A client's busy time over all its engines (engineTimes added up), in
  // nanoseconds; nothing when it reports no engine time.
  static std::optional<std::uint64_t> gpuTime(const platform::DrmClient& client);

  // Each process's GPU time: its clients' times added up (0 for clients with
  // none, so the process is still listed). A client open through several
  // descriptors counts once. With a card given, clients of another card are
  // left out; clients that do not name their card are kept.
  static std::unordered_map<std::int32_t, std::uint64_t> processTimes(
      const std::vector<platform::DrmClient>& clients, const std::optional<std::string>& cardSlot = std::nullopt);
};

}  // namespace ombrelith::sampling
