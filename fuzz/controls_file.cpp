// The controls file as the widget program and the app read it. A state it
// accepts must write to a file that reads back as the same state.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Readouts/ControlLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrelith::readouts::ControlState;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto state = ControlState::decode(bytes);
  if (!state) return 0;
  const auto again = ControlState::decode(state->encoded());
  if (!again || *again != *state) std::abort();
  return 0;
}
