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
  const auto activity = ombrelith::platform::parseTCPActivity(parts[0], parts[1], parts[2]);
  if (activity) {
    // Only lines of the texts themselves, and two line ends between them.
    if (activity->counts.size() > parts[0].size() + parts[1].size() + parts[2].size() + 2) std::abort();
    // The same texts read the same: the watcher compares readings for equality.
    if (ombrelith::platform::parseTCPActivity(parts[0], parts[1], parts[2]) != activity) std::abort();
  }
  return 0;
}
