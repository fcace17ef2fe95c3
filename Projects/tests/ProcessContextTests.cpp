/*
 * Checks how a process is given a project, from its working directory, and an agent, from its
 * ancestors. The two parts are found independently, so either can be missing while the other is
 * set.
 */
#include <gtest/gtest.h>

#include "FakeProcessTree.h"
#include "Projects/ProcessContext.h"

namespace ombrelith::projects {
namespace process_context_tests {

using testing::FakeProcess;
using testing::FakeProcessTree;

// The uid defaults to 1000, the user passed to the lookups below, so only a process of another
// user has to name one.
FakeProcess contextProcess(int pid, std::string comm, int parent, std::string cwd, unsigned uid = 1000) {
  FakeProcess process;
  process.pid = pid;
  process.comm = std::move(comm);
  process.parentPID = parent;
  process.cwd = std::move(cwd);
  process.uid = uid;
  process.arguments = {process.comm};
  return process;
}

TEST(ProcessContext, ProjectFromTheFolderAgentFromTheAncestors) {
  FakeProcessTree tree;
  tree.add(contextProcess(10, "claude", 1, "/home/demo/app"));
  tree.add(contextProcess(11, "bash", 10, "/home/demo/app"));
  tree.add(contextProcess(12, "rustc", 11, "/home/demo/app/src"));
  tree.add(contextProcess(13, "cc", 10, "/home/demo"));
  tree.add(contextProcess(14, "cc", 10, "/home/demo/app", 0));  // another user's
  tree.add(contextProcess(20, "make", 1, "/"));
  // Builds a chain in which each shell's parent is the next higher pid, and 169 hangs under the
  // agent. From 100 the walk passes 101 to 169, 69 shells, before it meets claude as the 70th
  // ancestor.
  for (int pid = 100; pid < 170; ++pid) tree.add(contextProcess(pid, "sh", pid == 169 ? 10 : pid + 1, "/"));

  ProcessInspector inspector(tree.roots());
  ProjectNaming naming{"/home/demo", [](const std::string& path) { return path == "/home/demo/app/.git"; }};
  // The marker sits one folder above src, so the search climbs from the working directory. The
  // agent is likewise found past bash, not only as a direct parent.
  EXPECT_EQ(ProcessContext::of(12, inspector, naming, 1000), (ProcessContext{"app", "Claude Code"}));
  // The home folder itself is no project here, but the agent is still found.
  EXPECT_EQ(ProcessContext::of(13, inspector, naming, 1000), (ProcessContext{std::nullopt, "Claude Code"}));
  // An agent is not its own context: the search begins at the parent.
  EXPECT_EQ(ProcessContext::of(10, inspector, naming, 1000), (ProcessContext{"app", std::nullopt}));
  // Another user's process keeps its project but is not credited to the agent, though claude is
  // its direct parent.
  EXPECT_EQ(ProcessContext::of(14, inspector, naming, 1000), (ProcessContext{"app", std::nullopt}));
  EXPECT_EQ(ProcessContext::of(20, inspector, naming, 1000), ProcessContext{});
  // The agent lies 70 ancestors up: beyond the walk.
  EXPECT_EQ(ProcessContext::of(100, inspector, naming, 1000).agent, std::nullopt);
}

}  // namespace process_context_tests
}  // namespace ombrelith::projects
