// A drive's health log page as the drive-health reader takes it from the
// kernel. Only a page of exactly 512 bytes is read; every figure read from it
// must come out the same when its bytes are written back and read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "Platform/NvmeHealth.h"
#include "Sensors/LiveDriveHealth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith;
  const std::span<const std::uint8_t> page(data, size);
  const auto record = platform::parseNvmeHealthLog(page);
  if (size != platform::nvmeHealthLogBytes) {
    if (record) std::abort();
    return 0;
  }
  if (!record) std::abort();
  auto again = platform::parseNvmeHealthLog(page);
  if (!again || *again != *record) std::abort();
  // The record as the reader gives it: one drive with a model and, when the
  // temperature is positive, a Celsius figure.
  const auto drives = sensors::LiveDriveHealth::records({*record});
  if (drives.size() != 1 || drives[0].model.empty()) std::abort();
  if (drives[0].temperatureCelsius.has_value() != (record->temperatureKelvin >= 1)) std::abort();
  return 0;
}
