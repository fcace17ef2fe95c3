#include "Startup/LinuxStartupSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <span>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"
#include "Platform/FolderEntries.h"
#include "Startup/StartupScanner.h"
#include "StartupTexts.h"

namespace ombrelith::startup {

namespace {

// Returns a view into the caller's text, so that text must outlive the result. A carriage return
// is cut only at the end, which lets files with CRLF line ends parse like the others.
std::string_view unitTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// File names, not paths, that end in the suffix; the dot belongs to the suffix. The comparison is
// case-sensitive.
std::vector<std::string> unitSortedNames(const std::filesystem::path& folder, std::string_view suffix) {
  std::vector<std::string> names;
  for (const auto& entry : platform::entriesOf(folder)) {
    auto name = entry.filename().string();
    if (name.ends_with(suffix)) names.push_back(std::move(name));
  }
  // Sorting makes the order of the items independent of the order in which the folder yields its
  // entries.
  std::ranges::sort(names);
  return names;
}

// Only the exact spellings "true" and "1" count, so a missing key and "True" are both false.
bool unitTrue(const std::optional<std::string>& value) { return value && (*value == "true" || *value == "1"); }

// A systemd time span in seconds ("90", "5min", "1h 30min", "2d"); nothing
// when a piece is not understood.
std::optional<std::int64_t> unitSeconds(std::string_view text) {
  // The first name that matches the start of the text wins, so a longer name must stand before any
  // name that is its prefix: with "m" ahead of "min", "5min" would leave "in" behind and fail.
  // Units below a second have factor 0, so they are accepted but add nothing.
  static constexpr std::pair<std::string_view, std::int64_t> units[] = {
      {"usec", 0},     {"ms", 0},       {"seconds", 1},    {"second", 1},    {"sec", 1},
      {"s", 1},        {"minutes", 60}, {"minute", 60},    {"min", 60},      {"m", 60},
      {"hours", 3600}, {"hour", 3600},  {"hr", 3600},      {"h", 3600},      {"days", 86400},
      {"day", 86400},  {"d", 86400},    {"weeks", 604800}, {"week", 604800}, {"w", 604800}};
  std::int64_t total = 0;
  text = unitTrim(text);
  if (text.empty()) return std::nullopt;
  // Each round takes one number and its unit. "1h 30min" adds 1 * 3600, then 30 * 60, and gives
  // 5400.
  while (!text.empty()) {
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Also reached when a unit is unknown: its letters stay in the text, and the next round finds
    // no number there. A number too large for 64 bits ends here as well.
    if (error != std::errc() || number < 0) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    text = unitTrim(text);
    // A number without a unit counts as seconds, so "90" is 90.
    std::int64_t factor = 1;
    for (const auto& [name, f] : units) {
      if (text.starts_with(name)) {
        factor = f;
        text.remove_prefix(name.size());
        break;
      }
    }
    // Large spans are held at the top of the range rather than wrapping.
    if (factor != 0 && number > (INT64_MAX - total) / factor) return INT64_MAX;
    total += number * factor;
    text = unitTrim(text);
  }
  return total;
}

// One field of a calendar event: free (nothing), or the values it names.
// Nothing at all when the field uses a form with no equivalent here.
using CalendarField = std::optional<std::vector<std::int64_t>>;

// The whole text must be a number: "5x" and an empty text give nothing. A minus sign is accepted
// here, so callers check the range.
std::optional<std::int64_t> calendarNumber(std::string_view text) {
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// "*", "5", "1,15", "1..5", "0/15", "*/15" within [low, high]; `names`
// spells weekdays (their index is the value).
std::optional<CalendarField> calendarField(std::string_view text, std::int64_t low, std::int64_t high,
                                           std::span<const std::string_view> names = {}) {
  // The result has two layers: an empty outer optional means the text was not understood, an empty
  // inner one that the field is free. This returns the second.
  if (text == "*") return CalendarField{};
  // Reads one weekday name or number. A name needs at least three letters and may be cut short, so
  // "mon" and "monday" both give 1. The comparison is case-sensitive, so the caller passes
  // lowercase text.
  auto value = [&](std::string_view word) -> std::optional<std::int64_t> {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (word.size() >= 3 && names[i].starts_with(word)) return static_cast<std::int64_t>(i);
    auto number = calendarNumber(word);
    if (!number || *number < low || *number > high) return std::nullopt;
    return number;
  };
  // A set sorts the values and drops repeats, so "5,1,5" becomes 1, 5 and no entry is made twice
  // later.
  std::set<std::int64_t> values;
  while (!text.empty()) {
    const auto comma = std::min(text.find(','), text.size());
    const std::string_view item = text.substr(0, comma);
    // Without a comma, comma equals the text's size; the limit keeps remove_prefix from going past
    // the end.
    text.remove_prefix(std::min(comma + 1, text.size()));
    if (const auto slash = item.find('/'); slash != std::string_view::npos) {
      const auto start = item.substr(0, slash) == "*" ? std::optional<std::int64_t>(low) : value(item.substr(0, slash));
      const auto step = calendarNumber(item.substr(slash + 1));
      // A step of 0 must be refused, because the loop below would never reach the high bound.
      if (!start || !step || *step <= 0) return std::nullopt;
      for (std::int64_t v = *start; v <= high; v += *step) values.insert(v);
      continue;
    }
    auto range = item.find("..");
    std::size_t skip = 2;
    // A single dash is a range only between weekdays, as in "mon-fri". In a date the dash
    // separates month and day, and the caller has already split there.
    if (range == std::string_view::npos && !names.empty()) {
      range = item.find('-');
      skip = 1;
    }
    if (range != std::string_view::npos) {
      const auto from = value(item.substr(0, range)), to = value(item.substr(range + skip));
      // A range that runs backwards is refused, not wrapped: "sat..sun" would go from 6 to 0.
      if (!from || !to || *from > *to) return std::nullopt;
      for (std::int64_t v = *from; v <= *to; ++v) values.insert(v);
      continue;
    }
    // An empty item, as in "1,,5", has no value and makes the whole field fail.
    const auto single = value(item);
    if (!single) return std::nullopt;
    values.insert(*single);
  }
  if (values.empty()) return std::nullopt;
  return CalendarField{std::vector<std::int64_t>(values.begin(), values.end())};
}

// The times a timer's OnCalendar= expression names, as calendar entries:
// the shorthands ("daily", "weekly"...) and the normal form
// "[weekdays] [[*-]month-day] [hour:minute[:second]]" with any year. Nothing
// for what has no faithful entry (a given year, a time zone, the last days of
// a month, every second), so the schedule is then told without times.
std::optional<std::vector<CalendarInterval>> systemdCalendar(std::string_view text) {
  // The position is the value that calendarField returns, so Sunday must stay first as 0.
  static constexpr std::string_view weekdays[] = {"sunday",   "monday", "tuesday", "wednesday",
                                                  "thursday", "friday", "saturday"};
  // Keys are lowercase because the text is lowered before the lookup. The expansions go through
  // the same parser as a written expression.
  static const std::map<std::string, std::string, std::less<>> shorthands = {{"minutely", "*-*-* *:*:00"},
                                                                             {"hourly", "*-*-* *:00:00"},
                                                                             {"daily", "*-*-* 00:00:00"},
                                                                             {"monthly", "*-*-01 00:00:00"},
                                                                             {"weekly", "Mon *-*-* 00:00:00"},
                                                                             {"yearly", "*-01-01 00:00:00"},
                                                                             {"annually", "*-01-01 00:00:00"},
                                                                             {"quarterly", "*-01,04,07,10-01 00:00:00"},
                                                                             {"semiannually", "*-01,07-01 00:00:00"}};
  auto lower = [](std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  // The words below are views into this string, so it must not change once they are cut. An
  // expansion is lowered too, since "Mon" would not match the lowercase weekday names.
  std::string lowered = lower(std::string(unitTrim(text)));
  if (auto shorthand = shorthands.find(lowered); shorthand != shorthands.end()) lowered = lower(shorthand->second);

  std::vector<std::string_view> words;
  for (std::string_view rest = lowered; !rest.empty();) {
    const auto space = std::min(rest.find_first_of(" \t"), rest.size());
    // Runs of blanks give empty pieces, which are dropped; so words[0][0] below always has a
    // character to read.
    if (space > 0) words.push_back(rest.substr(0, space));
    rest.remove_prefix(std::min(space + 1, rest.size()));
  }
  if (words.empty()) return std::nullopt;
  CalendarField weekday, month, day, hour, minute;
  std::size_t next = 0;
  // Only a word that begins with a letter can be the weekday field; a date or time begins with a
  // digit or "*".
  if (std::isalpha(static_cast<unsigned char>(words[0][0]))) {
    auto field = calendarField(words[0], 0, 7, weekdays);
    if (!field) return std::nullopt;
    weekday = std::move(*field);
    // Such a 7 comes from a range that ends in a number: "mon..7" gives 1 to 7, and the last
    // becomes 0.
    if (weekday) std::ranges::replace(*weekday, 7, 0);  // 7 is Sunday too
    ++next;
  }
  // The colon tells a time from a date. Without one, the word is split at its dashes into month
  // and day, with an optional year in front.
  if (next < words.size() && words[next].find(':') == std::string_view::npos) {
    std::vector<std::string_view> parts;
    for (std::string_view rest = words[next];;) {
      const auto dash = rest.find('-');
      parts.push_back(rest.substr(0, dash));
      // This has to come before remove_prefix: npos + 1 is 0, so the loop would cut nothing and go
      // on forever.
      if (dash == std::string_view::npos) break;
      rest.remove_prefix(dash + 1);
    }
    // "*-12-25" gives three parts and loses the first; "12-25" gives two and is used as it stands.
    if (parts.size() == 3) {
      if (parts[0] != "*") return std::nullopt;  // a given year happens once
      parts.erase(parts.begin());
    }
    if (parts.size() != 2) return std::nullopt;
    auto m = calendarField(parts[0], 1, 12), d = calendarField(parts[1], 1, 31);
    if (!m || !d) return std::nullopt;
    month = std::move(*m);
    day = std::move(*d);
    ++next;
  }
  if (next < words.size()) {
    std::vector<std::string_view> parts;
    for (std::string_view rest = words[next];;) {
      const auto colon = rest.find(':');
      parts.push_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
    auto h = calendarField(parts[0], 0, 23), mi = calendarField(parts[1], 0, 59);
    if (!h || !mi) return std::nullopt;
    // The second within the minute is below what the schedule tells; every
    // second is not a schedule of minutes.
    if (parts.size() == 3 && (parts[2] == "*" || !calendarField(parts[2], 0, 59))) return std::nullopt;
    hour = std::move(*h);
    minute = std::move(*mi);
    ++next;
  } else {
    // An expression that names no time means midnight. Leaving the fields free would mean every
    // hour and every minute.
    hour = std::vector<std::int64_t>{0};
    minute = std::vector<std::int64_t>{0};
  }
  if (next != words.size()) return std::nullopt;  // a time zone, or more than one date or time

  // One entry for each combination of the named values.
  constexpr std::size_t mostEntries = 64;
  // Starts with one entry whose units are all unset; each named field multiplies the list.
  // "mon..fri 08,20:00" gives 5 weekdays * 2 hours * 1 minute = 10 entries.
  std::vector<CalendarInterval> entries{CalendarInterval{}};
  // Replaces each entry by one copy per value of the field, and returns false once the list passes
  // the limit. A free field leaves its unit unset and the list as it is.
  auto spread = [&](const CalendarField& field, std::optional<std::int64_t> CalendarInterval::*unit) {
    if (!field) return true;
    std::vector<CalendarInterval> spread;
    for (const auto& entry : entries)
      for (const auto v : *field) {
        spread.push_back(entry);
        spread.back().*unit = v;
      }
    entries = std::move(spread);
    return entries.size() <= mostEntries;
  };
  // The first false stops the chain, so a list already over the limit is never multiplied again.
  // "8..17:0/5" makes 10 hours * 12 minutes = 120 entries and is therefore told as nothing.
  if (!spread(month, &CalendarInterval::month) || !spread(day, &CalendarInterval::day) ||
      !spread(weekday, &CalendarInterval::weekday) || !spread(hour, &CalendarInterval::hour) ||
      !spread(minute, &CalendarInterval::minute))
    return std::nullopt;
  return entries;
}

// A folder of units with the location and kind given to the items found in it. items() copies one
// and changes the location for shipped units.
struct UnitPlace {
  std::filesystem::path folder;
  StartupLocation location;
  StartupKind kind;
};

}  // namespace

// Keeps the values of a repeated key in file order, and a group that appears twice is merged into
// one. Lines before the first group header, and lines without "=", are ignored.
KeyFile KeyFile::parse(std::string_view text) {
  KeyFile out;
  std::map<std::string, std::vector<std::string>>* group = nullptr;
  std::string continued;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    std::string_view line = unitTrim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    // Comments are recognised only at the start of a line; a "#" or ";" within a value belongs to
    // the value.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      group = &out.groups[std::string(line.substr(1, line.size() - 2))];
      continue;
    }
    if (!group) continue;
    // The first "=" separates, so a value may contain others, as in "Exec=env A=1 prog".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = unitTrim(line.substr(0, equals));
    // Keys with a bracket are translations such as "Name[de]"; without them, "Name" is the
    // untranslated text. An empty value is kept, because an empty OnCalendar= has a meaning of its
    // own in unitItem.
    if (key.empty() || key.find('[') != std::string_view::npos) continue;
    (*group)[std::string(key)].emplace_back(unitTrim(line.substr(equals + 1)));
  }
  return out;
}

// Takes the first value of a repeated key. A key that is present but empty gives an empty string,
// not nothing, so a caller can test for mere presence.
std::optional<std::string> KeyFile::value(std::string_view group, std::string_view key) const {
  auto values = this->values(group, key);
  if (values.empty()) return std::nullopt;
  return values.front();
}

// A missing group and a missing key both give an empty list.
std::vector<std::string> KeyFile::values(std::string_view group, std::string_view key) const {
  auto g = groups.find(std::string(group));
  if (g == groups.end()) return {};
  auto k = g->second.find(std::string(key));
  if (k == g->second.end()) return {};
  return k->second;
}

// Splits at blanks outside double quotes and removes the quotes: `"/opt/my app/run" -x` gives two
// words. The first word is the program, the rest are its arguments.
std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  // inWord is kept apart from the word's text so that a pair of quotes with nothing between them
  // still yields an empty word.
  bool inWord = false, quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // The character after a backslash is taken literally, also within quotes, so an escaped quote
    // or blank neither toggles quoting nor ends the word.
    if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      inWord = true;
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has no defined content, so it is cleared before the next word is
      // collected.
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  // Field codes stand for files the launcher passes; at login there are none.
  std::erase_if(words, [](const std::string& w) { return w.size() == 2 && w[0] == '%'; });
  // systemd allows marks before the program in ExecStart=, so "-/usr/bin/foo" becomes
  // "/usr/bin/foo". A first word made of marks alone becomes empty, which the callers treat as no
  // program.
  if (!words.empty()) {
    auto& first = words.front();
    const auto start = first.find_first_not_of("-@:+!");
    first = start == std::string::npos ? std::string() : first.substr(start);
  }
  return words;
}

// Within each vendor list the order counts: items() takes a shipped unit from the first folder
// that has it.
LinuxStartupSource::Folders LinuxStartupSource::Folders::standard() {
  Folders f;
  f.home = core::homeDirectory();
  const auto config = core::configDirectory().parent_path();  // $XDG_CONFIG_HOME
  f.userAutostart = config / "autostart";
  f.systemAutostart = {"/etc/xdg/autostart"};
  f.userUnits = config / "systemd/user";
  f.adminUserUnits = "/etc/systemd/user";
  f.adminSystemUnits = "/etc/systemd/system";
  f.vendorUserUnits = {"/usr/lib/systemd/user", "/lib/systemd/user"};
  f.vendorSystemUnits = {"/usr/lib/systemd/system", "/lib/systemd/system"};
  return f;
}

// The function may be empty; items() then works with an empty set of running programs.
LinuxStartupSource::LinuxStartupSource(Folders folders, std::function<std::set<std::string>()> runningExecutables)
    : folders_(std::move(folders)), runningExecutables_(std::move(runningExecutables)) {}

std::optional<StartupItem> LinuxStartupSource::autostartItem(const std::filesystem::path& file, std::string_view text,
                                                             StartupLocation location,
                                                             const StartupEnvironment& environment) {
  const KeyFile keys = KeyFile::parse(text);
  if (!keys.groups.contains("Desktop Entry")) return std::nullopt;
  constexpr std::string_view group = "Desktop Entry";
  // Our own stand-in for a parked entry is represented by the parked file.
  if (keys.value(group, AutostartToggle::markerKey)) return std::nullopt;
  StartupItem item;
  item.id = file.string();
  item.label = withoutExtension(file.filename().string());
  item.name = keys.value(group, "Name").value_or(item.label);
  item.kind = StartupKind::loginItem;
  item.location = location;
  item.plistPath = file.string();
  item.schedule = StartupSchedule::atLoad();
  const auto words = splitCommandLine(keys.value(group, "Exec").value_or(""));
  std::optional<std::string> named;
  // Stays unset when Exec= is missing or blank. The item is still listed then, without a program
  // or arguments.
  if (!words.empty() && isNonBlank(words.front())) named = words.front();
  if (named) {
    item.executablePath = StartupResolution::resolveProgram(*named, environment.exists);
    // Two more folders are tried when the first lookup finds nothing. The exists function may be
    // empty, so it is tested before each call.
    if (!item.executablePath)
      for (auto folder : {"/usr/local/bin/", "/usr/games/"})
        if (environment.exists && environment.exists(folder + *named)) item.executablePath = folder + *named;
    item.arguments.assign(words.begin() + 1, words.end());
  }
  const auto script = StartupResolution::scriptPath(item.executablePath, item.arguments);
  item.owner = StartupResolution::owner(std::nullopt, item.label, item.executablePath, std::nullopt, environment.apps,
                                        environment.appAt);
  item.flags = StartupResolution::flags(named, item.executablePath, script, environment.home, environment.exists);
  // The app's own entries start the program wherever it was installed or
  // built, so that place is never unusual.
  if (const auto name = file.filename().string();
      name == "app.ombrelith.Ombrelith.desktop" || name == "app.ombrelith.OmbrelithWidgets.desktop")
    std::erase_if(item.flags, [](const StartupFlag& f) { return f.kind == StartupFlag::Kind::unusualLocation; });
  // The folder decides before the file's own keys do: a parked entry counts as disabled by the
  // toggle even if it also says Hidden=true.
  if (location == StartupLocation::disabledByOmbrelith)
    item.state = StartupState::disabledByOmbrelith;
  else if (unitTrue(keys.value(group, "Hidden")) || keys.value(group, "X-GNOME-Autostart-enabled") == "false")
    item.state = StartupState::disabledInPlist;
  else
    item.state = StartupState::on;
  item.isRunning = StartupScanner::isRunning(item.executablePath, script, environment);
  return item;
}

namespace {

// A unit file that is a link to a unit of another name: the alias that
// enabling a unit with "Alias=" makes (dbus-org.freedesktop.timesync1.service
// for systemd-timesyncd.service). It is that unit, not an item of its own.
std::optional<std::string> unitAliasOf(const std::filesystem::path& file) {
  // Reading the link fails for a regular file, which is therefore no alias. A link to /dev/null is
  // a mask, and a link to a unit of the same name is that unit itself, so neither counts.
  std::error_code error;
  const auto target = std::filesystem::read_symlink(file, error);
  if (error || target == "/dev/null") return std::nullopt;
  auto name = target.filename().string();
  if (name == file.filename().string() || !name.ends_with(".service")) return std::nullopt;
  return name;
}

// The names of the units enabled under a folder: every link in one of its
// "*.wants" or "*.requires" folders.
std::set<std::string> unitEnabledNames(const std::filesystem::path& folder) {
  // The link's own name is collected, not its target. Names of other unit types come along too,
  // and items() filters them when it looks for shipped services.
  std::set<std::string> names;
  for (const auto& entry : platform::entriesOf(folder)) {
    const auto name = entry.filename().string();
    if (!name.ends_with(".wants") && !name.ends_with(".requires")) continue;
    for (const auto& link : platform::entriesOf(entry)) names.insert(link.filename().string());
  }
  return names;
}

// Gathers what unitItem needs from the disk: whether the unit is masked, and the text of the timer
// beside it. "backup.service" is paired with "backup.timer" in the same folder.
StartupItem unitItemOnDisk(const std::filesystem::path& file, const std::optional<std::string>& text,
                           const UnitPlace& place, bool enabled, const StartupEnvironment& environment) {
  // The buffer only has to tell "/dev/null" from everything else: a longer target is cut at 15
  // characters and cannot match. readlink adds no terminator, so the comparison uses the returned
  // length, which is -1 for a regular file.
  char target[16] = {};
  const ssize_t length = ::readlink(file.c_str(), target, sizeof target - 1);
  const bool masked = length > 0 && std::string_view(target, static_cast<std::size_t>(length)) == "/dev/null";
  const auto timerFile = file.parent_path() / (withoutExtension(file.filename().string()) + ".timer");
  return LinuxStartupSource::unitItem(file, text, readStartupFile(timerFile), masked, place.location, place.kind,
                                      enabled, environment);
}

}  // namespace

// Works only on the texts and flags passed in, apart from what the environment's functions look
// up. The label keeps the file name with its extension; the name loses it and gives way to a
// Description= that is not blank.
StartupItem LinuxStartupSource::unitItem(const std::filesystem::path& file, const std::optional<std::string>& text,
                                         const std::optional<std::string>& timerText, bool masked,
                                         StartupLocation location, StartupKind kind, bool enabled,
                                         const StartupEnvironment& environment) {
  StartupItem item;
  item.id = file.string();
  item.label = file.filename().string();
  item.name = withoutExtension(item.label);
  item.kind = kind;
  item.location = location;
  item.plistPath = file.string();
  // A mask is also a unit without usable text, but an intended one, so only an unreadable unit
  // that is not masked is reported as broken.
  if (!text && !masked) {
    item.schedule = StartupSchedule::onDemand();
    item.owner = StartupOwner::unknown();
    item.flags = {{StartupFlag::Kind::broken, startupText("Its unit file can't be read, so systemd can't load it.")}};
    return item;
  }
  const KeyFile keys = KeyFile::parse(text.value_or(""));
  if (auto description = keys.value("Unit", "Description"); description && isNonBlank(*description))
    item.name = *description;
  const auto words = splitCommandLine(keys.value("Service", "ExecStart").value_or(""));
  std::optional<std::string> named;
  if (!words.empty() && isNonBlank(words.front())) named = words.front();
  if (named) {
    item.executablePath = StartupResolution::resolveProgram(*named, environment.exists);
    item.arguments.assign(words.begin() + 1, words.end());
  }
  const auto script = StartupResolution::scriptPath(item.executablePath, item.arguments);

  const auto restart = keys.value("Service", "Restart").value_or("no");
  // Either key means that the unit is meant to be enabled by a link. This decides the schedule
  // when nothing stronger does, and whether a missing link matters for the state.
  const bool wanted = !keys.values("Install", "WantedBy").empty() || !keys.values("Install", "RequiredBy").empty();
  std::optional<StartupSchedule> timer;
  if (timerText) {
    const KeyFile timerKeys = KeyFile::parse(*timerText);
    std::optional<std::int64_t> every;
    // When both keys are present, the later one in this list replaces the first.
    for (auto key : {"OnUnitActiveSec", "OnUnitInactiveSec"})
      if (auto v = timerKeys.value("Timer", key)) every = unitSeconds(*v);
    const bool atBoot = timerKeys.value("Timer", "OnBootSec") || timerKeys.value("Timer", "OnStartupSec");
    // A repeating interval goes before calendar times. A span below one second adds up to 0 and is
    // passed over here, as is one that unitSeconds could not read.
    if (every && *every > 0)
      timer = StartupSchedule::interval(*every, atBoot);
    else if (const auto expressions = timerKeys.values("Timer", "OnCalendar"); !expressions.empty()) {
      // Every expression adds its times; an empty one clears those before.
      // One that cannot be told leaves the schedule without times.
      std::optional<std::vector<CalendarInterval>> entries{std::in_place};
      // For "daily", then an empty value, then "hourly", the list is filled, cleared and filled
      // again, so only minute 0 of each hour is left.
      for (const auto& expression : expressions) {
        if (expression.empty()) {
          if (entries) entries->clear();
          continue;
        }
        auto times = systemdCalendar(expression);
        // The reset must come first: it makes the next condition false, so times is never read
        // when it holds nothing.
        if (!times) entries.reset();
        if (entries) entries->insert(entries->end(), times->begin(), times->end());
      }
      // If all times were cleared and nothing starts at boot, no timer is set, and the unit is
      // judged as if it had none.
      if (!entries || !entries->empty() || atBoot)
        timer = StartupSchedule::calendar(entries.value_or(std::vector<CalendarInterval>{}), atBoot);
    }
  }
  // Restart= is tested before the timer, so a unit with both is shown as kept running. Without
  // either, a unit meant to be enabled starts at load and any other on demand.
  if (restart == "always")
    item.schedule = StartupSchedule::alwaysRunning(false);
  else if (restart != "no")
    item.schedule = StartupSchedule::alwaysRunning(true);
  else if (timer)
    item.schedule = *timer;
  else
    item.schedule = wanted ? StartupSchedule::atLoad() : StartupSchedule::onDemand();

  item.owner = StartupResolution::owner(std::nullopt, withoutExtension(item.label), item.executablePath, std::nullopt,
                                        environment.apps, environment.appAt);
  // A mask goes before everything else. A unit with WantedBy= or RequiredBy= is on only if it was
  // found enabled; without the link it is shown as not registered.
  if (masked) {
    item.state = StartupState::disabledInPlist;
  } else if (wanted) {
    item.state = enabled ? StartupState::on : StartupState::notRegistered;
  } else {
    item.state = StartupState::on;  // static: started when something asks for it
  }
  // A masked unit has no ExecStart= to check, so flags about its program would say nothing.
  if (!masked)
    item.flags = StartupResolution::flags(named, item.executablePath, script, environment.home, environment.exists);
  item.isRunning = StartupScanner::isRunning(item.executablePath, script, environment);
  return item;
}

// Lists autostart entries first, then units. All items share one environment, so their running
// state comes from the same moment.
std::vector<StartupItem> LinuxStartupSource::items() const {
  // Calling an empty std::function throws, hence the test before the call.
  const auto env = LaunchdStartupSource::environment(
      folders_.home.string(), {}, runningExecutables_ ? runningExecutables_() : std::set<std::string>{});
  std::vector<StartupItem> out;

  // Autostart: a user entry hides a system entry of the same name.
  std::set<std::string> userNames;
  const AutostartToggle toggle(folders_.userAutostart);
  for (const auto& [folder, location] : {std::pair{folders_.userAutostart, StartupLocation::userLaunchAgents},
                                         std::pair{toggle.disabledDirectory(), StartupLocation::disabledByOmbrelith}}) {
    for (const auto& name : unitSortedNames(folder, ".desktop")) {
      userNames.insert(name);
      if (auto text = readStartupFile(folder / name))
        if (auto item = autostartItem(folder / name, *text, location, env)) out.push_back(std::move(*item));
    }
  }
  for (const auto& folder : folders_.systemAutostart)
    for (const auto& name : unitSortedNames(folder, ".desktop")) {
      // The insert also records the name, so with several system folders the first one that has an
      // entry wins.
      if (!userNames.insert(name).second) continue;
      if (auto text = readStartupFile(folder / name))
        if (auto item = autostartItem(folder / name, *text, StartupLocation::launchAgents, env))
          out.push_back(std::move(*item));
    }

  // Units: the user's and the administrator's own files, then the shipped
  // units that one of those folders enables.
  const UnitPlace places[] = {{folders_.userUnits, StartupLocation::userLaunchAgents, StartupKind::agent},
                              {folders_.adminUserUnits, StartupLocation::launchAgents, StartupKind::agent},
                              {folders_.adminSystemUnits, StartupLocation::launchDaemons, StartupKind::daemon}};
  // Each folder goes through three steps: find what is enabled, list the folder's own units, then
  // look up the enabled names that remain among the shipped units.
  for (const auto& place : places) {
    auto enabled = unitEnabledNames(place.folder);
    const auto names = unitSortedNames(place.folder, ".service");
    // An alias is only there while its unit is enabled.
    std::set<std::string> aliases;
    // This pass must finish before any unit is listed, since an alias may sort before or after its
    // unit. With dbus-org.freedesktop.timesync1.service linked to systemd-timesyncd.service, the
    // first name is dropped and the second counts as enabled.
    for (const auto& name : names)
      if (const auto unit = unitAliasOf(place.folder / name)) {
        aliases.insert(name);
        enabled.insert(*unit);
      }
    std::set<std::string> listed;
    for (const auto& name : names) {
      if (aliases.contains(name)) continue;
      listed.insert(name);
      out.push_back(unitItemOnDisk(place.folder / name, readStartupFile(place.folder / name), place,
                                   enabled.contains(name), env));
    }
    const auto& vendor = place.kind == StartupKind::daemon ? folders_.vendorSystemUnits : folders_.vendorUserUnits;
    for (const auto& name : enabled) {
      if (!name.ends_with(".service") || listed.contains(name) || name.find('@') != std::string::npos) continue;
      for (const auto& folder : vendor) {
        const auto file = folder / name;
        struct stat status {};
        // stat follows links, so a link whose target is gone is passed over and the next vendor
        // folder is tried.
        if (::stat(file.c_str(), &status) != 0) continue;
        listed.insert(name);
        UnitPlace shipped = place;
        // A shipped unit is not the user's own file, so it cannot be
        // switched by moving it.
        if (shipped.location == StartupLocation::userLaunchAgents) shipped.location = StartupLocation::launchAgents;
        // Enabled is true without a further test, because the name came from the enabled set. The
        // break then keeps a second vendor folder from adding the same unit again.
        out.push_back(unitItemOnDisk(file, readStartupFile(file), shipped, true, env));
        break;
      }
    }
  }
  return out;
}

// Counts the service units in the vendor folders, enabled or not. The key joins the folder's last
// name with the unit's: foo.service under /usr/lib/systemd/user and /lib/systemd/user counts once,
// but once more if a "system" folder has it too.
int LinuxStartupSource::macOSItemCount() const {
  std::set<std::string> names;
  for (const auto* list : {&folders_.vendorUserUnits, &folders_.vendorSystemUnits})
    for (const auto& folder : *list)
      for (const auto& name : unitSortedNames(folder, ".service")) names.insert(folder.filename().string() + name);
  return static_cast<int>(names.size());
}

// ---- Autostart toggle ---------------------------------------------------------

AutostartToggle::AutostartToggle(std::filesystem::path userAutostart)
    : folder_(standardizedStartupPath(userAutostart.string())) {}

// A sibling of the autostart folder, not a folder inside it, so the desktop does not read parked
// entries at login.
std::filesystem::path AutostartToggle::disabledDirectory() const {
  return std::filesystem::path(withoutLastComponent(folder_.string())) / std::string(disabledFolderName);
}

std::expected<void, ToggleError> AutostartToggle::disable(const StartupItem& item) const {
  if (item.location != StartupLocation::userLaunchAgents || !item.plistPath || !item.plistPath->ends_with(".desktop"))
    return std::unexpected(ToggleError{ToggleError::Kind::notInFolder, item.name});
  // Has to be read before the move, since nothing is left at this path afterwards.
  auto original = readStartupFile(*item.plistPath);
  auto parked = moveStartupFile(*item.plistPath, folder_, disabledDirectory(), "desktop");
  if (!parked) return std::unexpected(parked.error());
  // The stand-in keeps the entry's own lines so the desktop still knows the
  // name it hides; Hidden=true tells it to treat the entry as deleted.
  std::string copy;
  const KeyFile keys = KeyFile::parse(original.value_or(""));
  // The marker is the line that autostartItem and enable() look for. The label fills in when the
  // original has no Name= or could not be read.
  copy = "[Desktop Entry]\nType=Application\nName=" + keys.value("Desktop Entry", "Name").value_or(item.label) +
         "\nHidden=true\n" + std::string(markerKey) + "=true\n";
  // O_EXCL makes the call fail if the name is taken again, so a file created after the move is
  // never overwritten.
  const int fd = ::open(item.plistPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    // A file that appeared meanwhile is the user's; leave it and say so.
    const int error = errno;
    if (error == EEXIST)
      return std::unexpected(ToggleError{ToggleError::Kind::alreadyExists, lastComponent(*item.plistPath)});
    return std::unexpected(ToggleError{ToggleError::Kind::moveFailed, std::strerror(error)});
  }
  const bool written = ::write(fd, copy.data(), copy.size()) == static_cast<ssize_t>(copy.size());
  ::close(fd);
  // A short write counts as a failure too, and it sets no errno, so a general I/O error is
  // reported.
  if (!written) return std::unexpected(ToggleError{ToggleError::Kind::moveFailed, std::strerror(EIO)});
  return {};
}

std::expected<void, ToggleError> AutostartToggle::enable(const StartupItem& item) const {
  if (item.location != StartupLocation::disabledByOmbrelith || !item.plistPath)
    return std::unexpected(ToggleError{ToggleError::Kind::notInFolder, item.name});
  const std::string name = lastComponent(*item.plistPath);
  const auto standIn = folder_ / name;
  // Only our own stand-in is removed; any other file there is the user's.
  if (auto text = readStartupFile(standIn)) {
    // The presence of the marker is enough; its value is not looked at.
    if (!KeyFile::parse(*text).value("Desktop Entry", markerKey))
      return std::unexpected(ToggleError{ToggleError::Kind::alreadyExists, name});
    if (::unlink(standIn.c_str()) != 0 && errno != ENOENT)
      return std::unexpected(ToggleError{ToggleError::Kind::moveFailed, std::strerror(errno)});
  }
  auto moved = moveStartupFile(*item.plistPath, disabledDirectory(), folder_, "desktop");
  if (!moved) return std::unexpected(moved.error());
  return {};
}

}  // namespace ombrelith::startup
