/*
 * Works out facts about local database servers from their processes: which process leads each
 * server, where its data lies, which files change without real use, and how recently it was used.
 * The data folder comes from the server's arguments first, then its working folder, then
 * well-known places under the given prefixes. File access goes through callbacks passed in by the
 * caller, and no state is kept between calls, so each answer depends only on the inputs.
 */
#include "Core/Developer/LocalDatabaseRules.h"

#include <algorithm>
#include <initializer_list>
#include <map>

namespace ombrelith::core::LocalDatabaseRules {

namespace {

using E = DatabaseEngine;

// Takes the value from "--dir /x" or "--dir=/x". The earliest matching argument wins, whatever the
// order of the flags, and a flag that ends the list without a value is ignored.
std::optional<std::string> flagValue(std::initializer_list<std::string_view> flags,
                                     const std::vector<std::string>& arguments, std::size_t from) {
  for (std::size_t i = from; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    for (auto flag : flags) {
      if (argument == flag && i + 1 < arguments.size()) return arguments[i + 1];
      // The "=" must come straight after the flag, so "--directory=/x" doesn't match "--dir".
      if (argument.size() > flag.size() && argument.starts_with(flag) && argument[flag.size()] == '=')
        return std::string(argument.substr(flag.size() + 1));
      // This flag alone may have its value attached, as in "-D/x".
      if (flag == "-D" && argument.starts_with("-D") && argument.size() > 2) return std::string(argument.substr(2));
    }
  }
  return std::nullopt;
}

// A path starting with "~" isn't joined to the working folder, because standardizedPath expands
// the home form later.
bool isRelative(std::string_view path) { return !path.starts_with('/') && !path.starts_with('~'); }

std::string joined(const std::optional<std::string>& folder, std::string_view path) {
  return folder.value_or("") + "/" + std::string(path);
}

// Tells whether a folder holds a file or folder the engine's data is known by; one marker is
// enough. Without an existence test no marker can be found, so every engine but Redis fails.
bool hasMarker(E engine, const std::string& folder, const PathTest& exists) {
  auto any = [&](std::initializer_list<std::string_view> markers) {
    return std::ranges::any_of(markers, [&](std::string_view m) { return exists && exists(folder + std::string(m)); });
  };
  switch (engine) {
    case E::postgres:
      return any({"/PG_VERSION"});
    case E::mysql:
    case E::mariadb:
      return any({"/ibdata1", "/mysql", "/auto.cnf"});
    case E::mongodb:
      return any({"/WiredTiger", "/storage.bson"});
    case E::redis:
      // Redis has no marker to look for, so callers that need proof must test the folder
      // themselves.
      return true;
  }
  return false;
}

// Trailing slashes are dropped first: "/a/b/" gives "b", and "///" gives "/".
std::string_view lastComponent(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  if (path == "/") return path;
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

template <class Pred>
std::string_view trimIf(std::string_view s, Pred pred) {
  while (!s.empty() && pred(s.front())) s.remove_prefix(1);
  while (!s.empty() && pred(s.back())) s.remove_suffix(1);
  return s;
}

bool isSpaceOrBreak(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// Works on the text alone, without resolving links. With home "/Users/a", "~/db/../x/" becomes
// "/Users/a/x". Empty parts and "." vanish, so equal folders compare equal as strings.
std::string standardizedPath(std::string_view path, std::string_view home) {
  std::string expanded;
  if (path == "~" || path.starts_with("~/"))
    expanded = std::string(home) + std::string(path.substr(1));
  else
    expanded = std::string(path);

  const bool absolute = expanded.starts_with('/');
  std::vector<std::string_view> parts;
  std::string_view rest = expanded;
  while (!rest.empty()) {
    const auto end = std::min(rest.find('/'), rest.size());
    const auto part = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." removes the part before it. At the root of an absolute path there is nothing to
      // remove and it is dropped; a relative path keeps it, so "../x" stays "../x".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

std::optional<DataDirectory> dataDirectory(E engine, const std::vector<std::string>& arguments,
                                           const std::optional<std::string>& workingDirectory, const std::string& home,
                                           const std::vector<std::string>& prefixes, const FileReader& readFile,
                                           const PathTest& exists) {
  // Standardized like the candidates, so that a trailing slash in home can't defeat the comparison
  // below.
  const std::string homeFolder = standardizedPath(home, home);
  auto acceptable = [&](const std::string& folder) {
    // Only an absolute folder names a place: a relative working folder would
    // leave a relative answer that means nothing to the caller.
    return folder.starts_with('/') && folder != "/" && folder != homeFolder && hasMarker(engine, folder, exists);
  };

  std::optional<std::string> named;
  switch (engine) {
    case E::postgres:
      // The search starts at 1 to skip the program's own name.
      named = flagValue({"-D", "--data-directory"}, arguments, 1);
      break;
    case E::mysql:
    case E::mariadb:
      named = flagValue({"--datadir"}, arguments, 1);
      break;
    case E::redis:
      named = flagValue({"--dir"}, arguments, 1);
      break;
    case E::mongodb:
      named = flagValue({"--dbpath"}, arguments, 1);
      // The config file is read only when the command line names no folder. A relative config path
      // is taken from the working folder.
      if (!named) {
        if (auto config = flagValue({"--config", "-f"}, arguments, 1)) {
          const auto file = isRelative(*config) ? joined(workingDirectory, *config) : *config;
          if (auto text = readFile ? readFile(file) : std::nullopt) named = mongoPath(*text);
        }
      }
      break;
  }

  if (named) {
    // A folder the server was told to use is never swapped for a guess.
    auto folder = standardizedPath(isRelative(*named) ? joined(workingDirectory, *named) : *named, home);
    if (!acceptable(folder)) return std::nullopt;
    return DataDirectory{std::move(folder), LocalDatabase::DataSource::arguments};
  }

  // MongoDB's working folder isn't tried; its search goes straight to the usual places.
  if (engine != E::mongodb && workingDirectory) {
    auto folder = standardizedPath(*workingDirectory, home);
    if (acceptable(folder)) return DataDirectory{std::move(folder), LocalDatabase::DataSource::workingDirectory};
  }

  std::vector<std::string_view> places;
  switch (engine) {
    case E::postgres:
      places = {"var/postgresql@17", "var/postgresql@16", "var/postgresql@15", "var/postgresql@14", "var/postgres"};
      break;
    case E::mysql:
    case E::mariadb:
      places = {"var/mysql"};
      break;
    case E::redis:
      places = {"var/db/redis"};
      break;
    case E::mongodb:
      places = {"var/mongodb"};
      break;
  }
  std::optional<std::string> found;
  for (const auto& prefix : prefixes) {
    for (auto place : places) {
      auto candidate = standardizedPath(prefix + "/" + std::string(place), home);
      // The separate existence test matters for Redis, whose marker test accepts any folder;
      // without it, each prefix would count as a find.
      if (!(exists && exists(candidate)) || !acceptable(candidate)) continue;
      if (found) return std::nullopt;  // two candidates: ambiguous
      found = std::move(candidate);
    }
  }
  if (!found) return std::nullopt;
  return DataDirectory{std::move(*found), LocalDatabase::DataSource::usualPlace};
}

// Finds the data folder in a config text line by line, accepting both "dbPath: /x" and "dbpath =
// /x". The first line with the key decides, even when its value is empty.
std::optional<std::string> mongoPath(std::string_view config) {
  std::size_t start = 0;
  while (start <= config.size()) {
    const auto end = std::min(config.find_first_of("\n\r\v\f", start), config.size());
    const auto line = trimIf(config.substr(start, end - start), isSpaceOrBreak);
    start = end + 1;
    if (line.empty() || line.starts_with('#') || line.size() < 6) continue;
    std::string head(line.substr(0, 6));
    // Lowers ASCII letters only, so the key matches in any case.
    std::ranges::transform(head, head.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (head != "dbpath") continue;
    auto rest = line.substr(6);
    // Skips the run of spaces, colons and equals signs between key and value, which covers both
    // styles of writing.
    rest.remove_prefix(std::min(rest.find_first_not_of(" :="), rest.size()));
    rest = trimIf(rest, [](char c) { return c == ' ' || c == '"' || c == '\''; });
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
  }
  return std::nullopt;
}

// Names the files and folder Redis keeps in its data folder; other engines give nothing. Each name
// comes from its flag or falls back to the default.
std::optional<std::vector<std::string>> dataFiles(E engine, const std::vector<std::string>& arguments) {
  if (engine != E::redis) return std::nullopt;
  auto name = [&](std::string_view flag, std::string_view fallback) {
    auto value = flagValue({flag}, arguments, 0);
    if (!value) return std::string(fallback);
    // Only the last component is kept, so "--dbfilename /x/y.rdb" gives "y.rdb" and the name can't
    // lead out of the data folder.
    auto component = lastComponent(*value);
    // An empty name would stand for the data folder itself: use the default.
    if (component.empty() || component == ".." || component == "." || component == "/") return std::string(fallback);
    return std::string(component);
  };
  return std::vector<std::string>{name("--dbfilename", "dump.rdb"), name("--appendfilename", "appendonly.aof"),
                                  name("--appenddirname", "appendonlydir")};
}

// Tells whether a file, by its path relative to the data folder, is one the server writes on its
// own. Some rules look at the first component, covering all that lies under a folder such as
// "pg_stat_tmp", and others at the file name at any depth.
bool isBackgroundFile(E engine, std::string_view relativePath) {
  const auto slash = relativePath.rfind('/');
  const auto name = slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1);
  const auto first = relativePath.substr(0, relativePath.find('/'));
  auto among = [](std::string_view text, std::initializer_list<std::string_view> list) {
    return std::ranges::find(list, text) != list.end();
  };
  auto endsWithAny = [&](std::initializer_list<std::string_view> suffixes) {
    return std::ranges::any_of(suffixes, [&](std::string_view s) { return name.ends_with(s); });
  };
  switch (engine) {
    case E::postgres:
      return among(first,
                   {"postmaster.pid", "postmaster.opts", "pg_stat", "pg_stat_tmp", "log", "pg_log", "logfile"}) ||
             relativePath.starts_with("base/pgsql_tmp") || name.ends_with(".log");
    case E::mysql:
    case E::mariadb:
      return first == "#innodb_temp" || among(name, {"ib_buffer_pool", "auto.cnf", "ibtmp1", "aria_log_control"}) ||
             endsWithAny({".pid", ".err", ".log", ".sock"});
    case E::mongodb:
      return among(first, {"diagnostic.data", "journal"}) ||
             among(name, {"mongod.lock", "WiredTiger.lock", "WiredTiger.turtle", "WiredTiger.wt", "WiredTigerHS.wt",
                          "sizeStorer.wt", "_mdb_catalog.wt", "storage.bson"}) ||
             name.ends_with(".log");
    case E::redis:
      return false;
  }
  return false;
}

// Takes the strongest evidence first: an open connection means in use now, then a write or busy
// moment within the quietAfter window means recently used. Only after that may a database be
// called quiet.
Activity activity(std::optional<std::int64_t> connections, bool isReadable, std::optional<Date> lastWrite,
                  bool dataKnown, std::optional<Date> lastBusy, std::optional<Date> historySince, Date now) {
  if (connections && *connections > 0) return {Activity::InUseNow{}};
  std::optional<Date> latest = lastWrite;
  // The later of the last write and the last busy moment counts as the last use.
  if (lastBusy && (!latest || *lastBusy > *latest)) latest = lastBusy;
  const std::chrono::duration<double> window = quietAfter;
  if (latest && now - *latest < window) return {Activity::LastUsed{*latest}};
  // Quiet is a claim about absence, so it needs every source: readable state, a known connection
  // count, known data and a history at least as long as the window. If one is missing, the answer
  // is the old last use, or unknown.
  if (historySince && isReadable && connections && dataKnown && now - *historySince >= window)
    return {Activity::Quiet{latest}};
  if (latest) return {Activity::LastUsed{*latest}};
  return {Activity::Unknown{}};
}

// Walks from the end, so the points must run from oldest to newest for the result to be the latest
// one with an average of 1 or more.
std::optional<Date> lastBusy(const std::vector<SeriesPoint>& cpu) {
  for (auto point = cpu.rbegin(); point != cpu.rend(); ++point)
    if (point->average >= 1) return point->at;
  return std::nullopt;
}

std::vector<LocalDatabase> sorted(std::vector<LocalDatabase> databases) {
  std::ranges::sort(databases, [](const LocalDatabase& a, const LocalDatabase& b) {
    // Largest memory first. Equal sizes fall back to the process number, which keeps their order
    // the same from one call to the next.
    if (a.memoryBytes != b.memoryBytes) return a.memoryBytes > b.memoryBytes;
    return a.pid < b.pid;
  });
  return databases;
}

// Groups processes under the topmost ancestor of the same engine. With 100 started by 1, and 101
// and 102 started by 100, all one engine, the result is main 100 with members 100, 101 and 102.
std::vector<ProcessGroup> mainProcesses(const std::vector<DatabaseProcess>& processes) {
  std::map<std::int32_t, const DatabaseProcess*> byPID;
  // The first entry wins if a process number appears twice. The map points into the caller's list,
  // which outlives it.
  for (const auto& p : processes) byPID.try_emplace(p.pid, &p);

  std::map<std::int32_t, std::vector<std::int32_t>> groups;
  for (const auto& [pid, process] : byPID) {
    std::int32_t current = pid;
    // Eight steps at most, so a cycle in a hostile table cannot trap the walk.
    for (int steps = 0; steps < 8; ++steps) {
      auto parent = byPID.find(byPID.at(current)->parentPID);
      // The climb stops at a parent that isn't in the list or runs another engine, so a server
      // started by an unrelated process is its own main.
      if (parent == byPID.end() || parent->second->engine != process->engine) break;
      current = parent->first;
    }
    groups[current].push_back(pid);
  }
  std::vector<ProcessGroup> out;
  for (auto& [main, members] : groups) out.push_back({main, std::move(members)});  // members ascending: from the map
  return out;
}

}  // namespace ombrelith::core::LocalDatabaseRules
