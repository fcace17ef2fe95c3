/*
 * Works out which languages a project uses from the file names in its folders, and which runtime
 * version it asks for from the contents of a few of those files. inspect() drives it: languages()
 * judges each folder by names alone, then runtimeVersion() tries a ranked list of sources per
 * language until one answers. Small text readers pick a raw value out of a file, and answer()
 * passes it through cleanVersion(), so a value that does not look like a version counts as no
 * answer and the next source gets its turn. The readers return views into the file's text, which
 * has to stay alive until answer() has copied the value.
 */
#include "Core/Developer/ProjectMarkers.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>

#include "Core/Foundation/Localized.h"
#include "Core/Foundation/TextCompare.h"
#include "Core/Foundation/UnicodeText.h"
#include "Utf8Scalars.h"

namespace ombrelith::core {

// Language names are returned as they are; the C family's title contains an ordinary word, so it
// leaves the switch and goes through localized().
std::string title(ProjectLanguage language) {
  switch (language) {
    case ProjectLanguage::swift:
      return "Swift";
    case ProjectLanguage::objectiveC:
      return "Objective-C";
    case ProjectLanguage::rust:
      return "Rust";
    case ProjectLanguage::go:
      return "Go";
    case ProjectLanguage::typeScript:
      return "TypeScript";
    case ProjectLanguage::javaScript:
      return "JavaScript";
    case ProjectLanguage::python:
      return "Python";
    case ProjectLanguage::ruby:
      return "Ruby";
    case ProjectLanguage::java:
      return "Java";
    case ProjectLanguage::kotlin:
      return "Kotlin";
    case ProjectLanguage::elixir:
      return "Elixir";
    case ProjectLanguage::dart:
      return "Dart";
    case ProjectLanguage::zig:
      return "Zig";
    case ProjectLanguage::php:
      return "PHP";
    case ProjectLanguage::cAndCPP:
      break;
  }
  // Build times: the tool family
  return localized("C and C++");
}

namespace {

using L = ProjectLanguage;

// ---- Unicode scalars of UTF-8 text ----------------------------------------

using utf8::scalarAt;
using utf8::scalarBefore;

// Covers tab and the Unicode space separators, no-break space among them, but not line breaks. The
// sign check keeps the negative value that marks undecodable bytes away from ICU.
bool isWhite(UChar32 c) { return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

// The same set that linesOf() recognises in its encoded form; a break added here has to be added
// there as well.
bool isLineBreak(UChar32 c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Trims by whole scalars, not bytes, so a multi-byte space goes as a unit and no character is
// split. Bytes that do not decode stop the trimming and stay in the result, which is a view into
// s.
template <class Pred>
std::string_view trimmed(std::string_view s, Pred pred) {
  std::size_t begin = 0, end = s.size();
  while (begin < end) {
    auto [c, n] = scalarAt(s, begin);
    if (c < 0 || !pred(c)) break;
    begin += n;
  }
  while (end > begin) {
    auto [c, n] = scalarBefore(s, end);
    if (c < 0 || !pred(c)) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

std::string_view trimWhite(std::string_view s) { return trimmed(s, isWhite); }

// Works on bytes, so chars should hold ASCII only. Once one byte outside the set is found, the
// search from the end must succeed too, and the length cannot wrap.
std::string_view trimChars(std::string_view s, std::string_view chars) {
  const auto begin = s.find_first_not_of(chars);
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(chars) - begin + 1);
}

// The lines of a text: split at every line break, empty pieces dropped, each
// trimmed of white space (so a line of spaces stays, as an empty line).
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0, i = 0;
  // Drops empty pieces, which also takes care of CR LF: the CR ends the line, and the LF then
  // finds start equal to end and adds nothing.
  auto cut = [&](std::size_t end) {
    if (end > start) out.push_back(trimWhite(text.substr(start, end - start)));
  };
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t breakLength = 0;
    // Matches the encoded bytes directly: the ASCII breaks take one byte, U+0085 is C2 85, and
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9. The length tests keep a sequence cut off at the
    // end of the text from being read past it.
    if (b == 0x0A || b == 0x0B || b == 0x0C || b == 0x0D)
      breakLength = 1;
    else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
      breakLength = 2;
    else if (b == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
             (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
      breakLength = 3;
    if (breakLength) {
      cut(i);
      i += breakLength;
      start = i;
    } else {
      ++i;
    }
  }
  cut(text.size());
  return out;
}

// ---- Readings ---------------------------------------------------------------

std::optional<std::string_view> firstValueLine(std::string_view text) {
  // Comment lines and lines of mere spaces are passed over, and a trailing comment is cut off:
  // "3.12 # pinned" gives "3.12". Without a '#', find() returns npos and substr() keeps the whole
  // line.
  for (auto line : linesOf(text)) {
    if (line.empty() || line.front() == '#') continue;
    return trimWhite(line.substr(0, line.find('#')));
  }
  return std::nullopt;
}

// K, optional spaces or tabs, "=", then a quoted value; empty values and
// lines of another shape are passed over.
std::optional<std::string_view> quotedKeyValue(std::string_view text, std::string_view key) {
  for (auto line : linesOf(text)) {
    // A longer key that starts the same way passes this test but fails the one for '=' below: for
    // "channel", the line "channels = ..." leaves "s = ...".
    if (!line.starts_with(key)) continue;
    auto rest = line.substr(key.size());
    // find_first_not_of() returns npos when nothing but blanks is left; min() turns that into the
    // full length, which remove_prefix() needs.
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    if (rest.empty() || rest.front() != '=') continue;
    rest = trimWhite(rest.substr(1));
    if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) continue;
    const char quote = rest.front();
    rest.remove_prefix(1);
    // The value ends at the same kind of quote that opened it, so the other kind may appear
    // inside. With no closing quote it runs to the end of the line.
    auto value = rest.substr(0, rest.find(quote));
    if (value.empty()) continue;
    return value;
  }
  return std::nullopt;
}

// The first quoted text on a line that begins with the prefix.
std::optional<std::string_view> quotedAfterPrefix(std::string_view text, std::string_view prefix) {
  for (auto line : linesOf(text)) {
    if (!line.starts_with(prefix)) continue;
    auto rest = line.substr(prefix.size());
    const auto q = rest.find_first_of("\"'");
    // A matching line without a quote does not end the search, but the first one with a quote
    // does, even if the text between the quotes is empty.
    if (q == std::string_view::npos) continue;
    const char quote = rest[q];
    rest.remove_prefix(q + 1);
    return rest.substr(0, rest.find(quote));
  }
  return std::nullopt;
}

// Accepts no space before the '=': "java=21.0.2-tem" gives "21.0.2-tem", while "java = 21" is
// passed over.
std::optional<std::string_view> keyAssignment(std::string_view text, std::string_view key) {
  for (auto line : linesOf(text))
    if (line.starts_with(key) && line.substr(key.size()).starts_with('=')) return line.substr(key.size() + 1);
  return std::nullopt;
}


// Looks two levels down, as in {"engines": {"node": ">=18"}}, and checks the type at each, so a
// file of another shape gives nullopt and no exception. The result is a copy because the parsed
// object belongs to the caller.
std::optional<std::string> jsonString(const nlohmann::json& object, const char* member, const char* key) {
  auto outer = object.find(member);
  if (outer == object.end() || !outer->is_object()) return std::nullopt;
  auto inner = outer->find(key);
  if (inner == outer->end() || !inner->is_string()) return std::nullopt;
  return inner->get<std::string>();
}

// With exceptions off, malformed JSON comes back as a discarded value. A valid document whose top
// level is an array or a plain value is refused too, so callers can look up members directly.
std::optional<nlohmann::json> jsonObject(std::string_view text) {
  auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// ---- Sources of one folder --------------------------------------------------

class FolderSources {
 public:
  // Keeps references to both arguments, so it must not outlive them; runtimeVersion() creates one
  // on its stack for the length of a single call.
  FolderSources(const MarkerFolder& folder, const ProjectFileReader& read) : folder_(folder), read_(read) {}

  // A marker file the folder lists, read; nothing for an unlisted one.
  std::optional<std::string> read(std::string_view name) const {
    // The listing is asked first, so the many markers a folder lacks cost a set lookup and no
    // attempt to open a file.
    if (!folder_.names.contains(std::string(name))) return std::nullopt;
    return readPath(std::string(name));
  }

  // Skips the check against the listing, for files inside a listed entry, whose paths are not
  // among the folder's own names. The path handed to the reader is relative to the project root:
  // "go.mod" in folder "api" becomes "api/go.mod".
  std::optional<std::string> readPath(const std::string& relativeToFolder) const {
    if (!read_) return std::nullopt;
    return read_(folder_.path.empty() ? relativeToFolder : folder_.path + "/" + relativeToFolder);
  }

  const MarkerFolder& folder() const { return folder_; }

 private:
  const MarkerFolder& folder_;
  const ProjectFileReader& read_;
};

// The common exit of the sources. An absent or refused raw value becomes nullopt, which firstOf()
// takes as leave to try the next source; an accepted one is copied, so the file's text may go away
// afterwards.
std::optional<ProjectRuntimeVersion> answer(std::string_view runtime, std::optional<std::string_view> raw,
                                            std::string_view file) {
  auto version = ProjectMarkers::cleanVersion(raw);
  if (!version) return std::nullopt;
  return ProjectRuntimeVersion{std::string(runtime), std::move(*version), std::string(file)};
}

// For files whose whole content is the version, apart from comments and blank lines.
std::optional<ProjectRuntimeVersion> versionFile(const FolderSources& f, std::string_view runtime,
                                                 std::string_view file) {
  auto text = f.read(file);
  if (!text) return std::nullopt;
  return answer(runtime, firstValueLine(*text), file);
}

// Takes the first two words of each line as tool and version; further versions on the line are
// ignored, so "nodejs 20.11.0 18.19.0" maps nodejs to 20.11.0. The transparent comparator lets
// callers look up a string_view without building a string.
std::map<std::string, std::string, std::less<>> toolVersions(std::string_view text) {
  std::map<std::string, std::string, std::less<>> entries;
  for (auto line : linesOf(text)) {
    if (line.starts_with('#')) continue;
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (i < line.size() && pieces.size() < 2) {
      i = line.find_first_not_of(" \t", i);
      if (i == std::string_view::npos) break;
      const auto end = std::min(line.find_first_of(" \t", i), line.size());
      pieces.push_back(line.substr(i, end - i));
      i = end;
    }
    // A tool named without a version is left out, and try_emplace() keeps the first line when a
    // tool appears twice.
    if (pieces.size() == 2) entries.try_emplace(std::string(pieces[0]), pieces[1]);
  }
  return entries;
}

// Reads the simple "key = value" lines under [tools] without a full TOML parser; any other table
// header ends the section. Here the last line for a key wins, unlike in toolVersions(). An array
// value keeps its brackets, which cleanVersion() later refuses.
std::map<std::string, std::string, std::less<>> miseTools(std::string_view text) {
  std::map<std::string, std::string, std::less<>> entries;
  bool inTools = false;
  for (auto line : linesOf(text)) {
    if (line.starts_with('[')) {
      inTools = line == "[tools]";
      continue;
    }
    const auto eq = line.find('=');
    if (!inTools || eq == std::string_view::npos) continue;
    entries.insert_or_assign(std::string(trimWhite(line.substr(0, eq))),
                             std::string(trimChars(line.substr(eq + 1), " \"'")));
  }
  return entries;
}

// Files are tried in the order listed, and within a file the keys in the caller's order. If
// .tool-versions says "nodejs system", the word is refused, a "node" line in the same file is not
// tried, and the search moves on to .mise.toml.
std::optional<ProjectRuntimeVersion> toolFiles(const FolderSources& f, std::string_view runtime,
                                               std::initializer_list<std::string_view> keys) {
  for (std::string_view file : {".tool-versions", ".mise.toml", "mise.toml"}) {
    auto text = f.read(file);
    if (!text) continue;
    const auto entries = file == ".tool-versions" ? toolVersions(*text) : miseTools(*text);
    for (auto key : keys) {
      auto found = entries.find(key);
      if (found == entries.end()) continue;
      // The first key the file names decides for it, usable or not.
      if (auto version = answer(runtime, found->second, file)) return version;
      break;
    }
  }
  return std::nullopt;
}

// The tools version stands in a comment on the first line, so nothing below it is examined: "//
// swift-tools-version:5.9" gives "5.9". Only the search for the marker ignores case; the value is
// cut from the original line.
std::optional<ProjectRuntimeVersion> packageSwift(const FolderSources& f) {
  auto text = f.read("Package.swift");
  if (!text) return std::nullopt;
  const auto lines = linesOf(*text);
  if (lines.empty()) return std::nullopt;
  const auto first = lines.front();
  if (!first.starts_with("//") || unicode::lowercased(first).find("swift-tools-version") == std::string::npos)
    return std::nullopt;
  const auto colon = first.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto rest = trimWhite(first.substr(colon + 1));
  // Leading semicolons are dropped and the value ends at the next one, so text after a semicolon
  // does not reach the version.
  rest.remove_prefix(std::min(rest.find_first_not_of(';'), rest.size()));
  if (rest.empty()) return std::nullopt;
  return answer("Swift tools", rest.substr(0, rest.find(';')), "Package.swift");
}

// Reads the build settings inside the project bundle. The bundle is itself a folder, so its inner
// file is fetched with readPath(), and the answer names the bundle as its source.
std::optional<ProjectRuntimeVersion> xcodeProject(const FolderSources& f) {
  // Several projects in one folder: the first by name.
  auto entry = std::ranges::find_if(f.folder().names, [](const std::string& n) { return n.ends_with(".xcodeproj"); });
  if (entry == f.folder().names.end()) return std::nullopt;
  auto text = f.readPath(*entry + "/project.pbxproj");
  if (!text) return std::nullopt;
  std::optional<std::string_view> best;
  for (auto line : linesOf(*text)) {
    constexpr std::string_view key = "SWIFT_VERSION = ";
    if (!line.starts_with(key)) continue;
    auto candidate = trimChars(line.substr(key.size()), "; \"");
    // The setting can occur once per build configuration; the highest by compareNumericText() is
    // kept. The views in best point into text, which lives until the return.
    if (!best || compareNumericText(candidate, *best) > 0) best = candidate;
  }
  if (!best) return std::nullopt;
  return answer("Swift", best, *entry);
}

// Serves both file names, since either form may turn up under either. A channel key settles the
// matter, even when cleanVersion() then refuses its value.
std::optional<ProjectRuntimeVersion> rustToolchain(const FolderSources& f, std::string_view file) {
  auto text = f.read(file);
  if (!text) return std::nullopt;
  if (auto channel = quotedKeyValue(*text, "channel")) return answer("Rust", channel, file);
  // The plain one-line form; a table without a channel names no version.
  if (text->find('[') != std::string::npos) return std::nullopt;
  return answer("Rust", firstValueLine(*text), file);
}

// Two passes over the lines, so a toolchain line takes precedence over the go line wherever it
// stands. "toolchain go1.22.3" gives "1.22.3"; 10 is the length of "toolchain " with its space.
std::optional<ProjectRuntimeVersion> goMod(const FolderSources& f) {
  auto text = f.read("go.mod");
  if (!text) return std::nullopt;
  const auto lines = linesOf(*text);
  for (auto line : lines) {
    if (!line.starts_with("toolchain ")) continue;
    auto rest = trimWhite(line.substr(10));
    if (rest.starts_with("go")) rest.remove_prefix(2);
    return answer("Go", rest, "go.mod");
  }
  for (auto line : lines)
    if (line.starts_with("go ")) return answer("Go", trimWhite(line.substr(3)), "go.mod");
  return std::nullopt;
}

std::optional<ProjectRuntimeVersion> packageJSON(const FolderSources& f) {
  auto text = f.read("package.json");
  if (!text) return std::nullopt;
  auto object = jsonObject(*text);
  if (!object) return std::nullopt;
  // The version pinned for Volta comes before the engines range. A range such as ">=18" is kept as
  // written, since cleanVersion() allows comparison signs.
  auto node = jsonString(*object, "volta", "node");
  if (!node) node = jsonString(*object, "engines", "node");
  if (!node) return std::nullopt;
  return answer("Node", *node, "package.json");
}

// The value is a constraint, not an installed version, and is kept in that form: "^8.2" stays
// "^8.2".
std::optional<ProjectRuntimeVersion> composerJSON(const FolderSources& f) {
  auto text = f.read("composer.json");
  if (!text) return std::nullopt;
  auto object = jsonObject(*text);
  if (!object) return std::nullopt;
  auto php = jsonString(*object, "require", "php");
  if (!php) return std::nullopt;
  return answer("PHP", *php, "composer.json");
}

// Searches the text for literal tags instead of parsing XML. The first tag in the list with both
// an opening and a closing form decides. A reference such as ${jdk} as its value is refused by
// cleanVersion(), because of the '$' and the braces.
std::optional<ProjectRuntimeVersion> pomXML(const FolderSources& f) {
  auto text = f.read("pom.xml");
  if (!text) return std::nullopt;
  for (std::string_view tag : {"java.version", "maven.compiler.release", "maven.compiler.source"}) {
    const std::string open = "<" + std::string(tag) + ">", close = "</" + std::string(tag) + ">";
    const auto start = text->find(open);
    if (start == std::string::npos) continue;
    const auto valueStart = start + open.size();
    const auto end = text->find(close, valueStart);
    if (end == std::string::npos) continue;
    return answer("Java", std::string_view(*text).substr(valueStart, end - valueStart), "pom.xml");
  }
  return std::nullopt;
}

// Joins a file to one of the text readers. The view that reading returns points into text, so
// answer() has to run before this function returns.
template <class Reading>
std::optional<ProjectRuntimeVersion> fileReading(const FolderSources& f, std::string_view runtime,
                                                 std::string_view file, Reading reading) {
  auto text = f.read(file);
  if (!text) return std::nullopt;
  return answer(runtime, reading(std::string_view(*text)), file);
}

std::optional<ProjectRuntimeVersion> runtimeTxt(const FolderSources& f) {
  auto text = f.read("runtime.txt");
  if (!text) return std::nullopt;
  auto line = firstValueLine(*text);
  if (!line) return std::nullopt;
  // Leaves out each "python-" and copies the rest byte by byte: "python-3.12.1" gives "3.12.1".
  std::string value;
  for (std::size_t i = 0; i < line->size();) {
    if (line->substr(i).starts_with("python-")) {
      i += 7;
    } else {
      value += (*line)[i];
      ++i;
    }
  }
  return answer("Python", value, "runtime.txt");
}

// Tries the form with a space before the one with a parenthesis. A line such as ruby file:
// ".ruby-version" yields the file name, which cleanVersion() refuses for want of a digit.
std::optional<ProjectRuntimeVersion> gemfile(const FolderSources& f) {
  return fileReading(f, "Ruby", "Gemfile", [](std::string_view text) {
    auto version = quotedAfterPrefix(text, "ruby ");
    return version ? version : quotedAfterPrefix(text, "ruby(");
  });
}

// The fold runs from left to right, and once found holds a value the remaining sources are not
// called, so their files are not read. The order of the arguments is therefore the order of
// precedence.
template <class... Sources>
std::optional<ProjectRuntimeVersion> firstOf(Sources&&... sources) {
  std::optional<ProjectRuntimeVersion> found;
  ((found = found ? found : sources()), ...);
  return found;
}

}  // namespace

namespace ProjectMarkers {

// The order of the result matters beyond display: inspect() looks for a runtime in the same order,
// so moving a line here can change which runtime is reported.
std::vector<ProjectLanguage> languages(const std::set<std::string>& names) {
  std::vector<ProjectLanguage> out;
  // Several markers can lead to the same language, as Package.swift and an Xcode project both do
  // for Swift; each language is kept once, at its first place.
  auto add = [&](L language) {
    if (std::ranges::find(out, language) == out.end()) out.push_back(language);
  };
  auto hasAny = [&](std::initializer_list<std::string_view> markers) {
    return std::ranges::any_of(markers, [&](std::string_view m) { return names.contains(std::string(m)); });
  };
  // Looks at the names of this one folder, so sources in subfolders do not count.
  auto anyEndsWith = [&](std::initializer_list<std::string_view> suffixes) {
    return std::ranges::any_of(names, [&](const std::string& n) {
      return std::ranges::any_of(suffixes, [&](std::string_view s) { return n.ends_with(s); });
    });
  };

  // In the order a Linux developer's projects most often come: the
  // system's own languages first, Apple's last.
  if (hasAny({"CMakeLists.txt"})) add(L::cAndCPP);
  if (hasAny({"Cargo.toml"})) add(L::rust);
  if (hasAny({"go.mod"})) add(L::go);
  if (hasAny({"pyproject.toml", "setup.py", "requirements.txt", "Pipfile", ".python-version"})) add(L::python);
  if (hasAny({"tsconfig.json", "deno.json"})) add(L::typeScript);
  // A TypeScript project is not also a JavaScript one.
  if (hasAny({"package.json", ".nvmrc", ".node-version"}) && std::ranges::find(out, L::typeScript) == out.end())
    add(L::javaScript);
  // Groovy build files count as Java and the .kts ones as Kotlin; a folder with both kinds gets
  // both languages.
  if (hasAny({"pom.xml", "build.gradle", "settings.gradle"})) add(L::java);
  if (hasAny({"build.gradle.kts", "settings.gradle.kts"})) add(L::kotlin);
  if (hasAny({"Gemfile", ".ruby-version"})) add(L::ruby);
  if (hasAny({"composer.json"})) add(L::php);
  if (hasAny({"mix.exs"})) add(L::elixir);
  if (hasAny({"pubspec.yaml"})) add(L::dart);
  if (hasAny({"build.zig"})) add(L::zig);
  if (names.contains("Package.swift")) add(L::swift);
  // An Xcode project counts as Objective-C when .m or .mm files lie beside it and no .swift file
  // does, and otherwise as Swift.
  if (anyEndsWith({".xcodeproj", ".xcworkspace"}))
    add(anyEndsWith({".m", ".mm"}) && !anyEndsWith({".swift"}) ? L::objectiveC : L::swift);
  return out;
}

// Names of folders that usually hold dependencies or build products, whose markers would speak for
// other projects. ProjectFolders::collect() skips them at every depth; the match is exact,
// including case.
const std::set<std::string>& skippedFolders() {
  static const std::set<std::string> names{"node_modules", "Pods",        "vendor",  "target", "build",
                                           "dist",         "out",         "venv",    "env",    "__pycache__",
                                           "deps",         "third_party", "Carthage"};
  return names;
}

// Decides what may be shown as a version: at most 40 characters, letters, digits and the listed
// signs, and either a numeric character somewhere or a known channel word at the start.
// ">=3.11,<4" and "lts/iron" pass; "system" and "LTS" do not.
std::optional<std::string> cleanVersion(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const auto version = trimmed(*text, [](UChar32 c) { return isWhite(c) || isLineBreak(c); });
  if (version.empty() || unicode::characterCount(version) > 40) return std::nullopt;
  if (!unicode::isAlphanumericOr(version, ".-+*~^<>=|, _/!")) return std::nullopt;
  bool numeric = false;
  for (std::size_t i = 0; i < version.size() && !numeric;) {
    auto [c, n] = scalarAt(version, i);
    numeric = c >= 0 && u_getNumericValue(c) != U_NO_NUMERIC_VALUE;
    i += n;
  }
  if (numeric) return std::string(version);
  for (std::string_view word : {"lts", "stable", "nightly", "latest", "beta"})
    if (version.starts_with(word)) return std::string(version);
  return std::nullopt;
}

// Where a language has them, dedicated version files come first, then the tool managers' files,
// then the project's manifest, which often gives just a minimum or a range. Languages that share a
// runtime share a branch: Kotlin reports Java, and JavaScript and TypeScript report Node.
std::optional<ProjectRuntimeVersion> runtimeVersion(ProjectLanguage language, const MarkerFolder& folder,
                                                    const ProjectFileReader& read) {
  const FolderSources f(folder, read);
  switch (language) {
    case L::swift:
    case L::objectiveC:
      return firstOf([&] { return versionFile(f, "Swift", ".swift-version"); },
                     [&] { return toolFiles(f, "Swift", {"swift"}); }, [&] { return packageSwift(f); },
                     [&] { return xcodeProject(f); });
    case L::rust:
      return firstOf([&] { return rustToolchain(f, "rust-toolchain"); },
                     [&] { return rustToolchain(f, "rust-toolchain.toml"); },
                     [&] { return toolFiles(f, "Rust", {"rust"}); },
                     [&] {
                       return fileReading(f, "Rust", "Cargo.toml",
                                          [](std::string_view t) { return quotedKeyValue(t, "rust-version"); });
                     });
    case L::go:
      return firstOf([&] { return versionFile(f, "Go", ".go-version"); },
                     [&] {
                       return toolFiles(f, "Go", {"golang", "go"});
                     },
                     [&] { return goMod(f); });
    case L::typeScript:
    case L::javaScript:
      return firstOf([&] { return versionFile(f, "Node", ".nvmrc"); },
                     [&] { return versionFile(f, "Node", ".node-version"); },
                     [&] {
                       return toolFiles(f, "Node", {"nodejs", "node"});
                     },
                     [&] { return packageJSON(f); });
    case L::python:
      return firstOf([&] { return versionFile(f, "Python", ".python-version"); },
                     [&] { return toolFiles(f, "Python", {"python"}); },
                     [&] {
                       return fileReading(f, "Python", "pyproject.toml",
                                          [](std::string_view t) { return quotedKeyValue(t, "requires-python"); });
                     },
                     [&] {
                       return fileReading(f, "Python", "Pipfile",
                                          [](std::string_view t) { return quotedKeyValue(t, "python_version"); });
                     },
                     [&] { return runtimeTxt(f); });
    case L::ruby:
      return firstOf([&] { return versionFile(f, "Ruby", ".ruby-version"); },
                     [&] { return toolFiles(f, "Ruby", {"ruby"}); }, [&] { return gemfile(f); });
    case L::java:
    case L::kotlin:
      return firstOf(
          [&] { return versionFile(f, "Java", ".java-version"); }, [&] { return toolFiles(f, "Java", {"java"}); },
          [&] {
            return fileReading(f, "Java", ".sdkmanrc", [](std::string_view t) { return keyAssignment(t, "java"); });
          },
          [&] { return pomXML(f); });
    case L::elixir:
      return firstOf([&] { return toolFiles(f, "Elixir", {"elixir"}); },
                     [&] {
                       return fileReading(f, "Elixir", "mix.exs",
                                          [](std::string_view t) { return quotedAfterPrefix(t, "elixir:"); });
                     });
    case L::dart:
      return fileReading(f, "Dart", "pubspec.yaml", [](std::string_view t) { return quotedAfterPrefix(t, "sdk:"); });
    case L::zig:
      return firstOf([&] { return versionFile(f, "Zig", ".zig-version"); },
                     [&] { return toolFiles(f, "Zig", {"zig"}); });
    case L::php:
      return firstOf([&] { return versionFile(f, "PHP", ".php-version"); },
                     [&] { return toolFiles(f, "PHP", {"php"}); }, [&] { return composerJSON(f); });
    // No source is defined for the C family, so inspect() goes on to the project's next language.
    case L::cAndCPP:
      break;
  }
  return std::nullopt;
}

ProjectInspection inspect(const std::vector<MarkerFolder>& folders, const ProjectFileReader& read) {
  // Runs parallel to folders: own[i] holds the languages of folders[i], and both loops below rely
  // on the shared index.
  std::vector<std::vector<ProjectLanguage>> own;
  own.reserve(folders.size());
  for (const auto& folder : folders) own.push_back(languages(folder.names));

  ProjectInspection result;
  auto root = std::ranges::find_if(folders, [](const MarkerFolder& f) { return f.path.empty(); });
  if (root != folders.end()) result.languages = own[static_cast<std::size_t>(root - folders.begin())];

  // Nested folders add languages just when the root shows none, so a helper package deep inside
  // does not change what a project with markers at its root is.
  if (result.languages.empty()) {
    // Counts the non-empty path components: "api" is 1 and "web/app" is 2, so api's languages are
    // listed first. Paths of equal depth are ordered by name.
    auto depth = [](const std::string& path) {
      std::size_t count = 0, i = 0;
      while (i < path.size()) {
        const auto end = std::min(path.find('/', i), path.size());
        if (end > i) ++count;
        i = end + 1;
      }
      return count;
    };
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < folders.size(); ++i)
      if (!folders[i].path.empty()) order.push_back(i);
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
      const auto da = depth(folders[a].path), db = depth(folders[b].path);
      return da != db ? da < db : folders[a].path < folders[b].path;
    });
    for (auto i : order)
      for (auto language : own[i])
        if (std::ranges::find(result.languages, language) == result.languages.end())
          result.languages.push_back(language);
  }

  for (auto language : result.languages) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
      // The root is consulted for each language even without a marker for it, since a
      // .tool-versions there may speak for nested projects. Other folders have to show the
      // language themselves.
      if (!folders[i].path.empty() && std::ranges::find(own[i], language) == own[i].end()) continue;
      // The first version found ends the whole search. With Rust before Python, Python's version
      // is reported only if no folder gives one for Rust.
      if (auto version = runtimeVersion(language, folders[i], read)) {
        result.runtime = std::move(version);
        return result;
      }
    }
  }
  return result;
}

}  // namespace ProjectMarkers

}  // namespace ombrelith::core
