#pragma once

// Applications' desktop entries: the "<desktop id>.desktop" files in the
// "applications" folder of each XDG data folder, which give an app its name
// and icon. An entry in an earlier folder hides one of the same id in a later
// folder, and an entry marked Hidden hides the id altogether.

#include <filesystem>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrelith::platform {

// The keys of the [Desktop Entry] group that name and show an app.
struct DesktopEntry {
  std::optional<std::string> name;  // Name, unlocalized, escapes undone
  std::optional<std::string> icon;  // Icon: a theme icon name or an absolute file path
  bool noDisplay = false;           // NoDisplay: not shown in menus (helpers, background parts)
  bool hidden = false;              // Hidden: the entry counts as deleted
  std::optional<std::string> exec;  // Exec: the command line that starts the app, escapes undone
  bool terminal = false;            // Terminal: the program runs inside a terminal emulator
  std::optional<std::string> startupWMClass;  // StartupWMClass: the class its windows carry

  friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// The [Desktop Entry] group of a desktop file's text; absent when the text has
// no such group. Text that is not UTF-8 is repaired (U+FFFD), an unknown or
// repeated key is ignored (the first one counts), a Boolean other than "true"
// is false.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text);

// The XDG data folders, most important first: $XDG_DATA_HOME (default
// <home>/.local/share), then each folder of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share). Unset, empty and relative values are ignored,
// as the base-directory rules ask.
std::vector<std::filesystem::path> dataFolders(const char* dataHome, const char* dataDirs,
                                               const std::filesystem::path& home);

// The same from this process's environment ($HOME for the home folder).
std::vector<std::filesystem::path> dataFoldersFromEnvironment();

// The desktop file of an id: the first <folder>/applications/<id>.desktop that
// exists as a regular file, in folder order; absent when none does or the id
// cannot name a file.
std::optional<std::filesystem::path> findDesktopFile(std::string_view desktopID,
                                                     std::span<const std::filesystem::path> folders);

// Every desktop file of the folders' applications folders, one per id: an id
// in an earlier folder hides the same id in later ones; within a folder in
// name order. Unreadable folders count as empty.
std::vector<std::filesystem::path> desktopFilesByID(std::span<const std::filesystem::path> folders);

// The program an Exec command line starts: its first word, quotes undone,
// after an "env" and its NAME=value words. Absent for an empty line, and for
// one that starts a launcher, a wrapper or an interpreter (a shell, flatpak,
// nice, python...), which names no app of its own.
std::optional<std::string> desktopEntryProgram(std::string_view exec);

// An Exec line as arguments: quoted words kept whole, a backslash inside
// quotes keeping the next character, field codes ("%f", "%U"...) left out and
// "%%" read as "%". Empty for a line with no words; at most 64 words.
std::vector<std::string> desktopEntryArguments(std::string_view exec);

// `text` as one double-quoted argument of an Exec= key, escaped for both
// readings of the value (a string value, then a command line), so that no
// character of it, a line break included, can change the command or start a
// key of its own.
std::string desktopExecArgument(std::string_view text);

// Whether a process's executable is the program an entry starts: the same
// path for an absolute program; for a bare name, that name in one of the
// system's program folders (/usr/bin, /bin, /usr/local/bin...).
bool isDesktopEntryProgram(std::string_view program, std::string_view executablePath);

// The desktop file of the app whose window carries this WM_CLASS (instance
// and class name), for processes that run in no app unit: the entry whose
// StartupWMClass is the class or the instance, else the entry whose id is
// one of them (letter case aside), as taskbars match windows to apps. Ids in
// earlier folders hide those in later ones; Hidden entries count as gone.
// Absent when no entry matches or both names are empty.
std::optional<std::filesystem::path> findDesktopFileOfWindowClass(std::string_view instance, std::string_view className,
                                                                  std::span<const std::filesystem::path> folders);

// The desktop file a process was started from, as GLib's launcher notes it
// in the environment of the process it starts (GIO_LAUNCHED_DESKTOP_FILE,
// with GIO_LAUNCHED_DESKTOP_FILE_PID naming that process): absent unless
// the noted pid is `pid`, since a program started later from the app (a
// shell in a terminal) inherits the same note. `environText` is a
// /proc/<pid>/environ text: entries separated by zero bytes.
std::optional<std::filesystem::path> launchedDesktopFile(std::string_view environText, std::int32_t pid);

// A desktop file read and parsed; absent when it is not a regular file,
// cannot be read, is not a desktop entry, or is marked Hidden.
std::optional<DesktopEntry> readDesktopEntry(const std::filesystem::path& file);

}  // namespace ombrelith::platform
