// apt's history log (/var/log/apt/history.log), as the software-update
// reader parses it. Whatever the text, every run read has a start the
// calendar can place and every change names a package and a version.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Core/Foundation/LocalCalendar.h"
#include "Sampling/LiveSoftwareUpdates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ombrelith::core::LocalCalendar berlin("Europe/Berlin");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& run : ombrelith::sampling::LiveSoftwareUpdates::parseHistory(text, berlin)) {
    if (!(ombrelith::core::referenceSeconds(run.start) == ombrelith::core::referenceSeconds(run.start))) std::abort();
    for (const auto& change : run.changes)
      if (change.package.empty() || change.version.empty() || change.package.find(':') != std::string::npos)
        std::abort();
  }
  return 0;
}
