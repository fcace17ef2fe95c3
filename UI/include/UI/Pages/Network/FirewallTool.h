#pragma once

// Where the firewall row's button leads: the firewall tool this desktop has
// (gufw, firewall-config, or the desktop's own firewall settings), found by
// its desktop entry; where there is none, a sentence naming the command that
// shows the rules.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrelith::ui::FirewallTool {

struct Tool {
  std::string desktopID;             // "gufw"
  std::vector<std::string> command;  // the entry's Exec line as arguments, without its field codes

  friend bool operator==(const Tool&, const Tool&) = default;
};

// The first of the known firewall tools whose desktop entry the data folders
// hold (Hidden entries count as gone), with a command to start it.
std::optional<Tool> find(std::span<const std::filesystem::path> dataFolders);

// Without a tool: the command that shows the rules of the firewall installed
// under `etc` (ufw's unless only firewalld is there).
std::string commandSentence(const std::filesystem::path& etc);

// Where the firewall is neither ufw nor firewalld, or its state could not be read.
std::string unreadableText();

}  // namespace ombrelith::ui::FirewallTool
