// The remembered-drives file ("external-drives.json") as it is read. The
// drives read from it, saved and read again, must come back the same (compared
// as their written text, so that the comparison does not hinge on how a value
// is held), and a list read back must save to the same text.

#include <spdlog/logger.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Core/Devices/ExternalDrives.h"
#include "Core/Foundation/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrelith::core::ExternalDrives;
  static const bool quiet = [] {
    // Every damaged entry is logged; the fuzzer makes millions of them.
    ombrelith::core::logger("sensors", "external-drives")->set_level(spdlog::level::off);
    return true;
  }();
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto drives = ExternalDrives::decodeRemembered(text);
  const std::string saved = ExternalDrives::encodeRemembered(drives);
  const auto again = ExternalDrives::decodeRemembered(saved);
  if (again.size() != drives.size() || ExternalDrives::encodeRemembered(again) != saved) std::abort();
  for (std::size_t i = 0; i < drives.size(); ++i)
    if (again[i] != drives[i]) std::abort();  // nothing in a drive is a real that could be NaN
  return 0;
}
