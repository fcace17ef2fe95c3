// The CSV export of the hour tier, and the read-only second store.

#include <fmt/format.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include "Core/Foundation/CSV.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Files.h"
#include "HistoryDatabase.h"

namespace ombrelith::history {

namespace {

constexpr std::size_t exportPieceBytes = 65'536;

core::StoreError exportFileError(int error) {
  // A missing permission is the one cause the user can mend by choosing
  // another place; every other cause is reported as it is.
  const auto kind = (error == EACCES || error == EPERM) ? core::StoreError::Kind::fileWriteNoPermission
                                                        : core::StoreError::Kind::file;
  return core::StoreError{kind, error, std::strerror(error)};
}

// RFC 3339 local time with the zone's offset at that instant ("Z" for UTC).
std::string exportHourText(std::int64_t t, const core::LocalCalendar& calendar) {
  const auto date = detail::dateFromUnix(t);
  const auto p = calendar.parts(date);
  const int offset = calendar.utcOffsetSeconds(date);
  std::string zone = "Z";
  if (offset != 0) {
    const int magnitude = offset < 0 ? -offset : offset;
    zone = fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", p.year, p.month, p.day, p.hour, p.minute, p.second, zone);
}

std::string exportPercentEncoded(std::string_view path) {
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

}  // namespace

std::expected<std::int64_t, core::StoreError> SQLiteHistoryStore::exportCSV(const std::filesystem::path& file) {
  // Written beside the file and moved over it once complete and on the disk,
  // so a failure or a power cut leaves the previous file, never a cut one.
  auto out = core::AtomicFileWriter::begin(file);
  if (!out) return std::unexpected(exportFileError(out.error().value()));

  std::string buffer;
  std::vector<std::string> header{"Hour starting", "App", "App ID"};
  for (auto metric : core::allCases<core::Metric>()) {
    header.push_back(fmt::format("{} average", core::csvName(metric)));
    header.push_back(fmt::format("{} peak", core::csvName(metric)));
  }
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (i > 0) buffer += ',';
    buffer += core::CSV::field(header[i]);
  }
  buffer += '\n';

  // The machine's own metrics from its table, empty in app rows.
  std::vector<std::string> columns, appPairs, appSoFar, machinePairs, machineSoFar;
  for (auto metric : core::allCases<core::Metric>()) {
    const auto stem = columnStem(metric);
    const std::string_view alias = isMachineOnly(metric) ? "m" : "hour";
    columns.push_back(fmt::format("{}.{}Avg", alias, stem));
    columns.push_back(fmt::format("{}.{}Max", alias, stem));
    auto& pairs = isMachineOnly(metric) ? machinePairs : appPairs;
    auto& soFar = isMachineOnly(metric) ? machineSoFar : appSoFar;
    pairs.push_back(fmt::format("{0}Avg, {0}Max", stem));
    soFar.push_back(fmt::format("{}, MAX({}Max)", detail::secondsWeightedAverage(metric), stem));
  }
  // The hour tier holds whole hours only: the hour still running (and any
  // the roll-up has not reached) comes from its minute rows, so an export
  // ends with the figures recorded until the last written minute.
  const auto sql = fmt::format(
      "WITH since AS (SELECT COALESCE(MAX(t) + 3600, -9223372036854775808) AS t FROM hour),\n"
      "hours (t, app, {0}) AS (SELECT t, app, {0} FROM hour UNION ALL\n"
      "  SELECT (t / 3600) * 3600 AS h, app, {1} FROM minute WHERE t >= (SELECT t FROM since) GROUP BY h, app),\n"
      "machine (t, {2}) AS (SELECT t, {2} FROM {3} UNION ALL\n"
      "  SELECT (t / 3600) * 3600 AS h, {4} FROM {5} WHERE t >= (SELECT t FROM since) GROUP BY h)\n"
      "SELECT hour.t, hour.app = ?1, COALESCE(app.app_id, ''), app.name, app.bundleID, {6}\n"
      "FROM hours AS hour LEFT JOIN app ON app.id = hour.app\nLEFT JOIN machine AS m ON m.t = hour.t AND hour.app = "
      "?1\n"
      "ORDER BY hour.t, hour.app = ?1 DESC, app.name, app.app_id",
      fmt::join(appPairs, ", "), fmt::join(appSoFar, ", "), fmt::join(machinePairs, ", "), machineTableName(Tier::hour),
      fmt::join(machineSoFar, ", "), machineTableName(Tier::minute), fmt::join(columns, ", "));

  std::error_code writeError;
  auto rows = guarded<std::int64_t>([&]() -> std::int64_t {
    SQLite::Transaction read(db_->db, SQLite::TransactionBehavior::DEFERRED);
    SQLite::Statement s(db_->db, sql);
    detail::bindAll(s, detail::wholeMachineKey);
    std::int64_t count = 0;
    while (s.executeStep()) {
      const bool whole = s.getColumn(1).getInt() != 0;
      const auto app = s.getColumn(2).getString();
      buffer += core::CSV::field(exportHourText(static_cast<std::int64_t>(s.getColumn(0).getInt64()), calendar_));
      buffer += ',';
      buffer += core::CSV::field(whole ? std::string("All apps") : detail::optionalText(s.getColumn(3)).value_or(app));
      buffer += ',';
      buffer += core::CSV::field(whole ? std::string() : detail::optionalText(s.getColumn(4)).value_or(""));
      for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        buffer += ',';
        buffer += core::CSV::number(detail::optionalReal(s.getColumn(5 + i)));
      }
      buffer += '\n';
      ++count;
      if (buffer.size() > exportPieceBytes) {
        if ((writeError = out->write(buffer))) return count;
        buffer.clear();
      }
    }
    read.commit();
    return count;
  });
  if (!rows) return std::unexpected(rows.error());
  if (!writeError) writeError = out->write(buffer);
  if (writeError) return std::unexpected(exportFileError(writeError.value()));
  if (auto committed = out->commit(); !committed) return std::unexpected(exportFileError(committed.error().value()));
  return *rows;
}

SQLiteHistoryStore::Result SQLiteHistoryStore::readOnly(const std::filesystem::path& file,
                                                        core::LocalCalendar calendar) {
  auto openAt = [&](const std::string& name, int flags) -> Result {
    try {
      auto connection = std::make_unique<Connection>(name, flags, true);
      sqlite3_extended_result_codes(connection->db.getHandle(), 1);
      // SQLite opens lazily; reading the schema now makes a file that cannot
      // be read fail here rather than in the first query.
      connection->db.exec("SELECT count(*) FROM sqlite_master");
      // A newer version's tables are not guessed at.
      if (const auto unknown = detail::unknownMigrations(connection->db); !unknown.empty())
        return std::unexpected(detail::newerVersionError(unknown));
      detail::readAsCurrentSchema(connection->db);
      return std::unique_ptr<SQLiteHistoryStore>(new SQLiteHistoryStore(
          std::move(connection), file, defaultRetentionDays, [] { return core::ReferenceClock::now(); }, calendar));
    } catch (const SQLite::Exception& e) {
      return std::unexpected(detail::databaseError(e));
    }
  };
  auto first = openAt(file.string(), SQLite::OPEN_READONLY);
  if (first) return first;
  std::error_code error;
  const bool retry = first.error().kind == core::StoreError::Kind::database &&
                     (first.error().code & 0xff) == SQLITE_CANTOPEN && std::filesystem::exists(file, error) &&
                     !std::filesystem::exists(file.string() + "-shm", error) && file.is_absolute();
  if (!retry) return first;
  // A database written in write-ahead-log mode cannot be read without its
  // shared-memory file; read as unchanging, it needs none.
  return openAt("file:" + exportPercentEncoded(file.string()) + "?immutable=1",
                SQLite::OPEN_READONLY | SQLite::OPEN_URI);
}

}  // namespace ombrelith::history
