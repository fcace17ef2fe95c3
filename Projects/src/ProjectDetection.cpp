/*
 * Judges from paths, names and times whether a process belongs to a development project, and
 * groups the servers found by project folder. The ProjectDetection functions work on their
 * arguments alone and reach the file system only through the exists callback. ActivityTracker is
 * the part with memory: observe notes when each process was last busy, and latestActivity reads
 * that back for a set of pids. Its answer is what activity expects as lastActive, so observations
 * have to be fed in before it can say anything.
 */
#include "Projects/ProjectDetection.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_set>

#include "Core/Foundation/Formatters.h"

namespace ombrelith::projects {

namespace {

// Package managers' installation folders: never a project.
constexpr std::string_view packageManagerPrefixes[] = {"/opt/homebrew", "/usr/local/Homebrew",
                                                       "/home/linuxbrew/.linuxbrew"};

// The views point at string literals, so the set can outlive any call. Names are compared exactly:
// a login shell's "-zsh" is not found here and isDevGroup tests for the dash itself.
const std::unordered_set<std::string_view>& detectionShells() {
  static const std::unordered_set<std::string_view> shells{"zsh", "bash", "sh", "fish",  "dash", "tcsh",
                                                           "csh", "ksh",  "nu", "login", "tmux", "screen"};
  return shells;
}

// Processes that may stand between a dev server and its group leader.
const std::unordered_set<std::string_view>& detectionLaunchers() {
  static const std::unordered_set<std::string_view> launchers{
      "npm",    "npx",     "pnpm",        "pnpx",      "yarn",    "bun",      "bunx",         "deno",
      "node",   "nodemon", "tsx",         "ts-node",   "turbo",   "nx",       "concurrently", "vite",
      "next",   "make",    "gmake",       "env",       "python",  "python3",  "uv",           "poetry",
      "pipenv", "ruby",    "bundle",      "rails",     "foreman", "overmind", "honcho",       "go",
      "air",    "cargo",   "cargo-watch", "watchexec", "mix",     "beam.smp", "java",         "gradle",
      "mvn",    "dotnet",  "php",         "wrangler",  "netlify", "vercel"};
  return launchers;
}

// The last "/"-separated piece, empty pieces dropped; the text itself when
// there is none.
std::string_view detectionLastPiece(std::string_view text) {
  // Gives "node" for both "/usr/bin/node" and "/usr/bin//node/", and "/" for "/". The result is a
  // view into the caller's text and must not outlive it.
  std::string_view piece;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('/', at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at) piece = text.substr(at, end - at);
    at = end + 1;
  }
  return piece.empty() ? text : piece;
}

// The slash test keeps "/opt/homebrewed" from counting as inside "/opt/homebrew", and the size
// test keeps the index in range. The folder itself is not inside itself, and folder must come
// without a trailing slash or nothing matches.
bool detectionStartsWithFolder(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

}  // namespace

// Paths are compared as text, so "/a/b//" has to become "/a/b" first. A lone "/" is kept.
std::string ProjectDetection::normalized(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return std::string(path);
}

// Climbs from start towards "/" and returns the nearest folder that holds a marker. With markers
// in both "/w/shop" and "/w/shop/api", a start in "/w/shop/api/src" gives "/w/shop/api".
std::optional<ProjectDetection::Root> ProjectDetection::root(std::string_view start, std::string_view home,
                                                             const Exists& exists) {
  std::string current = normalized(start);
  const std::string homeFolder = normalized(home);
  // Testing the start alone is enough: if a parent were inside one of these folders, the start
  // would be too.
  for (auto prefix : packageManagerPrefixes)
    if (current == prefix || detectionStartsWithFolder(current, prefix)) return std::nullopt;
  for (;;) {
    // Tested before the markers, so a marker file in the home folder does not turn everything
    // below it into one project.
    if (current == "/" || current == homeFolder || current.empty()) return std::nullopt;
    Root found{current, {}};
    // All markers of the folder are gathered, not just the first, because runtime later looks for
    // particular ones among them.
    for (auto marker : markers)
      if (exists(current + "/" + std::string(marker))) found.markers.insert(std::string(marker));
    if (!found.markers.empty()) return found;
    // A path without a slash, or directly below the root, goes to "/", which ends the loop at the
    // next test. Each pass shortens the path, so the loop cannot run forever.
    auto slash = current.rfind('/');
    current = (slash == std::string::npos || slash == 0) ? "/" : current.substr(0, slash);
  }
}

// The chain runs from the process itself at the front to the group leader at the back. With [node,
// sh, npm] the loop accepts node as a launcher and sh as an intermediate, and leaves the leader
// npm untested, so the answer is true.
bool ProjectDetection::isDevGroup(std::int32_t group, std::int32_t ownGroup, const std::vector<ChainMember>& chain) {
  if (group < 2 || group == ownGroup) return false;
  // An empty chain is how ProjectMonitor::chain reports that the leader was not reached.
  if (chain.empty() || chain.size() > 8) return false;
  auto insideApp = [](const ChainMember& member) {
    return member.path && member.path->find(".app/") != std::string::npos;
  };
  // The process leads its own group, so any name will do except a shell, whose group is no
  // server's. A leading "-" marks a login shell.
  if (chain.size() == 1) {
    const auto& only = chain.front();
    if (detectionShells().contains(only.name) || only.name.starts_with('-')) return false;
    return !insideApp(only);
  }
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    const auto& member = chain[i];
    if (insideApp(member)) return false;
    // Accepted only above the process itself, since package managers run their scripts through sh.
    if (i > 0 && member.name == "sh") continue;
    if (detectionLaunchers().contains(member.name)) continue;
    if (member.name.starts_with("python3.")) continue;
    return false;
  }
  return true;
}

// The evidence is tried in order: the executable's file name, then build folders in its path, then
// the project's markers. The first match decides.
core::DevRuntime ProjectDetection::runtime(const std::optional<std::string>& path, std::string_view name,
                                           std::string_view root, const std::set<std::string>& markers) {
  std::string file(detectionLastPiece(path ? std::string_view(*path) : name));
  // The parameter is unsigned char because tolower is undefined for negative char values.
  std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return std::tolower(c); });
  // Matching by prefix also takes in versioned names such as "python3.12".
  static constexpr std::pair<std::string_view, core::DevRuntime> prefixes[] = {
      {"node", core::DevRuntime::node},     {"bun", core::DevRuntime::bun},   {"deno", core::DevRuntime::deno},
      {"python", core::DevRuntime::python}, {"ruby", core::DevRuntime::ruby}, {"java", core::DevRuntime::java}};
  for (const auto& [prefix, runtime] : prefixes)
    if (file.starts_with(prefix)) return runtime;
  const std::string executable = path.value_or("");
  if (executable.find("/target/debug/") != std::string::npos ||
      executable.find("/target/release/") != std::string::npos)
    return core::DevRuntime::rust;
  // "go run" starts its program from a temporary folder whose name begins with "go-build".
  if (executable.find("/go-build") != std::string::npos) return core::DevRuntime::go;
  // Markers count only for an executable inside the project. Otherwise a system tool started in a
  // Go project's folder would pass for a Go program.
  if (detectionStartsWithFolder(executable, root)) {
    if (markers.contains("go.mod")) return core::DevRuntime::go;
    if (markers.contains("Cargo.toml")) return core::DevRuntime::rust;
  }
  return core::DevRuntime::other;
}

core::ProjectActivity ProjectDetection::activity(core::Date lastActive, core::Date startedAt, core::Duration cpuTime,
                                                 core::Date now) {
  const double age = (now - startedAt).count();
  // Comes before the quiet time, so a process at least a day old with under a minute of CPU time
  // is barely used even if it was active just now.
  if (age >= 86'400 && core::toSeconds(cpuTime) < 60) return core::ProjectActivity::barelyUsed();
  // In seconds: 899 is still working, while 1000 is idle for 16 minutes, as 16.67 is rounded down.
  const double quiet = (now - lastActive).count();
  if (!(quiet >= 900)) return core::ProjectActivity::working();  // negative and NaN too
  // Clamped before the conversion: a wild clock must not overflow it.
  const double minutes = std::min(std::floor(quiet / 60), 1e15);
  return core::ProjectActivity::idle(static_cast<std::int64_t>(minutes));
}

// Only the first word is cut to its last piece. Words are not quoted, so this text is for reading,
// unlike ProcessDetails::commandLine.
std::string ProjectDetection::command(const std::vector<std::string>& words, std::string_view home) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    std::string_view word = i == 0 ? detectionLastPiece(words[i]) : std::string_view(words[i]);
    text += core::Formatters::displayPath(word, home);
  }
  return text;
}

std::vector<core::Project> ProjectDetection::projects(
    const std::vector<std::pair<core::DevServer, std::string>>& servers) {
  // The map sorts by path, so the order in which folders first appeared is kept separately. It
  // decides between projects that tie in the final sort.
  std::vector<std::string> order;
  std::map<std::string, std::vector<core::DevServer>> byFolder;
  for (const auto& [server, folder] : servers) {
    auto [at, added] = byFolder.try_emplace(folder);
    if (added) order.push_back(folder);
    at->second.push_back(server);
  }
  // The front port is the lowest only if the caller sorted the ports. A server without ports
  // counts as 0 and comes first.
  auto firstPort = [](const core::DevServer& server) -> int { return server.ports.empty() ? 0 : server.ports.front(); };
  std::vector<core::Project> projects;
  for (const auto& folder : order) {
    auto group = byFolder[folder];
    std::stable_sort(group.begin(), group.end(),
                     [&](const core::DevServer& a, const core::DevServer& b) { return firstPort(a) < firstPort(b); });
    projects.emplace_back(folder, std::string(detectionLastPiece(folder)), std::move(group));
  }
  std::stable_sort(projects.begin(), projects.end(), [](const core::Project& a, const core::Project& b) {
    const bool aWorks = !a.activity().isIdle();
    const bool bWorks = !b.activity().isIdle();
    if (aWorks != bWorks) return aWorks;
    if (a.memoryBytes() != b.memoryBytes()) return a.memoryBytes() > b.memoryBytes();
    return a.name < b.name;
  });
  return projects;
}

void ActivityTracker::observe(const core::Snapshot& snapshot) {
  observe(snapshot.processes, snapshot.at, static_cast<std::int64_t>(snapshot.system.cpu.perCorePercent.size()));
}

void ActivityTracker::observe(const std::vector<core::ProcessSample>& processes, core::Date at, std::int64_t cores) {
  observe(processes, at, cores, [](const core::ProcessSample&) { return true; });
}

void ActivityTracker::observe(const std::vector<core::ProcessSample>& processes, core::Date at, std::int64_t cores,
                              const std::function<bool(const core::ProcessSample&)>& counts) {
  const double coreCount = cores < 2 ? 1.0 : static_cast<double>(cores);
  // Without an earlier observation, or when the clock has not moved forward, there is no usable
  // interval and the tick test below is waived.
  const std::optional<double> interval =
      observedAt_ && at > *observedAt_ ? std::optional((at - *observedAt_).count()) : std::nullopt;
  observedAt_ = at;
  std::vector<std::int32_t> present;
  for (const auto& process : processes) {
    if (!counts(process)) continue;
    present.push_back(process.pid);
    // A process seen for the first time starts with this moment as its last activity, whatever its
    // CPU use.
    auto [entry, added] = lastActive_.try_emplace(process.pid, at);
    // cpuPercent is a share of all cores: 5 percent on 8 cores is 40 percent of one.
    const double coresBusy = process.cpuPercent * coreCount;  // percent of one core
    // The left side is the CPU seconds used in the interval: 40 percent over 2 seconds is 0.8.
    // Demanding more than one and a half clock ticks keeps a single tick in a short interval from
    // looking like activity.
    const bool aboveOneTick = !interval || coresBusy / 100 * *interval > clockTickSeconds * 1.5;
    if (!added && coresBusy >= busyThreshold && aboveOneTick) entry->second = at;
  }
  // Entries of ended processes are cleared only once they outnumber the present ones: with 10
  // present, 20 entries stay and 21 trigger the sweep. With none present, all entries go.
  if (lastActive_.size() > 2 * present.size()) {
    std::sort(present.begin(), present.end());
    std::erase_if(lastActive_,
                  [&](const auto& entry) { return !std::binary_search(present.begin(), present.end(), entry.first); });
  }
}

// Pids that were never observed are passed over; nullopt means that none of them was.
std::optional<core::Date> ActivityTracker::latestActivity(const std::vector<std::int32_t>& pids) const {
  std::optional<core::Date> latest;
  for (auto pid : pids) {
    auto found = lastActive_.find(pid);
    if (found != lastActive_.end() && (!latest || found->second > *latest)) latest = found->second;
  }
  return latest;
}

}  // namespace ombrelith::projects
