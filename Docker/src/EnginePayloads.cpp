/*
 * Translates the engine's JSON replies into payload structs and turns those into the containers
 * and figures the program works with. A list body is decoded into summaries and a stats body into
 * counters; stats::figures() derives CPU and memory numbers from the counters, and makeContainer()
 * joins such numbers with a summary. Optional fields keep "not reported" apart from zero all the
 * way through. CPU load needs two readings, so figures() also returns a sample that the caller can
 * pass in again next time.
 */
#include "Docker/EnginePayloads.h"

#include <algorithm>
#include <cctype>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::docker {

namespace json = core::json;

// ---- Coding ------------------------------------------------------------------

void toJSON(json::Value& out, const ContainerPortPayload& v, json::Encoder& e) {
  json::ObjectWriter(out, e).field("PrivatePort", v.privatePort).field("PublicPort", v.publicPort);
}
void fromJSON(const json::Value& in, ContainerPortPayload& v, json::Decoder& d) {
  json::ObjectReader r(in, d);
  v.privatePort = r.optional<std::uint16_t>("PrivatePort");
  v.publicPort = r.optional<std::uint16_t>("PublicPort");
}

void toJSON(json::Value& out, const ContainerSummaryPayload& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("Id", v.id)
      .field("Names", v.names)
      .field("Image", v.image)
      .field("State", v.state)
      .field("Status", v.status)
      .field("Ports", v.ports)
      .field("Labels", v.labels);
}
void fromJSON(const json::Value& in, ContainerSummaryPayload& v, json::Decoder& d) {
  json::ObjectReader r(in, d);
  // Id is the one field read as required; makeContainer() copes with the absence of the others.
  v.id = r.required<std::string>("Id");
  v.names = r.optional<std::vector<std::string>>("Names");
  v.image = r.optional<std::string>("Image");
  v.state = r.optional<std::string>("State");
  v.status = r.optional<std::string>("Status");
  v.ports = r.optional<std::vector<ContainerPortPayload>>("Ports");
  v.labels = r.optional<std::map<std::string, std::string>>("Labels");
}

void toJSON(json::Value& out, const CPUUsagePayload& v, json::Encoder& e) {
  json::ObjectWriter(out, e).field("total_usage", v.totalUsage).field("percpu_usage", v.percpuUsage);
}
void fromJSON(const json::Value& in, CPUUsagePayload& v, json::Decoder& d) {
  json::ObjectReader r(in, d);
  v.totalUsage = r.optional<std::uint64_t>("total_usage");
  v.percpuUsage = r.optional<std::vector<std::uint64_t>>("percpu_usage");
}

void toJSON(json::Value& out, const CPUStatsPayload& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("cpu_usage", v.cpuUsage)
      .field("system_cpu_usage", v.systemCpuUsage)
      .field("online_cpus", v.onlineCpus);
}
void fromJSON(const json::Value& in, CPUStatsPayload& v, json::Decoder& d) {
  json::ObjectReader r(in, d);
  v.cpuUsage = r.optional<CPUUsagePayload>("cpu_usage");
  v.systemCpuUsage = r.optional<std::uint64_t>("system_cpu_usage");
  v.onlineCpus = r.optional<std::int64_t>("online_cpus");
}

void toJSON(json::Value& out, const MemoryStatsPayload& v, json::Encoder& e) {
  json::ObjectWriter(out, e).field("usage", v.usage).field("limit", v.limit).field("stats", v.stats);
}
void fromJSON(const json::Value& in, MemoryStatsPayload& v, json::Decoder& d) {
  json::ObjectReader r(in, d);
  v.usage = r.optional<std::uint64_t>("usage");
  v.limit = r.optional<std::uint64_t>("limit");
  // The detailed counters are read on their own: one odd value there drops
  // them, not the whole reply.
  if (const json::Value* counters = r.find("stats"); counters && !counters->is_null()) {
    json::Decoder own;
    std::map<std::string, std::uint64_t> map;
    json::decodeValue(*counters, map, own);
    // On failure v.stats is left as it was; when that is empty, figures() reports the raw usage
    // with no cache subtracted.
    if (!own.failed()) v.stats = std::move(map);
  }
}

void toJSON(json::Value& out, const ContainerStatsPayload& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("cpu_stats", v.cpuStats)
      .field("precpu_stats", v.precpuStats)
      .field("memory_stats", v.memoryStats);
}
void fromJSON(const json::Value& in, ContainerStatsPayload& v, json::Decoder& d) {
  json::ObjectReader r(in, d);
  v.cpuStats = r.optional<CPUStatsPayload>("cpu_stats");
  v.precpuStats = r.optional<CPUStatsPayload>("precpu_stats");
  v.memoryStats = r.optional<MemoryStatsPayload>("memory_stats");
}

json::Result<std::vector<ContainerSummaryPayload>> decodeContainerList(std::string_view body) {
  return json::decodeText<std::vector<ContainerSummaryPayload>>(body);
}

json::Result<ContainerStatsPayload> decodeContainerStats(std::string_view body) {
  return json::decodeText<ContainerStatsPayload>(body);
}

std::string encodeContainerList(const std::vector<ContainerSummaryPayload>& list) { return json::encodeText(list); }
std::string encodeContainerStats(const ContainerStatsPayload& stats) { return json::encodeText(stats); }

// ---- Containers ----------------------------------------------------------------

namespace {
// The first `count` UTF-8 characters (every byte that does not continue a
// character starts one), so a cut never splits a character.
std::string firstCharacters(const std::string& text, std::size_t count) {
  // With count 2, "aéb" counts "a" and the first byte of "é", skips the continuation byte, and at
  // "b" finds seen equal to 2, so it returns the three bytes of "aé". Text with count characters
  // or fewer comes back whole.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) return text.substr(0, i);
  }
  return text;
}
}  // namespace

// Builds a container even from a sparse summary: missing text becomes empty and missing labels
// stay nullopt. The three figures are passed through unchanged, so nullopt still means unknown.
Container makeContainer(const ContainerSummaryPayload& summary, std::optional<double> cpuPercent,
                        std::optional<std::uint64_t> memoryUsedBytes, std::optional<std::uint64_t> memoryLimitBytes) {
  Container c;
  c.id = summary.id;
  if (summary.names && !summary.names->empty()) {
    const std::string& first = summary.names->front();
    // The engine writes names with a leading slash, so "/web" is shown as "web". Further names are
    // ignored.
    c.name = first.starts_with('/') ? first.substr(1) : first;
  } else {
    c.name = firstCharacters(summary.id, 12);
  }
  c.image = summary.image.value_or("");
  c.status = summary.status.value_or("");
  std::string state = summary.state.value_or("");
  // The lambda takes unsigned char because tolower is undefined for negative values other than
  // EOF, which plain char could yield.
  std::transform(state.begin(), state.end(), state.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  // A missing or unrecognised state counts as exited rather than failing the whole container.
  c.state = core::fromString<Container::State>(state).value_or(Container::State::exited);
  if (summary.ports) {
    // Ports that are exposed but not published have no public port, or zero, and are left out.
    for (const auto& port : *summary.ports)
      if (port.publicPort && *port.publicPort != 0) c.ports.push_back(*port.publicPort);
    // One host port can be listed more than once, for instance for IPv4 and IPv6. unique drops
    // only neighbouring equals, so sorting must come first: 8080, 443, 8080 ends as 443, 8080.
    std::sort(c.ports.begin(), c.ports.end());
    c.ports.erase(std::unique(c.ports.begin(), c.ports.end()), c.ports.end());
  }
  if (summary.labels) {
    // Returns nullopt for an absent label, which stays distinct from a label set to an empty
    // string.
    auto label = [&](const char* key) -> std::optional<std::string> {
      auto it = summary.labels->find(key);
      if (it == summary.labels->end()) return std::nullopt;
      return it->second;
    };
    c.composeProject = label("com.docker.compose.project");
    c.composeService = label("com.docker.compose.service");
    c.workingDirectory = label("com.docker.compose.project.working_dir");
  }
  c.cpuPercent = cpuPercent;
  c.memoryUsedBytes = memoryUsedBytes;
  c.memoryLimitBytes = memoryLimitBytes;
  return c;
}

// ---- Figures ---------------------------------------------------------------------

namespace stats {

namespace {
// A reading is usable when it has the container's time and a non-zero host
// time (the engine sends zeros for the earlier reading of a first sample).
bool usable(const CPUStatsPayload& cpu) {
  return cpu.cpuUsage && cpu.cpuUsage->totalUsage && cpu.systemCpuUsage && *cpu.systemCpuUsage != 0;
}

// Call only after usable() has returned true, since the optionals are dereferenced unchecked. The
// CPU count comes from online_cpus if positive, else from the length of the per-CPU list, else it
// is 1; an empty list gives 0, which cpuPercent() treats as 1.
CPUSample sample(const CPUStatsPayload& cpu) {
  std::int64_t cpus = 1;
  if (cpu.onlineCpus && *cpu.onlineCpus > 0)
    cpus = *cpu.onlineCpus;
  else if (cpu.cpuUsage->percpuUsage)
    cpus = static_cast<std::int64_t>(cpu.cpuUsage->percpuUsage->size());
  return {*cpu.cpuUsage->totalUsage, *cpu.systemCpuUsage, cpus};
}
}  // namespace

Figures figures(const std::optional<ContainerStatsPayload>& payload, const std::optional<CPUSample>& remembered) {
  Figures out;
  if (!payload) return out;
  if (payload->cpuStats && usable(*payload->cpuStats)) {
    const CPUSample current = sample(*payload->cpuStats);
    // Kept even when no percentage can be worked out, so that a first reading can serve as the
    // earlier one next time.
    out.remember = current;
    std::optional<CPUSample> previous = remembered;
    // The reply's own earlier reading wins over the remembered sample, which serves only when that
    // reading is missing or unusable.
    if (payload->precpuStats && usable(*payload->precpuStats)) previous = sample(*payload->precpuStats);
    if (previous) out.cpuPercent = cpuPercent(current, *previous);
  }
  if (const auto& memory = payload->memoryStats) {
    if (memory->usage) {
      out.memoryUsedBytes = memoryUsed(*memory->usage, memory->stats.value_or(std::map<std::string, std::uint64_t>{}));
    }
    // The limit is passed on even when usage is absent.
    out.memoryLimitBytes = memory->limit;
  }
  return out;
}

// Load is the container's share of host CPU time, scaled so that 100 means one full CPU. A
// container advance of 50 ms against 1000 ms of host time on 4 CPUs gives 0.05 * 4 * 100 = 20. The
// comparisons precede the subtractions because unsigned differences would wrap: no host progress
// gives nullopt, and a container counter that stood still or fell back gives 0.
std::optional<double> cpuPercent(const CPUSample& current, const CPUSample& previous) {
  if (current.systemNanoseconds <= previous.systemNanoseconds) return std::nullopt;
  if (current.containerNanoseconds <= previous.containerNanoseconds) return 0.0;
  const double container = static_cast<double>(current.containerNanoseconds - previous.containerNanoseconds);
  const double system = static_cast<double>(current.systemNanoseconds - previous.systemNanoseconds);
  const double cpus = current.onlineCPUs < 1 ? 1.0 : static_cast<double>(current.onlineCPUs);
  return container / system * cpus * 100.0;
}

// Subtracts inactive file cache, which the kernel can reclaim, from the usage. total_inactive_file
// is the cgroup v1 counter and is tried first; if it is absent or not below usage, inactive_file
// decides. Usage 500 with counters 600 and 100 gives 400. A counter that is not smaller than usage
// is not subtracted, so the result cannot wrap.
std::uint64_t memoryUsed(std::uint64_t usage, const std::map<std::string, std::uint64_t>& counters) {
  if (counters.empty()) return usage;
  if (auto total = counters.find("total_inactive_file"); total != counters.end() && total->second < usage)
    return usage - total->second;
  if (auto inactive = counters.find("inactive_file"); inactive != counters.end())
    return inactive->second < usage ? usage - inactive->second : usage;
  return usage;
}

}  // namespace stats

// Accepts 1 to 128 ASCII letters, digits, underscores, dots and hyphens: "my-db_1.2" passes and
// "a/b" is refused. "." and ".." pass the character test but mean something else as path segments,
// so they are ruled out by name.
std::expected<std::string, DockerError> checkedContainerID(std::string_view id) {
  const bool plain = std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
  });
  if (id.empty() || id.size() > 128 || !plain || id == "." || id == "..")
    return std::unexpected(DockerError::refused());
  return std::string(id);
}

}  // namespace ombrelith::docker
