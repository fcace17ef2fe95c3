// The widget snapshot file as the widget program reads it. A record it
// accepts must be one the app can write, and writing it must give a file
// that reads back as the same record and writes again to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Readouts/WidgetSnapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrelith::readouts::WidgetSnapshot;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto record = WidgetSnapshot::decode(bytes);
  if (!record) return 0;
  const auto written = record->encoded();
  if (!written) std::abort();
  const auto again = WidgetSnapshot::decode(*written);
  if (!again || *again != *record) std::abort();
  const auto rewritten = again->encoded();
  if (!rewritten || *rewritten != *written) std::abort();
  return 0;
}
