/*
 * Answers sysctl-style names on Linux from sysfs, procfs and sysconf, and reads load, thermal and
 * wake information for the sampler. sysctlInt and sysctlString hand a name to ask, which finds its
 * reader in the controls table and runs it against the given roots; they then check that the
 * answer holds the type wanted. performanceLevels builds its list through those same names, while
 * loadAverage and ThermalReader go to their sources directly. No answer is kept here between
 * calls, so two related queries can see different states of the system.
 */
#include "Sampling/KernelQueries.h"

#include <spdlog/logger.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <map>
#include <utility>
#include <variant>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Platform/KernelFiles.h"
#include "Platform/MemoryInfo.h"
#include "Platform/ProcessorTicks.h"
#include "Platform/TextFields.h"
#include "Platform/ThermalZones.h"

namespace ombrelith::sampling {

using platform::SystemRoots;

std::shared_ptr<spdlog::logger> samplingLog() {
  // Made on first use and shared afterwards; a function-local static is initialised once even when
  // several threads arrive together.
  static const std::shared_ptr<spdlog::logger> log = core::logger("sampling", "sampling");
  return log;
}

namespace {

using Value = std::variant<std::int64_t, std::string>;
using platform::PlatformError;
// The value, or the errno with the Linux source that was read for it.
using Answer = std::expected<Value, PlatformError>;

// Stall shares (percent of the last ten seconds) from which memory counts as
// under pressure: the "full" share means every task waited at once.
constexpr double warningStallPercent = 10;
constexpr double criticalFullStallPercent = 10;

// The performance levels as sysfs groups the CPUs, fastest first; ENOENT
// when it does not tell two kinds of core apart.
std::expected<std::vector<PerformanceLevel>, PlatformError> systemLevels(const SystemRoots& roots) {
  const auto unknown = PlatformError::fromErrno((roots.sys / "devices/system/cpu").string(), ENOENT);
  auto types = platform::readClusterTypes(roots);
  if (!types) return std::unexpected(unknown);
  std::map<std::string, std::int64_t> counts;
  for (const auto& [cpu, type] : *types) ++counts[type];
  // One kind of core, or none, is no distinction worth reporting. performanceLevels meets this
  // error in its first query and falls back to a single level.
  if (counts.size() < 2) return std::unexpected(unknown);

  // Hybrid processors name their kinds of core; otherwise the capacity the
  // firmware gives each CPU ranks them.
  struct Group {
    std::string type;
    std::int64_t count;
    std::int64_t rank;  // lower is faster
  };
  std::vector<Group> groups;
  for (const auto& [type, count] : counts) {
    // Lower ranks sort first. "capacity 1024" gives -1026 and "capacity 446" gives -448, so the
    // larger capacity leads. A type of no known form keeps 0 and goes last, and digits that don't
    // parse leave the capacity at 0, hence rank -2.
    std::int64_t rank = 0;
    if (type == "cpu_core") {
      rank = -2;
    } else if (type == "cpu_atom") {
      rank = -1;
    } else if (std::string_view(type).starts_with("capacity ")) {
      std::int64_t capacity = 0;
      std::string_view digits = std::string_view(type).substr(9);
      std::from_chars(digits.data(), digits.data() + digits.size(), capacity);
      rank = -capacity - 2;  // before any named kind; the highest capacity first
    }
    groups.push_back({type, count, rank});
  }
  // Groups of equal rank keep the map's alphabetical order, so a level's index means the same
  // group on each call as long as sysfs reports the same types.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.rank < b.rank; });

  std::vector<PerformanceLevel> levels;
  // Names depend on position as well as type. Capacities 1024, 871 and 446 become "Performance",
  // "Performance 2" and "Efficiency": the first and last groups take the plain names and those
  // between are numbered from their place in the list.
  for (std::size_t i = 0; i < groups.size(); ++i) {
    std::string name;
    if (groups[i].type == "cpu_core" || (i == 0 && groups[i].type != "cpu_atom")) {
      name = "Performance";
    } else if (groups[i].type == "cpu_atom" || i + 1 == groups.size()) {
      name = "Efficiency";
    } else {
      name = "Performance " + std::to_string(i + 1);
    }
    levels.push_back({std::move(name), groups[i].count});
  }
  return levels;
}

// The unnamed index is there only to fit the reader signature in Control; readers that don't
// concern a performance level ignore it.
Answer onlineCPUs(const SystemRoots& roots, std::size_t) {
  const auto path = roots.sys / "devices/system/cpu/online";
  auto text = core::readFile(path, 1 << 16);
  if (!text) return std::unexpected(PlatformError{text.error(), path.string()});
  auto cpus = platform::parseCPUList(*text);
  if (!cpus || cpus->empty()) return std::unexpected(PlatformError::fromErrno(path.string(), EINVAL));
  return static_cast<std::int64_t>(cpus->size());
}

Answer pageSize(const SystemRoots&, std::size_t) {
  long size = ::sysconf(_SC_PAGESIZE);
  // sysconf can return -1 without setting errno, so a fixed code is reported instead of whatever
  // errno last held.
  if (size <= 0) return std::unexpected(PlatformError::fromErrno("sysconf(_SC_PAGESIZE)", EINVAL));
  return static_cast<std::int64_t>(size);
}

Answer memorySize(const SystemRoots& roots, std::size_t) {
  auto info = platform::readMemoryInfo(roots);
  if (!info) return std::unexpected(info.error());
  if (!info->memTotal) return std::unexpected(PlatformError::fromErrno((roots.proc / "meminfo").string(), EINVAL));
  return static_cast<std::int64_t>(*info->memTotal);
}

Answer availableLevel(const SystemRoots& roots, std::size_t) {
  auto info = platform::readMemoryInfo(roots);
  if (!info) return std::unexpected(info.error());
  auto level = availableMemoryLevel(*info);
  if (!level) return std::unexpected(PlatformError::fromErrno((roots.proc / "meminfo").string(), EINVAL));
  return *level;
}

// Gives 4 for critical, 2 for warning and 1 for normal. The full share is tested first because it
// is the graver sign: full 12 gives 4, while full 3 with some 15 gives 2. Without a full share, 2
// is the highest answer.
Answer pressureLevel(const SystemRoots& roots, std::size_t) {
  auto stall = platform::readMemoryStall(roots);
  if (!stall) return std::unexpected(PlatformError::fromErrno((roots.proc / "pressure/memory").string(), ENOENT));
  if (stall->fullAvg10 && *stall->fullAvg10 >= criticalFullStallPercent) return std::int64_t{4};
  if (stall->someAvg10 >= warningStallPercent) return std::int64_t{2};
  return std::int64_t{1};
}

Answer levelCount(const SystemRoots& roots, std::size_t) {
  auto levels = systemLevels(roots);
  if (!levels) return std::unexpected(levels.error());
  return static_cast<std::int64_t>(levels->size());
}

Answer levelName(const SystemRoots& roots, std::size_t index) {
  auto levels = systemLevels(roots);
  if (!levels) return std::unexpected(levels.error());
  // The levels are worked out again on each call, so an index taken from an earlier count may no
  // longer exist; it then fails with ENOENT and nothing past the end is read.
  if (index >= levels->size())
    return std::unexpected(PlatformError::fromErrno((roots.sys / "devices/system/cpu").string(), ENOENT));
  return (*levels)[index].name;
}

Answer levelCPUs(const SystemRoots& roots, std::size_t index) {
  auto levels = systemLevels(roots);
  if (!levels) return std::unexpected(levels.error());
  if (index >= levels->size())
    return std::unexpected(PlatformError::fromErrno((roots.sys / "devices/system/cpu").string(), ENOENT));
  return (*levels)[index].count;
}

// One row of the lookup table. A null read marks a name that is recognised but has no source,
// which ask reports just like a name it doesn't find.
struct Control {
  std::string_view name;  // "hw.perflevel.name" stands for "hw.perflevel<N>.name"
  Answer (*read)(const SystemRoots&, std::size_t level);
};

// The size must follow the number of rows: with too large a number the spare rows would be empty
// names without a reader.
constexpr std::array<Control, 9> controls{{
    {"hw.pagesize", pageSize},
    {"hw.memsize", memorySize},
    {"hw.logicalcpu", onlineCPUs},
    {"hw.nperflevels", levelCount},
    {"hw.perflevel.name", levelName},
    {"hw.perflevel.logicalcpu", levelCPUs},
    {"kern.memorystatus_level", availableLevel},
    {"kern.memorystatus_vm_pressure_level", pressureLevel},
    // The wake reason has no Linux counterpart; asked for, it is unknown.
    {"kern.wakereason", nullptr},
}};

// A name answered by no Linux source fails with the name itself.
Answer ask(std::string_view name, const SystemRoots& roots) {
  const auto unknown = PlatformError::fromErrno(std::string(name), ENOENT);
  // "hw.perflevel<N>.<field>" is looked up as "hw.perflevel.<field>" with N.
  std::string key(name);
  std::size_t level = 0;
  constexpr std::string_view perLevel = "hw.perflevel";
  // "hw.perflevel1.name" splits into level 1 and key "hw.perflevel.name". The number is required,
  // so the table's own spelling "hw.perflevel.name" is refused here, as is a number too large for
  // size_t. Other names keep level 0, which their readers ignore.
  if (name.starts_with(perLevel)) {
    std::string_view rest = name.substr(perLevel.size());
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), level);
    if (ec != std::errc() || end == rest.data()) return std::unexpected(unknown);
    key = std::string(perLevel) + std::string(end, rest.data() + rest.size());
  }
  for (const auto& control : controls) {
    if (control.name != key) continue;
    if (!control.read) return std::unexpected(unknown);
    return control.read(roots, level);
  }
  return std::unexpected(unknown);
}

// The error carries the file or call that failed, not the sysctl name asked for, so a log points
// at the Linux source.
core::SamplingError sourceError(const PlatformError& error) {
  return core::SamplingError::sysctl(error.source, error.code.value());
}

}  // namespace

// A whole percentage from 0 to 100, rounded down: 3 GiB available of 8 GiB is 37.5 and gives 37.
// Available memory is capped at the total, a zero total is refused before the division, and
// working in double keeps the multiplication by 100 from overflowing.
std::optional<std::int64_t> availableMemoryLevel(const platform::MemoryInfo& info) {
  if (!info.memTotal || !info.memAvailable || *info.memTotal == 0) return std::nullopt;
  auto available = std::min(*info.memAvailable, *info.memTotal);
  return static_cast<std::int64_t>(static_cast<double>(available) * 100 / static_cast<double>(*info.memTotal));
}

std::expected<std::int64_t, core::SamplingError> sysctlInt(std::string_view name, const SystemRoots& roots) {
  auto answer = ask(name, roots);
  if (!answer) return std::unexpected(sourceError(answer.error()));
  if (auto* number = std::get_if<std::int64_t>(&*answer)) return *number;
  // The name was answered, but with text; asking for the wrong type is EINVAL, as it is in
  // sysctlString for a number.
  return std::unexpected(core::SamplingError::sysctl(std::string(name), EINVAL));
}

std::expected<std::string, core::SamplingError> sysctlString(std::string_view name, const SystemRoots& roots) {
  auto answer = ask(name, roots);
  if (!answer) return std::unexpected(sourceError(answer.error()));
  if (auto* text = std::get_if<std::string>(&*answer)) return std::move(*text);
  return std::unexpected(core::SamplingError::sysctl(std::string(name), EINVAL));
}

std::vector<PerformanceLevel> performanceLevels(const SystemRoots& roots) {
  // All or nothing: one failed query drops the levels gathered so far, so callers never get a
  // partial list. Each query reads sysfs anew, and a level that vanishes midway ends in the
  // single-level fallback below.
  auto gather = [&]() -> std::expected<std::vector<PerformanceLevel>, core::SamplingError> {
    auto count = sysctlInt("hw.nperflevels", roots);
    if (!count) return std::unexpected(count.error());
    std::vector<PerformanceLevel> levels;
    for (std::int64_t i = 0; i < *count; ++i) {
      auto prefix = "hw.perflevel" + std::to_string(i);
      auto name = sysctlString(prefix + ".name", roots);
      if (!name) return std::unexpected(name.error());
      auto cpus = sysctlInt(prefix + ".logicalcpu", roots);
      if (!cpus) return std::unexpected(cpus.error());
      levels.push_back({std::move(*name), *cpus});
    }
    return levels;
  };
  auto levels = gather();
  if (levels) return std::move(*levels);

  // Every core alike is one level: the usual case, not a failure, so it is
  // not logged. Only a CPU count that cannot be read is.
  std::int64_t count = 0;
  if (auto logical = sysctlInt("hw.logicalcpu", roots)) {
    count = *logical;
  } else {
    // sysconf gives -1 on failure; the floor of 1 keeps the level from having no CPUs.
    count = std::max<long>(::sysconf(_SC_NPROCESSORS_ONLN), 1);
    samplingLog()->error("sysfs online CPUs unavailable, using the processor count {}: {}", count,
                         logical.error().describe());
  }
  return {PerformanceLevel{"CPU", count}};
}

// Takes the first three numbers of a line such as "0.52 0.58 0.59 1/467 12345" and ignores the
// rest. If the file can't be read or one of the three is malformed, the whole result is zero, so a
// caller can't tell that from an idle machine.
core::LoadAverage loadAverage(const SystemRoots& roots) {
  auto text = platform::readKernelFile(roots.proc / "loadavg", 4096);
  if (!text) return core::LoadAverage::zero();
  std::array<double, 3> samples{};
  std::string_view rest = *text;
  for (double& sample : samples) {
    // find_first_not_of gives npos when only spaces or nothing remain, and substr would throw on
    // it; the min turns that into an empty rest, which from_chars then rejects.
    rest = rest.substr(std::min(rest.find_first_not_of(' '), rest.size()));
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), sample);
    if (ec != std::errc() || end == rest.data()) return core::LoadAverage::zero();
    rest = rest.substr(static_cast<std::size_t>(end - rest.data()));
    // A number must end at a space, a newline or the end of the text, so "0.52x" is refused and
    // not read as 0.52.
    if (!rest.empty() && rest.front() != ' ' && rest.front() != '\n') return core::LoadAverage::zero();
  }
  return {samples[0], samples[1], samples[2]};
}

// The worst trip point reached in any zone decides. A zone at 85000 with a passive trip at 80000
// and a critical one at 105000 gives serious. Trips at or below zero are skipped, since nearly any
// temperature would count as reaching them, and unknown trip types leave the state unchanged.
core::ThermalPressure ThermalReader::state(const std::vector<platform::ThermalZone>& zones) {
  auto worst = core::ThermalPressure::nominal;
  for (const auto& zone : zones) {
    for (const auto& trip : zone.trips) {
      if (trip.milliCelsius <= 0 || zone.milliCelsius < trip.milliCelsius) continue;
      auto reached = core::ThermalPressure::nominal;
      if (trip.type == "critical" || trip.type == "hot") {
        reached = core::ThermalPressure::critical;
      } else if (trip.type == "passive") {
        reached = core::ThermalPressure::serious;
      } else if (trip.type == "active") {
        reached = core::ThermalPressure::fair;
      }
      // std::max compares the enumerators, so ThermalPressure has to be ordered from nominal up to
      // critical.
      worst = std::max(worst, reached);
    }
  }
  return worst;
}

core::ThermalPressure ThermalReader::read(const SystemRoots& roots) { return state(platform::readThermalZones(roots)); }

// The controls table has no reader for this name, so the query fails and the result is nothing.
// Text, if a reader supplied it, would be trimmed, and blank text would also count as no reason.
std::optional<std::string> WakeReason::read(const SystemRoots& roots) {
  auto reason = sysctlString("kern.wakereason", roots);
  if (!reason) return std::nullopt;
  auto text = platform::trimmed(*reason, " \t\n\r\v\f");
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace ombrelith::sampling
