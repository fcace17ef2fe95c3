#pragma once

// The command-line program that ships beside the app: where it is, whether
// the link in /usr/local/bin points at it, and the texts that set it up (the
// command that makes the link, and the two ways of registering its "mcp"
// mode with coding agents). Nothing here runs the program or changes a file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrelith::ui {

namespace CommandLineTool {

inline constexpr std::string_view linkPath = "/usr/local/bin/ombrelith";
// Where the program lies relative to the app's own program folder: the
// install layout puts both in <prefix>/lib/ombrelith, a build tree puts the
// app in Ombrelith/ and the tool in its own folder beside it.
inline constexpr std::string_view programName = "ombrelith";
// Characters left unquoted besides letters, marks and digits.
inline constexpr std::string_view unquotedExtras = "/._-+";

struct Status {
  enum class Kind { installed, notInstalled, linkedElsewhere, unavailable };
  Kind kind = Kind::unavailable;
  std::string destination;  // linkedElsewhere: the link's standardized destination
  friend bool operator==(const Status&, const Status&) = default;

  std::string label() const;
};

// The program in `folder` when it is an executable regular file there.
std::optional<std::string> toolPath(const std::filesystem::path& folder);
// The program beside the running app (its folder, then ../lib/ombrelith).
std::optional<std::string> toolPathBesideApp();
// What the link at `link` points to, as stored; none without a symbolic link.
std::optional<std::string> linkDestination(const std::filesystem::path& link = std::string(linkPath));

// Lexical: redundant "/" and "." dropped, ".." taken back against the
// component before it. A relative destination is not resolved.
std::string standardized(std::string_view path);
Status status(const std::optional<std::string>& toolPath, const std::optional<std::string>& linkDestination);

// POSIX single quotes unless every character is a letter, mark, digit or
// one of "/._-+"; an embedded quote is written '\''.
std::string shellQuoted(std::string_view text);
std::string installCommand(std::string_view toolPath);
std::string agentCommand(std::string_view toolPath);
// Five lines of JSON for other agent clients, the path escaped as a JSON
// string (control characters as \u00XX, so every client reads it).
std::string mcpConfiguration(std::string_view toolPath);

}  // namespace CommandLineTool

}  // namespace ombrelith::ui
