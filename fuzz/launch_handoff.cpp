// A hand-off from a later launch as the running app reads it from its
// socket, whole and in two pieces. A complete reading encodes back to the
// same bytes; a prefix of a complete message is never complete or invalid.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Ombrelith/HandOff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrelith::shell::HandOffReading;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto reading = HandOffReading::read(bytes);
  if (reading.status != HandOffReading::Status::complete) return 0;
  const auto again = reading.handOff->encoded();
  if (!again || *again != bytes) std::abort();
  for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 4)
    if (HandOffReading::read(bytes.substr(0, cut)).status != HandOffReading::Status::incomplete) std::abort();
  return 0;
}
