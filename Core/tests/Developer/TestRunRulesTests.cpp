/*
 * Checks how a process name and its arguments are turned into a test command, or into nothing when
 * the process runs no tests. TestRunRules::needsArguments tells by name whether the arguments
 * matter; TestRunRules::command then reads them and reports the tool, whether only part of the
 * tests run, whether it keeps watching, and a package directory. The tables share one case type
 * and one checking function. The last test compares directories by path.
 */
#include <gtest/gtest.h>

#include "Core/Developer/TestRunRules.h"

namespace ombrelith::core {
namespace test_run_rules_tests {

// Names match exactly and with case: python, Python and python3.12 are known, PYTHON and Cargo are
// not. Jest and Vitest are not process names here; the tests below find them as scripts in the
// arguments of node.
TEST(TestRunRules, NeedsArguments) {
  for (auto name : {"swift-package", "swift-test", "cargo", "node", "npm", "yarn", "pnpm", "bun", "pytest", "Python",
                    "python", "python3", "python3.12"})
    EXPECT_TRUE(TestRunRules::needsArguments(name)) << name;
  for (auto name : {"PYTHON", "jest", "vitest", "deno", "swift", "Cargo", "", "nodejs"})
    EXPECT_FALSE(TestRunRules::needsArguments(name)) << name;
}

struct Case {
  std::string name;
  std::vector<std::string> arguments;
  std::optional<TestCommand> command;
};

// Builds the expected command as an optional, so that a table row can hold either this or nullopt.
std::optional<TestCommand> run(std::string tool, bool partial = false, bool watching = false,
                               std::optional<std::string> directory = std::nullopt) {
  return TestCommand{std::move(tool), partial, watching, std::move(directory)};
}

// All rows fail on the same line, so the message spells out the case. Brackets around each
// argument keep empty ones and those with blanks apart.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::string line = c.name + ":";
    for (const auto& a : c.arguments) line += " [" + a + "]";
    EXPECT_EQ(TestRunRules::command(c.name, c.arguments), c.command) << line;
  }
}

TEST(TestRunRules, Swift) {
  const std::string swiftTest = "/usr/bin/swift-test";
  // Both --filter and --skip make the run partial. The package path is read in both spellings, the
  // last one wins, and a missing value leaves the directory unset. Under the name swift-package,
  // the program in the first argument decides: swift-test counts, while a plain "test" after
  // swift-package does not.
  check({
      {"swift-test", {swiftTest, "--filter", "ParserTests"}, run("swift test", true)},
      {"swift-test",
       {swiftTest, "--filter", "ParserTests", "--package-path", "Pkg", "--package-path=Other"},
       run("swift test", true, false, "Other")},
      {"swift-test", {swiftTest, "--package-path", "Pkg"}, run("swift test", false, false, "Pkg")},
      {"swift-test", {swiftTest, "--package-path"}, run("swift test")},
      {"swift-test", {swiftTest, "--skip=Slow"}, run("swift test", true)},
      {"swift-test", {swiftTest, "--parallel", "list"}, std::nullopt},
      {"swift-test", {}, run("swift test")},
      {"swift-package", {"/usr/bin/swift-package", "test"}, std::nullopt},
      {"swift-package", {"/usr/bin/swift-test", "-s", "A/b"}, run("swift test", true)},
      {"swift-package", {}, std::nullopt},
  });
}

TEST(TestRunRules, Cargo) {
  const std::string cargo = "/home/me/.cargo/bin/cargo";
  // A toolchain such as +nightly is skipped before the subcommand. Values of --features and -j are
  // skipped with their option; otherwise "serde" or "4" would pass for a test name like "parser"
  // and make the run partial. Before the "--", --no-run means that no tests run at all; after it,
  // the same text goes to the test program and only makes the run partial. Nextest counts only
  // with "run" and is reported as cargo test.
  check({
      {"cargo", {cargo, "+nightly", "test"}, run("cargo test")},
      {"cargo", {cargo, "t"}, run("cargo test")},
      {"cargo", {cargo, "test", "--", "--nocapture"}, run("cargo test", true)},
      {"cargo", {cargo, "test", "--"}, run("cargo test")},
      {"cargo", {cargo, "test", "--no-run"}, std::nullopt},
      {"cargo", {cargo, "test", "--", "--no-run"}, run("cargo test", true)},
      {"cargo", {cargo, "test", "-p", "core"}, run("cargo test", true)},
      {"cargo", {cargo, "test", "--package=core"}, run("cargo test", true)},
      {"cargo", {cargo, "test", "--lib"}, run("cargo test", true)},
      {"cargo", {cargo, "test", "--features", "serde"}, run("cargo test")},
      {"cargo", {cargo, "test", "--release", "-j", "4"}, run("cargo test")},
      {"cargo", {cargo, "test", "parser"}, run("cargo test", true)},
      {"cargo", {cargo, "nextest", "run"}, run("cargo test")},
      {"cargo", {cargo, "nextest", "run", "-p", "x"}, run("cargo test", true)},
      {"cargo", {cargo, "nextest", "list"}, std::nullopt},
      {"cargo", {cargo, "nextest"}, std::nullopt},
      {"cargo", {cargo, "build"}, std::nullopt},
      {"cargo", {cargo, "--verbose"}, std::nullopt},
      {"cargo", {}, std::nullopt},
  });
}

TEST(TestRunRules, PackageManagersAndNode) {
  const std::string node = "/usr/local/bin/node";
  // A node process can carry a whole command line in its first argument, such as "npm run
  // test:watch", so that text is split at blanks and empty pieces are ignored. Otherwise the
  // script path names the package manager. The short form t works for npm but not for yarn. A
  // script like test-e2e counts as partial, and test:watch as watching too. Unlike with cargo, an
  // option after "--" does not make the run partial.
  check({
      {"node", {"npm test"}, run("npm test")},
      {"node", {"npm run test:watch"}, run("npm test", true, true)},
      {"node", {"npm  test", "", "src/a.test.js"}, run("npm test", true)},
      {"node", {node, "/usr/local/lib/node_modules/npm/bin/npm-cli.js", "run", "lint"}, std::nullopt},
      {"node", {node, "/usr/local/lib/node_modules/npm/bin/npm-cli.js", "test"}, run("npm test")},
      {"node", {node, "/usr/lib/node_modules/yarn/bin/yarn.js", "test", "--watch"}, run("yarn test", false, true)},
      {"node", {node}, std::nullopt},
      {"node", {}, std::nullopt},
      {"npm", {"npm", "t"}, run("npm test")},
      {"yarn", {"yarn", "t"}, std::nullopt},
      {"yarn", {"yarn", "test", "--watch"}, run("yarn test", false, true)},
      {"npm", {"npm", "test", "src/a.test.js"}, run("npm test", true)},
      {"npm", {"npm", "--silent", "test", "--", "--coverage"}, run("npm test")},
      {"npm", {"npm", "run-script", "test-e2e"}, run("npm test", true)},
      {"npm", {"npm", "run", "--silent"}, std::nullopt},
      {"npm", {"npm", "install"}, std::nullopt},
      {"pnpm", {"pnpm", "tst"}, run("pnpm test")},
      {"bun", {"bun", "test"}, run("bun test")},
      {"npm", {"npm"}, std::nullopt},
  });
}

TEST(TestRunRules, JestAndVitest) {
  const std::string node = "/usr/local/bin/node";
  // Jest runs once unless told to watch, while Vitest watches unless it gets "run" or --run, and
  // an explicit --watch wins over "run". A file or name pattern makes the run partial. Listing
  // tests is not a run.
  check({
      {"node", {node, "node_modules/.bin/jest", "src/parser.test.ts"}, run("jest", true)},
      {"node", {node, "node_modules/.bin/jest", "--watch"}, run("jest", false, true)},
      {"node", {node, "node_modules/.bin/jest", "-t=parses"}, run("jest", true)},
      {"node", {node, "node_modules/.bin/jest", "--testNamePattern", "x"}, run("jest", true)},
      {"node", {node, "node_modules/.bin/jest", "-tparses"}, run("jest")},
      {"node", {node, "node_modules/.bin/jest", "--listTests"}, std::nullopt},
      {"node", {node, "node_modules/vitest/vitest.mjs"}, run("vitest", false, true)},
      {"node", {node, "node_modules/vitest/vitest.mjs", "run"}, run("vitest")},
      {"node", {node, "node_modules/vitest/vitest.mjs", "run", "--watch"}, run("vitest", false, true)},
      {"node", {node, "node_modules/vitest/vitest.mjs", "--run", "src/a"}, run("vitest", true)},
      {"node", {node, "node_modules/vitest/vitest.mjs", "list"}, std::nullopt},
      {"node", {node, "--inspect", "server.js"}, std::nullopt},
  });
}

TEST(TestRunRules, Pytest) {
  const std::string py = "/usr/bin/python3.12";
  // A .py file or a test id makes the run partial, a directory does not. The value of -c is a
  // configuration file, so setup.py is not counted as a test file. The meaning of -m depends on
  // its place: before a script it names Python's module, after pytest it selects tests by marker.
  // Python's -X takes a value, which must be skipped to find the script.
  check({
      {"pytest", {"/venv/bin/pytest", "tests/test_api.py::test_get"}, run("pytest", true)},
      {"pytest", {"/venv/bin/pytest", "tests/test_api.py"}, run("pytest", true)},
      {"pytest", {"/venv/bin/pytest", "tests"}, run("pytest")},
      {"pytest", {"/venv/bin/pytest", "-k", "slow"}, run("pytest", true)},
      {"pytest", {"/venv/bin/pytest", "-c", "setup.py"}, run("pytest")},
      {"pytest", {"/venv/bin/pytest", "--lf"}, run("pytest", true)},
      {"pytest", {"/venv/bin/pytest", "--co"}, std::nullopt},
      {"pytest", {}, run("pytest")},
      {"python3.12", {py, "-m", "pytest", "-x"}, run("pytest")},
      {"python3.12", {py, "-m", "pytest", "tests/a.py"}, run("pytest", true)},
      {"python3.12", {py, "-m", "unittest"}, std::nullopt},
      {"python3.12", {py, "-m"}, std::nullopt},
      {"python3.12", {py, "-c", "print(1)"}, std::nullopt},
      {"python3.12", {py, "-X", "dev", ".venv/bin/pytest"}, run("pytest")},
      {"python3.12", {py, "-u", "/usr/bin/py.test", "-m", "slow"}, run("pytest", true)},
      {"python3.12", {py, "-X"}, std::nullopt},
      {"Python", {py, "manage.py", "test"}, std::nullopt},
      {"PYTHON", {py, "-m", "pytest"}, std::nullopt},
  });
}

// Paths are compared by whole components, so /ab is not inside /a although the text begins the
// same. A path is inside itself, but with a trailing slash on the outer one only deeper paths
// match.
TEST(TestRunRules, IsInside) {
  using P = std::optional<std::string>;
  EXPECT_TRUE(TestRunRules::isInside(P("/a/b"), P("/a")));
  EXPECT_TRUE(TestRunRules::isInside(P("/a/b"), P("/a/")));
  EXPECT_FALSE(TestRunRules::isInside(P("/ab"), P("/a")));
  EXPECT_TRUE(TestRunRules::isInside(P("/a"), P("/a")));
  EXPECT_FALSE(TestRunRules::isInside(P("/a"), P("/a/")));
  // A directory that is not known on either side rules nothing out.
  EXPECT_TRUE(TestRunRules::isInside(std::nullopt, P("/a")));
  EXPECT_TRUE(TestRunRules::isInside(P("/a"), std::nullopt));
}

}  // namespace test_run_rules_tests
}  // namespace ombrelith::core
