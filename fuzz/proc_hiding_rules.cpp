// The /proc mount's hiding options (a line of /proc/self/mounts) and the ids
// of a process's status file, as the helper reads them to hide processes
// from clients that may not see them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "OmbrelithHelper/HiddenProcesses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::helper;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ProcMountRule rule = parseProcMountRule(text);
  switch (rule.hidePid) {
    case HidePid::off:
    case HidePid::noAccess:
    case HidePid::invisible:
    case HidePid::ptraceable:
      break;
    default:
      std::abort();
  }
  if (auto credentials = parseStatusCredentials(text)) {
    // Root sees every process, whatever its ids.
    if (!mayView(rule, ProcessViewer{}, *credentials)) std::abort();
  }
  return 0;
}
