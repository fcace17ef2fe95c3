/*
 * Arithmetic for GPU figures: a card's statistics become a usage figure, and clients' engine
 * counters become GPU time per process. engineTimes() brings engines to nanoseconds, gpuTime()
 * sums them for one client, and processTimes() adds the sums up by process. creator() stands apart
 * and parses a process ID and name from text.
 */
#include "Sampling/GPUMath.h"

#include <algorithm>
#include <limits>
#include <set>
#include <tuple>

#include "Platform/TextFields.h"

namespace ombrelith::sampling {

std::optional<core::GPUStats> GPUMath::stats(std::string_view name, const platform::DrmStatistics& statistics) {
  if (!statistics.busyPercent) return std::nullopt;
  double utilisation = *statistics.busyPercent;
  // Written as a negation so that NaN also becomes 0.
  if (!(utilisation > 0)) utilisation = 0;
  if (utilisation > 100) utilisation = 100;
  return core::GPUStats{std::string(name), utilisation, statistics.memoryInUse};
}

// "pid 412, Xorg" gives 412 and "Xorg"; "pid 412" alone gives an empty name.
std::optional<std::pair<std::int32_t, std::string>> GPUMath::creator(std::string_view text) {
  constexpr std::string_view prefix = "pid ";
  if (!text.starts_with(prefix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  const auto pid = platform::parseNumber<std::int32_t>(text.substr(0, digits));
  if (!pid) return std::nullopt;
  auto rest = text.substr(digits);
  if (rest.starts_with(", ")) rest.remove_prefix(2);
  return std::pair{*pid, std::string(rest)};
}

std::map<std::string, double> GPUMath::engineTimes(const platform::DrmClient& client) {
  std::map<std::string, double> times;
  for (const auto& [name, engine] : client.engines) {
    double nanoseconds;
    // The driver's own time is preferred to cycles: 3,000,000 cycles at 1.5 GHz make 2,000,000 ns.
    // An engine with neither is left out.
    if (engine.nanoseconds)
      nanoseconds = static_cast<double>(*engine.nanoseconds);
    else if (engine.cycles && engine.maxHertz && *engine.maxHertz > 0)
      nanoseconds = static_cast<double>(*engine.cycles) / static_cast<double>(*engine.maxHertz) * 1e9;
    else
      continue;
    // An engine of capacity 2 with 10 ms of use counts as 5 ms; a capacity of 0 is taken as 1.
    times[name] = nanoseconds / std::max<std::uint32_t>(engine.capacity, 1);
  }
  return times;
}

std::optional<std::uint64_t> GPUMath::gpuTime(const platform::DrmClient& client) {
  auto times = engineTimes(client);
  // No usable engine is nullopt, distinct from engines that have been idle.
  if (times.empty()) return std::nullopt;
  double sum = 0;
  for (const auto& [engine, nanoseconds] : times) sum += nanoseconds;
  // Far beyond any real figure (584 years), but never undefined.
  if (!(sum < 1.8e19)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(sum);
}

std::unordered_map<std::int32_t, std::uint64_t> GPUMath::processTimes(const std::vector<platform::DrmClient>& clients,
                                                                      const std::optional<std::string>& cardSlot) {
  std::unordered_map<std::int32_t, std::uint64_t> times;
  std::set<std::tuple<std::int32_t, std::string, std::string>> counted;
  for (const auto& client : clients) {
    // A client that names no slot is counted whichever card is asked for.
    if (cardSlot && client.pciSlot && *client.pciSlot != *cardSlot) continue;
    // Several descriptors of one client count once per process, but since the key holds the pid, a
    // client shared by two processes is charged to both.
    if (!counted.emplace(client.pid, client.pciSlot.value_or(""), client.clientID).second) continue;
    // A process whose clients give no time still gets an entry, with 0.
    times[client.pid] += gpuTime(client).value_or(0);
  }
  return times;
}

}  // namespace ombrelith::sampling
