/*
 * Collects the figures behind the upgrade advice: sizes from the operating system, live readings,
 * and the history of a period. NextMacLive::read settles memory, cores and disk from the snapshot,
 * or from HostFacts when there is none. inputs then joins these with stored series, app names and
 * desk samples in one struct. A history read that fails leaves its part empty and does not stop
 * the rest.
 */
#include "UI/Shared/NextMac/NextMacReport.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "Core/Analyses/DeskSample.h"
#include "Core/Analyses/DeskUsage.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/Stores.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui {

MachineNames fallbackMachineNames() {
  // Translator: the report's name for this machine when nothing better is known
  return {uiText("Computer"), uiText("Processor")};
}

HostFacts HostFacts::live() {
  HostFacts host;
  host.physicalMemory = [] {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 when it cannot tell; the check turns that into 0 instead of a huge
    // unsigned number.
    return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
  };
  host.activeProcessors = [] { return static_cast<std::int64_t>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN))); };
  host.rootCapacity = []() -> std::optional<std::uint64_t> {
    struct statvfs info {};
    if (statvfs("/", &info) != 0) return std::nullopt;
    // statvfs counts f_blocks in units of f_frsize, so f_bsize would be the wrong factor here.
    return static_cast<std::uint64_t>(info.f_blocks) * static_cast<std::uint64_t>(info.f_frsize);
  };
  host.rootReserve = []() -> std::optional<std::uint64_t> {
    struct statvfs info {};
    // Both counts are unsigned, so a free count below the available one would wrap in the
    // subtraction. With 500 blocks free, 400 of them available and 4096 bytes each, the reserve is
    // 409,600 bytes.
    if (statvfs("/", &info) != 0 || info.f_bfree < info.f_bavail) return std::nullopt;
    return static_cast<std::uint64_t>(info.f_bfree - info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
  };
  return host;
}

NextMacLive NextMacLive::read(const core::Snapshot* snapshot, bool hasBattery, const HostFacts& host) {
  NextMacLive live;
  live.hasBattery = hasBattery;
  std::optional<std::uint64_t> disk;
  if (snapshot) {
    live.installedMemory = snapshot->system.memory.totalBytes;
    // The core count is the number of per-core load entries in the snapshot.
    live.cores = static_cast<std::int64_t>(snapshot->system.cpu.perCorePercent.size());
    if (const auto boot = snapshot->system.disk.bootVolume()) disk = boot->totalBytes;
  } else {
    live.installedMemory = host.physicalMemory ? host.physicalMemory() : 0;
    live.cores = host.activeProcessors ? host.activeProcessors() : 0;
  }
  const auto root = host.rootCapacity ? host.rootCapacity() : std::nullopt;
  // The root file system stands in when there is no snapshot or it has no boot volume.
  if (!disk) disk = root;
  live.diskCapacity = disk.value_or(0);
  // The reserve is measured on the root file system, so it is applied only if the chosen disk has
  // exactly the root's size. The minimum keeps it from exceeding the capacity.
  if (disk && disk == root && host.rootReserve)
    live.diskReserved = std::min(host.rootReserve().value_or(0), live.diskCapacity);
  return live;
}

namespace NextMacGathering {

std::vector<std::string> topAppNames(core::Metric metric, core::DailyHistoryStore& store, core::Date from,
                                     core::Date to) {
  const auto ranked = store.topApps(metric, from, to, appLimit);
  if (!ranked) return {};
  std::vector<std::string> names;
  // System entries are removed after the ranking was cut to appLimit, so fewer names than that can
  // come back.
  for (const auto& total : *ranked)
    if (total.app.kind != core::AppIdentity::Kind::system) names.push_back(total.app.name);
  return names;
}

core::UpgradeInputs inputs(const NextMacLive& live, core::HistoryStore* store, std::int64_t days, core::Date now) {
  core::UpgradeInputs in;
  in.days = days;
  in.installedMemory = live.installedMemory;
  in.performanceCores = live.cores;
  in.diskCapacity = live.diskCapacity;
  in.diskReserved = live.diskReserved;
  in.hasBattery = live.hasBattery;
  const auto start = now - std::chrono::duration_cast<core::Date::duration>(std::chrono::seconds(days * 86'400));
  // The cast gives null for a null store as well as for one without daily history; either way the
  // series and app names stay empty.
  if (auto* daily = dynamic_cast<core::DailyHistoryStore*>(store)) {
    const auto series = [&](core::Metric metric, std::vector<core::SeriesPoint>& into) {
      if (auto points = daily->series(metric, std::nullopt, start, now)) into = std::move(*points);
    };
    series(core::Metric::cpu, in.cpu);
    series(core::Metric::memory, in.memoryUsed);
    series(core::Metric::memoryPressure, in.memoryPressure);
    series(core::Metric::swapUsed, in.swap);
    series(core::Metric::gpu, in.gpu);
    series(core::Metric::thermalPressure, in.thermal);
    if (live.hasBattery) {
      series(core::Metric::onBattery, in.onBattery);
      series(core::Metric::batteryLevel, in.batteryLevel);
    }
    // Short periods are widened to minimumDiskDays, and the upper bound keeps the value within an
    // int. A period of 0 days therefore still reads minimumDiskDays of free space.
    const auto diskDays = static_cast<int>(std::clamp<std::int64_t>(days, minimumDiskDays, 100'000));
    if (auto values = daily->dailyValues(core::Metric::diskFree, diskDays)) in.diskFree = std::move(*values);
    in.cpuApps = topAppNames(core::Metric::cpu, *daily, start, now);
    in.memoryApps = topAppNames(core::Metric::memory, *daily, start, now);
    in.gpuApps = topAppNames(core::Metric::gpu, *daily, start, now);
  }
  if (auto* desk = dynamic_cast<core::DeskHistoryStore*>(store)) {
    const auto samples = desk->deskSamples(start, now);
    // Missing samples are passed on as an empty list, so DeskUsage::from decides what too few
    // samples mean, against minimumDeskSamples.
    in.desk = core::DeskUsage::from(samples ? *samples : std::vector<core::DeskSample>{}, minimumDeskSamples);
  }
  return in;
}

}  // namespace NextMacGathering

}  // namespace ombrelith::ui
