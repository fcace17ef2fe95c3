/*
 * Turns the helper's command line into options laid over the given defaults, stopping with an
 * error text at the first argument it cannot use.
 */
#include "OmbrelithHelper/HelperOptions.h"

#include <string_view>

namespace ombrelith::helper {

std::expected<HelperOptions, std::string> parseHelperOptions(std::span<const char* const> arguments,
                                                             HelperOptions defaults) {
  HelperOptions options = std::move(defaults);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string name = arguments[i] ? arguments[i] : "";
    if (name == "--read-proc") {
      options.readProc = true;
      continue;
    }
    if (name != "--socket" && name != "--allowed-program" && name != "--group")
      return std::unexpected("unknown argument \"" + name + "\"");
    // A missing, null or empty value is refused, so an option cannot be blanked from the command
    // line.
    if (i + 1 >= arguments.size() || !arguments[i + 1] || !*arguments[i + 1])
      return std::unexpected(name + " needs a value");
    // Steps past the value: in "--group a --read-proc", i goes from 0 to 1 here and the loop
    // resumes at 2. A repeated option keeps its last value.
    const std::string value = arguments[++i];
    if (name == "--socket")
      options.socket = std::filesystem::path(value);
    else if (name == "--allowed-program")
      options.allowedProgram = std::filesystem::path(value);
    else
      options.group = value;
  }
  return options;
}

}  // namespace ombrelith::helper
