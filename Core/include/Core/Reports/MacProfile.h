#pragma once

// This computer summed up over a span of days, as a small JSON file another
// computer can open and compare against. The file comes from elsewhere, so
// reading it is bounded: a size limit before parsing, a plausibility test on
// every figure, and strings and lists cut to what a comparison shows.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct UpgradeInputs;

struct MacProfile {
  // Whole-computer figures over the covered span.
  struct Figures {
    double cpuAverage = 0;  // percent of the whole processor
    double cpuBusy = 0;     // percent, the 90th-percentile point
    double memoryAverage = 0;
    double memoryPeak = 0;
    double pressureAverage = 0;  // percent
    double swapAverage = 0;
    double gpuAverage = 0;                 // percent
    double hotShare = 0;                   // 0 to 1, time slowed down to cool
    std::optional<double> onBatteryShare;  // absent without a battery
    double writtenPerDay = 0;
    double downloadedPerDay = 0;
    std::optional<double> diskFree;    // bytes, the last recorded day
    std::vector<std::string> cpuApps;  // most first, at most three
    std::vector<std::string> memoryApps;

    // The figures of these inputs; `written` and `downloaded` are the span's
    // byte totals.
    static Figures from(const UpgradeInputs& inputs, double written, double downloaded);

    friend bool operator==(const Figures&, const Figures&) = default;
  };

  std::int64_t formatVersion = 1;
  std::string name;
  std::string model;
  std::string chip;
  std::uint64_t memory = 0;  // bytes
  std::uint64_t disk = 0;    // bytes
  std::int64_t cores = 0;
  std::string system;
  bool hasBattery = false;
  std::int64_t days = 0;
  Date start;
  Date end;
  Figures figures;

  static constexpr std::int64_t currentFormatVersion = 1;  // written, and the newest read
  static constexpr std::string_view fileExtension = "ombrelithreport";
  static constexpr std::size_t largestFile = 262'144;  // bytes
  static constexpr std::size_t longestText = 80;       // user-perceived characters
  static constexpr std::size_t longestAppList = 3;

  // The file: pretty-printed JSON, keys sorted, dates "2025-03-01T09:30:00Z".
  // Nothing when a figure is not finite or a date cannot be written in that
  // form, since such a file could not be read back.
  std::optional<std::string> encoded() const;

  // The profile in a file, or nothing when the file is too large, is not
  // such a JSON object, has a newer format or holds implausible figures.
  // Never a partly read profile.
  static std::optional<MacProfile> decode(std::string_view bytes);
  // A profile file read within the size limit and decoded. Only a regular
  // file is read, opened without waiting (a pipe or a device named like a
  // profile cannot hold the caller), and a file that grew past the limit
  // meanwhile is refused. Blocks on the file system: not on the interface
  // thread.
  static std::optional<MacProfile> readFile(const std::filesystem::path& file);

  friend bool operator==(const MacProfile&, const MacProfile&) = default;
};
OMBRELITH_RECORD(MacProfile::Figures, cpuAverage, cpuBusy, memoryAverage, memoryPeak, pressureAverage, swapAverage,
                 gpuAverage, hotShare, onBatteryShare, writtenPerDay, downloadedPerDay, diskFree, cpuApps, memoryApps);
OMBRELITH_JSON_CODING(MacProfile::Figures);
OMBRELITH_RECORD(MacProfile, formatVersion, name, model, chip, memory, disk, cores, system, hasBattery, days, start,
                 end, figures);
OMBRELITH_JSON_CODING(MacProfile);

}  // namespace ombrelith::core
