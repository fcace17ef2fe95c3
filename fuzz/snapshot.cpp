// A snapshot of the whole machine (the system sample, the apps and the
// processes) as its JSON form reads. A snapshot that decodes must encode to a
// text that decodes to the same snapshot. Compared as text: a figure that was
// not a number is written as null and reads back as NaN, which equals nothing.

#include "Core/Records/Snapshot.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Core/Foundation/JsonCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto snapshot = json::decodeText<Snapshot>(text);
  if (!snapshot) return 0;
  const std::string written = json::encodeText(*snapshot);
  auto again = json::decodeText<Snapshot>(written);
  if (!again || json::encodeText(*again) != written) std::abort();
  // The system sample alone, as it is also written.
  auto system = json::decodeText<SystemSample>(json::encodeText(snapshot->system));
  if (!system || json::encodeText(*system) != json::encodeText(snapshot->system)) std::abort();
  return 0;
}
