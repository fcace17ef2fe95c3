#pragma once

// One built next-computer report and how its inputs are gathered: this
// machine's live figures (or, before the first snapshot, what the system
// says of itself), then the recorded history one query at a time. A query
// that fails leaves only its own field empty.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/Metric.h"
#include "Core/Reports/UpgradeAdvice.h"

namespace ombrelith::core {
class DailyHistoryStore;
class HistoryStore;
struct Snapshot;
}  // namespace ombrelith::core

namespace ombrelith::ui {

// The machine's names as the report prints them. The hub hands in a reader;
// the least form names nothing in particular.
struct MachineNames {
  std::string marketingName;
  std::string chipName;
};
using MachineNamesReader = std::function<MachineNames()>;
MachineNames fallbackMachineNames();

struct NextMacReport {
  core::UpgradeAdvice advice;
  std::int64_t days = 0;
  core::Date start;
  core::Date end;
  std::string macName;
  std::string chip;
  std::uint64_t installedMemory = 0;
  std::uint64_t diskCapacity = 0;  // 0 when the startup volume's size is unknown
  std::int64_t cores = 0;
};

// What the system says of itself before the first snapshot.
struct HostFacts {
  std::function<std::uint64_t()> physicalMemory;
  std::function<std::int64_t()> activeProcessors;
  std::function<std::optional<std::uint64_t>()> rootCapacity;  // the volume holding "/"
  // Its free space kept back for root; none leaves the figures whole.
  std::function<std::optional<std::uint64_t>()> rootReserve;
  static HostFacts live();  // sysconf and statvfs
};

// The live figures the report starts from.
struct NextMacLive {
  std::uint64_t installedMemory = 0;
  std::int64_t cores = 0;
  std::uint64_t diskCapacity = 0;
  bool hasBattery = false;
  std::uint64_t diskReserved = 0;  // of the capacity, kept back for root

  // From the latest snapshot when there is one (every per-core reading
  // counts), else from the host; the "/" volume when no boot volume is known.
  // The host's reserve counts only for a capacity that is its own root's
  // (a demonstration's snapshot describes another computer).
  static NextMacLive read(const core::Snapshot* snapshot, bool hasBattery, const HostFacts& host);
};

namespace NextMacGathering {
inline constexpr int appLimit = 5;
inline constexpr int minimumDiskDays = 90;
inline constexpr std::int64_t minimumDeskSamples = 144;

// Blocking: runs on the history's executor. `store` may be null.
core::UpgradeInputs inputs(const NextMacLive& live, core::HistoryStore* store, std::int64_t days, core::Date now);
// The busiest apps' names, system identities left out; empty on failure.
std::vector<std::string> topAppNames(core::Metric metric, core::DailyHistoryStore& store, core::Date from,
                                     core::Date to);
}  // namespace NextMacGathering

}  // namespace ombrelith::ui
