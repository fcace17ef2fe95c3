#include "Platform/ProcessStart.h"

#include <charconv>
#include <string>
#include <string_view>

#include <unistd.h>

#include "Core/Files.h"
#include "Platform/SystemFacts.h"

namespace ombrelith::platform {

std::optional<std::uint64_t> processStartTicks(pid_t pid, const SystemRoots& roots) {
  if (pid < 1) return std::nullopt;
  auto contents = core::readFile(roots.proc / std::to_string(pid) / "stat", 64 << 10);
  if (!contents) return std::nullopt;
  // The name in parentheses may hold spaces and ")" itself, so the fields
  // are counted from the last ")".
  std::string_view text = *contents;
  auto close = text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  text.remove_prefix(close + 1);
  // After the name come the state (field 3) ... the start time (field 22).
  constexpr int startField = 22 - 3;
  int field = -1;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) break;
    std::size_t end = text.find_first_of(" \n", at);
    if (end == std::string_view::npos) end = text.size();
    if (++field == startField) {
      std::uint64_t ticks = 0;
      auto [stop, ec] = std::from_chars(text.data() + at, text.data() + end, ticks);
      if (ec != std::errc() || stop != text.data() + end) return std::nullopt;
      return ticks;
    }
    at = end;
    if (at < text.size() && text[at] == '\n') break;
  }
  return std::nullopt;
}

std::optional<core::Date> processStartTime(pid_t pid, const SystemRoots& roots) {
  auto ticks = processStartTicks(pid, roots);
  if (!ticks) return std::nullopt;
  auto boot = bootTime(roots);
  if (!boot) return std::nullopt;
  static const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (perSecond <= 0) return std::nullopt;
  return *boot + core::ReferenceClock::duration(static_cast<double>(*ticks) / static_cast<double>(perSecond));
}

}  // namespace ombrelith::platform
