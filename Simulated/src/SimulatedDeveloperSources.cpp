/*
 * Supplies demonstration data for developer tools: running servers, local databases, remote
 * sessions and project summaries. The list of servers is the part that changes: terminate()
 * removes entries, and projects() and entries() show what is left, all three under the same mutex.
 * The other sources build their answers on each call and date them back from a stored time, not
 * from a clock read at the call.
 */
#include "Simulated/SimulatedDeveloperSources.h"

#include <algorithm>
#include <chrono>
#include <ranges>

#include "Simulated/SimulatedNames.h"

namespace ombrelith::simulated {

namespace {

core::Date developerAgo(core::Date now, double seconds) { return now - std::chrono::duration<double>(seconds); }

// A project folder of the demonstration user's.
std::string developerFolder(std::string_view project) {
  return std::string(SimulatedNames::projectsFolder) + "/" + std::string(project);
}

std::string homebrewData(std::string_view folder) {
  return std::string(SimulatedNames::homebrewPrefix) + "/var/" + std::string(folder);
}

// The server's stop target is the process group numbered like its pid, which is what terminate()
// compares requests with.
core::DevServer demoServer(std::int32_t pid, const char* name, const char* command, core::DevRuntime runtime,
                           std::uint16_t port, std::uint64_t memory, core::Date startedAt, std::int64_t cpuSeconds,
                           core::ProjectActivity activity) {
  return core::DevServer{pid,
                         name,
                         command,
                         runtime,
                         {port},
                         memory,
                         startedAt,
                         std::chrono::seconds(cpuSeconds),
                         std::move(activity),
                         core::TerminationTarget::processGroup(pid)};
}

// The last non-empty component of a folder path, or the path itself.
std::string developerProjectName(const std::string& root) {
  std::string last;
  // Leading, doubled and trailing slashes produce empty parts, which are skipped: "/work/api/"
  // gives "api". For "/" no part is left, and the path itself is returned.
  for (const auto part : std::views::split(root, '/'))
    if (!part.empty()) last.assign(part.begin(), part.end());
  return last.empty() ? root : last;
}

// A server without ports counts as port 0 and so sorts ahead of those that have one.
std::uint16_t firstPort(const core::DevServer& server) { return server.ports.empty() ? 0 : server.ports.front(); }

}  // namespace

SimulatedDevServers::SimulatedDevServers(core::Date now) {
  using R = core::DevRuntime;
  using A = core::ProjectActivity;
  // Shared by both storefront-web servers, so they have exactly the same start time, five hours
  // back.
  const core::Date storefrontStart = developerAgo(now, 18'000);
  // Two entries have the same root, so these five servers make four projects. The pids must
  // differ, because terminate() removes entries by pid.
  entries_ = {
      {developerFolder("storefront-web"), demoServer(4101, "node", "node node_modules/.bin/next dev -p 4322", R::node,
                                                     4322, 480'247'808, storefrontStart, 340, A::idle(42))},
      {developerFolder("docs-site"), demoServer(4201, "node", "node node_modules/.bin/astro dev", R::node, 4321,
                                                222'298'112, developerAgo(now, 7'200), 340, A::working())},
      {developerFolder("api"),
       demoServer(4301, "python3.13", "python3.13 -m uvicorn app.main:app --reload --port 8000", R::python, 8000,
                  100'663'296, developerAgo(now, 108'000), 12, A::barelyUsed())},
      {developerFolder("storefront-web"), demoServer(4401, "node", "node node_modules/.bin/storybook dev -p 6006",
                                                     R::node, 6006, 408'944'640, storefrontStart, 340, A::idle(18))},
      {developerFolder("ledger"), demoServer(4501, "ledger", "ledger serve --addr :3000", R::go, 3000, 39'845'888,
                                             developerAgo(now, 180'000), 340, A::idle(190))},
  };
}

// Groups the servers by root folder, then orders the servers within each project, then the
// projects. The answer is built from the entries on each call, so a project disappears once its
// last server has been terminated.
std::expected<std::vector<core::Project>, core::ProjectSourceError> SimulatedDevServers::projects() {
  std::lock_guard lock(mutex_);
  std::vector<core::Project> projects;
  for (const auto& entry : entries_) {
    // The root folder serves as the project's ID. The first server found for a root creates the
    // project, and later ones join it.
    auto found = std::ranges::find(projects, entry.root, &core::Project::id);
    if (found == projects.end())
      projects.emplace_back(entry.root, developerProjectName(entry.root), std::vector{entry.server});
    else
      found->servers.push_back(entry.server);
  }
  // Lowest first port first: for storefront-web, 4322 comes before 6006. Equal ports keep the
  // order of the entries.
  for (auto& project : projects)
    std::ranges::stable_sort(project.servers, {}, [](const core::DevServer& s) { return firstPort(s); });
  // Projects that are not idle come first, then the larger memory use. Two projects equal in both
  // compare false either way, as a sort requires, and the stable sort keeps them in entry order.
  std::ranges::stable_sort(projects, [](const core::Project& a, const core::Project& b) {
    const bool aWorking = !a.activity().isIdle();
    const bool bWorking = !b.activity().isIdle();
    if (aWorking != bWorking) return aWorking;
    return a.memoryBytes() > b.memoryBytes();
  });
  return projects;
}

// A request may name a server's own stop target or just its single process. A target that matches
// nothing is no error: the result simply lists no terminated pids.
std::expected<core::TerminationResult, core::TerminationError> SimulatedDevServers::terminate(
    const core::ConfirmedTermination& request) {
  std::lock_guard lock(mutex_);
  core::TerminationResult result;
  // The pids are collected before anything is erased, since erasing inside this loop would
  // invalidate its iterators. A request for process group 4101 or for process 4101 removes the
  // same one entry, and storefront-web stays listed through 4401.
  for (const auto& entry : entries_)
    if (entry.server.stopTarget == request.target ||
        request.target == core::TerminationTarget::process(entry.server.pid))
      result.terminated.push_back(entry.server.pid);
  std::erase_if(entries_, [&](const Entry& e) {
    return std::ranges::find(result.terminated, e.server.pid) != result.terminated.end();
  });
  return result;
}

// Returns a copy taken under the lock, so the caller can walk it while terminate() changes the
// original.
std::vector<SimulatedDevServers::Entry> SimulatedDevServers::entries() {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<core::LocalDatabase> SimulatedLocalDatabases::databases() {
  using E = core::DatabaseEngine;
  using S = core::LocalDatabase::DataSource;
  // The MySQL entry is the sparse case: 0 bytes of memory, no ports and several empty optionals,
  // so a reader of this list must cope with a missing data folder. The others started 19 or 40
  // days before now_.
  return {
      {812,
       E::postgres,
       {812, 830, 831, 832, 833},
       96'000'000,
       developerAgo(now_, 1'641'600),
       {5432},
       homebrewData("postgresql@16"),
       S::arguments,
       2,
       true,
       "postgres"},
      {815,
       E::redis,
       {815},
       12'000'000,
       developerAgo(now_, 1'641'600),
       {6379},
       homebrewData("db/redis"),
       S::workingDirectory,
       0,
       true,
       "redis-server"},
      {921,
       E::mongodb,
       {921},
       180'000'000,
       developerAgo(now_, 3'456'000),
       {27017},
       homebrewData("mongodb"),
       S::arguments,
       0,
       true,
       "mongod"},
      {240,
       E::mysql,
       {240},
       0,
       developerAgo(now_, 259'200),
       {},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       false,
       "mysqld"},
  };
}

// Only the engine is looked at, not the pid or the data folder, so any two records of the same
// engine get the same answer.
std::optional<core::DatabaseDiskUse> SimulatedLocalDatabases::diskUse(const core::LocalDatabase& database) {
  switch (database.engine) {
    case core::DatabaseEngine::postgres:
      return core::DatabaseDiskUse{2'400'000'000, developerAgo(now_, 3'600)};
    case core::DatabaseEngine::redis:
      return core::DatabaseDiskUse{48'000'000, developerAgo(now_, 259'200)};
    case core::DatabaseEngine::mongodb:
      return core::DatabaseDiskUse{860'000'000, developerAgo(now_, 3'196'800)};
    case core::DatabaseEngine::mysql:
    // No disk figure is given for these two engines; callers must treat the empty answer as
    // unknown and not as zero bytes.
    case core::DatabaseEngine::mariadb:
      return std::nullopt;
  }
  // Reached only by an engine value that no case above names.
  return std::nullopt;
}

std::vector<core::RemoteSession> SimulatedRemoteSessions::sessions() {
  using K = core::RemoteSession::Kind;
  using F = core::SSHForward::Kind;
  // Fills in the fields that are empty for every forward here, leaving the ones that vary. A local
  // forward such as 15432 to port 5432 names a host and port, a dynamic one has neither, and the
  // socket-only one also leaves them out. A remote forward listens at the far end, and its
  // listening state is left empty.
  const auto forward = [](F kind, std::uint16_t listen, std::optional<std::string> host,
                          std::optional<std::uint16_t> port, bool socketOnly, std::optional<bool> listening) {
    return core::SSHForward{kind, std::nullopt, listen,     std::nullopt, std::move(host),
                            port, std::nullopt, socketOnly, listening};
  };
  return {
      {3101,
       K::tunnel,
       bastionHost,
       std::nullopt,
       std::nullopt,
       developerAgo(now_, 259'200),
       {forward(F::local, 15432, databaseHost, 5432, false, true),
        forward(F::dynamic, 1080, std::nullopt, std::nullopt, false, true)},
       0,
       false,
       std::nullopt},
      {3180,
       K::shell,
       buildHost,
       std::nullopt,
       bastionHost,
       developerAgo(now_, 18'000),
       {forward(F::remote, 9000, "localhost", 3000, false, std::nullopt),
        forward(F::local, 8443, std::nullopt, std::nullopt, true, true)},
       0,
       false,
       std::nullopt},
      {3244,
       K::shared,
       "203.0.113.7",
       std::nullopt,
       std::nullopt,
       developerAgo(now_, 2'400),
       {},
       0,
       false,
       std::nullopt},
      {3301, K::command, codeHost, std::nullopt, std::nullopt, developerAgo(now_, 12), {}, 0, false, "git"},
  };
}

// The list is complete at once, so the stop token goes unused and progress is reported a single
// time.
std::vector<core::ProjectGlance> SimulatedProjectGlance::glances(const Progress& progress, std::stop_token) {
  using L = core::ProjectLanguage;
  // The folder path built from the name comes first and the bare name second; `ago` is the age in
  // seconds before now_.
  const auto glance = [&](const char* name, std::vector<L> languages,
                          std::optional<core::ProjectRuntimeVersion> runtime, std::uint64_t size, double ago) {
    return core::ProjectGlance{developerFolder(name), name, std::move(languages),
                               std::move(runtime),    size, developerAgo(now_, ago)};
  };
  // The ages run from 2.4 hours to 410 days. The order handed on is the one sorted() decides, not
  // the one written here. The last project has neither a language nor a runtime version.
  auto list = core::ProjectGlance::sorted({
      glance("storefront-web", {L::typeScript}, core::ProjectRuntimeVersion{"Node", "20.11.0", ".nvmrc"}, 2'100'000'000,
             8'640),
      glance("android-app", {L::kotlin}, core::ProjectRuntimeVersion{"Java", "21", ".java-version"}, 8'400'000'000,
             86'400),
      glance("ingest", {L::rust}, core::ProjectRuntimeVersion{"Rust", "1.82", "rust-toolchain.toml"}, 5'200'000'000,
             777'600),
      glance("api", {L::go}, core::ProjectRuntimeVersion{"Go", "1.23", "go.mod"}, 310'000'000, 2'937'600),
      glance("ml-notes", {L::python}, core::ProjectRuntimeVersion{"Python", ">=3.11", "pyproject.toml"}, 1'700'000'000,
             7'603'200),
      glance("old-scripts", {}, std::nullopt, 4'000'000, 35'424'000),
  });
  // The callback may be empty, so it is tested first; it gets the same list that is then returned.
  if (progress) progress(list);
  return list;
}

}  // namespace ombrelith::simulated
