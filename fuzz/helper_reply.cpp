// The helper's reply line as the app reads it (readings in the compact or the
// JSON form, version, drive health logs or footprints). What is decoded from a reply must
// survive being written as a reply and read again unchanged, and the sample
// reply's direct reader agrees with the generic one. Decoded into the
// readings kept from the inputs before, as the app decodes each pass, a
// reply reads as it does fresh.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Sampling/HelperContract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::sampling;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  // The direct reader takes only lines the generic one reads the same way.
  if (auto direct = decodeSampleReplyDirectly(line)) {
    auto generic = decodeSampleReplyGenerically(line);
    if (!generic || *generic != *direct) std::abort();
  }
  static std::vector<ombrelith::core::ProcessReading> kept;
  const auto fresh = decodeSampleReply(line);
  const auto into = decodeSampleReplyInto(line, kept);
  if (into.has_value() != fresh.has_value() || (fresh && kept != *fresh)) std::abort();
  if (auto readings = fresh) {
    auto again = decodeSampleReply(encodeSampleReply(*readings));
    if (!again || *again != *readings) std::abort();
    // The compact form carries whatever either form read, unchanged.
    if (auto compact = encodeCompactSampleReply(*readings)) {
      auto back = decodeSampleReply(*compact);
      if (compact->find('\n') != std::string::npos || !back || *back != *readings) std::abort();
    }
  }
  if (auto logs = decodeSmartReply(line)) {
    auto again = decodeSmartReply(encodeSmartReply(*logs));
    if (!again || *again != *logs) std::abort();
  }
  // Footprints read for as many pids as the reply holds, and for one fewer.
  const auto elements = static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
  for (std::size_t asked : {elements, elements - 1}) {
    if (auto footprints = decodeFootprintReply(line, asked)) {
      auto again = decodeFootprintReply(encodeFootprintReply(*footprints), asked);
      if (footprints->size() != asked || !again || *again != *footprints) std::abort();
    }
  }
  if (auto version = decodeVersionReply(line)) {
    auto again = decodeVersionReply(encodeVersionReply(*version));
    if (!again || *again != *version) std::abort();
  }
  return 0;
}
