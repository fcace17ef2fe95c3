/*
 * Picks the language servers, watchers and test runners left watching out of the user's processes,
 * and works out which have lost the program that started them. scan asks the inspector for the
 * processes, and the rules turn a name, plus arguments where the name is not enough, into a
 * recognised tool. Filtering by parent waits until the whole list is read, because a worker may be
 * listed before its starter. Each remaining tool then gets its project, usage and parent name, and
 * a missing parent feeds isLeftBehind, which also leads the sort. The simulated variant returns
 * fixed rows of the same type.
 */
#include "Projects/DevTools.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "Projects/ProjectMonitor.h"

namespace ombrelith::projects {

namespace {

// One row of the argument table: mentions looks for needle in the pieces of the arguments, and
// tool is the answer when that succeeds.
struct DevToolArgumentRow {
  std::string_view needle;
  DevToolRules::Recognised tool;
};

using DevToolKind = DevTool::Kind;

// Matched against the whole process name, so these tools are recognised without their arguments.
// The key is the process name and the inner text is the name shown; they differ for cargo-watch,
// shown as "cargo watch".
constexpr std::array<std::pair<std::string_view, DevToolRules::Recognised>, 19> devToolsByName{{
    {"sourcekit-lsp", {"sourcekit-lsp", DevToolKind::languageServer}},
    {"rust-analyzer", {"rust-analyzer", DevToolKind::languageServer}},
    {"gopls", {"gopls", DevToolKind::languageServer}},
    {"clangd", {"clangd", DevToolKind::languageServer}},
    {"zls", {"zls", DevToolKind::languageServer}},
    {"lua-language-server", {"lua-language-server", DevToolKind::languageServer}},
    {"terraform-ls", {"terraform-ls", DevToolKind::languageServer}},
    {"elixir-ls", {"elixir-ls", DevToolKind::languageServer}},
    {"haskell-language-server", {"haskell-language-server", DevToolKind::languageServer}},
    {"kotlin-language-server", {"kotlin-language-server", DevToolKind::languageServer}},
    {"marksman", {"marksman", DevToolKind::languageServer}},
    {"taplo", {"taplo", DevToolKind::languageServer}},
    {"jdtls", {"jdtls", DevToolKind::languageServer}},
    {"watchman", {"watchman", DevToolKind::watcher}},
    {"fswatch", {"fswatch", DevToolKind::watcher}},
    {"entr", {"entr", DevToolKind::watcher}},
    {"watchexec", {"watchexec", DevToolKind::watcher}},
    {"air", {"air", DevToolKind::watcher}},
    {"cargo-watch", {"cargo watch", DevToolKind::watcher}},
}};

// Tried in order; the first mentioned row decides, even when it gives nothing.
constexpr std::array<DevToolArgumentRow, 26> devToolsByArgument{{
    {"tsserver", {"TypeScript server", DevToolKind::languageServer}},
    {"typescript-language-server", {"TypeScript server", DevToolKind::languageServer}},
    {"vtsls", {"TypeScript server", DevToolKind::languageServer}},
    {"basedpyright", {"basedpyright", DevToolKind::languageServer}},
    {"pyright", {"Pyright", DevToolKind::languageServer}},
    {"pylance", {"Pylance", DevToolKind::languageServer}},
    {"eslintServer", {"ESLint server", DevToolKind::languageServer}},
    {"eslint_d", {"eslint_d", DevToolKind::languageServer}},
    {"tailwindcss-language-server", {"Tailwind CSS server", DevToolKind::languageServer}},
    {"tailwindServer", {"Tailwind CSS server", DevToolKind::languageServer}},
    {"yaml-language-server", {"YAML server", DevToolKind::languageServer}},
    {"vscode-json-language", {"JSON server", DevToolKind::languageServer}},
    {"svelte-language-server", {"Svelte server", DevToolKind::languageServer}},
    {"vue-language-server", {"Vue server", DevToolKind::languageServer}},
    {"jedi-language-server", {"Jedi server", DevToolKind::languageServer}},
    {"pylsp", {"Python LSP server", DevToolKind::languageServer}},
    {"ruby-lsp", {"Ruby LSP", DevToolKind::languageServer}},
    {"solargraph", {"Solargraph", DevToolKind::languageServer}},
    {"jdt.ls", {"Java server", DevToolKind::languageServer}},
    {"prettierd", {"prettierd", DevToolKind::languageServer}},
    {"nodemon", {"nodemon", DevToolKind::watcher}},
    {"chokidar", {"chokidar", DevToolKind::watcher}},
    {"ptw", {"pytest-watch", DevToolKind::watcher}},
    {"jest", {"Jest", DevToolKind::testRunner}},
    {"vitest", {"Vitest", DevToolKind::testRunner}},
    {"karma", {"Karma", DevToolKind::testRunner}},
}};

// Compared with whole arguments: "--watch" counts, but "--watch=true" does not.
constexpr std::string_view devToolWatchFlags[] = {"--watch", "-w", "watch"};

// Watch-mode names ("tsc --watch") as stored texts, so a recognised tool can
// hand out a view of one.
constexpr std::string_view devToolWatchNames[] = {"tsc --watch",    "webpack --watch",     "esbuild --watch",
                                                  "rollup --watch", "tailwindcss --watch", "sass --watch",
                                                  "babel --watch"};

// Returns a view into path, so the text behind path must outlive the result. "/a/tsc" gives "tsc",
// a text without a slash comes back whole, and "/a/" gives an empty view.
std::string_view devToolLastComponent(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Decides for one piece between slashes. Short needles must start the piece and end at a
// separator, so "jest" accepts "jest.js" and "jest-worker" but not "jester" or "myjest".
bool devToolPieceMentions(std::string_view piece, std::string_view needle) {
  if (piece == needle) return true;
  // The size test guarantees that there is a character after the needle to look at.
  if (piece.starts_with(needle) && piece.size() > needle.size()) {
    const char next = piece[needle.size()];
    if (next == '.' || next == '-' || next == '_' || next == '@') return true;
  }
  // From seven characters on, a needle may sit anywhere in the piece. This is why "basedpyright"
  // has to stand before "pyright" in the table: "pyright" has exactly seven and is found inside
  // the longer name.
  return needle.size() >= 7 && piece.find(needle) != std::string_view::npos;
}

}  // namespace

// A tool counts as left behind when it has no known parent, unless its name is one that is
// expected to run alone. It relies on parent staying unset for adopted orphans, which
// LiveDevTools::tool takes care of.
bool DevTool::isLeftBehind() const {
  if (parent) return false;
  return std::find(std::begin(standaloneNames), std::end(standaloneNames), name) == std::end(standaloneNames);
}

namespace DevToolRules {

// The prefix test lets versioned names through, such as python3.12 for "python". Longer words like
// javac pass as well, but tool still needs a match in the arguments before it reports anything.
bool isHost(std::string_view name) {
  for (std::string_view prefix : {"node", "bun", "deno", "python", "ruby", "java"})
    if (name.starts_with(prefix)) return true;
  // Electron applications give their helper processes such names, and a language server can run
  // inside one, so the arguments have to decide.
  return name.ends_with("Helper (Plugin)") || name.ends_with(" Helper");
}

bool isBuildTool(std::string_view name) {
  return std::find(std::begin(buildTools), std::end(buildTools), name) != std::end(buildTools);
}

// Cuts each argument at its slashes and tests the pieces one by one.
// "/lib/node_modules/jest/bin/jest.js" matches "jest" at its fourth piece, the third being
// "node_modules"'s follower.
bool mentions(std::string_view needle, const std::vector<std::string>& arguments) {
  // An empty needle would otherwise be found inside other texts or count as their start.
  if (needle.empty()) return false;
  for (const auto& argument : arguments) {
    std::string_view rest = argument;
    while (!rest.empty()) {
      auto slash = rest.find('/');
      std::string_view piece = rest.substr(0, slash);
      // A leading or doubled slash gives an empty piece, which is skipped.
      if (!piece.empty() && devToolPieceMentions(piece, needle)) return true;
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  return false;
}

// True for a Jest or Vitest run whether or not it watches. scan uses this to drop tools started by
// a test run, even when the run itself is not reported as a tool.
bool isTestRun(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return false;
  // The first argument is the program's own name or path and says nothing about what it was asked
  // to run.
  const std::vector<std::string> considered(arguments.begin() + 1, arguments.end());
  return mentions("vitest", considered) || mentions("jest", considered);
}

// Tries the process name first, then the argument table, then a build tool with a watch flag. An
// empty result means that the process is not reported.
std::optional<Recognised> tool(std::string_view name, const std::vector<std::string>& arguments) {
  for (const auto& [process, recognised] : devToolsByName)
    if (process == name) return recognised;
  // Other processes are turned away here, so an editor or shell that merely has "jest" in its
  // arguments is not taken for a tool.
  if (!isHost(name) && !isBuildTool(name)) return std::nullopt;

  // With no arguments, begin() + 1 would step past the end, hence the separate empty case.
  const std::vector<std::string> considered =
      arguments.empty() ? std::vector<std::string>{} : std::vector<std::string>(arguments.begin() + 1, arguments.end());
  const bool watching = std::any_of(considered.begin(), considered.end(), [](const std::string& argument) {
    return std::find(std::begin(devToolWatchFlags), std::end(devToolWatchFlags), argument) !=
           std::end(devToolWatchFlags);
  });

  for (const auto& row : devToolsByArgument) {
    if (!mentions(row.needle, considered)) continue;
    // A language server or watcher runs until it is stopped, so being mentioned is enough. Test
    // runners need the further checks below.
    if (row.tool.kind != DevToolKind::testRunner) return row.tool;
    // Vitest watches unless told to run once. "vitest" is reported, "vitest run" is not, and
    // "vitest run --watch" is reported again because the flag outweighs the word.
    if (row.tool.name == "Vitest") {
      const bool runsOnce = std::find(considered.begin(), considered.end(), "run") != considered.end();
      if (runsOnce && !watching) return std::nullopt;
      return row.tool;
    }
    // The other runners finish by themselves by default, so "jest" gives nothing and "jest
    // --watch" gives Jest.
    if (watching) return row.tool;
    return std::nullopt;
  }

  // Without a watch flag a build tool is a single build that ends on its own.
  if (!watching) return std::nullopt;
  // The index i is shared by buildTools and devToolWatchNames, so both must have the same length
  // and order. Adding a build tool to one means adding its watch name at the same place in the
  // other.
  for (std::size_t i = 0; i < std::size(buildTools); ++i) {
    const bool named =
        name == buildTools[i] || std::any_of(considered.begin(), considered.end(), [&](const std::string& argument) {
          return devToolLastComponent(argument) == buildTools[i];
        });
    // The tool may be the process itself or a script run by a host, in which case the last
    // component of some argument has to equal its name exactly.
    if (named) return Recognised{devToolWatchNames[i], DevToolKind::watcher};
  }
  return std::nullopt;
}

}  // namespace DevToolRules

// Takes the home folder and the exists check from the project monitor's environment, so both
// features resolve projects against the same surroundings.
LiveDevTools::Environment LiveDevTools::Environment::live() {
  auto monitor = ProjectMonitor::Environment::live();
  return {::getuid(), std::move(monitor.home), std::move(monitor.exists)};
}

LiveDevTools::LiveDevTools() : LiveDevTools(ProcessInspector::live(), Environment::live()) {}

// Works in two passes: the first recognises processes, the second drops those whose direct parent
// was itself found or is a test run.
std::vector<DevTool> LiveDevTools::scan() const {
  std::unordered_map<std::int32_t, std::string> names;
  std::unordered_set<std::int32_t> testRuns;
  std::vector<Found> found;
  for (auto pid : inspector_.allPIDs()) {
    if (pid < 2) continue;
    auto identity = inspector_.identity(pid);
    // A process can end between being listed and being looked at; it is then passed over.
    if (!identity) continue;
    // Names are stored before the user check, so a parent that belongs to another user can still
    // be named.
    names.emplace(pid, identity->name);
    if (identity->uid != environment_.user) continue;
    std::vector<std::string> arguments;
    // Arguments are read for hosts and build tools alone, as the rest are settled by name. For
    // those others the list stays empty and isTestRun answers false.
    if (DevToolRules::isHost(identity->name) || DevToolRules::isBuildTool(identity->name))
      arguments = inspector_.arguments(pid);
    if (DevToolRules::isTestRun(arguments)) testRuns.insert(pid);
    if (auto recognised = DevToolRules::tool(identity->name, arguments))
      found.push_back({pid, identity->parentPID, *recognised, identity->startedAt});
  }

  // A tool started by another tool (a server's worker) or by a test run is
  // part of its starter, not a tool of its own.
  std::unordered_set<std::int32_t> foundPIDs;
  // Holds the dropped tools too. In a chain of three tools A, B and C, B goes because of A, and C
  // still goes because of B.
  for (const auto& process : found) foundPIDs.insert(process.pid);
  std::vector<DevTool> tools;
  for (const auto& process : found) {
    if (foundPIDs.contains(process.parent) || testRuns.contains(process.parent)) continue;
    tools.push_back(tool(process, names));
  }
  // Left-behind tools come first, then the larger memory footprint. Equal entries keep the order
  // in which they were scanned.
  std::stable_sort(tools.begin(), tools.end(), [](const DevTool& a, const DevTool& b) {
    if (a.isLeftBehind() != b.isLeftBehind()) return a.isLeftBehind();
    return a.memoryBytes > b.memoryBytes;
  });
  return tools;
}

namespace {

// Needed besides the process number check because a user's service manager has an ordinary process
// number. Names are compared whole.
bool adoptsOrphans(std::string_view name) { return name == "systemd" || name == "init"; }

}  // namespace

// Fills in what the inspector can still tell. A failed read leaves that field at its default, so
// the tool is listed even when its folder or usage is unavailable.
DevTool LiveDevTools::tool(const Found& found, const std::unordered_map<std::int32_t, std::string>& names) const {
  DevTool tool;
  tool.pid = found.pid;
  tool.name = std::string(found.tool.name);
  tool.kind = found.tool.kind;
  tool.startedAt = found.startedAt;
  if (auto folder = inspector_.workingDirectory(found.pid)) {
    if (auto root = ProjectDetection::root(*folder, environment_.home, environment_.exists)) {
      // For a root of "/home/demo/code/ingest" the project is "ingest" and the directory is the
      // full path.
      tool.project = std::string(devToolLastComponent(root->path));
      tool.directory = root->path;
    } else {
      // Outside a recognised project, the working directory is kept and project stays unset.
      tool.directory = std::move(folder);
    }
  }
  if (auto usage = inspector_.usage(found.pid)) {
    tool.memoryBytes = usage->footprintBytes;
    tool.cpuSeconds = core::toSeconds(usage->cpuTime);
  }
  // An orphan is adopted by process 1 or, in a desktop session, by the
  // user's service manager: neither started the tool.
  if (found.parent >= 2)
    if (auto parent = names.find(found.parent); parent != names.end() && !adoptsOrphans(parent->second))
      tool.parent = parent->second;
  return tool;
}

// Start times are counted back from now_, so the ages shown do not depend on the clock: 93'600
// seconds is 26 hours. Two rows have no parent and two do, which gives both outcomes of that check
// something to show.
std::vector<DevTool> SimulatedDevTools::tools() {
  auto before = [&](double seconds) { return now_ - core::ReferenceClock::duration(seconds); };
  return {
      {4410, "TypeScript server", DevToolKind::languageServer, "storefront-web", "/home/demo/code/storefront-web",
       before(93'600), 1'300'000'000, 900, std::nullopt},
      {4502, "rust-analyzer", DevToolKind::languageServer, "ingest", "/home/demo/code/ingest", before(32'400),
       2'100'000'000, 1'500, std::nullopt},
      {4630, "tsc --watch", DevToolKind::watcher, "storefront-web", "/home/demo/code/storefront-web",
       before(10'800), 310'000'000, 60, "zsh"},
      {4711, "clangd", DevToolKind::languageServer, "firmware", "/home/demo/code/firmware", before(7'200),
       640'000'000, 210, "code"},
  };
}

}  // namespace ombrelith::projects
