// The routing tables the default route's interface is read from:
// /proc/net/route and /proc/net/ipv6_route, each parsed from the whole input.
// Interface names are whatever an administrator or a VPN chose.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/NetworkInterfaces.h"
#include "Platform/TextFields.h"

namespace {

// The interface is one word of the table, so it is never empty and holds no
// blank or line break.
void checkInterface(const std::optional<std::string>& name) {
  if (name && (name->empty() || name->find_first_of(" \t\r\n") != std::string::npos)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::platform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkInterface(parseIPv4DefaultRoute(text));
  const auto v6 = parseIPv6DefaultRoute(text);
  checkInterface(v6);
  if (v6 == "lo") std::abort();  // the kernel's unreachable default never counts
  return 0;
}
