/*
 * Locates the command line program, tells whether a link leads to it, and writes the shell
 * commands and JSON that set it up. Nothing here runs a command or changes the disk: the functions
 * look at files or build text. A path from toolPath and a target from linkDestination meet in
 * status, which compares them after standardized has tidied both.
 */
#include "UI/Pages/Settings/CommandLineTool.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <QCoreApplication>
#include <climits>
#include <vector>

#include "Foundation/Texts.h"

namespace ombrelith::ui::CommandLineTool {

namespace {

bool toolCharacterAllowed(UChar32 c) {
  // The range test comes before the cast, which would otherwise cut a larger code point down to a
  // false match: U+012F would turn into '/'.
  if (c < 0x80 && unquotedExtras.find(static_cast<char>(c)) != std::string_view::npos) return true;
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string Status::label() const {
  switch (kind) {
    case Kind::installed:
      return uiText("Installed");
    case Kind::notInstalled:
      return uiText("Not installed");
    case Kind::linkedElsewhere:
      return uiText("Points to another copy");
    case Kind::unavailable:
      return uiText("Not in this build");
  }
  return {};
}

std::optional<std::string> toolPath(const std::filesystem::path& folder) {
  const auto program = (folder / programName).lexically_normal();
  struct stat info {};
  // stat follows links, so a link to a regular file is accepted. Folders must be ruled out here,
  // since they can pass the X_OK test too.
  if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (::access(program.c_str(), X_OK) != 0) return std::nullopt;
  return program.string();
}

std::optional<std::string> toolPathBesideApp() {
  const std::filesystem::path here = QCoreApplication::applicationDirPath().toStdString();
  if (here.empty()) return std::nullopt;
  // The first match wins. With the app in /usr/bin, the second folder is /usr/lib/ombrelith.
  for (const auto& folder : {here, here / ".." / "lib" / "ombrelith"})
    if (auto found = toolPath(folder)) return found;
  return std::nullopt;
}

std::optional<std::string> linkDestination(const std::filesystem::path& link) {
  struct stat info {};
  // lstat looks at the link itself, so a link whose target is gone still gives its text.
  if (::lstat(link.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  // Some file systems report a size of 0 for links, hence PATH_MAX. The extra byte lets a filled
  // buffer show that the target may have been cut short.
  std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
  const auto length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// Works on text alone and follows no links: "/usr/bin/../lib//x/." becomes "/usr/lib/x".
std::string standardized(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto component = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (component == "..") {
      // A ".." removes the name before it. With none left, it is dropped at the root but kept in a
      // relative path, so "a/../../b" becomes "../b".
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!absolute)
        kept.push_back(component);
    } else if (!component.empty() && component != ".") {
      kept.push_back(component);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  return out.empty() ? (absolute ? "/" : ".") : out;
}

Status status(const std::optional<std::string>& tool, const std::optional<std::string>& destination) {
  // Tested first, so a link left behind does not matter when there is no program.
  if (!tool) return {Status::Kind::unavailable, {}};
  if (!destination) return {Status::Kind::notInstalled, {}};
  auto linked = standardized(*destination);
  if (linked == standardized(*tool)) return {Status::Kind::installed, {}};
  return {Status::Kind::linkedElsewhere, std::move(linked)};
}

std::string shellQuoted(std::string_view text) {
  // Empty text needs quotes, or the shell would see no argument at all.
  bool plain = !text.empty();
  for (std::int32_t i = 0, length = static_cast<std::int32_t>(text.size()); plain && i < length;) {
    UChar32 c = 0;
    // Moves i past a whole character and makes c negative for malformed UTF-8, which then gets
    // quoted.
    U8_NEXT(text.data(), i, length, c);
    plain = c >= 0 && toolCharacterAllowed(c);
  }
  if (plain) return std::string(text);
  std::string out = "'";
  for (const char c : text) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string installCommand(std::string_view tool) {
  const auto folder = linkPath.substr(0, linkPath.rfind('/'));
  // ln needs the folder to exist, and -f replaces an earlier link, so the command can be run
  // again.
  return fmt::format("sudo mkdir -p {} && sudo ln -sf {} {}", folder, shellQuoted(tool), linkPath);
}

std::string agentCommand(std::string_view tool) {
  return fmt::format("claude mcp add ombrelith -- {} mcp", shellQuoted(tool));
}

std::string mcpConfiguration(std::string_view tool) {
  std::string escaped;
  for (const char c : tool) {
    // Where char is signed, bytes of UTF-8 text would be negative and pass for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '"')
      escaped += "\\\"";
    else if (byte < 0x20)
      escaped += fmt::format("\\u{:04x}", byte);
    else
      escaped += c;
  }
  return "{\n  \"mcpServers\": {\n    \"ombrelith\": { \"command\": \"" + escaped + "\", \"args\": [\"mcp\"] }\n  }\n}";
}

}  // namespace ombrelith::ui::CommandLineTool
