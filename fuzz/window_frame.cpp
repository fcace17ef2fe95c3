// The main window's remembered frame as the preferences file holds it (a
// text anyone can edit). A frame that reads back is written again to the
// same text, and its placement on a screen stays inside the bounds it gives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "UI/Shell/WindowFrameMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::ui;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto stored = parseWindowFrame(text);
  if (!stored) return 0;
  if (parseWindowFrame(formatWindowFrame(*stored)) != stored) std::abort();
  const std::vector<ScreenArea> screens{{{0, 0, 1920, 1080}, {0, 32, 1920, 1048}}};
  const auto placed = placeWindowFrame(*stored, screens, 760, 520);
  if (!placed || placed->width < 760 || placed->height < 520 || placed->width > 1920 || placed->height > 1048)
    std::abort();
  return 0;
}
