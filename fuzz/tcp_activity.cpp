// The kernel's TCP counters as the network watcher reads them: /proc/net/snmp,
// sockstat and sockstat6. The input holds the three texts separated by NUL
// bytes (a missing one is empty).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/SocketStats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  std::size_t start = 0;
  for (auto& part : parts) {
    if (start > input.size()) break;
    const auto end = input.find('\0', start);
    part = input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? input.size() + 1 : end + 1;
  }
  namespace platform = ombrelith::platform;
  // The watcher compares readings for equality: the same text reads the same.
  const auto opens = platform::parseTCPOpens(parts[0]);
  if (platform::parseTCPOpens(parts[0]) != opens) std::abort();
  const auto inUse = platform::parseTCPInUse(parts[1]);
  if (platform::parseTCPInUse(parts[1]) != inUse) std::abort();
  const auto inUse6 = platform::parseTCPInUse(parts[2], "TCP6:");
  if (platform::parseTCPInUse(parts[2], "TCP6:") != inUse6) std::abort();
  return 0;
}
