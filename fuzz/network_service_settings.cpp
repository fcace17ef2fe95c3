// The texts the service settings read besides the bus: /etc/resolv.conf, and
// a DHCP configuration's options (given here as "name=value" lines). Every
// server kept must be an address and a lease end must come from "expiry".

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "Platform/TextFields.h"
#include "Sampling/LiveNetworkInterfaces.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrelith::sampling::LiveNetworkInterfaces;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto resolver = LiveNetworkInterfaces::parseResolvConf(text);
  for (const auto& server : resolver.servers)
    if (server.empty() || server.find_first_of(" \t\n") != std::string::npos) std::abort();

  std::map<std::string, std::string> options;
  ombrelith::platform::forEachLine(text, [&](std::string_view line) {
    const auto equals = line.find('=');
    if (equals != std::string_view::npos)
      options.insert_or_assign(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
  });
  const auto lease = LiveNetworkInterfaces::lease(options);
  if (lease.server) {
    in_addr address{};
    if (inet_pton(AF_INET, lease.server->c_str(), &address) != 1) std::abort();
  }
  if (lease.ends && !options.contains("expiry")) std::abort();
  return 0;
}
