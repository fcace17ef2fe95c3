/*
 * Finds known coding agents in a process table, gathers what runs beneath them and names the app
 * that holds a process. The naming step judges one entry by itself; the session search applies it
 * to entries and their parents, then walks down through the children, while the host search climbs
 * up through the parents. Both searches build their pid lookups afresh from the table they are
 * given, so no process data is kept between calls.
 */
#include "Core/Developer/AgentDetection.h"

#include <array>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ombrelith::core {

namespace {

using Entry = AgentDetection::Entry;

const std::unordered_map<std::string_view, std::string_view>& executables() {
  static const std::unordered_map<std::string_view, std::string_view> table{
      {"claude", "Claude Code"},
      {"codex", "Codex"},
      {"gemini", "Gemini CLI"},
      {"aider", "Aider"},
      {"cursor-agent", "Cursor Agent"},
      {"opencode", "opencode"},
      {"amp", "Amp"},
      {"goose", "Goose"},
      {"qwen", "Qwen Code"},
      {"crush", "Crush"},
      {"copilot", "Copilot CLI"},
  };
  return table;
}

// Searched in order: the first package named wins.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> packages{{
    {"@anthropic-ai/claude-code", "Claude Code"},
    {"@openai/codex", "Codex"},
    {"@google/gemini-cli", "Gemini CLI"},
    {"@sourcegraph/amp", "Amp"},
    {"opencode-ai", "opencode"},
    {"@qwen-code", "Qwen Code"},
    {"@github/copilot", "Copilot CLI"},
}};

// The first entry for a pid counts when a pid occurs more than once.
std::unordered_map<std::int32_t, const Entry*> byPID(const std::vector<Entry>& table) {
  std::unordered_map<std::int32_t, const Entry*> map;
  map.reserve(table.size());
  // The map points into the caller's table, so that vector must stay alive and unchanged while the
  // map is in use.
  for (const auto& entry : table) map.try_emplace(entry.pid, &entry);
  return map;
}

}  // namespace

std::optional<std::string> AgentDetection::agent(const Entry& entry) {
  const auto& names = executables();
  if (auto it = names.find(entry.name); it != names.end()) return std::string(it->second);
  // A script runtime says nothing about the agent it runs, so only these go on to the package
  // search. Names that merely begin with "node", such as "node22", qualify too, whereas "bun" must
  // match exactly.
  if (!entry.name.starts_with("node") && entry.name != "bun") return std::nullopt;

  std::string joined = entry.path.value_or("");
  // Only the path and the first three arguments are searched; a package named in a later argument
  // does not count.
  for (std::size_t i = 0; i < entry.arguments.size() && i < 3; ++i) joined += ' ' + entry.arguments[i];
  for (const auto& [package, agentName] : packages)
    if (joined.find(package) != std::string::npos) return std::string(agentName);
  return std::nullopt;
}

std::vector<AgentDetection::Session> AgentDetection::sessions(const std::vector<Entry>& table) {
  std::vector<Session> result;
  if (table.empty()) return result;
  const auto pids = byPID(table);
  std::unordered_map<std::int32_t, std::vector<const Entry*>> children;
  for (const auto& entry : table) children[entry.parentPID].push_back(&entry);

  for (const auto& entry : table) {
    auto name = agent(entry);
    if (!name) continue;
    if (auto parent = pids.find(entry.parentPID); parent != pids.end()) {
      // An agent started directly by the same agent belongs to its parent's session. One with
      // another process in between, such as a shell, still gets its own session and is also listed
      // among the outer one's descendants.
      if (agent(*parent->second) == name) continue;
    }

    Session session{entry, std::move(*name), {}};
    // Only the top of the stack can still be taken before the walk stops, so
    // the stack keeps at most as many entries as may still be collected: a
    // table with parent loops or duplicate pids cannot make it grow without
    // bound, and the order taken stays the same.
    std::vector<const Entry*> stack;
    auto push = [&](std::int32_t pid) {
      auto it = children.find(pid);
      if (it == children.end()) return;
      for (const Entry* child : it->second) stack.push_back(child);
      // This cannot go below zero, as push runs only before the first descendant or after one
      // taken under the limit. With room for 2 and children A, B, C pushed, A is dropped; C is
      // taken next, then B.
      const std::size_t room = maximumDescendants - session.descendants.size();
      if (stack.size() > room) stack.erase(stack.begin(), stack.end() - static_cast<std::ptrdiff_t>(room));
    };
    push(entry.pid);
    while (!stack.empty() && session.descendants.size() < maximumDescendants) {
      const Entry* next = stack.back();
      stack.pop_back();
      session.descendants.push_back(*next);
      push(next->pid);
    }
    result.push_back(std::move(session));
  }
  return result;
}

std::optional<std::string> AgentDetection::host(std::int32_t pid, const std::vector<Entry>& table) {
  const auto pids = byPID(table);
  auto self = pids.find(pid);
  if (self == pids.end()) return std::nullopt;
  // The climb begins at the parent, so the process's own path is not looked at.
  std::int32_t current = self->second->parentPID;
  // The step limit ends the climb even when parents form a loop.
  for (int visited = 0; visited < maximumAncestors; ++visited) {
    if (current <= 1) return std::nullopt;
    auto it = pids.find(current);
    if (it == pids.end()) return std::nullopt;
    const Entry& ancestor = *it->second;
    if (ancestor.path) {
      const std::string_view path = *ancestor.path;
      // The first match is the outermost bundle: "/Applications/Foo.app/Contents/Helper.app/x"
      // gives "Foo", not "Helper".
      if (const auto bundle = path.find(".app/"); bundle != std::string_view::npos) {
        // The last named folder before the outermost bundle's suffix.
        std::string_view before = path.substr(0, bundle);
        while (!before.empty() && before.back() == '/') before.remove_suffix(1);
        if (before.empty()) return std::nullopt;
        const auto slash = before.rfind('/');
        return std::string(slash == std::string_view::npos ? before : before.substr(slash + 1));
      }
    }
    current = ancestor.parentPID;
  }
  return std::nullopt;
}

}  // namespace ombrelith::core
