#pragma once

// Test runners among the running processes, recognised by their names and
// command lines without any hook into the test tools. Every comparison is
// exact and case-sensitive; nothing here reads a process or a file.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// One recognised test command.
struct TestCommand {
  // "swift test", "cargo test", "pytest", "jest", "vitest", or a package
  // manager's name and " test" ("npm test", "yarn test", "pnpm test",
  // "bun test"); stored as it stands.
  std::string tool;
  bool isPartial = false;   // only part of the tests: a filter, a file, a package, a re-run of failures
  bool isWatching = false;  // stays up and re-runs tests on changes
  // The package folder named on the command line, as written (possibly
  // relative to the process's working folder); only swift test names one.
  std::optional<std::string> directory;

  friend bool operator==(const TestCommand&, const TestCommand&) = default;
};
OMBRELITH_RECORD(TestCommand, tool, isPartial, isWatching, directory);

struct TestRunRules {
  TestRunRules() = delete;

  // Whether a process of this name could be a test run, so that its
  // argument vector is worth reading. Looks at the name alone.
  static bool needsArguments(std::string_view name);

  // The test command a process runs, from its name and its whole argument
  // vector (the program first); absent when it runs none.
  static std::optional<TestCommand> command(std::string_view name, const std::vector<std::string>& arguments);

  // Whether a path lies inside a folder (or is it); true when either is
  // absent.
  static bool isInside(const std::optional<std::string>& path, const std::optional<std::string>& folder);
};

}  // namespace ombrelith::core
