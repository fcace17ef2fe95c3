#pragma once

// Coding agents (command-line AI assistants such as Claude Code or Codex) among
// the processes of one process table, and the app a process runs in. The
// caller builds the table; nothing here reads a process, a file or a clock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrelith::core {

struct AgentDetection {
  AgentDetection() = delete;

  // One row of the process table as detection sees it.
  struct Entry {
    std::int32_t pid = 0;
    std::int32_t parentPID = 0;
    std::string name;                    // the process name, for example "claude" or "node"
    std::optional<std::string> path;     // the executable's full path, when known
    std::vector<std::string> arguments;  // the argument vector, the program first
  };

  // A running agent: its root process and everything below it.
  struct Session {
    Entry root;
    std::string agent;
    std::vector<Entry> descendants;  // the root itself not included
  };

  // The walk below a root stops here, which also bounds it when parent links
  // form a loop.
  static constexpr std::size_t maximumDescendants = 2000;
  // The host walk looks at no more ancestors than this.
  static constexpr int maximumAncestors = 32;

  // The agent an entry is: by its exact process name, or, for a JavaScript
  // runtime ("node…" or "bun"), by a package named in its path or its first
  // three arguments.
  static std::optional<std::string> agent(const Entry& entry);

  // The agent sessions of a table, in the table order of their roots. An
  // agent started directly by the same agent belongs to its parent's session.
  static std::vector<Session> sessions(const std::vector<Entry>& table);

  // The app (a terminal or an editor) that hosts a process: the outermost app
  // bundle on the path of its nearest bundled ancestor. The process itself is
  // never examined.
  static std::optional<std::string> host(std::int32_t pid, const std::vector<Entry>& table);
};

}  // namespace ombrelith::core
