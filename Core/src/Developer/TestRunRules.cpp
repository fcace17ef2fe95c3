/*
 * Recognises a test run from a process name and its command line. A cheap name check says whether
 * the arguments are worth reading; the command lookup then picks the parser for that tool. A
 * parser returns nothing when the command runs no tests, or else says whether the run is partial
 * or watching. Node, Python and the package managers are wrappers: their own words are peeled off
 * first, and node and Python hand the remainder to another parser. The parsers keep no state and
 * read views of the caller's strings.
 */
#include "Core/Developer/TestRunRules.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>

#include "NameSieve.h"

namespace ombrelith::core {

namespace {

using Arguments = std::span<const std::string>;
using Table = std::initializer_list<std::string_view>;

bool isIn(std::string_view text, Table table) { return std::find(table.begin(), table.end(), text) != table.end(); }

bool isOption(std::string_view argument) { return argument.starts_with('-'); }

bool anyIn(Arguments arguments, Table table) {
  return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& a) { return isIn(a, table); });
}

bool contains(Arguments arguments, std::string_view text) {
  return std::find(arguments.begin(), arguments.end(), text) != arguments.end();
}

// Empty when the index is the last one or beyond, so callers may drop the program name without
// checking for an empty list.
Arguments after(Arguments arguments, std::size_t index) {
  return index + 1 < arguments.size() ? arguments.subspan(index + 1) : Arguments{};
}

// The last non-empty piece between slashes, or the text itself without one.
std::string_view lastComponent(std::string_view text) {
  // "/opt/bin/jest/" gives "jest", while "//" comes back unchanged because trimming leaves
  // nothing.
  std::string_view rest = text;
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty()) return text;
  const auto slash = rest.rfind('/');
  return slash == std::string_view::npos ? rest : rest.substr(slash + 1);
}

// The index counts within the span passed in, so the follow-up call to after() must use that same
// span.
std::optional<std::size_t> firstPlain(Arguments arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (!isOption(arguments[i])) return i;
  return std::nullopt;
}

// One of these anywhere in the arguments means that no tests are run.
const Table swiftNonRun{"list", "last", "--help", "-h", "--version", "--list-tests", "-l"};
const Table swiftFilters{"--filter", "--skip", "-s", "--specifier"};
const Table cargoTargets{"-p",      "--package", "--lib",      "--bin",   "--bins",    "--test",
                         "--tests", "--example", "--examples", "--bench", "--benches", "--doc"};
// Must stay a subset of cargoTargets, since it is consulted only after a match there. The value is
// the next argument.
const Table cargoTargetsWithValue{"-p", "--package", "--bin", "--test", "--example", "--bench"};
// These do not narrow the run. They are listed so that their value, the next word, is not taken
// for a test name filter.
const Table cargoWithValue{"--features", "-F",     "--manifest-path", "--target", "--profile",
                           "-j",         "--jobs", "--target-dir",    "--color",  "--message-format",
                           "--config",   "-Z",     "--lockfile-path", "--timings"};
const Table pytestNonRun{"--version", "-V", "--help", "-h", "--collect-only", "--co", "--fixtures", "--markers"};
const Table pytestSelection{"-k", "-m", "--lf", "--last-failed", "--ff", "--failed-first", "--sw", "--stepwise"};
// The word after one of these is skipped, so a value ending in ".py" does not make the run look
// partial.
const Table pytestWithValue{"-c",        "-o",    "-n",           "-p",           "-r",         "--rootdir",  "--tb",
                            "--maxfail", "--cov", "--cov-report", "--confcutdir", "--basetemp", "--durations"};
const Table jsNonRun{"--version", "--help", "-h", "--listTests", "--showConfig", "--init"};
const Table jsSelection{
    "-t", "--testNamePattern", "--testPathPattern", "--findRelatedTests", "--onlyChanged", "-o", "--onlyFailures",
    "-f"};

std::optional<TestCommand> swiftTest(Arguments all) {
  const Arguments arguments = after(all, 0);
  if (anyIn(arguments, swiftNonRun)) return std::nullopt;
  TestCommand command{"swift test", false, false, std::nullopt};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view a = arguments[i];
    if (isIn(a, swiftFilters) || a.starts_with("--filter=") || a.starts_with("--skip=")) command.isPartial = true;
    // Accepts both spellings, and the last one given wins. The joined prefix is 15 characters
    // long, so "--package-path=/a" yields "/a".
    if (a == "--package-path" && i + 1 < arguments.size())
      command.directory = arguments[i + 1];
    else if (a.starts_with("--package-path="))
      command.directory = std::string(a.substr(15));
  }
  return command;
}

std::optional<TestCommand> cargoTest(Arguments all) {
  Arguments arguments = after(all, 0);
  // Drops leading options and a toolchain choice such as "+nightly" to reach the subcommand.
  while (!arguments.empty() && (arguments.front().starts_with('-') || arguments.front().starts_with('+')))
    arguments = arguments.subspan(1);
  if (arguments.empty()) return std::nullopt;
  const std::string_view subcommand = arguments.front();
  Arguments rest = after(arguments, 0);
  if (subcommand == "nextest") {
    // Nextest has subcommands of its own, and only "run" executes tests.
    if (rest.empty() || rest.front() != "run") return std::nullopt;
    rest = rest.subspan(1);
  } else if (subcommand != "test" && subcommand != "t") {
    return std::nullopt;
  }
  // Without a "--" this equals the size of the rest, so the part before it covers everything.
  const auto separator = static_cast<std::size_t>(std::find(rest.begin(), rest.end(), "--") - rest.begin());
  const Arguments before = rest.first(separator);
  if (contains(before, "--no-run")) return std::nullopt;

  // Words after "--" go to the test binary and make the run partial; a trailing "--" with nothing
  // behind it does not.
  TestCommand command{"cargo test", separator + 1 < rest.size(), false, std::nullopt};
  bool skip = false;
  // In "cargo test --features x parser", the option sets skip, "x" is passed over, and "parser" is
  // a name filter that makes the run partial.
  for (const std::string& a : before) {
    if (skip) {
      skip = false;
    } else if (isIn(a, cargoTargets) || a.starts_with("--package=")) {
      command.isPartial = true;
      skip = isIn(a, cargoTargetsWithValue);
    } else if (isIn(a, cargoWithValue)) {
      skip = true;
    } else if (!isOption(a)) {
      command.isPartial = true;
    }
  }
  return command;
}

// Expects the arguments after the program or module name, because a leading script path ending in
// ".py" would count as a selection.
std::optional<TestCommand> pytest(Arguments arguments) {
  if (anyIn(arguments, pytestNonRun)) return std::nullopt;
  TestCommand command{"pytest", false, false, std::nullopt};
  bool skip = false;
  for (const std::string& a : arguments) {
    if (skip) {
      skip = false;
    } else if (isIn(a, pytestSelection)) {
      command.isPartial = true;  // its value, if any, is not skipped
    } else if (isIn(a, pytestWithValue)) {
      skip = true;
    } else if (!isOption(a) && (a.find("::") != std::string::npos || a.ends_with(".py"))) {
      // "test_a.py" and "tests/test_a.py::test_b" get here; a plain directory such as "tests"
      // leaves the run whole.
      command.isPartial = true;
    }
  }
  return command;
}

// Finds the script word, looking past "run" if present, so "npm test" and "npm run test" give the
// same result.
std::optional<TestCommand> packageManager(std::string_view manager, Arguments arguments) {
  auto wordAt = firstPlain(arguments);
  if (!wordAt) return std::nullopt;
  std::string_view word = arguments[*wordAt];
  Arguments rest = after(arguments, *wordAt);
  if (word == "run" || word == "run-script") {
    auto scriptAt = firstPlain(rest);
    if (!scriptAt) return std::nullopt;
    word = rest[*scriptAt];
    rest = after(rest, *scriptAt);
  }
  // The bare "t" is accepted for npm alone.
  const bool plainTest = word == "test" || word == "tst" || (word == "t" && manager == "npm");
  if (!plainTest && !word.starts_with("test:") && !word.starts_with("test-")) return std::nullopt;

  TestCommand command{std::string(manager) + " test", false, false, std::nullopt};
  // A script such as "test:unit" is taken as part of the suite. In "npm test -- --coverage" the
  // words after "test" start with a dash, so the run stays whole; "npm test -- parser" is partial.
  command.isPartial =
      !plainTest || std::any_of(rest.begin(), rest.end(), [](const std::string& a) { return !isOption(a); });
  // The script name counts too, so "test:watch" is watching without an option.
  command.isWatching =
      contains(rest, "--watch") || contains(rest, "--watchAll") || word.find("watch") != std::string_view::npos;
  return command;
}

bool selectsTests(Arguments arguments) {
  for (const std::string& a : arguments) {
    if (!isOption(a)) return true;
    // The character after the option must be "=", so "--testNamePattern=login" matches but a
    // longer option sharing the prefix does not. The size test comes before the index to stay
    // inside the string.
    for (std::string_view option : jsSelection)
      if (a == option || (a.starts_with(option) && a.size() > option.size() && a[option.size()] == '=')) return true;
  }
  return false;
}

std::optional<TestCommand> jest(Arguments arguments) {
  if (anyIn(arguments, jsNonRun)) return std::nullopt;
  return TestCommand{"jest", selectsTests(arguments), anyIn(arguments, {"--watch", "--watchAll", "-w"}), std::nullopt};
}

std::optional<TestCommand> vitest(Arguments arguments) {
  if (anyIn(arguments, jsNonRun) || contains(arguments, "list")) return std::nullopt;
  // Vitest watches unless told to run once, so a missing "run" is read as watching.
  const bool runMode = anyIn(arguments, {"run", "--run"});
  // The run word is left out because the selection check would take a plain "run" for a test file
  // filter.
  std::vector<std::string> selection;
  for (const std::string& a : arguments)
    if (a != "run" && a != "--run") selection.push_back(a);
  return TestCommand{"vitest", selectsTests(selection), !runMode || contains(arguments, "--watch"), std::nullopt};
}

std::optional<TestCommand> nodeScript(Arguments arguments) {
  auto scriptAt = firstPlain(arguments);
  if (!scriptAt) return std::nullopt;
  // Only the file name decides, so a script under "node_modules/.bin" is recognised like one given
  // by its bare name.
  const std::string_view script = lastComponent(arguments[*scriptAt]);
  const Arguments rest = after(arguments, *scriptAt);
  if (isIn(script, {"npm", "npm-cli.js"})) return packageManager("npm", rest);
  if (isIn(script, {"yarn", "yarn.js", "yarn.cjs"})) return packageManager("yarn", rest);
  if (isIn(script, {"pnpm", "pnpm.cjs"})) return packageManager("pnpm", rest);
  if (isIn(script, {"jest", "jest.js"})) return jest(rest);
  if (isIn(script, {"vitest", "vitest.mjs"})) return vitest(rest);
  return std::nullopt;
}

// Walks the interpreter's own options until a module, inline code or a script settles what runs.
// In "python -X dev -m pytest test_a.py", "-X" skips "dev", "-m" finds pytest, and only
// "test_a.py" reaches its parser.
std::optional<TestCommand> interpreter(Arguments arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view a = arguments[i];
    if (a == "-m") {
      if (i + 1 < arguments.size() && arguments[i + 1] == "pytest") return pytest(after(arguments, i + 1));
      return std::nullopt;
    }
    if (a == "-c") return std::nullopt;
    if (isOption(a)) {
      // These two take the next word as their value; left in place, it would be read as the
      // script.
      if (a == "-X" || a == "-W") {
        if (i + 1 >= arguments.size()) return std::nullopt;
        ++i;
      }
      continue;
    }
    // The first plain word is the script, and what follows belongs to it, so the search ends here
    // either way.
    const std::string_view script = lastComponent(a);
    if (script == "pytest" || script == "py.test") return pytest(after(arguments, i));
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool TestRunRules::needsArguments(std::string_view name) {
  // Holds the exact names command() handles, and the two must be kept in step. "Python" needs its
  // own entry because the prefix test below is case sensitive.
  static constexpr std::array<std::string_view, 10> runners{"swift-package", "swift-test", "cargo", "node",   "npm",
                                                            "yarn",          "pnpm",       "bun",   "pytest", "Python"};
  // Asked of every process at every snapshot: nearly every name is told
  // apart by the sieve alone.
  static const NameSieve sieve(runners);
  if (name.starts_with("python")) return true;
  // The sieve can let a wrong name through, so the exact search confirms it.
  return sieve.mayHold(name) && std::find(runners.begin(), runners.end(), name) != runners.end();
}

std::optional<TestCommand> TestRunRules::command(std::string_view name, const std::vector<std::string>& given) {
  // An npm script that retitled its process: the whole command line is the
  // first argument.
  std::vector<std::string> split;
  if (!given.empty() && given.front().starts_with("npm ")) {
    const std::string_view first = given.front();
    for (std::size_t start = 0; start < first.size();) {
      auto end = first.find(' ', start);
      if (end == std::string_view::npos) end = first.size();
      // Runs of spaces give no empty words: "npm  run test" becomes "npm", "run", "test", with
      // "npm" standing in the program's place.
      if (end > start) split.emplace_back(first.substr(start, end - start));
      start = end + 1;
    }
    for (std::size_t i = 1; i < given.size(); ++i)
      if (!given[i].empty()) split.push_back(given[i]);
  }
  // Both vectors outlive this view, which the parsers below rely on. A split title holds at least
  // "npm", so an empty split means the arguments were given in the usual form.
  const Arguments arguments = split.empty() ? Arguments(given) : Arguments(split);

  if (name == "swift-test") return swiftTest(arguments);
  if (name == "swift-package") {
    // This process name counts only when its first argument shows it was started as swift-test.
    if (arguments.empty() || lastComponent(arguments.front()) != "swift-test") return std::nullopt;
    return swiftTest(arguments);
  }
  if (name == "cargo") return cargoTest(arguments);
  if (name == "pytest") return pytest(after(arguments, 0));
  if (isIn(name, {"npm", "yarn", "pnpm", "bun"})) return packageManager(name, after(arguments, 0));
  if (name == "node") {
    if (arguments.empty()) return std::nullopt;
    // Here "npm" has taken the program's place, so the words after it are npm's own and there is
    // no script path to look for.
    if (arguments.front() == "npm") return packageManager("npm", after(arguments, 0));
    return nodeScript(after(arguments, 0));
  }
  if (name == "Python" || name.starts_with("python")) return interpreter(after(arguments, 0));
  return std::nullopt;
}

bool TestRunRules::isInside(const std::optional<std::string>& path, const std::optional<std::string>& folder) {
  // An unknown path or folder counts as inside, so missing information does not exclude a run.
  if (!path || !folder || *path == *folder) return true;
  // The closing slash keeps "/a/bc" from counting as inside "/a/b".
  const std::string prefix = folder->ends_with('/') ? *folder : *folder + '/';
  return path->starts_with(prefix);
}

}  // namespace ombrelith::core
