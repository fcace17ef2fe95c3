#include "Sampling/GPUMath.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "Platform/TextFields.h"

namespace ombrelith::sampling {

std::optional<core::GPUStats> GPUMath::stats(std::string_view name, const platform::DrmStatistics& statistics) {
  if (!statistics.busyPercent) return std::nullopt;
  double utilisation = *statistics.busyPercent;
  if (!(utilisation > 0)) utilisation = 0;
  if (utilisation > 100) utilisation = 100;
  return core::GPUStats{std::string(name), utilisation, statistics.memoryInUse};
}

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

std::optional<std::uint64_t> GPUMath::gpuTime(const platform::DrmClient& client) {
  if (client.engineNanoseconds.empty()) return std::nullopt;
  std::uint64_t sum = 0;
  for (const auto& [engine, nanoseconds] : client.engineNanoseconds) sum += nanoseconds;
  return sum;
}

std::unordered_map<std::int32_t, std::uint64_t> GPUMath::processTimes(const std::vector<platform::DrmClient>& clients,
                                                                      const std::optional<std::string>& cardSlot) {
  std::unordered_map<std::int32_t, std::uint64_t> times;
  std::set<std::tuple<std::int32_t, std::string, std::string>> counted;
  for (const auto& client : clients) {
    if (cardSlot && client.pciSlot && *client.pciSlot != *cardSlot) continue;
    if (!counted.emplace(client.pid, client.pciSlot.value_or(""), client.clientID).second) continue;
    times[client.pid] += gpuTime(client).value_or(0);
  }
  return times;
}

}  // namespace ombrelith::sampling
