/*
 * Works out which desktop application a process belongs to from the name of its systemd unit, or
 * that it is part of the system instead. A process's stat text settles kernel threads first;
 * otherwise the unified line of its cgroup text gives a path, which is tested for system units and
 * then searched from the innermost unit outwards until one yields an id. The steps below
 * readProcessScope work on text alone and share no state. An id is returned only after unescaping
 * and a check that it can serve as a file name.
 */
#include "Platform/AppScopes.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Foundation/Files.h"
#include "Platform/ProcessFiles.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

// The kernel's mark on its own threads (include/linux/sched.h).
constexpr std::uint64_t kernelThreadFlag = 0x00200000;
// The parent of the kernel's threads; a stat text naming it as parent counts as a kernel thread
// even without the flag.
constexpr pid_t kthreadd = 2;

// Keeps empty parts, unlike splitWords: "a--b" gives "a", "" and "b", and an empty text gives one
// empty part, so the result has at least one element. The parts point into `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Joins the half-open range [from, to): parts a, b, c from 1 to 3 give "b-c". The result is empty
// when the range is.
std::string join(const std::vector<std::string_view>& parts, std::size_t from, std::size_t to, char separator) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += separator;
    out += parts[i];
  }
  return out;
}

// An id that names a file inside an applications folder and is safe to show.
std::optional<std::string> usableID(std::string_view escaped) {
  // Unescaping comes before the checks because "\x2f" turns into a slash only here; a test of the
  // escaped text would miss it.
  std::string id = unescapeUnitName(escaped);
  if (id.empty() || id.front() == '.' || id.find('/') != std::string::npos ||
      id.find('\0') != std::string::npos || !isValidUTF8(id))
    return std::nullopt;
  return id;
}

bool isUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The dashes of the 8-4-4-4-12 layout.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : hexDigit(text[i]) < 0) return false;
  }
  return true;
}

// "snap.<snap>.<app>-<uuid>.scope" (older snapd: ".<uuid>").
std::optional<std::string> snapDesktopID(std::string_view body) {
  const auto dot = body.find('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view snap = body.substr(0, dot), rest = body.substr(dot + 1);
  // At least one character of the app, the separator and the 36 characters of the UUID. The check
  // also keeps the subtractions below from wrapping around.
  if (rest.size() < 38) return std::nullopt;
  const char separator = rest[rest.size() - 37];
  if ((separator != '-' && separator != '.') || !isUUID(rest.substr(rest.size() - 36))) return std::nullopt;
  std::string_view app = rest.substr(0, rest.size() - 37);
  if (app.empty()) return std::nullopt;
  // "editor.viewer-<uuid>" becomes "editor_viewer", the form in which snapd names its desktop
  // files.
  return usableID(std::string(snap) + "_" + std::string(app));
}

}  // namespace

// Finds the cgroup v2 line, which has hierarchy 0 and no controllers; the v1 lines of a mixed
// system are passed over. The result points into `cgroupText`, which must outlive it.
std::optional<std::string_view> unifiedCgroupPath(std::string_view cgroupText) {
  std::size_t at = 0;
  while (at < cgroupText.size()) {
    std::size_t end = cgroupText.find('\n', at);
    if (end == std::string_view::npos) end = cgroupText.size();
    std::string_view line = cgroupText.substr(at, end - at);
    if (line.starts_with("0::")) return line.substr(3);
    at = end + 1;
  }
  return std::nullopt;
}

// Decodes complete "\xHH" escapes, so "a\x2db" becomes "a-b". A backslash that starts anything
// else is copied as it stands.
std::string unescapeUnitName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      const int high = hexDigit(name[i + 2]), low = hexDigit(name[i + 3]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        // The loop's own increment passes the fourth character of the escape.
        i += 3;
        continue;
      }
    }
    out += name[i];
  }
  return out;
}

std::optional<std::string> desktopIDOfUnit(std::string_view unit) {
  if (unit.starts_with("snap.") && unit.ends_with(".scope"))
    return snapDesktopID(unit.substr(5, unit.size() - 5 - 6));
  if (!unit.starts_with("app-")) return std::nullopt;
  std::string_view body = unit.substr(4);

  // Unescaped dashes separate launcher, id and random part; a dash inside the
  // id is escaped.
  if (body.ends_with(".scope")) {
    auto parts = split(body.substr(0, body.size() - 6), '-');
    if (parts.size() < 2) return std::nullopt;  // a scope always ends in its random part
    // With two parts there is no launcher: "app-editor-12.scope" gives "editor". With more, the
    // first is the launcher and is dropped: "app-launcher-editor-12.scope" gives "editor" too.
    const std::size_t from = parts.size() == 2 ? 0 : 1;
    return usableID(join(parts, from, parts.size() - 1, '-'));
  }
  if (body.ends_with(".service")) {
    body = body.substr(0, body.size() - 8);
    // A service carries its random part after "@" instead of a last dash, so all the parts left
    // after this cut belong to the launcher and the id.
    if (auto at = body.find('@'); at != std::string_view::npos) body = body.substr(0, at);
    auto parts = split(body, '-');
    const std::size_t from = parts.size() == 1 ? 0 : 1;
    return usableID(join(parts, from, parts.size(), '-'));
  }
  if (body.ends_with(".slice")) {
    body = body.substr(0, body.size() - 6);
    // A dash would make it a slice nested in "app-<first part>.slice".
    if (body.find('-') != std::string_view::npos) return std::nullopt;
    return usableID(body);
  }
  return std::nullopt;
}

// Goes from the last path element towards the root, so the innermost unit with an id wins. In
// "/user.slice/app-launcher-editor-12.scope/child", "child" gives nothing and the scope gives
// "editor". An empty element, as after a trailing slash, is passed over the same way.
std::optional<std::string> desktopIDOfCgroup(std::string_view path) {
  while (!path.empty()) {
    const auto slash = path.rfind('/');
    std::string_view unit = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (auto id = desktopIDOfUnit(unit)) return id;
    if (slash == std::string_view::npos) break;
    path = path.substr(0, slash);
  }
  return std::nullopt;
}

// "system.slice" counts as the first element only, "init.scope" as the last one at any depth,
// which takes in the init.scope of a user's own service manager. The root path is not a system one
// here.
bool isSystemCgroup(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  if (path.empty()) return false;
  const auto first = path.find('/');
  if (path.substr(0, first) == "system.slice") return true;
  const auto last = path.rfind('/');
  return path.substr(last == std::string_view::npos ? 0 : last + 1) == "init.scope";
}

bool isKernelThreadStat(std::string_view statText) {
  // The last parenthesis ends the name, since a name may itself hold blanks and parentheses.
  const auto close = statText.rfind(')');
  if (close == std::string_view::npos) return false;
  // Fields are numbered from 1 (the pid); the name is field 2, the parent 4
  // and the flags 9.
  std::size_t at = close + 1;
  pid_t parent = -1;
  // For "7 (a) b) S 2 0 0 0 -1 2129984", field 4 gives parent 2 and field 9 gives 0x208040, which
  // has the flag. A text that ends before field 9 or holds a malformed number in either field is
  // not taken for a kernel thread.
  for (int field = 3; field <= 9; ++field) {
    while (at < statText.size() && statText[at] == ' ') ++at;
    std::size_t start = at;
    while (at < statText.size() && statText[at] != ' ' && statText[at] != '\n') ++at;
    std::string_view word = statText.substr(start, at - start);
    if (word.empty()) return false;
    if (field == 4) {
      auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), parent);
      if (ec != std::errc() || end != word.data() + word.size()) return false;
    } else if (field == 9) {
      std::uint64_t flags = 0;
      auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), flags);
      if (ec != std::errc() || end != word.data() + word.size()) return false;
      return (flags & kernelThreadFlag) != 0 || parent == kthreadd;
    }
  }
  return false;
}

// Leaves the scope at its defaults when a file cannot be read, for instance because the process
// has ended meanwhile.
ProcessScope readProcessScope(pid_t pid, const SystemRoots& roots) {
  ProcessScope scope;
  if (pid < 1) return scope;
  const auto folder = roots.proc / std::to_string(pid);
  // Tested before the cgroup, because a kernel thread usually sits in the root cgroup, which
  // isSystemCgroup does not count as a system one.
  if (auto stat = core::readFile(folder / "stat", 64 << 10); stat && isKernelThreadStat(*stat)) {
    scope.isSystem = true;
    return scope;
  }
  auto cgroup = core::readFile(folder / "cgroup", 64 << 10);
  if (!cgroup) return scope;
  auto path = unifiedCgroupPath(*cgroup);
  if (!path) return scope;
  scope.isSystem = isSystemCgroup(*path);
  if (!scope.isSystem) scope.desktopID = desktopIDOfCgroup(*path);
  return scope;
}

}  // namespace ombrelith::platform
