// The widget program's list of placed widgets, which the user may edit. A
// list it accepts must write to a file that reads back as the same list.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "OmbrelithWidgets/PlacedWidgets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrelith::widgets::PlacedWidgets;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto list = PlacedWidgets::decode(bytes);
  if (!list) return 0;
  const auto again = PlacedWidgets::decode(PlacedWidgets::encode(*list));
  if (!again || *again != *list) std::abort();
  return 0;
}
