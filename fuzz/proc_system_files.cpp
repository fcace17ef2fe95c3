// The machine-wide files of /proc and the CPU lists of sysfs, each read whole
// and parsed from text by the readers: meminfo, swaps, pressure/memory, stat,
// diskstats and a "0-7,16" CPU list. Every parser gets the whole input.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/BlockDevices.h"
#include "Platform/MemoryInfo.h"
#include "Platform/ProcessorTicks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::platform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)parseMemoryInfo(text);
  (void)parseSwapInUse(text);
  if (auto stall = parseMemoryStall(text)) {
    if (!std::isfinite(stall->someAvg10) || (stall->fullAvg10 && !std::isfinite(*stall->fullAvg10))) std::abort();
  }

  // A CPU number is believed up to 65536; the list is sized by it.
  if (auto ticks = parseProcessorTicks(text); ticks && (ticks->empty() || ticks->size() > 65537)) std::abort();

  if (auto cpus = parseCPUList(text)) {
    if (!std::is_sorted(cpus->begin(), cpus->end()) || std::adjacent_find(cpus->begin(), cpus->end()) != cpus->end() ||
        (!cpus->empty() && (cpus->front() < 0 || cpus->back() > 65536)))
      std::abort();
  }

  for (const auto& line : parseDiskStats(text))
    if (line.name.empty()) std::abort();
  return 0;
}
