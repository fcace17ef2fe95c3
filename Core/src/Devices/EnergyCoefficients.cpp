#include "Core/Devices/EnergyCoefficients.h"

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/PropertyListReading.h"

namespace ombrelith::core {

std::optional<EnergyCoefficients> EnergyCoefficients::fromPropertyList(std::string_view bytes) {
  auto document = plist::Document::parse(bytes);
  if (!document || !plist::isDictionary(document->root())) return std::nullopt;
  plist_t constants = plist::item(document->root(), "energy_constants");
  if (!plist::isDictionary(constants)) return std::nullopt;
  // Only numbers count; a weight written as text or any other type is 0.
  auto weight = [&](const char* key) { return plist::number(plist::item(constants, key)).value_or(0.0); };
  return EnergyCoefficients{weight("kcpu_time"), weight("kcpu_wakeups"), weight("kdiskio_bytesread"),
                            weight("kdiskio_byteswritten"), weight("kgpu_time")};
}

double EnergyCoefficients::impact(double cpuSeconds, double wakeups, double bytesRead, double bytesWritten,
                                  double gpuSeconds, double seconds) const {
  if (!(seconds > 0)) return 0;  // also a NaN interval
  const double weighted = cpuSeconds * cpuTime + wakeups * cpuWakeups + bytesRead * diskBytesRead +
                          bytesWritten * diskBytesWritten + gpuSeconds * gpuTime;
  const double result = weighted / seconds * 100;
  return result >= 0 ? result : 0;  // negative and NaN both read as no impact
}

OMBRELITH_JSON_FIELDS(EnergyCoefficients);

}  // namespace ombrelith::core
