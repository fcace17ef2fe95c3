/*
 * Reads facts about the machine and the login: the first regular user ID, boot and login times,
 * the system's name and version, and the computer's name. The functions look below the folders in
 * SystemRoots, so another tree can take the place of the real one. loginTime and computerName can
 * ask services on the system bus first and turn to local sources when these give nothing. No
 * results are kept between calls, and a source that cannot be read leads to a fallback, an empty
 * string or no value.
 */
#include "Platform/SystemFacts.h"

#include <chrono>
#include <sstream>
#include <string>
#include <string_view>

#include "Core/Foundation/Files.h"
#include "Platform/Bus.h"
#include "Platform/ProcessStart.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {
constexpr uid_t defaultFirstRegularUID = 1000;
constexpr std::string_view defaultSystemName = "Linux";

// A value as os-release writes it, in shell quoting: in double or single
// quotes or bare; inside double quotes a backslash keeps the next character.
std::string unquoted(std::string_view value) {
  value = trimmed(value);
  // The size check keeps a lone quote from counting as both its own opening and closing mark. Text
  // whose ends do not match is returned as it stands.
  if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
    return std::string(value);
  const char quote = value.front();
  value = value.substr(1, value.size() - 2);
  if (quote == '\'') return std::string(value);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The text a\"b becomes a"b. A backslash at the very end has nothing to escape and is kept.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}
}  // namespace

uid_t firstRegularUserID(const SystemRoots& roots) {
  auto contents = core::readFile(roots.etc / "login.defs", 1 << 20);
  if (!contents) return defaultFirstRegularUID;
  std::istringstream lines(*contents);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key, value;
    // Splitting into words accepts any mix of tabs and spaces, and a commented "#UID_MIN" is a
    // different key. The first UID_MIN line that has a value decides.
    if (!(words >> key) || key != "UID_MIN" || !(words >> value)) continue;
    // 0 is refused because it is root's ID, not a regular user's.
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
    // The 6 skips "btime ", and the rest is seconds since 1970. An unusable number ends the search
    // with no value.
    if (auto seconds = parseNumber<long long>(std::string_view(line).substr(6)); seconds && *seconds > 0)
      return core::ReferenceClock::fromUnixSeconds(static_cast<double>(*seconds));
    return std::nullopt;
  }
  return std::nullopt;
}

// Tries the start of the user's graphical session, then the time logind gives for the user, then
// the start of the process leading the caller's own session. Any step that fails falls through to
// the next.
std::optional<core::Date> loginTime(const std::function<std::expected<Bus, BusError>()>& systemBus, uid_t user,
                                    const SystemRoots& roots) {
  // Applies to each bus call; with up to four of them, a slow service can hold the caller for
  // about four seconds.
  constexpr std::chrono::milliseconds deadline = std::chrono::seconds(1);
  constexpr const char* logind = "org.freedesktop.login1";
  // logind's timestamps are microseconds of the wall clock; 0 means unknown.
  auto stamp = [](const std::expected<BusValue, BusError>& value) -> std::optional<core::Date> {
    if (!value) return std::nullopt;
    const auto micros = value->integer();
    if (!micros || *micros <= 0) return std::nullopt;
    return core::ReferenceClock::fromUnixSeconds(static_cast<double>(*micros) / 1e6);
  };
  // Without a function to open the bus, this builds an error value, so the code goes straight to
  // the session leader.
  if (auto bus = systemBus ? systemBus() : std::expected<Bus, BusError>(std::unexpected(BusError{}))) {
    BusCall call{logind,    "/org/freedesktop/login1",          "org.freedesktop.login1.Manager",
                 "GetUser", {static_cast<std::uint32_t>(user)}, deadline,
                 "o"};
    if (auto reply = bus->call(call); reply && !reply->empty() && reply->front().text()) {
      const std::string userPath = *reply->front().text();
      // The graphical session the desktop runs in, as "(so)": its id and path.
      auto display = bus->property(logind, userPath, "org.freedesktop.login1.User", "Display", deadline);
      const auto* fields = display ? display->fields() : nullptr;
      // logind gives the path "/" when the user has no graphical session, so that path is not
      // asked for a timestamp.
      if (fields && fields->size() == 2 && (*fields)[1].text() && *(*fields)[1].text() != "/")
        if (auto at = stamp(
                bus->property(logind, *(*fields)[1].text(), "org.freedesktop.login1.Session", "Timestamp", deadline)))
          return at;
      if (auto at = stamp(bus->property(logind, userPath, "org.freedesktop.login1.User", "Timestamp", deadline)))
        return at;
    }
  }
  const pid_t leader = ::getsid(0);
  // -1 is a failed call and 1 is the init process; neither can date a login.
  if (leader <= 1) return std::nullopt;
  return processStartTime(leader, roots);
}

std::string systemName(const SystemRoots& roots) {
  auto contents = core::readFile(roots.etc / "os-release", 64 << 10);
  if (!contents) return std::string(defaultSystemName);
  std::string name;
  // Like the shell that may source the file, a later assignment wins.
  forEachLine(*contents, [&](std::string_view line) {
    line = trimmed(line);
    // The line has to begin with the key, so "PRETTY_NAME=" does not match.
    if (line.starts_with("NAME=")) name = unquoted(line.substr(5));
  });
  std::string_view shown = trimmed(name);
  return shown.empty() ? std::string(defaultSystemName) : std::string(shown);
}

std::string osReleaseValue(std::string_view key, const SystemRoots& roots) {
  auto contents = core::readFile(roots.etc / "os-release", 64 << 10);
  if (!contents) return {};
  // The "=" is part of the prefix so that asking for "VERSION" does not pick up "VERSION_ID".
  const std::string prefix = std::string(key) + "=";
  std::string value;
  forEachLine(*contents, [&](std::string_view line) {
    line = trimmed(line);
    if (line.starts_with(prefix)) value = unquoted(line.substr(prefix.size()));
  });
  return std::string(trimmed(value));
}

std::string systemWithVersion(const SystemRoots& roots) {
  const std::string version = osReleaseValue("VERSION_ID", roots);
  // Systems without a VERSION_ID, as rolling releases may be, show their name alone.
  return version.empty() ? systemName(roots) : systemName(roots) + " " + version;
}

// Asks the host name service if askBus is set, then reads machine-info, then the kernel's host
// name. A blank answer counts as none and leads to the next source; the result is empty when all
// of them fail.
std::string computerName(const SystemRoots& roots, bool askBus) {
  if (askBus)
    if (auto bus = Bus::system()) {
      auto pretty = bus->property("org.freedesktop.hostname1", "/org/freedesktop/hostname1",
                                  "org.freedesktop.hostname1", "PrettyHostname", std::chrono::seconds(1));
      if (pretty)
        if (const auto* text = pretty->text(); text && !trimmed(*text).empty()) return std::string(trimmed(*text));
    }
  if (auto contents = core::readFile(roots.etc / "machine-info", 64 << 10)) {
    std::string pretty;
    forEachLine(*contents, [&](std::string_view line) {
      line = trimmed(line);
      if (line.starts_with("PRETTY_HOSTNAME=")) pretty = unquoted(line.substr(16));
    });
    if (!trimmed(pretty).empty()) return std::string(trimmed(pretty));
  }
  if (auto host = core::readFile(roots.proc / "sys/kernel/hostname", 4096)) {
    const auto name = trimmed(*host);
    // "(none)" is what the kernel reports while no host name has been set.
    if (!name.empty() && name != "(none)") return std::string(name);
  }
  return {};
}

}  // namespace ombrelith::platform
