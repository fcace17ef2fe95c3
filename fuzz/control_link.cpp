// A control link as the app's link handler reads it, against a fixed token.
// An accepted link names an action whose own link, built with the same token,
// reads back as the same action; with no token, or an empty one, nothing is
// ever accepted.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "Readouts/ControlLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ControlLink = ombrelith::readouts::ControlLink;
  static const std::optional<std::string> token = std::string("1F0C5E2A-8B3D-4C6E-9A7F-0123456789AB");
  const std::string_view link(reinterpret_cast<const char*>(data), size);
  if (ControlLink::action(link, std::nullopt) || ControlLink::action(link, std::string())) std::abort();
  const auto action = ControlLink::action(link, token);
  if (!action) return 0;
  const auto own = ControlLink::url(*action, *token);
  if (!own || ControlLink::action(*own, token) != action) std::abort();
  return 0;
}
