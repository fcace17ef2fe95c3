/*
 * Reads the time counters of each CPU and the kind of core it is from the kernel's files. The
 * counters come from the stat file under proc, folded into four sums and stored at the index of
 * the CPU's number. The kinds come from sysfs, where the core PMU folders are asked first and the
 * CPU capacities only when those name no CPU.
 */
#include "Platform/ProcessorTicks.h"

#include <algorithm>
#include <set>

#include "Core/Foundation/Files.h"
#include "Platform/FolderEntries.h"
#include "Platform/KernelFiles.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

// A CPU number above this is not believed: it would size the tick list.
constexpr std::uint64_t maximumCPUNumber = 1u << 16;

// "cpu3 user nice system idle iowait irq softirq steal guest guest_nice";
// kernels older than the last columns write fewer, at least the first four.
std::optional<std::pair<std::uint64_t, ProcessorTicks>> parseCPULine(std::string_view line) {
  auto fields = splitWords(line, " ");
  // Five fields are the name and the four oldest columns. The summary line is named plain "cpu",
  // three characters, and is refused here because it belongs to no single CPU.
  if (fields.size() < 5 || !fields[0].starts_with("cpu") || fields[0].size() == 3) return std::nullopt;
  auto cpu = parseNumber<std::uint64_t>(fields[0].substr(3));
  if (!cpu || *cpu > maximumCPUNumber) return std::nullopt;
  std::uint64_t column[8] = {};
  // Columns the line lacks stay 0. The two guest columns are not read, since the kernel already
  // counts them in user and nice.
  for (std::size_t i = 0; i < 8 && i + 1 < fields.size(); ++i) {
    auto value = parseNumber<std::uint64_t>(fields[i + 1]);
    if (!value) return std::nullopt;
    column[i] = *value;
  }
  enum { user, nice, system, idle, iowait, irq, softirq, steal };
  // Interrupt time counts as system, and iowait and steal count as idle, so the four sums together
  // still hold all eight columns.
  ProcessorTicks ticks{.user = column[user],
                       .system = column[system] + column[irq] + column[softirq],
                       .idle = column[idle] + column[iowait] + column[steal],
                       .nice = column[nice]};
  return std::pair{*cpu, ticks};
}

}  // namespace

std::expected<std::vector<ProcessorTicks>, std::error_code> parseProcessorTicks(std::string_view procStat) {
  std::vector<ProcessorTicks> ticks;
  bool any = false;
  forEachLine(procStat, [&](std::string_view line) {
    auto parsed = parseCPULine(line);
    if (!parsed) return;
    auto [cpu, values] = *parsed;
    // A CPU without a line leaves a zero-initialised gap: lines for cpu0 and cpu2 give three
    // entries, the middle one untouched.
    if (ticks.size() <= cpu) ticks.resize(cpu + 1);
    ticks[cpu] = values;
    any = true;
  });
  if (!any) return std::unexpected(std::make_error_code(std::errc::bad_message));
  return ticks;
}

std::expected<std::vector<ProcessorTicks>, std::error_code> readProcessorTicks(const SystemRoots& roots) {
  auto contents = readKernelFile(roots.proc / "stat", 4u << 20);
  if (!contents) return std::unexpected(contents.error());
  return parseProcessorTicks(*contents);
}

// Expands a list such as "0-2,5" to 0, 1, 2, 5, sorted and without duplicates. Blank text gives an
// empty list, but one bad piece refuses the whole text.
std::optional<std::vector<std::int64_t>> parseCPUList(std::string_view text) {
  text = trimmed(text);
  std::set<std::int64_t> cpus;
  while (!text.empty()) {
    auto comma = text.find(',');
    auto range = text.substr(0, comma);
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    auto dash = range.find('-');
    auto first = parseNumber<std::uint64_t>(range.substr(0, dash));
    auto last = dash == std::string_view::npos ? first : parseNumber<std::uint64_t>(range.substr(dash + 1));
    if (!first || !last || *first > *last || *last > maximumCPUNumber) return std::nullopt;
    for (auto cpu = *first; cpu <= *last; ++cpu) cpus.insert(static_cast<std::int64_t>(cpu));
  }
  return std::vector<std::int64_t>(cpus.begin(), cpus.end());
}

std::optional<std::map<std::int64_t, std::string>> readClusterTypes(const SystemRoots& roots) {
  std::map<std::int64_t, std::string> types;

  // Hybrid processors: one core PMU per kind of core, each listing its CPUs.
  std::vector<std::filesystem::path> pmus;
  for (const auto& entry : entriesOf(roots.sys / "devices")) {
    if (entry.filename().string().starts_with("cpu_")) pmus.push_back(entry);
  }
  // Directory order is unspecified; sorting makes the same PMU win each time if two list one CPU.
  std::sort(pmus.begin(), pmus.end());
  for (const auto& pmu : pmus) {
    auto list = core::readFile(pmu / "cpus", 1u << 16);
    if (!list) continue;
    auto cpus = parseCPUList(*list);
    if (!cpus) continue;
    for (auto cpu : *cpus) types[cpu] = pmu.filename().string();
  }
  if (!types.empty()) return types;

  // Otherwise the capacity the firmware gives each CPU (big and little cores).
  for (const auto& entry : entriesOf(roots.sys / "devices/system/cpu")) {
    auto name = entry.filename().string();
    if (!name.starts_with("cpu")) continue;
    // Neighbours such as cpufreq and cpuidle share the prefix and drop out here, as the rest of
    // their name is no number.
    auto cpu = parseNumber<std::uint64_t>(std::string_view(name).substr(3));
    if (!cpu || *cpu > maximumCPUNumber) continue;
    auto capacity = readTrimmedText(entry / "cpu_capacity", 64);
    if (!capacity) continue;
    auto value = parseNumber<std::uint64_t>(*capacity);
    if (!value) continue;
    types[static_cast<std::int64_t>(*cpu)] = "capacity " + std::to_string(*value);
  }
  if (types.empty()) return std::nullopt;
  return types;
}

}  // namespace ombrelith::platform
