#pragma once

// The engine's JSON replies about containers as this client reads them, how
// a list entry and its statistics become a Container, the CPU and memory
// arithmetic, and the check every container id passes before it goes into a
// request path. Pure: values in, values out.
//
// Decoding is strict: a value of the wrong type or out of its field's range
// fails the whole reply. Unknown keys are ignored; a missing or null
// optional is absent.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/JsonFwd.h"
#include "Docker/Container.h"
#include "Docker/DockerError.h"

namespace ombrelith::docker {

struct ContainerPortPayload {
  std::optional<std::uint16_t> privatePort;  // "PrivatePort"
  std::optional<std::uint16_t> publicPort;   // "PublicPort"
  friend bool operator==(const ContainerPortPayload&, const ContainerPortPayload&) = default;
};

// One element of the list reply ("/containers/json").
struct ContainerSummaryPayload {
  std::string id;                                            // "Id", required
  std::optional<std::vector<std::string>> names;             // "Names"
  std::optional<std::string> image;                          // "Image"
  std::optional<std::string> state;                          // "State"
  std::optional<std::string> status;                         // "Status"
  std::optional<std::vector<ContainerPortPayload>> ports;    // "Ports"
  std::optional<std::map<std::string, std::string>> labels;  // "Labels"
  friend bool operator==(const ContainerSummaryPayload&, const ContainerSummaryPayload&) = default;
};

struct CPUUsagePayload {
  std::optional<std::uint64_t> totalUsage;                // "total_usage", nanoseconds
  std::optional<std::vector<std::uint64_t>> percpuUsage;  // "percpu_usage"; only its length is used
  friend bool operator==(const CPUUsagePayload&, const CPUUsagePayload&) = default;
};

struct CPUStatsPayload {
  std::optional<CPUUsagePayload> cpuUsage;      // "cpu_usage"
  std::optional<std::uint64_t> systemCpuUsage;  // "system_cpu_usage", nanoseconds over all CPUs
  std::optional<std::int64_t> onlineCpus;       // "online_cpus"
  friend bool operator==(const CPUStatsPayload&, const CPUStatsPayload&) = default;
};

struct MemoryStatsPayload {
  std::optional<std::uint64_t> usage;  // "usage"
  std::optional<std::uint64_t> limit;  // "limit"
  // "stats": absent, not failing the reply, when any value is not an
  // unsigned integer (the engines put odd values there).
  std::optional<std::map<std::string, std::uint64_t>> stats;
  friend bool operator==(const MemoryStatsPayload&, const MemoryStatsPayload&) = default;
};

// One stats reply ("/containers/<id>/stats?stream=false").
struct ContainerStatsPayload {
  std::optional<CPUStatsPayload> cpuStats;        // "cpu_stats"
  std::optional<CPUStatsPayload> precpuStats;     // "precpu_stats"
  std::optional<MemoryStatsPayload> memoryStats;  // "memory_stats"
  friend bool operator==(const ContainerStatsPayload&, const ContainerStatsPayload&) = default;
};

core::json::Result<std::vector<ContainerSummaryPayload>> decodeContainerList(std::string_view body);
core::json::Result<ContainerStatsPayload> decodeContainerStats(std::string_view body);

// The same forms written back, for checking that a decoded reply survives.
std::string encodeContainerList(const std::vector<ContainerSummaryPayload>& list);
std::string encodeContainerStats(const ContainerStatsPayload& stats);

// A list entry and its figures as a Container.
Container makeContainer(const ContainerSummaryPayload& summary, std::optional<double> cpuPercent,
                        std::optional<std::uint64_t> memoryUsedBytes, std::optional<std::uint64_t> memoryLimitBytes);

namespace stats {

// One CPU reading of one container.
struct CPUSample {
  std::uint64_t containerNanoseconds = 0;
  std::uint64_t systemNanoseconds = 0;
  std::int64_t onlineCPUs = 0;
  friend bool operator==(const CPUSample&, const CPUSample&) = default;
};

struct Figures {
  std::optional<double> cpuPercent;
  std::optional<std::uint64_t> memoryUsedBytes;
  std::optional<std::uint64_t> memoryLimitBytes;
  std::optional<CPUSample> remember;  // the sample to keep for the next poll
  friend bool operator==(const Figures&, const Figures&) = default;
};

Figures figures(const std::optional<ContainerStatsPayload>& stats, const std::optional<CPUSample>& remembered);
std::optional<double> cpuPercent(const CPUSample& current, const CPUSample& previous);
std::uint64_t memoryUsed(std::uint64_t usage, const std::map<std::string, std::uint64_t>& stats);

}  // namespace stats

// The id unchanged when it may go into a request path: 1 to 128 characters
// of [A-Za-z0-9_.-], and neither "." nor "..". Refused otherwise.
std::expected<std::string, DockerError> checkedContainerID(std::string_view id);

}  // namespace ombrelith::docker
