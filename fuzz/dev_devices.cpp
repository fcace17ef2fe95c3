// The files that describe the developer's virtual devices, as the device
// source reads them: a virtual device's key = value files and a simulator's
// property list. Any bytes must give a device, nothing or an empty table,
// never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Projects/DevDevices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace Rules = ombrelith::projects::DevDeviceRules;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto config = Rules::parseINI(text);
  const auto device = Rules::emulator("Fuzzed_Device", config, "/avd/Fuzzed_Device.avd");
  if (device.runtime && !device.runtime->starts_with("Android ") && !device.runtime->starts_with("API "))
    std::abort();
  if (auto simulator = Rules::simulator(text, "/devices/x")) {
    (void)simulator->shutdownCommand();
    (void)Rules::runtime(simulator->id);
  }
  (void)Rules::runtime(text);
  return 0;
}
