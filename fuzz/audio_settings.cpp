// The remembered per-app audio settings as they are read back from the
// preferences: any text. What is read keeps the rules (volumes in 0 ... 1, no
// empty output, no untouched entry, no run-only key), and writing it and
// reading it again gives the same settings.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Audio/VolumeMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const audio::VolumeMemory memory = audio::VolumeMemory::fromData(input);
  for (const auto& [key, setting] : memory.settings()) {
    if (key.starts_with("pid:")) std::abort();
    if (!(setting.volume >= 0 && setting.volume <= 1)) std::abort();
    if (setting.outputDeviceUID && setting.outputDeviceUID->empty()) std::abort();
    if (setting == core::AudioAppSetting::untouched()) std::abort();
  }
  const auto stored = memory.encoded();
  if (!stored) return 0;
  if (audio::VolumeMemory::fromData(*stored).settings() != memory.settings()) std::abort();
  return 0;
}
