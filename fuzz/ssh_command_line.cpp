// An ssh process's argument list as the process table gives it: arguments
// separated by zero bytes, a retitled process padded with them. Read as the
// remote-session rules read it; reading is deterministic and never fails on a
// list that has an argument.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Network/RemoteSession.h"
#include "Core/Network/SSHCommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::core;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < bytes.size();) {
    const auto end = bytes.find('\0', start);
    arguments.emplace_back(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  while (!arguments.empty() && arguments.back().empty()) arguments.pop_back();

  const auto line = SSHArguments::parse(arguments);
  if (line.has_value() == arguments.empty()) std::abort();
  if (line) {
    const auto again = SSHArguments::parse(arguments);
    if (again != line || std::hash<SSHCommandLine>{}(*again) != std::hash<SSHCommandLine>{}(*line)) std::abort();
    if (line->unreadableForwards < 0) std::abort();
  }
  (void)RemoteSessionRules::session(4242, arguments, std::nullopt, {22, 8080}, std::nullopt, {"sshd"});
  return 0;
}
