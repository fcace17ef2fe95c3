/*
 * Reads per-interface byte counters from sysfs and finds the interface that carries the default
 * route from the routing tables in proc. defaultRouteInterface reads the tables and hands their
 * text to the two parsers, which share the flag tests and BestRoute but differ in columns and
 * number bases.
 */
#include "Platform/NetworkInterfaces.h"

#include <algorithm>
#include <filesystem>

#include "Core/Foundation/Files.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

constexpr std::uint32_t routeUp = 0x0001;      // RTF_UP
constexpr std::uint32_t routeReject = 0x0200;  // RTF_REJECT

std::optional<std::uint64_t> counter(const std::filesystem::path& file) {
  auto text = readTrimmedText(file, 256);
  if (!text) return std::nullopt;
  return parseNumber<std::uint64_t>(*text);
}

// The default route with the lowest metric, given each candidate line's
// interface and metric.
struct BestRoute {
  std::optional<std::string> interface;
  std::uint64_t metric = 0;
  void offer(std::string_view name, std::uint64_t candidateMetric) {
    // On equal metrics the route offered first stays.
    if (interface && candidateMetric >= metric) return;
    interface = std::string(name);
    metric = candidateMetric;
  }
};

}  // namespace

std::expected<std::vector<InterfaceStatistics>, std::error_code> readInterfaceStatistics(const SystemRoots& roots) {
  namespace fs = std::filesystem;
  const fs::path folder = roots.sys / "class" / "net";
  std::error_code ec;
  fs::directory_iterator entry(folder, ec);
  if (ec) return std::unexpected(ec);

  std::vector<InterfaceStatistics> interfaces;
  for (fs::directory_iterator end; !ec && entry != end; entry.increment(ec)) {
    const fs::path path = entry->path();
    auto in = counter(path / "statistics" / "rx_bytes");
    auto out = counter(path / "statistics" / "tx_bytes");
    // An interface that lacks either counter is left out altogether.
    if (!in || !out) continue;
    // Kept apart from ec so that a failed lookup counts as no device and doesn't end the listing.
    std::error_code deviceError;
    bool hasDevice = fs::exists(path / "device", deviceError);
    interfaces.push_back({path.filename().native(), hasDevice, *in, *out});
  }
  // A listing that breaks off midway fails the whole call, so no partial list is returned.
  if (ec) return std::unexpected(ec);
  std::sort(interfaces.begin(), interfaces.end(),
            [](const InterfaceStatistics& a, const InterfaceStatistics& b) { return a.name < b.name; });
  return interfaces;
}

std::optional<std::string> parseIPv4DefaultRoute(std::string_view routeTable) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
  BestRoute best;
  forEachLine(routeTable, [&](std::string_view line) {
    const auto fields = splitWords(line);
    if (fields.size() < 8 || fields[1] != "00000000" || fields[7] != "00000000") return;
    auto flags = parseNumber<std::uint32_t>(fields[3], 16);
    auto metric = parseNumber<std::uint64_t>(fields[6]);
    if (!flags || !metric || !(*flags & routeUp) || (*flags & routeReject)) return;
    best.offer(fields[0], *metric);
  });
  return best.interface;
}

std::optional<std::string> parseIPv6DefaultRoute(std::string_view routeTable) {
  // destination, prefix length, source, prefix length, next hop, metric,
  // references, use, flags, interface
  BestRoute best;
  forEachLine(routeTable, [&](std::string_view line) {
    const auto fields = splitWords(line);
    if (fields.size() < 10 || fields[1] != "00") return;
    if (fields[0].size() != 32 || fields[0].find_first_not_of('0') != std::string_view::npos) return;
    // The metric is hexadecimal here but decimal in the IPv4 table: 00000400 means 1024.
    auto metric = parseNumber<std::uint64_t>(fields[5], 16);
    auto flags = parseNumber<std::uint32_t>(fields[8], 16);
    if (!flags || !metric || !(*flags & routeUp) || (*flags & routeReject) || fields[9] == "lo") return;
    best.offer(fields[9], *metric);
  });
  return best.interface;
}

std::optional<std::string> defaultRouteInterface(const SystemRoots& roots) {
  // IPv4 takes precedence whatever the metrics; the IPv6 table is consulted when the IPv4 one
  // can't be read or yields no usable default route.
  if (auto table = core::readFile(roots.proc / "net" / "route", 4 << 20))
    if (auto name = parseIPv4DefaultRoute(*table)) return name;
  if (auto table = core::readFile(roots.proc / "net" / "ipv6_route", 4 << 20))
    return parseIPv6DefaultRoute(*table);
  return std::nullopt;
}

}  // namespace ombrelith::platform
