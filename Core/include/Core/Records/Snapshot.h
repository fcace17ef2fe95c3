#pragma once

// What one sampling tick learns about the machine and its processes: the
// whole-machine figures, the per-process rates and the per-app sums. Every
// consumer of the snapshot stream gets its own copy.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/Metric.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::core {

// One process inside a snapshot, with rates over the tick's interval.
struct ProcessSample {
  std::int32_t pid = 0;
  std::string app;  // the id of the AppIdentity the process was attributed to
  std::string name;
  double cpuPercent = 0;
  std::uint64_t footprintBytes = 0;
  double diskReadBPS = 0;
  double diskWriteBPS = 0;
  std::optional<double> energyMW;
  std::optional<double> netInBPS;
  std::optional<double> netOutBPS;
  std::optional<double> gpuPercent;
  std::optional<double> energyImpact;

  std::int32_t id() const { return pid; }

  // A copy with the network rates replaced (absent stays absent).
  ProcessSample withNetwork(std::optional<double> inBPS, std::optional<double> outBPS) const;

  // The figure for a per-process metric; absent for whole-machine metrics and
  // for figures the process has none of.
  std::optional<double> value(Metric metric) const;

  friend bool operator==(const ProcessSample&, const ProcessSample&) = default;
};
OMBRELITH_RECORD(ProcessSample, pid, app, name, cpuPercent, footprintBytes, diskReadBPS, diskWriteBPS, energyMW,
                 netInBPS, netOutBPS, gpuPercent, energyImpact);

// The sum of one app's processes inside a snapshot.
struct AppAggregate {
  AppIdentity app;
  std::int64_t processCount = 0;
  double cpuPercent = 0;
  std::uint64_t memoryBytes = 0;
  std::optional<double> energyMW;
  double diskReadBPS = 0;
  double diskWriteBPS = 0;
  std::optional<double> netInBPS;
  std::optional<double> netOutBPS;
  std::optional<double> gpuPercent;
  std::optional<double> energyImpact;

  const std::string& id() const { return app.id; }

  std::optional<double> value(Metric metric) const;

  // Whether a sorts before b by app name in the Finder-like order ("App 2"
  // before "App 10"), letter case ignored as in every other list of names;
  // names that collate the same ("Web" and "web") fall back to the ids.
  static bool nameOrder(const AppAggregate& a, const AppAggregate& b);

  // Every aggregate, largest key first; equal keys in name order. A missing
  // key ranks as -1, after every figure of 0 or more, and so does NaN.
  static std::vector<AppAggregate> ranked(std::vector<AppAggregate> apps,
                                          const std::function<std::optional<double>(const AppAggregate&)>& key);

  friend bool operator==(const AppAggregate&, const AppAggregate&) = default;
};
OMBRELITH_RECORD(AppAggregate, app, processCount, cpuPercent, memoryBytes, energyMW, diskReadBPS, diskWriteBPS,
                 netInBPS, netOutBPS, gpuPercent, energyImpact);

// One tick of the whole machine.
struct Snapshot {
  Date at;
  Duration interval{};  // since the previous tick
  SystemSample system;
  std::vector<AppAggregate> apps;
  std::vector<ProcessSample> processes;
  std::int64_t processCount = 0;
  // The processes the producer counted as the system's own. Kept in memory
  // only: never encoded, and empty in a decoded snapshot.
  std::set<std::int32_t> systemPIDs;

  Snapshot() = default;
  // Without a process count the snapshot counts its process list.
  Snapshot(Date at, Duration interval, SystemSample system, std::vector<AppAggregate> apps,
           std::vector<ProcessSample> processes, std::optional<std::int64_t> processCount = std::nullopt,
           std::set<std::int32_t> systemPIDs = {});

  // The first `limit` apps ranked by the metric (a negative limit gives none).
  std::vector<AppAggregate> topApps(Metric metric, std::int64_t limit) const;

  // The whole machine's figure for a metric in this tick, absent where the
  // tick has none.
  std::optional<double> systemValue(Metric metric) const;

  // Sums over the apps that have the figure; absent when none has.
  std::optional<double> totalEnergyMW() const;
  std::optional<double> totalEnergyImpact() const;

  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
OMBRELITH_RECORD(Snapshot, at, interval, system, apps, processes, processCount, systemPIDs);

OMBRELITH_JSON_CODING(ProcessSample);
OMBRELITH_JSON_CODING(AppAggregate);
OMBRELITH_JSON_CODING(Snapshot);

}  // namespace ombrelith::core
