#pragma once

// The rules the live database source applies to a server: where it keeps
// its data, which files are data and which housekeeping, how its processes
// group, the order servers are shown in, and whether a server is in use.
// None of them touches the file system: reading a file and testing whether a
// path exists are closures the caller passes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Developer/LocalDatabase.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core::LocalDatabaseRules {

// Reads a file's text (the live source reads at most 64 KiB of a regular
// file); nothing when it cannot.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;
using PathTest = std::function<bool(const std::string& path)>;

struct DataDirectory {
  std::string path;
  LocalDatabase::DataSource source = LocalDatabase::DataSource::arguments;

  friend bool operator==(const DataDirectory&, const DataDirectory&) = default;
};

// The server's data folder: named on its command line (or in MongoDB's
// configuration file), else its working folder (not for MongoDB), else the
// one usual installation place under the prefixes that exists. A named
// folder is never replaced by a guess; the root, the home folder and a
// folder without the engine's marker file are never the answer.
std::optional<DataDirectory> dataDirectory(DatabaseEngine engine, const std::vector<std::string>& arguments,
                                           const std::optional<std::string>& workingDirectory, const std::string& home,
                                           const std::vector<std::string>& prefixes, const FileReader& readFile,
                                           const PathTest& exists);

// The data path a MongoDB configuration names ("dbPath: /x" or "dbpath=/x").
std::optional<std::string> mongoPath(std::string_view config);

// For Redis, the names of its snapshot file, append-only file and
// append-only folder; nothing for the other engines (the whole data folder
// is data).
std::optional<std::vector<std::string>> dataFiles(DatabaseEngine engine, const std::vector<std::string>& arguments);

// Whether a file (its path relative to the data folder) is housekeeping, so
// that a change to it is no sign of use.
bool isBackgroundFile(DatabaseEngine engine, std::string_view relativePath);

// A path with "~" expanded to `home`, "." and empty components dropped and
// ".." resolved; no trailing "/".
std::string standardizedPath(std::string_view path, std::string_view home);

// ---- Activity, grouping and order ------------------------------------------

// A write or busy moment within this window still counts as recent use; a
// server is called quiet only after this much recorded history.
inline constexpr std::chrono::seconds quietAfter{1'209'600};

struct Activity {
  struct InUseNow {
    friend bool operator==(const InUseNow&, const InUseNow&) = default;
  };
  struct LastUsed {
    Date at;
    friend bool operator==(const LastUsed&, const LastUsed&) = default;
  };
  struct Quiet {
    std::optional<Date> since;  // the latest known use, if any
    friend bool operator==(const Quiet&, const Quiet&) = default;
  };
  struct Unknown {
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };

  std::variant<InUseNow, LastUsed, Quiet, Unknown> value;

  friend bool operator==(const Activity&, const Activity&) = default;
};
OMBRELITH_RECORD(Activity::InUseNow);
OMBRELITH_RECORD(Activity::LastUsed, at);
OMBRELITH_RECORD(Activity::Quiet, since);
OMBRELITH_RECORD(Activity::Unknown);
OMBRELITH_RECORD(Activity, value);

// In use with clients connected; else last used at the later of the last
// write and the last busy moment when that is within the window; else quiet
// when nothing could have gone unseen for the whole window; else last used
// at an older time; else unknown.
Activity activity(std::optional<std::int64_t> connections, bool isReadable, std::optional<Date> lastWrite,
                  bool dataKnown, std::optional<Date> lastBusy, std::optional<Date> historySince, Date now);

// The time of the latest point whose CPU average is 1 percent or more.
std::optional<Date> lastBusy(const std::vector<SeriesPoint>& cpu);

// Larger memory first, then smaller pid.
std::vector<LocalDatabase> sorted(std::vector<LocalDatabase> databases);

struct DatabaseProcess {
  std::int32_t pid = 0;
  std::int32_t parentPID = 0;
  DatabaseEngine engine = DatabaseEngine::postgres;
};

struct ProcessGroup {
  std::int32_t pid = 0;               // the main process
  std::vector<std::int32_t> members;  // ascending

  friend bool operator==(const ProcessGroup&, const ProcessGroup&) = default;
};

// Groups each process under its main one: the furthest ancestor of the same
// engine, at most eight steps up. Groups by ascending main pid.
std::vector<ProcessGroup> mainProcesses(const std::vector<DatabaseProcess>& processes);

}  // namespace ombrelith::core::LocalDatabaseRules
