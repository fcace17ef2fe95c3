#pragma once

// The small kernel queries every sampler leans on: system controls by name,
// the processor performance levels, the load average, the thermal state and
// the reason of the last wake. Linux has no sysctl names of this kind, so the
// controls the samplers ask for are answered from the kernel's own files;
// any other name fails as an unknown name does (ENOENT). No query keeps state
// between calls: each asks the system afresh.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Records/SamplingError.h"
#include "Core/Records/SystemSample.h"
#include "Platform/SystemRoots.h"

namespace spdlog {
class logger;
}

namespace ombrelith::platform {
struct ThermalZone;
struct MemoryInfo;
}

namespace ombrelith::sampling {

// The samplers' shared log (area "sampling", category "sampling").
std::shared_ptr<spdlog::logger> samplingLog();

// An integer control: "hw.pagesize", "hw.memsize", "hw.logicalcpu",
// "hw.nperflevels", "hw.perflevel<N>.logicalcpu", "kern.memorystatus_level"
// (available memory in whole percent) and
// "kern.memorystatus_vm_pressure_level" (1 normal, 2 warning, 4 critical,
// from the memory stall figures). Fails with the `sysctl` case carrying the
// Linux source that was read (/proc/meminfo, /proc/pressure/memory, the
// sysfs cpu folder...) and the errno: ENOENT when the source is missing,
// EINVAL for an unreadable value. A name that is not answered here (ENOENT)
// or a text control asked for as a number (EINVAL) carries the name as
// asked. Never logs.
std::expected<std::int64_t, core::SamplingError> sysctlInt(std::string_view name,
                                                           const platform::SystemRoots& roots = {});

// "kern.memorystatus_level" from figures already read: available memory in
// whole percent of the total; absent without both figures or a zero total.
std::optional<std::int64_t> availableMemoryLevel(const platform::MemoryInfo& info);

// A text control: "hw.perflevel<N>.name". Fails like sysctlInt (EINVAL for
// an integer control).
std::expected<std::string, core::SamplingError> sysctlString(std::string_view name,
                                                             const platform::SystemRoots& roots = {});

// One processor performance level: its name and how many logical CPUs it has.
struct PerformanceLevel {
  std::string name;
  std::int64_t count = 0;

  friend bool operator==(const PerformanceLevel&, const PerformanceLevel&) = default;
};

// The levels, fastest first. Hybrid processors give one level per kind of
// core ("Performance" for cpu_core, "Efficiency" for cpu_atom); processors
// whose cores the firmware rates differently give one level per capacity,
// highest first. Where neither tells the cores apart, or a read fails, the
// answer is one level "CPU" with every online CPU, and the fallback is
// logged. Never a partial list.
std::vector<PerformanceLevel> performanceLevels(const platform::SystemRoots& roots = {});

// The 1-, 5- and 15-minute load averages from /proc/loadavg; all zero when
// the three cannot be read.
core::LoadAverage loadAverage(const platform::SystemRoots& roots = {});

struct ThermalReader {
  // The machine's thermal state from its thermal zones; nominal when it has
  // none. Never fails.
  static core::ThermalPressure read(const platform::SystemRoots& roots = {});

  // The worst state over the zones, each judged against its own trip points:
  // at or above a critical or hot trip critical, a passive trip (the kernel
  // slows the processor) serious, an active trip (a fan starts) fair, else
  // nominal. Trips at 0 °C or below are placeholders and count for nothing.
  static core::ThermalPressure state(const std::vector<platform::ThermalZone>& zones);
};

struct WakeReason {
  // The reason the system gives for its last wake, trimmed; absent when it
  // gives none (Linux keeps no such text).
  static std::optional<std::string> read(const platform::SystemRoots& roots = {});
};

}  // namespace ombrelith::sampling
