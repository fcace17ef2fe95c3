/*
 * Pins down how the settings page decides whether the command-line program is linked, and the text
 * it offers for copying. Status is worked out from two optional paths, so those cases use plain
 * strings, while a temporary folder supplies real files and links for the two readers that produce
 * such paths. The remaining cases compare shell commands and JSON character by character, because
 * a user pastes them elsewhere and a quoting slip would change their meaning.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Testing/TestFolder.h"
#include "UI/Pages/Settings/CommandLineTool.h"

namespace ombrelith::ui {
namespace command_line_tool_tests {

using Kind = CommandLineTool::Status::Kind;

TEST(CommandLineTool, StatusFromTheProgramAndTheLink) {
  const std::string tool = "/usr/lib/ombrelith/ombrelith";
  struct Case {
    std::optional<std::string> tool, link;
    Kind kind;
    std::string destination;
  };
  for (const auto& c : std::vector<Case>{
           {std::nullopt, "/usr/lib/ombrelith/ombrelith", Kind::unavailable, ""},
           {tool, std::nullopt, Kind::notInstalled, ""},
           {tool, tool, Kind::installed, ""},
           {tool, "/usr//lib/./ombrelith/ombrelith", Kind::installed, ""},
           {tool, "/usr/lib/x/../ombrelith/ombrelith", Kind::installed, ""},
           {tool, "/opt/Other Copy/ombrelith", Kind::linkedElsewhere, "/opt/Other Copy/ombrelith"},
           {tool, "../lib/ombrelith/ombrelith", Kind::linkedElsewhere, "../lib/ombrelith/ombrelith"},
       }) {
    // Extra slashes, "." and ".." do not make a link foreign: "/usr/lib/x/../ombrelith/ombrelith"
    // still counts as installed. A relative destination is not resolved against the link's folder,
    // so it counts as another copy and is reported exactly as written.
    const auto status = CommandLineTool::status(c.tool, c.link);
    EXPECT_EQ(status.kind, c.kind) << c.link.value_or("none");
    EXPECT_EQ(status.destination, c.destination);
  }
  EXPECT_EQ(CommandLineTool::Status{Kind::unavailable}.label(), "Not in this build");
  EXPECT_EQ(CommandLineTool::Status{Kind::linkedElsewhere}.label(), "Points to another copy");
}

TEST(CommandLineTool, ReadsTheProgramAndTheLinkFromTheFileSystem) {
  ombrelith::testing::TestFolder folder;
  const auto dir = folder.path();
  EXPECT_FALSE(CommandLineTool::toolPath(dir));
  { std::ofstream(dir / "ombrelith") << "#!/bin/sh\n"; }
  EXPECT_FALSE(CommandLineTool::toolPath(dir));  // not executable
  // The add option keeps the read and write bits the file already has; without it the mode would
  // be replaced by owner-execute alone.
  std::filesystem::permissions(dir / "ombrelith", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(CommandLineTool::toolPath(dir), (dir / "ombrelith").string());

  EXPECT_FALSE(CommandLineTool::linkDestination(dir / "missing"));
  EXPECT_FALSE(CommandLineTool::linkDestination(dir / "ombrelith"));  // a regular file
  // The target does not exist, so this also proves that a dangling link is read for its text and
  // not followed.
  std::filesystem::create_symlink("/somewhere/else", dir / "link");
  EXPECT_EQ(CommandLineTool::linkDestination(dir / "link"), "/somewhere/else");
}

TEST(CommandLineTool, QuotingAndCommands) {
  // Text made of plain path characters, including non-ASCII letters, stays bare. Anything else
  // goes in single quotes, where $HOME is not expanded. A single quote cannot be escaped inside
  // them, so it closes the string, adds \' and reopens it: it's becomes 'it'\''s'. Empty text
  // needs '' or the shell would drop the argument.
  for (const auto& [text, quoted] : std::vector<std::pair<std::string, std::string>>{
           {"/usr/lib/ombrelith/ombrelith", "/usr/lib/ombrelith/ombrelith"},
           {"/opt/Ombrelith-2.1_x+y/ombrelith", "/opt/Ombrelith-2.1_x+y/ombrelith"},
           {"/home/zoë/Программы/ombrelith", "/home/zoë/Программы/ombrelith"},
           {"/opt/My Apps/ombrelith", "'/opt/My Apps/ombrelith'"},
           {"/opt/it's/ombrelith", "'/opt/it'\\''s/ombrelith'"},
           {"/opt/$HOME/x", "'/opt/$HOME/x'"},
           {"", "''"},
       })
    EXPECT_EQ(CommandLineTool::shellQuoted(text), quoted) << text;

  EXPECT_EQ(CommandLineTool::installCommand("/usr/lib/ombrelith/ombrelith"),
            "sudo mkdir -p /usr/local/bin && sudo ln -sf /usr/lib/ombrelith/ombrelith /usr/local/bin/ombrelith");
  EXPECT_EQ(CommandLineTool::installCommand("/opt/it's/ombrelith"),
            "sudo mkdir -p /usr/local/bin && sudo ln -sf '/opt/it'\\''s/ombrelith' /usr/local/bin/ombrelith");
  EXPECT_EQ(CommandLineTool::agentCommand("/opt/My Apps/ombrelith"),
            "claude mcp add ombrelith -- '/opt/My Apps/ombrelith' mcp");
}

TEST(CommandLineTool, TheJSONReadsBackForEveryPath) {
  EXPECT_EQ(CommandLineTool::mcpConfiguration("/usr/lib/ombrelith/ombrelith"),
            "{\n  \"mcpServers\": {\n    \"ombrelith\": { \"command\": \"/usr/lib/ombrelith/ombrelith\", \"args\": "
            "[\"mcp\"] }\n  }\n}");
  // Quotes, backslashes and control characters all survive a JSON reader.
  for (const std::string& path :
       std::vector<std::string>{"/opt/a\"b\\c/ombrelith", "/opt/line\nbreak/ombrelith", "/opt/t\tab\x01/x"}) {
    // With exceptions turned off, malformed JSON comes back as a discarded value, so the assertion
    // can name the path and stop before the lookups below.
    const auto json = nlohmann::json::parse(CommandLineTool::mcpConfiguration(path), nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << path;
    EXPECT_EQ(json["mcpServers"]["ombrelith"]["command"], path);
    EXPECT_EQ(json["mcpServers"]["ombrelith"]["args"], nlohmann::json::array({"mcp"}));
  }
}

}  // namespace command_line_tool_tests
}  // namespace ombrelith::ui
