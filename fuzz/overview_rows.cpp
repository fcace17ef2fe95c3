// The stored text of the tray overview's hidden rows, which a person can edit
// in the preferences file: whatever it holds reads as a set of rows, and the
// set written back reads as the same set.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "UI/Foundation/FigureChoices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto rows = ombrelith::ui::hiddenOverviewRows(text);
  if (ombrelith::ui::hiddenOverviewRows(ombrelith::ui::hiddenOverviewRowsText(rows)) != rows) std::abort();
  return 0;
}
