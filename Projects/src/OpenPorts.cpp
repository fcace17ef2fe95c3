/*
 * Lists the listening TCP ports of one user's processes that are reachable from beyond loopback,
 * with the firewall's state on request. A scan filters by address, sorts, and then drops repeats,
 * and the reading wraps its result. The text rules for explanations and firewall output hold no
 * state, and the simulated source returns a fixed reading without touching the system.
 */
#include "Projects/OpenPorts.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

#include "Core/Foundation/Localized.h"
#include "Platform/ProtectionFacts.h"

namespace ombrelith::projects {

namespace {

std::string portsLowerCased(std::string_view text) {
  std::string lower(text);
  // The parameter is unsigned char because tolower is undefined for negative values, which a plain
  // char can hold for bytes above 127.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

}  // namespace

std::string OpenPort::id() const {
  return std::to_string(pid) + ":" + std::string(core::toString(transport)) + ":" + address + ":" +
         std::to_string(port);
}

bool OpenPortRules::isExposed(std::string_view address) {
  if (address == "*") return true;
  if (address.starts_with("127.") || address == "::1") return false;
  return !portsLowerCased(address).starts_with("::ffff:127.");
}

std::optional<std::string> OpenPortRules::explanation(std::string_view processName, std::uint16_t port) {
  const auto& strings = core::StringsCatalog::forModule("Projects");
  if (processName == "kdeconnectd" && port >= 1714 && port <= 1764)
    // Open ports: what KDE Connect's listener is.
    return core::localizedIn(strings, "KDE Connect, which links this computer with your phone. Turn it off in its "
                                      "settings.");
  return std::nullopt;
}

std::optional<bool> OpenPortRules::firewallState(std::string_view output) {
  static const std::regex statePattern("State = (\\d)");
  std::match_results<std::string_view::const_iterator> match;
  // A numeric state decides before any wording is looked at. The pattern ends in the digit, so the
  // last character of the match is the state: "State = 0" gives false and other digits give true.
  if (std::regex_search(output.begin(), output.end(), match, statePattern)) return match.str(0).back() != '0';
  const std::string lower = portsLowerCased(output);
  if (lower.find("enabled") != std::string::npos || lower.find(" is on") != std::string::npos) return true;
  if (lower.find("disabled") != std::string::npos || lower.find(" is off") != std::string::npos) return false;
  return std::nullopt;
}

std::optional<bool> LiveOpenPorts::liveFirewall() { return platform::firewallOn(platform::SystemRoots{}, ""); }

std::vector<OpenPort> LiveOpenPorts::scan() const {
  std::vector<OpenPort> ports;
  for (auto pid : inspector_.allPIDs()) {
    if (pid <= 1) continue;
    auto identity = inspector_.identity(pid);
    if (!identity || identity->uid != user_) continue;
    for (const auto& listening : inspector_.listeningPorts(pid)) {
      if (!OpenPortRules::isExposed(listening.address)) continue;
      ports.push_back({pid, identity->name, listening.port, listening.address, listening.transport});
    }
  }
  // Stable, so entries with the same port and pid stay in the order the inspector gave them, which
  // settles the one kept below.
  std::stable_sort(ports.begin(), ports.end(), [](const OpenPort& a, const OpenPort& b) {
    if (a.port != b.port) return a.port < b.port;
    return a.pid < b.pid;
  });
  std::set<std::pair<std::int32_t, std::uint16_t>> seen;
  // Keeps the first entry of each pid and port: a process listening on 3000 over both tcp6 and
  // tcp4 is listed once.
  std::erase_if(ports, [&](const OpenPort& port) { return !seen.insert({port.pid, port.port}).second; });
  return ports;
}

OpenPortsReading LiveOpenPorts::read(bool includingFirewall) {
  OpenPortsReading reading;
  reading.ports = scan();
  // Linux firewalls have no stealth mode to report: it stays absent.
  if (includingFirewall && firewall_) reading.firewallOn = firewall_();
  return reading;
}

OpenPortsReading SimulatedOpenPorts::read(bool) {
  using T = core::ListeningPort::Transport;
  return {{{4501, "ledger", 3000, "*", T::tcp6},  // the demonstration's ledger dev server
           {612, "kdeconnectd", 1716, "*", T::tcp6},
           {612, "kdeconnectd", 1716, "*", T::tcp4},
           {5120, "Python", 8080, "192.168.1.24", T::tcp4}},
          false,
          false};
}

}  // namespace ombrelith::projects
