#pragma once

// Which of the user's own processes accept TCP connections from other
// devices, and whether the firewall is on. Other users' and the system's
// listeners are never listed.

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/ListeningPort.h"
#include "Projects/ProcessLookup.h"

namespace ombrelith::projects {

struct OpenPort {
  std::int32_t pid = 0;
  std::string processName;
  std::uint16_t port = 0;
  std::string address;  // "*" for every interface, else the numeric address
  core::ListeningPort::Transport transport = core::ListeningPort::Transport::tcp4;

  // "4321:tcp6:*:3000"
  std::string id() const;
  friend bool operator==(const OpenPort&, const OpenPort&) = default;
};
OMBRELITH_RECORD(OpenPort, pid, processName, port, address, transport);

struct OpenPortsReading {
  std::vector<OpenPort> ports;
  std::optional<bool> firewallOn;  // absent when not asked for or not determinable
  std::optional<bool> stealthOn;   // likewise; Linux firewalls have no such mode
  friend bool operator==(const OpenPortsReading&, const OpenPortsReading&) = default;
};
OMBRELITH_RECORD(OpenPortsReading, ports, firewallOn, stealthOn);

class OpenPortSource {
 public:
  virtual ~OpenPortSource() = default;
  // Blocking; never fails.
  virtual OpenPortsReading read(bool includingFirewall) = 0;
};

namespace OpenPortRules {

// Reachable from other devices: anything but the loopback addresses.
bool isExposed(std::string_view address);
// What a known system listener is; absent for anything else.
std::optional<std::string> explanation(std::string_view processName, std::uint16_t port);
// "State = N" first; else words saying enabled/on or disabled/off.
std::optional<bool> firewallState(std::string_view output);

}  // namespace OpenPortRules

class LiveOpenPorts final : public OpenPortSource {
 public:
  // The firewall's state, absent when it cannot be told.
  using FirewallReader = std::function<std::optional<bool>()>;

  LiveOpenPorts() : LiveOpenPorts(ProcessInspector::live(), ::getuid(), liveFirewall) {}
  LiveOpenPorts(ProcessInspector inspector, uid_t user, FirewallReader firewall)
      : inspector_(std::move(inspector)), user_(user), firewall_(std::move(firewall)) {}

  OpenPortsReading read(bool includingFirewall) override;
  std::vector<OpenPort> scan() const;

  // The firewall as the Security page reads it (platform::firewallOn): what
  // firewalld and ufw tell any user, with no tool that only root may run.
  static std::optional<bool> liveFirewall();

 private:
  ProcessInspector inspector_;  // held by value: cheap, and never dangling
  uid_t user_;
  FirewallReader firewall_;
};

class SimulatedOpenPorts final : public OpenPortSource {
 public:
  OpenPortsReading read(bool includingFirewall) override;
};

}  // namespace ombrelith::projects
