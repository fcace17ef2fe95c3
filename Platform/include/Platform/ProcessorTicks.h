#pragma once

// The kernel's cumulative time counters of every logical CPU (/proc/stat) and
// how the CPUs group into clusters of like cores (sysfs).

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// One CPU's counters in clock ticks, folded into four kinds: interrupt
// handling counts as system time, waiting for I/O and time stolen by a
// hypervisor as idle (the CPU did no work for this machine), guest time stays
// inside user and nice time where the kernel already counts it.
struct ProcessorTicks {
  std::uint64_t user = 0;
  std::uint64_t system = 0;
  std::uint64_t idle = 0;
  std::uint64_t nice = 0;

  friend bool operator==(const ProcessorTicks&, const ProcessorTicks&) = default;
};

// The per-CPU lines of /proc/stat, placed at their CPU number: entry i is CPU
// i. An offline CPU has no line; its place holds zero counters so that later
// numbers keep their positions. EBADMSG when no CPU line can be read.
std::expected<std::vector<ProcessorTicks>, std::error_code> parseProcessorTicks(std::string_view procStat);
std::expected<std::vector<ProcessorTicks>, std::error_code> readProcessorTicks(const SystemRoots& roots = {});

// A CPU list as sysfs writes it ("0-7,16,18-19", blanks and the line end
// around it ignored) in ascending order without repeats; absent when the text
// is not such a list.
std::optional<std::vector<std::int64_t>> parseCPUList(std::string_view text);

// The cluster type of every CPU that sysfs places in one: on hybrid processors
// the core PMU that lists it (/sys/devices/cpu_core, cpu_atom...); otherwise,
// where the firmware rates CPUs differently, its capacity
// ("capacity 1024"). Absent when neither says anything.
std::optional<std::map<std::int64_t, std::string>> readClusterTypes(const SystemRoots& roots = {});

}  // namespace ombrelith::platform
