#include "Platform/SystemFacts.h"

#include <sstream>
#include <string>

#include "Core/Files.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {
constexpr uid_t defaultFirstRegularUID = 1000;
}  // namespace

uid_t firstRegularUserID(const SystemRoots& roots) {
  auto contents = core::readFile(roots.etc / "login.defs", 1 << 20);
  if (!contents) return defaultFirstRegularUID;
  std::istringstream lines(*contents);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key) || key != "UID_MIN" || !(words >> value)) continue;
    if (auto uid = parseNumber<uid_t>(value); uid && *uid > 0) return *uid;
    return defaultFirstRegularUID;
  }
  return defaultFirstRegularUID;
}

std::optional<core::Date> bootTime(const SystemRoots& roots) {
  auto contents = core::readFile(roots.proc / "stat", 4 << 20);
  if (!contents) return std::nullopt;
  std::istringstream lines(*contents);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("btime ")) continue;
    if (auto seconds = parseNumber<long long>(std::string_view(line).substr(6)); seconds && *seconds > 0)
      return core::ReferenceClock::fromUnixSeconds(static_cast<double>(*seconds));
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace ombrelith::platform
