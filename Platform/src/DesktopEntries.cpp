/*
 * Reads desktop entry files and ties them to an ID, a window's class, a launched process's
 * environment or an executable's path. parseDesktopEntry turns text into an entry, and
 * readDesktopEntry puts the file checks around it. dataFolders lists folders by precedence and the
 * lookups walk them in that order, so an earlier folder's file wins over a later one with the same
 * ID. An Exec value is decoded in two steps, by stringValue while parsing and then by
 * desktopEntryArguments, from which desktopEntryProgram picks the program. desktopExecArgument
 * goes the other way and quotes one argument.
 */
#include "Platform/DesktopEntries.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <system_error>

#include "Core/Foundation/Files.h"
#include "Platform/ProcessFiles.h"

namespace ombrelith::platform {

namespace {

// Desktop files are small; anything larger is not one.
constexpr std::size_t desktopFileLimit = 1 << 20;

// Carriage returns go from the back too, so a file with CRLF line ends reads like one with LF. The
// result is a view into the caller's text.
std::string_view trimmedLine(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A string value with its escapes undone (\s \n \t \r \\), as UTF-8.
std::string stringValue(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A backslash that ends the value has nothing to escape and stays as it is; the check also
    // keeps raw[++i] below within bounds.
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    switch (raw[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        // An unknown escape keeps its backslash, since in an Exec value the later command-line
        // step may need it: \" must still be \" when desktopEntryArguments reads it.
        out += '\\';
        out += raw[i];
        break;
    }
  }
  return isValidUTF8(out) ? out : repairedUTF8(out);
}

// Splits a colon-separated list and drops entries that are empty or relative: "/a::b:/c" gives
// "/a" and "/c".
std::vector<std::filesystem::path> absoluteFolders(std::string_view list) {
  std::vector<std::filesystem::path> folders;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view folder = list.substr(start, end - start);
    if (folder.starts_with('/')) folders.emplace_back(folder);
    // For the last entry, end is the list's size, so start becomes one more than that and ends the
    // loop.
    start = end + 1;
  }
  return folders;
}

}  // namespace

// Returns nothing when the [Desktop Entry] header is missing; a header without keys still gives an
// entry with its defaults. Lines without "=" and unknown keys are skipped, not treated as errors.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text) {
  DesktopEntry entry;
  bool inEntry = false, found = false;
  // The first occurrence of a key wins. Flags record this rather than the values, because an empty
  // first value must also block a later one.
  bool haveName = false, haveIcon = false, haveNoDisplay = false, haveHidden = false, haveExec = false,
       haveTerminal = false, haveWMClass = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimmedLine(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Other groups, such as those for extra actions, can carry a Name and Exec of their own,
      // which must not end up in the entry.
      inEntry = line == "[Desktop Entry]";
      found = found || inEntry;
      continue;
    }
    if (!inEntry) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // Spaces around "=" are dropped, so "Name = Foo" gives "Foo". The key is compared whole, so a
    // translated "Name[de]" does not match "Name".
    std::string_view key = trimmedLine(line.substr(0, equals)), value = trimmedLine(line.substr(equals + 1));
    if (key == "Name" && !haveName) {
      entry.name = stringValue(value);
      haveName = true;
    } else if (key == "Icon" && !haveIcon) {
      entry.icon = stringValue(value);
      haveIcon = true;
    } else if (key == "NoDisplay" && !haveNoDisplay) {
      entry.noDisplay = value == "true";
      haveNoDisplay = true;
    } else if (key == "Exec" && !haveExec) {
      entry.exec = stringValue(value);
      haveExec = true;
    } else if (key == "Terminal" && !haveTerminal) {
      entry.terminal = value == "true";
      haveTerminal = true;
    } else if (key == "StartupWMClass" && !haveWMClass) {
      entry.startupWMClass = stringValue(value);
      haveWMClass = true;
    } else if (key == "Hidden" && !haveHidden) {
      entry.hidden = value == "true";
      haveHidden = true;
    }
  }
  if (!found) return std::nullopt;
  return entry;
}

// The user's folder comes first and the system folders follow in their listed order; callers take
// this order as precedence. Null arguments count as unset.
std::vector<std::filesystem::path> dataFolders(const char* dataHome, const char* dataDirs,
                                               const std::filesystem::path& home) {
  std::vector<std::filesystem::path> folders;
  if (dataHome && std::string_view(dataHome).starts_with('/'))
    folders.emplace_back(dataHome);
  else if (!home.empty())
    folders.push_back(home / ".local" / "share");
  auto system = absoluteFolders(dataDirs ? dataDirs : "");
  // The defaults also apply when a list was given but held no absolute folder, as with
  // "share:data".
  if (system.empty()) system = {"/usr/local/share", "/usr/share"};
  folders.insert(folders.end(), system.begin(), system.end());
  return folders;
}

// A HOME that is unset or relative is passed as an empty path, which makes dataFolders leave out
// the fallback under it.
std::vector<std::filesystem::path> dataFoldersFromEnvironment() {
  const char* home = std::getenv("HOME");
  return dataFolders(std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"),
                     home && *home == '/' ? std::filesystem::path(home) : std::filesystem::path());
}

std::optional<std::filesystem::path> findDesktopFile(std::string_view desktopID,
                                                     std::span<const std::filesystem::path> folders) {
  // The ID becomes a file name, so it must not leave the applications folder: a slash would allow
  // "../x". An embedded NUL would cut the path short at the system call.
  if (desktopID.empty() || desktopID.front() == '.' || desktopID.find('/') != std::string_view::npos ||
      desktopID.find('\0') != std::string_view::npos)
    return std::nullopt;
  const std::string file = std::string(desktopID) + ".desktop";
  for (const auto& folder : folders) {
    auto candidate = folder / "applications" / file;
    std::error_code error;
    // The error_code overload does not throw, so a missing or unreadable folder just moves the
    // search on to the next one.
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

// Lists one file per ID, the ID being the file name without ".desktop". With a.desktop in both the
// first and second folder, only the first folder's file is returned.
std::vector<std::filesystem::path> desktopFilesByID(std::span<const std::filesystem::path> folders) {
  std::vector<std::filesystem::path> all;
  std::set<std::string> seen;
  for (const auto& folder : folders) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // An error while opening or reading a folder ends that folder's listing without throwing;
    // files gathered before it are kept.
    for (std::filesystem::directory_iterator it(folder / "applications", error), end; !error && it != end;
         it.increment(error))
      if (it->path().extension() == ".desktop") files.push_back(it->path());
    // Directory order is unspecified, so sorting keeps the result, and the first match callers
    // take from it, the same between runs.
    std::sort(files.begin(), files.end());
    for (auto& file : files)
      if (seen.insert(file.stem().string()).second) all.push_back(std::move(file));
  }
  return all;
}

// Matches in two ranks: a file whose StartupWMClass equals either name is returned at once, while
// one whose ID merely matches, ignoring case, is held back until all files have been looked at.
std::optional<std::filesystem::path> findDesktopFileOfWindowClass(std::string_view instance, std::string_view className,
                                                                  std::span<const std::filesystem::path> folders) {
  if (instance.empty() && className.empty()) return std::nullopt;
  const auto folded = [](std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string foldedInstance = folded(instance), foldedClass = folded(className);
  std::optional<std::filesystem::path> byID;
  for (const auto& file : desktopFilesByID(folders)) {
    // Duplicates were dropped before this read, so a hidden entry in an earlier folder also hides
    // the later file with the same ID.
    const auto entry = readDesktopEntry(file);
    if (!entry) continue;
    // This comparison is case-sensitive. An empty StartupWMClass is left out because it would
    // equal an empty instance or class name.
    if (entry->startupWMClass && !entry->startupWMClass->empty() &&
        (*entry->startupWMClass == className || *entry->startupWMClass == instance))
      return file;
    const std::string foldedID = folded(file.stem().string());
    // The first ID match is kept, so folder precedence holds here too. Empty names are not
    // compared.
    if (!byID && ((!foldedClass.empty() && foldedID == foldedClass) ||
                  (!foldedInstance.empty() && foldedID == foldedInstance)))
      byID = file;
  }
  return byID;
}

// Takes a process's environment as NUL-separated entries and trusts the noted file when the noted
// pid is this process's own. Child processes inherit both variables, so another pid means that the
// note belongs to a different launch.
std::optional<std::filesystem::path> launchedDesktopFile(std::string_view environText, std::int32_t pid) {
  std::optional<std::string_view> file, noted;
  std::size_t at = 0;
  while (at < environText.size()) {
    std::size_t end = environText.find('\0', at);
    if (end == std::string_view::npos) end = environText.size();
    const std::string_view entry = environText.substr(at, end - at);
    at = end + 1;
    // The "=" is part of the prefix, so the longer _PID variable does not match here. 26 and 30
    // are the lengths of the two prefixes.
    if (entry.starts_with("GIO_LAUNCHED_DESKTOP_FILE="))
      file = entry.substr(26);
    else if (entry.starts_with("GIO_LAUNCHED_DESKTOP_FILE_PID="))
      noted = entry.substr(30);
  }
  if (!file || !noted || !file->starts_with('/') || !file->ends_with(".desktop")) return std::nullopt;
  if (*noted != std::to_string(pid)) return std::nullopt;
  return std::filesystem::path(*file);
}

// Splits an Exec value whose string escapes are already undone. "foo --name=%c %U" gives "foo" and
// "--name=": a field code adds no text, and a word made of nothing else disappears.
std::vector<std::string> desktopEntryArguments(std::string_view exec) {
  std::vector<std::string> words;
  std::size_t at = 0;
  // The cap bounds the work and the result for an overlong value; words after the 64th are
  // dropped.
  while (words.size() < 64) {
    while (at < exec.size() && (exec[at] == ' ' || exec[at] == '\t')) ++at;
    if (at >= exec.size()) break;
    std::string word;
    bool fieldCode = false;
    if (exec[at] == '"') {
      for (++at; at < exec.size() && exec[at] != '"'; ++at) {
        // Inside quotes a backslash makes the next character literal, so \" does not end the
        // argument.
        if (exec[at] == '\\' && at + 1 < exec.size()) ++at;
        word += exec[at];
      }
      // Steps over the closing quote. Without one, at ends up one past the size, which the bounds
      // checks above accept as the end.
      ++at;
    } else {
      for (; at < exec.size() && exec[at] != ' ' && exec[at] != '\t'; ++at) {
        if (exec[at] == '%' && at + 1 < exec.size()) {
          ++at;
          if (exec[at] == '%')
            word += '%';
          else
            fieldCode = true;  // a field code stands for what a launcher would pass: nothing here
          continue;
        }
        word += exec[at];
      }
    }
    // A quoted "" has no field code and stays as an empty argument.
    if (fieldCode && word.empty()) continue;
    words.push_back(std::move(word));
  }
  return words;
}

// Gives the program word as written, path included, or nothing when it would not identify the
// application. "env A=1 /opt/foo/foo %U" gives "/opt/foo/foo".
std::optional<std::string> desktopEntryProgram(std::string_view exec) {
  const std::vector<std::string> words = desktopEntryArguments(exec);
  std::size_t first = 0;
  if (first < words.size() && (words[first] == "env" || words[first] == "/usr/bin/env")) {
    ++first;
    while (first < words.size() && words[first].find('=') != std::string::npos) ++first;
  }
  if (first >= words.size() || words[first].empty()) return std::nullopt;
  const std::string& program = words[first];
  std::string_view name = program;
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
  // These run, open or interpret something else, so a process running one of them says little
  // about which application it is. The last path component is compared, so "/usr/bin/python3" is
  // refused like "python3".
  static constexpr std::string_view launchers[] = {"env",
                                                   "sh",
                                                   "bash",
                                                   "dash",
                                                   "zsh",
                                                   "flatpak",
                                                   "snap",
                                                   "python",
                                                   "python2",
                                                   "python3",
                                                   "perl",
                                                   "ruby",
                                                   "node",
                                                   "java",
                                                   "gjs",
                                                   "mono",
                                                   "wine",
                                                   "sudo",
                                                   "pkexec",
                                                   "xdg-open",
                                                   "gtk-launch",
                                                   "kioclient",
                                                   "kioclient5",
                                                   "gio",
                                                   "exo-open",
                                                   "sensible-browser",
                                                   "x-terminal-emulator",
                                                   "xdg-terminal-exec",
                                                   "nohup",
                                                   "setsid",
                                                   "nice",
                                                   "ionice",
                                                   "taskset",
                                                   "systemd-run",
                                                   "firejail",
                                                   "bwrap",
                                                   "prime-run",
                                                   "primusrun",
                                                   "optirun",
                                                   "gamemoderun",
                                                   "wine64",
                                                   "electron",
                                                   "dbus-send",
                                                   "gdbus",
                                                   "qdbus",
                                                   "gapplication",
                                                   "kstart",
                                                   "kstart5"};
  for (auto launcher : launchers)
    if (name == launcher) return std::nullopt;
  // Versioned interpreters ("python3.11").
  if (name.starts_with("python3.") || name.starts_with("perl5")) return std::nullopt;
  return program;
}

// An absolute program must equal the executable's path exactly, with no links resolved. A bare
// name must equal the file name and lie in one of the usual program folders: "foo" matches
// "/usr/bin/foo" but not "/opt/foo/foo".
bool isDesktopEntryProgram(std::string_view program, std::string_view executablePath) {
  if (program.empty() || executablePath.empty()) return false;
  if (program.front() == '/') return program == executablePath;
  if (program.find('/') != std::string_view::npos) return false;  // a relative path names no fixed file
  const auto slash = executablePath.rfind('/');
  if (slash == std::string_view::npos || executablePath.substr(slash + 1) != program) return false;
  const auto folder = executablePath.substr(0, slash);
  for (std::string_view bin : {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin",
                               "/usr/games", "/usr/local/games"})
    if (folder == bin) return true;
  return false;
}

std::optional<DesktopEntry> readDesktopEntry(const std::filesystem::path& file) {
  // Only regular files: opening a pipe or a device could block or never end.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  auto text = core::readFile(file, desktopFileLimit);
  if (!text) return std::nullopt;
  auto entry = parseDesktopEntry(*text);
  // A hidden entry counts as absent, whereas noDisplay is left for the caller to judge.
  if (!entry || entry->hidden) return std::nullopt;
  return entry;
}

// One argument of a desktop entry's Exec= key. The value is read in two
// steps: first as a string value, which undoes \\, \n, \t and \r; then as a
// command line, where a double-quoted argument takes \ " ` $ after a
// backslash, and "%%" is a literal percent sign rather than a field code. So
// a backslash is written as four, one of " ` $ after two, and a line break
// as "\n", so that it cannot end the line and start a key of its own.
std::string desktopExecArgument(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '\\':
        // Writes four backslashes: stringValue turns them into two, and the quoted branch of
        // desktopEntryArguments turns those into one.
        quoted += "\\\\\\\\";
        break;
      case '"':
      case '`':
      case '$':
        // A dollar sign becomes \\$ in the file, \$ after stringValue and $ after the command-line
        // step.
        quoted += "\\\\";
        quoted += c;
        break;
      case '%':
        quoted += "%%";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace ombrelith::platform
