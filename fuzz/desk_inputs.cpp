// What the desk reader reads from outside, chosen by the first byte of the
// input; the rest is the bytes:
//   0  a monitor's EDID block, as sysfs hands it over
//   1  the system profiler's display list (JSON)
//   2  its USB device tree (JSON)
//   3  its Thunderbolt device tree (JSON)

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "Platform/DeskHardware.h"
#include "Sampling/DeskParsing.h"

namespace {

void deskEdid(std::span<const std::uint8_t> bytes) {
  const auto facts = ombrelith::platform::parseEdid(bytes);
  if (!facts) return;
  // Every figure comes from at most twelve bits: never negative, never huge.
  for (auto figure : {facts->widthMillimetres, facts->heightMillimetres, facts->preferredWidth, facts->preferredHeight})
    if (figure < 0 || figure > 40'950) std::abort();
  if (!std::isfinite(facts->preferredRefresh) || facts->preferredRefresh < 0) std::abort();
  if (facts->name && facts->name->empty()) std::abort();
}

void deskProfilerTree(int which, std::string_view text) {
  using ombrelith::sampling::DeskParsing;
  if (which == 1) {
    for (const auto& [id, name] : DeskParsing::displayNames(text))
      if (name == "Color LCD") std::abort();  // always read as the built-in display
    return;
  }
  const auto devices = which == 2 ? DeskParsing::usbDevices(text) : DeskParsing::thunderboltDevices(text);
  for (const auto& device : devices)
    if (device.isThunderbolt != (which == 3)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int which = data[0] % 4;
  if (which == 0)
    deskEdid(std::span(data + 1, size - 1));
  else
    deskProfilerTree(which, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
