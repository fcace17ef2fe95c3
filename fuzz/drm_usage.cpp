// A DRM client's usage statistics as /proc/<pid>/fdinfo gives them, and the
// PCI ids database that names the cards. Any process may hold a DRM
// descriptor and the drivers differ in their keys, so the fdinfo parser must
// take any bytes; the same text is searched as a pci.ids database, whose file
// a user may have replaced. Engine times read from a client are never
// negative or undefined, and a client's memory is its resident figure when it
// gives one.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/DrmGraphics.h"
#include "Sampling/GPUMath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto client = platform::parseDrmFdinfo(7, text)) {
    if (client->clientID.empty()) std::abort();
    for (const auto& [engine, use] : client->engines)
      if (engine.empty() || use.capacity == 0) std::abort();
    for (const auto& [engine, nanoseconds] : sampling::GPUMath::engineTimes(*client))
      if (!(nanoseconds >= 0) || std::isinf(nanoseconds)) std::abort();
    (void)sampling::GPUMath::gpuTime(*client);
    if (client->residentBytes && client->memoryBytes() != client->residentBytes) std::abort();
  }
  for (std::uint16_t vendor : {0x1002, 0x8086, 0x10de})
    if (auto name = platform::pciDeviceName(text, vendor, 0x73bf); name && name->empty()) std::abort();
  return 0;
}
