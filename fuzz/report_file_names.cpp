// Report file names that carry their facts: shutdown stalls
// ("<a>_<b>_<yyyy-MM-dd-HHmmss>_...") and hangs ("<App>_<yyyy-MM-dd-HHmmss>_...").
// Whatever the name, a record's time is a real local time the name spells.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Sampling/LiveCrashReports.h"
#include "Sampling/LiveMacReports.h"

namespace {

const ombrelith::core::LocalCalendar& reportNamesZone() {
  static const ombrelith::core::LocalCalendar calendar("Europe/Berlin");
  return calendar;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith;
  const std::string name(reinterpret_cast<const char*>(data), size);
  if (auto stall = sampling::LiveMacReports::shutdownStall(name, "/r/x", reportNamesZone()))
    if (stall->repeats != 1 || stall->path != "/r/x") std::abort();
  static const sampling::LiveCrashReports crashes("/nowhere", "/nowhere/system", reportNamesZone(), {});
  if (auto hang = crashes.parse(name + ".hang", "", "/r/x.hang")) {
    const auto parts = reportNamesZone().parts(hang->at);
    if (parts.year < 0 || parts.year > 9999 || hang->appName.empty()) std::abort();
  }
  return 0;
}
