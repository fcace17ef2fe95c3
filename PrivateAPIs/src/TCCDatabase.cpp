/*
 * Reads the privacy grants and refusals macOS keeps in its TCC databases, one for the user and one
 * for the system. permissions opens each file through rows, which copies the access table into
 * plain values, and merge combines them into one list without duplicates. A file that can't be
 * read doesn't fail the reading as long as the other can; merge lists the permission kinds lost
 * with it as unreadable.
 */
#include "PrivateAPIs/TCCDatabase.h"

#include <algorithm>
#include <set>
#include <tuple>

#include <sqlite3.h>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Log.h"

namespace ombrelith::privateapis {

namespace {

auto tccLog() { return core::logger("privateapis", "tcc"); }

constexpr const char* accessQuery =
    "SELECT service, client, client_type, auth_value, last_modified, indirect_object_identifier FROM access";

std::optional<std::string> textColumn(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  if (!text) return std::nullopt;
  // The bytes are copied since SQLite's buffer is valid only until the next step or finalize. The
  // length is asked for after the text, as SQLite's conversion to UTF-8 may change it.
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

}  // namespace

std::optional<std::vector<TCCDatabase::Row>> TCCDatabase::rows(const std::filesystem::path& database) {
  sqlite3* db = nullptr;
  // Read-only, and the connection never leaves this call, so SQLite's own
  // mutex is not needed.
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle that has to be released.
    sqlite3_close(db);
    return std::nullopt;
  }

  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, accessQuery, -1, &statement, nullptr) != SQLITE_OK) {
    tccLog()->info("TCC's access table isn't as expected: {}", sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return std::nullopt;
  }

  std::vector<Row> rows;
  // An error part-way (a busy or damaged file) ends the rows there; what was
  // read stands.
  while (sqlite3_step(statement) == SQLITE_ROW) {
    auto service = textColumn(statement, 0);
    auto client = textColumn(statement, 1);
    if (!service || !client) continue;
    Row row;
    row.service = std::move(*service);
    row.client = std::move(*client);
    row.clientType = sqlite3_column_int(statement, 2);
    row.authValue = sqlite3_column_int(statement, 3);
    // Keeps a missing date apart from a stored 0, which sqlite3_column_int64 returns for NULL as
    // well.
    if (sqlite3_column_type(statement, 4) != SQLITE_NULL) row.lastModified = sqlite3_column_int64(statement, 4);
    auto target = textColumn(statement, 5);
    if (target && !target->empty() && *target != "UNUSED") row.target = std::move(target);
    rows.push_back(std::move(row));
  }
  // The statement goes first: sqlite3_close refuses while one is still open.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

std::optional<core::PermissionsReading::Read> TCCDatabase::merge(const std::optional<std::vector<Row>>& user,
                                                                 const std::optional<std::vector<Row>>& system) {
  if (!user && !system) return std::nullopt;

  core::PermissionsReading::Read result;
  // A permission is the same one when kind, client and target are; kept as
  // parts, since a client path may itself hold the ":" that joins them in
  // the permission's id text.
  std::set<std::tuple<core::PermissionKind, std::string, std::optional<std::string>>> seen;
  auto take = [&](const std::optional<std::vector<Row>>& rows) {
    if (!rows) return;
    for (const auto& row : *rows) {
      auto kind = core::permissionKind(row.service);
      // Rows with an unknown service, or neither refused (0) nor allowed (2), are left out.
      if (!kind || (row.authValue != 0 && row.authValue != 2)) continue;
      core::AppPermission permission;
      permission.kind = *kind;
      permission.client = row.client;
      permission.clientIsPath = row.clientType == 1;
      permission.allowed = row.authValue == 2;
      if (row.lastModified)
        permission.changed = core::ReferenceClock::fromUnixSeconds(static_cast<double>(*row.lastModified));
      // The target counts for automation alone, so rows of another kind that differ just in target
      // collapse into one.
      if (*kind == core::PermissionKind::automation) permission.target = row.target;
      if (!seen.emplace(permission.kind, permission.client, permission.target).second) continue;
      result.permissions.push_back(std::move(permission));
    }
  };
  // The user's rows go first, so on a duplicate they win: with a user row at 2 and a system row at
  // 0, the permission stays allowed.
  take(user);
  take(system);

  const auto& perUser = core::perUserPermissionKinds;
  if (!user) {
    result.unreadable.assign(perUser.begin(), perUser.end());
  } else if (!system) {
    for (auto kind : core::allCases<core::PermissionKind>())
      if (std::find(perUser.begin(), perUser.end(), kind) == perUser.end()) result.unreadable.push_back(kind);
  }
  return result;
}

std::optional<core::PermissionsReading::Read> TCCDatabase::permissions(const std::filesystem::path& home,
                                                                       const std::filesystem::path& system) {
  auto user = rows(home / userDatabase);
  auto systemRows = rows(system);
  return merge(user, systemRows);
}

}  // namespace ombrelith::privateapis
