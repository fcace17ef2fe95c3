/*
 * Checks how running processes are recognised as coding agents, grouped into sessions and traced
 * to the app that hosts them. The process tables are plain vectors built by hand, so nothing here
 * depends on what runs on the machine. One entry is classified first, then whole tables where
 * parent links decide which agent is a root and which processes hang below it. Hand-made loops and
 * very wide trees pin down the limits that keep those walks finite. The last test fixes the JSON
 * text of a session.
 */
#include <gtest/gtest.h>

#include "Core/Developer/AgentDetection.h"
#include "Core/Developer/AgentSession.h"
#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {
namespace agent_detection_tests {

using Entry = AgentDetection::Entry;

// Takes the arguments before the path, the reverse of the order in Entry, because most rows give
// arguments and leave the path out.
Entry entry(std::int32_t pid, std::int32_t parent, std::string name, std::vector<std::string> arguments = {},
            std::optional<std::string> path = std::nullopt) {
  return Entry{pid, parent, std::move(name), std::move(path), std::move(arguments)};
}

// A plain name must match exactly, so a capital letter or a suffix gives no agent. For a runtime
// such as node, node22 or bun the package path decides instead, found in the arguments or in the
// executable path. A script behind two options, at index 3, is no longer found, and deno and
// python3 do not count as runtimes even with a matching package path.
TEST(AgentDetection, RecognisesOneEntry) {
  struct Case {
    Entry entry;
    std::optional<std::string> agent;
  };
  const std::vector<Case> cases{
      {entry(1, 0, "claude", {"claude", "--resume"}), "Claude Code"},
      {entry(1, 0, "Claude"), std::nullopt},
      {entry(1, 0, "claude-beta"), std::nullopt},
      {entry(1, 0, "copilot"), "Copilot CLI"},
      {entry(1, 0, "node", {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js"}), "Codex"},
      {entry(1, 0, "node", {"node", "--a", "--b", "/lib/@openai/codex/bin/codex.js"}), std::nullopt},
      {entry(1, 0, "node", {"node"}, "/home/me/.npm/@google/gemini-cli/node"), "Gemini CLI"},
      {entry(1, 0, "node22", {"node", "x/@qwen-code/cli", "y/opencode-ai/bin"}), "opencode"},
      {entry(1, 0, "bun", {"bun", "/g/@github/copilot/index.js"}), "Copilot CLI"},
      {entry(1, 0, "deno", {"deno", "/g/@github/copilot/index.js"}), std::nullopt},
      {entry(1, 0, "node", {"node", "server.js"}), std::nullopt},
      {entry(1, 0, "python3", {"python3", "@openai/codex"}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentDetection::agent(c.entry), c.agent) << c.entry.name;
}

std::vector<std::int32_t> pids(const std::vector<Entry>& entries) {
  std::vector<std::int32_t> out;
  for (const auto& e : entries) out.push_back(e.pid);
  return out;
}

TEST(AgentDetection, SessionsOverAProcessTable) {
  const std::vector<Entry> table{
      entry(100, 50, "zsh"),
      entry(200, 100, "claude"),
      // The same agent as its parent: part of the parent's session.
      entry(201, 200, "node", {"node", "/x/@anthropic-ai/claude-code/cli.js"}),
      entry(202, 200, "zsh"),
      // Another agent started directly by claude: a session of its own too.
      entry(203, 200, "codex"),
      // The same agent behind a shell of its own: a root again.
      entry(204, 202, "claude"),
      entry(205, 203, "rg"),
      entry(300, 100, "aider"),
      // A duplicate pid: the first entry counts as the parent.
      entry(300, 1, "claude"),
      entry(301, 300, "aider"),
  };
  // Being a root depends on the direct parent only: 204 is claude below claude, but the shell 202
  // stands between them, so it starts a session again.
  const auto sessions = AgentDetection::sessions(table);
  std::vector<std::pair<std::int32_t, std::string>> roots;
  for (const auto& s : sessions) roots.emplace_back(s.root.pid, s.agent);
  // Roots come in table order, and both entries with pid 300 are roots. 301 is missing because its
  // parent 300 resolves to the first of them, aider, the same agent; had the second counted, 301
  // would be a root under claude.
  EXPECT_EQ(roots,
            (std::vector<std::pair<std::int32_t, std::string>>{
                {200, "Claude Code"}, {203, "Codex"}, {204, "Claude Code"}, {300, "Aider"}, {300, "Claude Code"}}));
  // Children are pushed in table order and taken from the top of the stack.
  EXPECT_EQ(pids(sessions[0].descendants), (std::vector<std::int32_t>{203, 205, 202, 204, 201}));
  // 205 is listed here and under 200 as well: a nested session is not cut out of the outer one, so
  // adding up descendants over sessions counts such processes twice.
  EXPECT_EQ(pids(sessions[1].descendants), (std::vector<std::int32_t>{205}));
  EXPECT_TRUE(sessions[2].descendants.empty());
  EXPECT_TRUE(AgentDetection::sessions({}).empty());
}

TEST(AgentDetection, DescendantWalkIsBounded) {
  std::vector<Entry> wide{entry(10, 1, "claude")};
  for (std::int32_t i = 0; i < 5000; ++i) wide.push_back(entry(1000 + i, 10, "cc"));
  const auto sessions = AgentDetection::sessions(wide);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].descendants.size(), 2000u);
  // The last child pushed is the first taken, so the front is 1000 + 4999 = 5999, and the limit
  // drops the children that come earliest in the table.
  EXPECT_EQ(sessions[0].descendants.front().pid, 5999);

  // Parent links that form a loop; a process that is its own parent is its
  // own agent parent, so it is no root.
  const std::vector<Entry> loop{entry(10, 11, "claude"), entry(11, 10, "zsh"), entry(12, 12, "claude")};
  // 10 is a root since its parent 11 is a shell, not an agent. The walk then goes 11, 10, 11 and
  // so on; the table holds three entries, so the 2000 descendants are repeats and only the limit
  // ends the walk.
  const auto looped = AgentDetection::sessions(loop);
  ASSERT_EQ(looped.size(), 1u);
  EXPECT_EQ(looped[0].descendants.size(), 2000u);
}

TEST(AgentDetection, HostApp) {
  const std::vector<Entry> table{
      entry(2, 1, "launcher", {}, "/Applications/Term.app/Contents/MacOS/term"),
      entry(3, 2, "zsh", {}, "/bin/zsh"),
      entry(4, 3, "claude", {}, "/Applications/Other.app/Contents/MacOS/claude"),
      entry(10, 1, "renderer", {},
            "/Applications/Editor.app/Contents/Frameworks/Editor Renderer.app/Contents/MacOS/Editor Renderer"),
      entry(11, 10, "codex"),
      entry(20, 1, "odd", {}, "/.app/Contents/MacOS/odd"),
      entry(21, 20, "codex"),
      entry(30, 1, "claude", {}, "/Applications/Self.app/Contents/MacOS/claude"),
      entry(40, 41, "claude"),
      entry(41, 40, "zsh"),
  };
  // The search climbs from 4 to 3, whose path lies in no app bundle, and on to 2, which gives
  // Term. Other.app, in the path of 4 itself, is not used.
  EXPECT_EQ(AgentDetection::host(4, table), "Term");
  EXPECT_EQ(AgentDetection::host(3, table), "Term");
  // The path of the parent holds two nested bundles, and the outer one names the host.
  EXPECT_EQ(AgentDetection::host(11, table), "Editor");
  // A bundle with nothing before .app has no usable name, so it yields no host rather than an
  // empty text.
  EXPECT_EQ(AgentDetection::host(21, table), std::nullopt);
  EXPECT_EQ(AgentDetection::host(30, table), std::nullopt);  // its own path is never examined
  EXPECT_EQ(AgentDetection::host(2, table), std::nullopt);   // parent is pid 1
  EXPECT_EQ(AgentDetection::host(99, table), std::nullopt);
  EXPECT_EQ(AgentDetection::host(40, table), std::nullopt);  // a loop ends after the ancestor limit
}

TEST(AgentSession, JsonRoundTrip) {
  // The values are positional and must follow the field order of AgentSession. The start lies on a
  // half second so that a loss of fractions would show in the round trip.
  const AgentSession session{42,
                             "Claude Code",
                             "site",
                             std::nullopt,
                             "Term",
                             dateFromReference(700'000'000.5),
                             3,
                             12.5,
                             1'000'000,
                             {"rg", "node"},
                             {TerminationTarget::processGroup(42)}};
  const auto again = json::decodeText<AgentSession>(json::encodeText(session));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, session);
  // The absent directory is left out.
  EXPECT_EQ(json::encodeText(session),
            R"({"pid":42,"agent":"Claude Code","project":"site","host":"Term","startedAt":700000000.5,)"
            R"("processCount":3,"cpuPercent":12.5,"memoryBytes":1000000,"busiestChildren":["rg","node"],)"
            R"("stopTargets":[{"processGroup":{"_0":42}}]})");
  // A missing required key makes the whole decode fail; no partly filled session comes back.
  EXPECT_FALSE(json::decodeText<AgentSession>(R"({"pid":1})").has_value());
}

}  // namespace agent_detection_tests
}  // namespace ombrelith::core
