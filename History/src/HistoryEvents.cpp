// The event tables beside the figure tiers: alert state and log, agent
// usage, build runs and hour rhythm, time in front, launches, power events,
// network, Wi-Fi, desk, sensors, notifications, notes, accessory batteries
// and the recorded apps.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/NameOrder.h"
#include "HistoryDatabase.h"

namespace ombrelith::history {

namespace {

// The function-local static creates the logger on the first call and hands the same one back
// afterwards, so callers may keep the reference. C++ makes that first initialisation thread-safe.
const std::shared_ptr<spdlog::logger>& eventsLog() {
  static const auto log = core::logger("history", "store");
  return log;
}

using detail::bindAll;
using detail::dateFromUnix;
using detail::unixSeconds;

// SQLite picks a storage type per value, not per column, and a whole number such as 100.0 can come
// back as the integer 100 while 100.5 stays real. Checking the type of the value itself sends each
// to the matching dateFromUnix overload. Used for the event times that are written with
// unixSeconds.
core::Date eventsDateColumn(const SQLite::Column& c) {
  return c.isInteger() ? dateFromUnix(static_cast<std::int64_t>(c.getInt64())) : dateFromUnix(c.getDouble());
}

// Runs one statement that changes rows in a write transaction of its own.
template <class... Values>
void eventsWriteOne(SQLite::Database& db, const char* sql, const Values&... values) {
  // IMMEDIATE takes the write lock when the transaction begins rather than at the first change, so
  // a busy database shows up here, before any work is done. If a later line throws, the destructor
  // rolls back because commit was not reached.
  SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
  SQLite::Statement statement(db, sql);
  // Values are bound by position, so callers must pass them in the order of the question marks in
  // their SQL.
  bindAll(statement, values...);
  statement.exec();
  transaction.commit();
}

// Reads the current row by column position, so a query that uses it must select t, agent, project,
// minutes, cpu, memory in that order, as mergeAgentUsage and agentUsage do. The statement must
// already stand on a row.
core::AgentUsage eventsAgentRow(SQLite::Statement& s) {
  core::AgentUsage row;
  row.start = dateFromUnix(static_cast<std::int64_t>(s.getColumn(0).getInt64()));
  row.agent = s.getColumn(1).getString();
  row.project = s.getColumn(2).getString();
  row.minutes = s.getColumn(3).getInt64();
  row.cpuTotal = s.getColumn(4).getDouble();
  // Counterpart of storedCount in eventsInsertAgentRow; the two conversions must change together
  // or old rows read back differently.
  row.peakMemory = detail::countFromStored(s.getColumn(5).getInt64());
  return row;
}

// Opens no transaction of its own. Both callers loop over many rows inside one transaction, and
// SQLite does not allow a second BEGIN within it.
void eventsInsertAgentRow(SQLite::Database& db, const core::AgentUsage& row) {
  SQLite::Statement insert(
      db, "INSERT OR REPLACE INTO agent_usage (t, agent, project, minutes, cpu, memory) VALUES (?, ?, ?, ?, ?, ?)");
  // The start is cut to whole seconds here, and mergeAgentUsage looks rows up with the same
  // truncatedSeconds, so the two must stay in step for a merge to find its row.
  bindAll(insert, detail::truncatedSeconds(row.start), row.agent, row.project, row.minutes, row.cpuTotal,
          detail::storedCount(row.peakMemory));
  insert.exec();
}

// Shared by builds and tests, which differ only in the kind they pass. The range is half open: a
// run starting exactly at from is included, one starting at to is not, so neighbouring ranges
// never return the same run twice. Only the start counts, so a run may end after to.
std::vector<core::BuildRun> eventsRuns(SQLite::Database& db, core::BuildRun::Kind kind, core::Date from,
                                       core::Date to) {
  SQLite::Statement s(db,
                      "SELECT t, project, endT, tool, cpu, memory, outcome, partial FROM build_run WHERE kind = ? AND "
                      "t >= ? AND t < ? ORDER BY t");
  // The kind is compared as text, so it has to be the same toString form that saveRun stores.
  bindAll(s, core::toString(kind), unixSeconds(from), unixSeconds(to));
  std::vector<core::BuildRun> out;
  while (s.executeStep()) {
    core::BuildRun run;
    run.kind = kind;
    run.start = dateFromUnix(s.getColumn(0).getDouble());
    run.project = s.getColumn(1).getString();
    run.end = dateFromUnix(s.getColumn(2).getDouble());
    run.tool = s.getColumn(3).getString();
    run.averageCPU = s.getColumn(4).getDouble();
    run.peakMemory = detail::countFromStored(s.getColumn(5).getInt64());
    // Two cases leave the outcome unset: a NULL column, and text that fromString does not
    // recognise. The run itself is kept in both.
    if (const auto outcome = detail::optionalText(s.getColumn(6)))
      run.outcome = core::fromString<core::TestOutcome>(*outcome);
    run.isPartial = s.getColumn(7).getInt64() != 0;
    out.push_back(std::move(run));
  }
  return out;
}

// Expects t in column 0 and the encoded sensor set in column 1. saveChanges writes that text with
// encoded(), and fromEncoded is its inverse, so the two formats belong together. Used by
// sensorChanges and latest.
core::SensorChange eventsSensorRow(SQLite::Statement& s) {
  return core::SensorChange::fromEncoded(eventsDateColumn(s.getColumn(0)), s.getColumn(1).getString());
}

}  // namespace

// ---- alert state and log --------------------------------------------------------

std::expected<core::AlertState, core::StoreError> SQLiteHistoryStore::loadState() {
  // Rebuilds both maps of the state from one table. Each row gives a lastFired entry, while
  // levelAtLastAlert gets one only when the level column is not NULL. An empty table yields an
  // empty state, not an error.
  return guarded<core::AlertState>([&] {
    SQLite::Statement s(db_->db, "SELECT appID, rule, lastFired, level FROM alert_state");
    core::AlertState state;
    while (s.executeStep()) {
      const auto ruleText = s.getColumn(1).getString();
      const auto rule = core::fromString<core::AlertRule>(ruleText);
      // A rule name this build cannot parse costs only its own row; the rest of the state still
      // loads. The next saveState clears the table, so the skipped row is then gone for good.
      if (!rule) {
        eventsLog()->info("Skipping alert state for unknown rule {}", ruleText);
        continue;
      }
      const core::AlertKey key{s.getColumn(0).getString(), *rule};
      state.lastFired[key] = dateFromUnix(s.getColumn(2).getDouble());
      if (const auto level = detail::optionalReal(s.getColumn(3))) {
        state.levelAtLastAlert[key] = *level;
      } else {
        // Keeps the two maps in agreement if the same key turns up in more than one row: a later
        // row without a level must not inherit the level of an earlier one.
        state.levelAtLastAlert.erase(key);
      }
    }
    return state;
  });
}

// Replaces the whole table instead of updating single rows, so keys missing from the given state
// disappear and an empty state clears the table. lastFired drives the loop, which means a level
// whose key has no lastFired entry is not stored.
std::expected<void, core::StoreError> SQLiteHistoryStore::saveState(const core::AlertState& state) {
  return guarded<void>([&] {
    // Delete and inserts share one transaction, so a failure halfway brings the old rows back
    // instead of leaving an empty or partial table.
    SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
    db_->db.exec("DELETE FROM alert_state");
    // The reference on the next line points into insertUse, so this object has to stay alive until
    // the last insert has run.
    const auto insertUse = db_->cached("INSERT INTO alert_state (appID, rule, lastFired, level) VALUES (?, ?, ?, ?)");
    auto& insert = *insertUse;
    for (const auto& [key, fired] : state.lastFired) {
      // SQLite refuses to bind new values to a statement that has been stepped and not reset, so
      // the reset has to come before bindAll on every pass.
      insert.reset();
      // Declared inside the loop so that each key starts without a level; otherwise the value of
      // the previous key could be stored for this one.
      std::optional<double> level;
      if (const auto found = state.levelAtLastAlert.find(key); found != state.levelAtLastAlert.end())
        level = found->second;
      bindAll(insert, key.appID, core::toString(key.rule), unixSeconds(fired), level);
      insert.exec();
    }
    transaction.commit();
  });
}

std::expected<std::vector<core::Alert>, core::StoreError> SQLiteHistoryStore::recentAlerts(std::int64_t limit) {
  // SQLite reads a negative LIMIT as no limit at all, so without this check a limit of -1 would
  // return the entire log.
  if (limit <= 0) return std::vector<core::Alert>{};
  return guarded<std::vector<core::Alert>>([&] {
    // The columns are read by number below, so the code depends on the table's own column order:
    // id, rule, five app columns, firedAt, title, body. The rowid settles the order of alerts with
    // the same time. LIMIT applies before unreadable rows are skipped, so the result may hold
    // fewer alerts than asked for even when older ones exist.
    SQLite::Statement s(db_->db, "SELECT * FROM alert_log ORDER BY firedAt DESC, rowid DESC LIMIT ?");
    bindAll(s, limit);
    std::vector<core::Alert> out;
    while (s.executeStep()) {
      const auto idText = s.getColumn(0).getString();
      const auto ruleText = s.getColumn(1).getString();
      const auto id = core::UUID::parse(idText);
      const auto rule = core::fromString<core::AlertRule>(ruleText);
      if (!id || !rule) {
        eventsLog()->info("Skipping alert log row {} with rule {}", idText, ruleText);
        continue;
      }
      core::Alert alert;
      alert.id = *id;
      alert.rule = *rule;
      // The identity takes five columns starting at 2, that is 2 to 6 for id, name, bundle ID,
      // icon key and kind, which is why firedAt is read from column 7.
      alert.app = detail::identityFromColumns(s, 2);
      alert.firedAt = dateFromUnix(s.getColumn(7).getDouble());
      alert.title = s.getColumn(8).getString();
      alert.body = s.getColumn(9).getString();
      out.push_back(std::move(alert));
    }
    return out;
  });
}

// Adds the alert and trims the log in the same transaction, so other connections never see the
// table between the two steps and a failed trim also undoes the insert.
std::expected<void, core::StoreError> SQLiteHistoryStore::recordAlert(const core::Alert& alert) {
  return guarded<void>([&] {
    SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement insert(db_->db,
                             "INSERT OR REPLACE INTO alert_log\n"
                             "    (id, rule, appID, appName, appBundleID, appIconKey, appKind, firedAt, title, body)\n"
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bindAll(insert, alert.id.text(), core::toString(alert.rule), alert.app.id, alert.app.name, alert.app.bundleID,
            alert.app.iconKey, detail::kindText(alert.app.kind), unixSeconds(alert.firedAt), alert.title, alert.body);
    insert.exec();
    // Keeps the newest alertLogLimit rows and deletes the others. The ordering must match the one
    // in recentAlerts, including the rowid tie-break, so that the rows dropped are the ones that
    // would be listed last. An alert older than everything in a full log is removed again at once.
    SQLite::Statement trim(db_->db,
                           "DELETE FROM alert_log WHERE rowid NOT IN\n"
                           "    (SELECT rowid FROM alert_log ORDER BY firedAt DESC, rowid DESC LIMIT ?)");
    bindAll(trim, alertLogLimit);
    trim.exec();
    transaction.commit();
  });
}

// ---- agent usage, builds, hour rhythm --------------------------------------------

std::expected<void, core::StoreError> SQLiteHistoryStore::saveAgentUsage(const std::vector<core::AgentUsage>& rows) {
  if (rows.empty()) return {};
  return guarded<void>([&] {
    SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
    for (const auto& row : rows) eventsInsertAgentRow(db_->db, row);
    transaction.commit();
  });
}

// Reads the stored row for each start, agent and project, combines it with the new one and writes
// the result back. Since the lookup runs inside the same transaction as the inserts, a second row
// in the list with the same three values finds the result of the first and is merged with that.
std::expected<void, core::StoreError> SQLiteHistoryStore::mergeAgentUsage(const std::vector<core::AgentUsage>& rows) {
  if (rows.empty()) return {};
  return guarded<void>([&] {
    // The write lock must be held before the first SELECT. Otherwise another connection could
    // change a row between reading and replacing it, and that change would be lost.
    SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
    for (const auto& row : rows) {
      SQLite::Statement stored(db_->db,
                               "SELECT t, agent, project, minutes, cpu, memory FROM agent_usage WHERE t = ? AND agent "
                               "= ? AND project = ?");
      bindAll(stored, detail::truncatedSeconds(row.start), row.agent, row.project);
      const auto kept = stored.executeStep() ? core::AgentUsage::merging(eventsAgentRow(stored), row) : row;
      // Ends the read before the same table is written. eventsAgentRow has already copied the
      // values out, so kept does not depend on the statement any more.
      stored.reset();
      eventsInsertAgentRow(db_->db, kept);
    }
    transaction.commit();
  });
}

std::expected<std::vector<core::AgentUsage>, core::StoreError> SQLiteHistoryStore::agentUsage(core::Date from,
                                                                                              core::Date to) {
  // The same method runs again on the store that onReader passes in, and its answer is returned if
  // there is one. Without an answer the query runs here on db_. The other range queries below
  // begin the same way, so both paths must take the same arguments.
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.agentUsage(from, to); })) return std::move(*answer);
  return guarded<std::vector<core::AgentUsage>>([&] {
    SQLite::Statement s(db_->db,
                        "SELECT t, agent, project, minutes, cpu, memory FROM agent_usage WHERE t >= ? AND t < ? ORDER "
                        "BY t, agent, project");
    // Stored starts are whole seconds, so the bounds are widened outwards. With from 100.4 the
    // floor of 100 still finds a start of 100.4 that was stored as 100; with to 200.4 the ceiling
    // of 201 still admits the row at 200.
    bindAll(s, detail::floorSeconds(from), detail::ceilSeconds(to));
    std::vector<core::AgentUsage> out;
    while (s.executeStep()) out.push_back(eventsAgentRow(s));
    return out;
  });
}

std::expected<void, core::StoreError> SQLiteHistoryStore::saveRun(const core::BuildRun& run) {
  return guarded<void>([&] {
    // A run without an outcome keeps this empty, and eventsRuns reads a NULL back as no outcome.
    std::optional<std::string_view> outcome;
    if (run.outcome) outcome = core::toString(*run.outcome);
    eventsWriteOne(db_->db,
                   "INSERT OR REPLACE INTO build_run (t, project, endT, tool, cpu, memory, kind, outcome, partial)\n"
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   unixSeconds(run.start), run.project, unixSeconds(run.end), run.tool, run.averageCPU,
                   detail::storedCount(run.peakMemory), core::toString(run.kind), outcome,
                   std::int64_t{run.isPartial ? 1 : 0});
  });
}

std::expected<std::vector<core::BuildRun>, core::StoreError> SQLiteHistoryStore::builds(core::Date from,
                                                                                        core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.builds(from, to); })) return std::move(*answer);
  return guarded<std::vector<core::BuildRun>>(
      [&] { return eventsRuns(db_->db, core::BuildRun::Kind::build, from, to); });
}

std::expected<std::vector<core::BuildRun>, core::StoreError> SQLiteHistoryStore::tests(core::Date from, core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.tests(from, to); })) return std::move(*answer);
  return guarded<std::vector<core::BuildRun>>(
      [&] { return eventsRuns(db_->db, core::BuildRun::Kind::test, from, to); });
}

// Reads the hour table instead of an event table, limited to the rows under wholeMachineKey. Hours
// without a CPU average are left out rather than reported as zero.
std::expected<std::vector<core::HourSample>, core::StoreError> SQLiteHistoryStore::hourSamples(core::Date from,
                                                                                               core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.hourSamples(from, to); })) return std::move(*answer);
  return guarded<std::vector<core::HourSample>>([&] {
    // Dividing by 60.0 gives the covered minutes as a real number: 90 seconds become 1.5, where an
    // integer division would yield 1.
    SQLite::Statement s(db_->db,
                        "SELECT t, cpuAvg, seconds / 60.0 AS covered FROM hour\n"
                        "WHERE app = ? AND t >= ? AND t < ? AND cpuAvg IS NOT NULL\n"
                        "ORDER BY t");
    bindAll(s, detail::wholeMachineKey, detail::truncatedSeconds(from), detail::truncatedSeconds(to));
    std::vector<core::HourSample> out;
    while (s.executeStep())
      out.push_back(core::HourSample{dateFromUnix(static_cast<std::int64_t>(s.getColumn(0).getInt64())),
                                     s.getColumn(1).getDouble(), s.getColumn(2).getDouble()});
    return out;
  });
}

// ---- time in front, launches, power events -----------------------------------------

std::expected<void, core::StoreError> SQLiteHistoryStore::saveSpan(const core::AppIdentity& app, core::Date start,
                                                                   core::Date end) {
  // Empty and reversed spans are dropped without an error. They would otherwise add zero or
  // negative time to the sums in timeByApp and totalTime.
  if (!(end > start)) return {};
  return guarded<void>([&] {
    SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
    // Makes sure the app has a row with a name, since timeByApp and spans join only to named apps.
    // The final WHERE limits the update to rows whose name is still NULL, so an identity that
    // already has a name is not overwritten by the one passed in here.
    SQLite::Statement identity(db_->db,
                               "INSERT INTO app (app_id, name, bundleID, iconKey, kind) VALUES (?, ?, ?, ?, ?)\n"
                               "ON CONFLICT (app_id) DO UPDATE SET\n"
                               "    name = excluded.name, bundleID = excluded.bundleID,\n"
                               "    iconKey = excluded.iconKey, kind = excluded.kind\n"
                               "WHERE app.name IS NULL");
    bindAll(identity, app.id, app.name, app.bundleID, app.iconKey, detail::kindText(app.kind));
    identity.exec();
    SQLite::Statement span(db_->db, "INSERT OR REPLACE INTO focus (start, end, app) VALUES (?, ?, ?)");
    bindAll(span, unixSeconds(start), unixSeconds(end), app.id);
    span.exec();
    transaction.commit();
  });
}

// Sums the front time per app, counting only the part of each span inside the range. With a range
// of 100 to 200, a span from 90 to 130 gives MIN(130, 200) - MAX(90, 100), which is 30. The WHERE
// clause admits every span that overlaps the range, so the difference is always positive. Equal
// totals are ordered by app ID to keep the list steady.
std::expected<std::vector<core::AppTotal>, core::StoreError> SQLiteHistoryStore::timeByApp(core::Date from,
                                                                                           core::Date to,
                                                                                           std::int64_t limit) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.timeByApp(from, to, limit); }))
    return std::move(*answer);
  return guarded<std::vector<core::AppTotal>>([&] {
    SQLite::Statement s(db_->db,
                        "SELECT app.app_id, app.name, app.bundleID, app.iconKey, app.kind,\n"
                        "       SUM(MIN(focus.end, ?) - MAX(focus.start, ?)) AS value\n"
                        "FROM focus JOIN app ON app.app_id = focus.app AND app.name IS NOT NULL\n"
                        "WHERE focus.end > ? AND focus.start < ?\n"
                        "GROUP BY focus.app\n"
                        "ORDER BY value DESC, app.app_id\n"
                        "LIMIT ?");
    const double f = unixSeconds(from);
    const double t = unixSeconds(to);
    // The order follows the question marks: the end clips focus.end, the start clips focus.start,
    // then the start and end select the overlap. A negative limit becomes 0 and returns nothing,
    // because SQLite would take it as unlimited.
    bindAll(s, t, f, f, t, std::max<std::int64_t>(limit, 0));
    std::vector<core::AppTotal> out;
    while (s.executeStep())
      out.push_back(core::AppTotal{detail::identityFromColumns(s, 0), s.getColumn(5).getDouble()});
    return out;
  });
}

// Clips spans as timeByApp does, but without the join to app, so spans of apps that have no name
// count here too. The total can therefore exceed the sum of the listed apps.
std::expected<double, core::StoreError> SQLiteHistoryStore::totalTime(core::Date from, core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.totalTime(from, to); })) return std::move(*answer);
  return guarded<double>([&] {
    // TOTAL returns 0.0 when no row matches, where SUM would return NULL.
    SQLite::Statement s(db_->db, "SELECT TOTAL(MIN(end, ?) - MAX(start, ?)) FROM focus WHERE end > ? AND start < ?");
    const double f = unixSeconds(from);
    const double t = unixSeconds(to);
    bindAll(s, t, f, f, t);
    if (!s.executeStep() || s.getColumn(0).isNull()) return 0.0;
    return s.getColumn(0).getDouble();
  });
}

std::expected<std::optional<core::Date>, core::StoreError> SQLiteHistoryStore::firstStart() {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.firstStart(); })) return std::move(*answer);
  return guarded<std::optional<core::Date>>([&]() -> std::optional<core::Date> {
    SQLite::Statement s(db_->db, "SELECT MIN(start) FROM focus");
    // MIN without GROUP BY yields one row even for an empty table, holding NULL. The NULL check is
    // what tells "nothing recorded" from a real date.
    if (!s.executeStep() || s.getColumn(0).isNull()) return std::nullopt;
    return dateFromUnix(s.getColumn(0).getDouble());
  });
}

// Maps each app ID to the latest end of its spans. There is no join to app, so IDs without a named
// app row appear as well.
std::expected<std::map<std::string, core::Date>, core::StoreError> SQLiteHistoryStore::lastFrontByApp() {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.lastFrontByApp(); })) return std::move(*answer);
  return guarded<std::map<std::string, core::Date>>([&] {
    SQLite::Statement s(db_->db, "SELECT app, MAX(end) AS last FROM focus GROUP BY app");
    std::map<std::string, core::Date> out;
    while (s.executeStep()) out[s.getColumn(0).getString()] = dateFromUnix(s.getColumn(1).getDouble());
    return out;
  });
}

// Returns spans whole, chosen by their start alone. A span running from 90 to 130 is missing for a
// range of 100 to 200 although timeByApp counts 30 seconds of it, and one from 190 to 250 comes
// back with its full end.
std::expected<std::vector<core::FocusStretch>, core::StoreError> SQLiteHistoryStore::spans(core::Date from,
                                                                                           core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.spans(from, to); })) return std::move(*answer);
  return guarded<std::vector<core::FocusStretch>>([&] {
    SQLite::Statement s(db_->db,
                        "SELECT app.app_id, app.name, app.bundleID, app.iconKey, app.kind, focus.start, focus.end\n"
                        "FROM focus JOIN app ON app.app_id = focus.app AND app.name IS NOT NULL\n"
                        "WHERE focus.start >= ? AND focus.start < ?\n"
                        "ORDER BY focus.start");
    bindAll(s, unixSeconds(from), unixSeconds(to));
    std::vector<core::FocusStretch> out;
    while (s.executeStep())
      out.push_back(core::FocusStretch{detail::identityFromColumns(s, 0), dateFromUnix(s.getColumn(5).getDouble()),
                                       dateFromUnix(s.getColumn(6).getDouble())});
    return out;
  });
}

std::expected<void, core::StoreError> SQLiteHistoryStore::saveLaunch(const core::AppLaunch& launch) {
  return guarded<void>([&] {
    eventsWriteOne(db_->db, "INSERT OR REPLACE INTO app_launch (t, app, name, seconds) VALUES (?, ?, ?, ?)",
                   unixSeconds(launch.at), launch.appID, launch.name, launch.seconds);
  });
}

// Half-open range on the launch time, oldest first.
std::expected<std::vector<core::AppLaunch>, core::StoreError> SQLiteHistoryStore::launches(core::Date from,
                                                                                           core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.launches(from, to); })) return std::move(*answer);
  return guarded<std::vector<core::AppLaunch>>([&] {
    SQLite::Statement s(db_->db, "SELECT t, app, name, seconds FROM app_launch WHERE t >= ? AND t < ? ORDER BY t");
    bindAll(s, unixSeconds(from), unixSeconds(to));
    std::vector<core::AppLaunch> out;
    while (s.executeStep()) {
      core::AppLaunch launch;
      launch.at = dateFromUnix(s.getColumn(0).getDouble());
      launch.appID = s.getColumn(1).getString();
      launch.name = s.getColumn(2).getString();
      launch.seconds = s.getColumn(3).getDouble();
      out.push_back(std::move(launch));
    }
    return out;
  });
}

std::expected<void, core::StoreError> SQLiteHistoryStore::savePowerEvent(const core::PowerEvent& event) {
  return guarded<void>([&] {
    eventsWriteOne(db_->db, "INSERT OR REPLACE INTO power_event (t, kind, reason) VALUES (?, ?, ?)",
                   unixSeconds(event.at), core::toString(event.kind), event.reason);
  });
}

// Looks back from the current time given by now_() and has no upper bound. At least one day is
// covered, so 0 and negative values act like 1; 7 days give 604,800 seconds.
std::expected<std::vector<core::PowerEvent>, core::StoreError> SQLiteHistoryStore::powerEvents(std::int64_t days) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.powerEvents(days); })) return std::move(*answer);
  return guarded<std::vector<core::PowerEvent>>([&] {
    // The product is formed in floating point, so a huge day count only reaches far into the past
    // instead of overflowing an integer.
    const double span = static_cast<double>(std::max<std::int64_t>(days, 1)) * 86'400.0;
    SQLite::Statement s(db_->db, "SELECT t, kind, reason FROM power_event WHERE t >= ? ORDER BY t");
    bindAll(s, unixSeconds(now_()) - span);
    std::vector<core::PowerEvent> out;
    while (s.executeStep()) {
      const auto kind = core::fromString<core::PowerEvent::Kind>(s.getColumn(1).getString());
      // Events of a kind that cannot be parsed are left out silently; networkChanges instead turns
      // such a kind into other.
      if (!kind) continue;
      out.push_back(
          core::PowerEvent{dateFromUnix(s.getColumn(0).getDouble()), *kind, detail::optionalText(s.getColumn(2))});
    }
    return out;
  });
}

// ---- network, Wi-Fi, desk, sensors, notifications, notes ----------------------------

std::expected<void, core::StoreError> SQLiteHistoryStore::saveChange(const core::NetworkChange& change) {
  return guarded<void>([&] {
    eventsWriteOne(db_->db, "INSERT OR REPLACE INTO network_change (t, kind, interface) VALUES (?, ?, ?)",
                   unixSeconds(change.at), core::toString(change.kind), change.interface);
  });
}

// Returns the changes inside the range plus the last one before it, so the caller knows which
// network was in use at from. With changes at 50, 120 and 180 and a range of 100 to 200, the
// subquery yields 50 and all three come back. If nothing precedes from, COALESCE starts at 0.
std::expected<std::vector<core::NetworkChange>, core::StoreError> SQLiteHistoryStore::networkChanges(core::Date from,
                                                                                                     core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.networkChanges(from, to); }))
    return std::move(*answer);
  return guarded<std::vector<core::NetworkChange>>([&] {
    SQLite::Statement s(db_->db,
                        "SELECT t, kind, interface FROM network_change WHERE t < ? AND t >= (\n"
                        "    SELECT COALESCE(MAX(t), 0) FROM network_change WHERE t < ?\n"
                        ") ORDER BY t");
    // The end comes first because the outer condition precedes the subquery in the SQL text;
    // swapping the two would select the wrong range.
    bindAll(s, unixSeconds(to), unixSeconds(from));
    std::vector<core::NetworkChange> out;
    while (s.executeStep())
      out.push_back(core::NetworkChange{
          eventsDateColumn(s.getColumn(0)),
          core::fromString<core::NetworkKind>(s.getColumn(1).getString()).value_or(core::NetworkKind::other),
          detail::optionalText(s.getColumn(2))});
    return out;
  });
}

std::expected<void, core::StoreError> SQLiteHistoryStore::saveWiFiMinute(const core::WiFiReading& reading) {
  return guarded<void>([&] {
    // Integer division rounds down to the start of the minute: 1000 / 60 * 60 is 960. Readings
    // from the same minute thus get the same t.
    const std::int64_t minute = detail::truncatedSeconds(reading.at) / 60 * 60;
    eventsWriteOne(db_->db, "INSERT OR REPLACE INTO wifi_minute (t, rssi, noise, rate, channel) VALUES (?, ?, ?, ?, ?)",
                   minute, reading.rssi, reading.noise, reading.transmitRate, reading.channel);
  });
}

std::expected<std::vector<core::WiFiReading>, core::StoreError> SQLiteHistoryStore::wifiMinutes(core::Date from,
                                                                                                core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.wifiMinutes(from, to); })) return std::move(*answer);
  return guarded<std::vector<core::WiFiReading>>([&] {
    SQLite::Statement s(db_->db,
                        "SELECT t, rssi, noise, rate, channel FROM wifi_minute WHERE t >= ? AND t < ? ORDER BY t");
    // Rows carry the start of their minute, so a range beginning inside a minute misses that
    // minute's row: from 1000 does not find the reading stored at 960.
    bindAll(s, detail::truncatedSeconds(from), detail::truncatedSeconds(to));
    std::vector<core::WiFiReading> out;
    while (s.executeStep()) {
      core::WiFiReading reading;
      reading.at = dateFromUnix(static_cast<std::int64_t>(s.getColumn(0).getInt64()));
      reading.rssi = s.getColumn(1).getInt64();
      reading.noise = s.getColumn(2).getInt64();
      reading.transmitRate = s.getColumn(3).getDouble();
      reading.channel = detail::optionalInteger(s.getColumn(4));
      out.push_back(reading);
    }
    return out;
  });
}

std::expected<void, core::StoreError> SQLiteHistoryStore::saveDeskSample(const core::DeskSample& sample) {
  return guarded<void>([&] {
    // The lid has three states: closed is 1, open is 0, and unknown stays empty. deskSamples keeps
    // them apart by setting lidClosed only when the column has a value.
    std::optional<std::int64_t> lid;
    if (sample.lidClosed) lid = *sample.lidClosed ? 1 : 0;
    eventsWriteOne(
        db_->db, "INSERT OR REPLACE INTO desk_sample (t, displays, width, height, lid) VALUES (?, ?, ?, ?, ?)",
        detail::truncatedSeconds(sample.at), sample.externalDisplays, sample.largestWidth, sample.largestHeight, lid);
  });
}

std::expected<std::vector<core::DeskSample>, core::StoreError> SQLiteHistoryStore::deskSamples(core::Date from,
                                                                                               core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.deskSamples(from, to); })) return std::move(*answer);
  return guarded<std::vector<core::DeskSample>>([&] {
    SQLite::Statement s(db_->db,
                        "SELECT t, displays, width, height, lid FROM desk_sample WHERE t >= ? AND t < ? ORDER BY t");
    bindAll(s, detail::truncatedSeconds(from), detail::truncatedSeconds(to));
    std::vector<core::DeskSample> out;
    while (s.executeStep()) {
      core::DeskSample sample;
      sample.at = dateFromUnix(static_cast<std::int64_t>(s.getColumn(0).getInt64()));
      sample.externalDisplays = s.getColumn(1).getInt64();
      sample.largestWidth = s.getColumn(2).getInt64();
      sample.largestHeight = s.getColumn(3).getInt64();
      if (const auto lid = detail::optionalInteger(s.getColumn(4))) sample.lidClosed = *lid != 0;
      out.push_back(sample);
    }
    return out;
  });
}

// One prepared statement serves the whole list, reset before each new set of values. Either all
// changes are stored or, if one insert fails, none of them.
std::expected<void, core::StoreError> SQLiteHistoryStore::saveChanges(const std::vector<core::SensorChange>& changes) {
  if (changes.empty()) return {};
  return guarded<void>([&] {
    SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement insert(db_->db, "INSERT OR REPLACE INTO sensor_change (t, active) VALUES (?, ?)");
    for (const auto& change : changes) {
      insert.reset();
      bindAll(insert, unixSeconds(change.at), change.encoded());
      insert.exec();
    }
    transaction.commit();
  });
}

// Works like networkChanges: the last change before from is included, so the sensors active at the
// start of the range are known. The first entry may therefore be dated earlier than from.
std::expected<std::vector<core::SensorChange>, core::StoreError> SQLiteHistoryStore::sensorChanges(core::Date from,
                                                                                                   core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.sensorChanges(from, to); }))
    return std::move(*answer);
  return guarded<std::vector<core::SensorChange>>([&] {
    SQLite::Statement s(db_->db,
                        "SELECT t, active FROM sensor_change WHERE t < ? AND t >= (\n"
                        "    SELECT COALESCE(MAX(t), 0) FROM sensor_change WHERE t < ?\n"
                        ") ORDER BY t");
    bindAll(s, unixSeconds(to), unixSeconds(from));
    std::vector<core::SensorChange> out;
    while (s.executeStep()) out.push_back(eventsSensorRow(s));
    return out;
  });
}

// Gives the newest stored sensor change regardless of age, or no value when the table is empty.
std::expected<std::optional<core::SensorChange>, core::StoreError> SQLiteHistoryStore::latest() {
  return guarded<std::optional<core::SensorChange>>([&]() -> std::optional<core::SensorChange> {
    SQLite::Statement s(db_->db, "SELECT t, active FROM sensor_change ORDER BY t DESC LIMIT 1");
    if (!s.executeStep()) return std::nullopt;
    return eventsSensorRow(s);
  });
}

std::expected<void, core::StoreError> SQLiteHistoryStore::saveEvents(
    const std::vector<core::NotificationEvent>& events) {
  if (events.empty()) return {};
  return guarded<void>([&] {
    SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
    // IGNORE leaves an already stored row alone when the new one breaks a uniqueness rule, and the
    // loop goes on, so passing the same events again is not treated as a failure.
    SQLite::Statement insert(db_->db, "INSERT OR IGNORE INTO notification_event (t, app) VALUES (?, ?)");
    for (const auto& event : events) {
      insert.reset();
      bindAll(insert, unixSeconds(event.at), event.app);
      insert.exec();
    }
    transaction.commit();
  });
}

std::expected<std::vector<core::NotificationEvent>, core::StoreError> SQLiteHistoryStore::events(core::Date from,
                                                                                                 core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.events(from, to); })) return std::move(*answer);
  return guarded<std::vector<core::NotificationEvent>>([&] {
    SQLite::Statement s(db_->db, "SELECT t, app FROM notification_event WHERE t >= ? AND t < ? ORDER BY t");
    bindAll(s, unixSeconds(from), unixSeconds(to));
    std::vector<core::NotificationEvent> out;
    while (s.executeStep())
      out.push_back(core::NotificationEvent{eventsDateColumn(s.getColumn(0)), s.getColumn(1).getString()});
    return out;
  });
}

// The range runs from the oldest to the newest stored notification, and a single event gives the
// same time twice. On an empty table both aggregates are NULL and no span is returned.
std::expected<std::optional<core::NotificationHistoryStore::RecordedSpan>, core::StoreError>
SQLiteHistoryStore::recordedSpan() {
  return guarded<std::optional<RecordedSpan>>([&]() -> std::optional<RecordedSpan> {
    SQLite::Statement s(db_->db, "SELECT MIN(t) AS first, MAX(t) AS last FROM notification_event");
    if (!s.executeStep() || s.getColumn(0).isNull() || s.getColumn(1).isNull()) return std::nullopt;
    return RecordedSpan{eventsDateColumn(s.getColumn(0)), eventsDateColumn(s.getColumn(1))};
  });
}

std::expected<void, core::StoreError> SQLiteHistoryStore::save(const core::HistoryNote& note) {
  return guarded<void>([&] {
    eventsWriteOne(db_->db, "INSERT OR REPLACE INTO note (id, t, text) VALUES (?, ?, ?)", note.id.text(),
                   detail::truncatedSeconds(note.at), note.text);
  });
}

// Deleting an ID that is not stored changes no row and still counts as success.
std::expected<void, core::StoreError> SQLiteHistoryStore::remove(const core::UUID& id) {
  return guarded<void>([&] { eventsWriteOne(db_->db, "DELETE FROM note WHERE id = ?", id.text()); });
}

// Both bounds are truncated like the stored times, so a note saved at 100.7 and stored as 100 is
// found with from 100.7. The end stays exclusive.
std::expected<std::vector<core::HistoryNote>, core::StoreError> SQLiteHistoryStore::notes(core::Date from,
                                                                                          core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.notes(from, to); })) return std::move(*answer);
  return guarded<std::vector<core::HistoryNote>>([&] {
    SQLite::Statement s(db_->db, "SELECT id, t, text FROM note WHERE t >= ? AND t < ? ORDER BY t");
    bindAll(s, detail::truncatedSeconds(from), detail::truncatedSeconds(to));
    std::vector<core::HistoryNote> out;
    while (s.executeStep()) {
      const auto id = core::UUID::parse(s.getColumn(0).getString());
      // A row whose ID cannot be parsed is skipped, since without an ID the caller could not
      // change or remove the note.
      if (!id) continue;
      // tidy runs on reading, while save stores the text as it was given, so the returned text can
      // differ from the stored one.
      out.push_back(core::HistoryNote{*id, dateFromUnix(static_cast<std::int64_t>(s.getColumn(1).getInt64())),
                                      core::HistoryNote::tidy(s.getColumn(2).getString())});
    }
    return out;
  });
}

// ---- accessory batteries ---------------------------------------------------------------

std::expected<void, core::StoreError> SQLiteHistoryStore::saveDeviceBatteries(
    const std::vector<core::PeripheralBattery>& readings, core::Date at) {
  return guarded<void>([&] {
    const std::int64_t t = detail::floorSeconds(at);
    // The pointers refer into readings, which outlives this block, so nothing is copied while
    // choosing.
    std::vector<const core::PeripheralBattery*> chosen;
    for (const auto& battery : readings) {
      const auto last = lastDeviceReading_.find(battery.id);
      // A NaN level compares false everywhere, so it is written only as a
      // new device or once an hour, never on every reading.
      if (last == lastDeviceReading_.end() || std::abs(battery.percent - last->second.percent) >= 1 ||
          detail::minusSaturating(t, last->second.at) > 3599)
        chosen.push_back(&battery);
    }
    // Most calls may bring nothing new, and leaving here avoids taking the write lock for them.
    if (chosen.empty()) return;
    SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement insert(
        db_->db, "INSERT OR REPLACE INTO device_battery (device, t, name, kind, percent) VALUES (?, ?, ?, ?, ?)");
    for (const auto* battery : chosen) {
      insert.reset();
      bindAll(insert, battery->id, t, battery->name, core::toString(battery->kind), battery->percent);
      insert.exec();
    }
    transaction.commit();
    // Remembered only after the commit. If the write fails, the map still holds the older
    // readings, so the next call can choose these devices again.
    for (const auto* battery : chosen) lastDeviceReading_[battery->id] = DeviceReading{battery->percent, t};
  });
}

// Builds one history per device from the last days, at least one, with its points in time order.
std::expected<std::vector<core::DeviceBatteryHistory>, core::StoreError> SQLiteHistoryStore::deviceBatteries(
    std::int64_t days) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.deviceBatteries(days); })) return std::move(*answer);
  return guarded<std::vector<core::DeviceBatteryHistory>>([&] {
    std::int64_t span = 0;
    // On overflow the span becomes the largest integer, and the saturating subtraction below then
    // keeps the lower bound from wrapping around to a future time.
    if (__builtin_mul_overflow(std::max<std::int64_t>(days, 1), std::int64_t{86'400}, &span))
      span = std::numeric_limits<std::int64_t>::max();
    SQLite::Statement s(db_->db,
                        "SELECT device, t, name, kind, percent FROM device_battery WHERE t >= ? ORDER BY device, t");
    bindAll(s, detail::minusSaturating(nowSeconds(), span));
    std::vector<core::DeviceBatteryHistory> out;
    while (s.executeStep()) {
      const auto device = s.getColumn(0).getString();
      const core::DeviceBatteryPoint point{dateFromUnix(static_cast<std::int64_t>(s.getColumn(1).getInt64())),
                                           s.getColumn(4).getDouble()};
      // The query sorts by device first, so the rows of one device are adjacent and comparing with
      // the last history is enough to detect a new one. Without that ordering a device could
      // appear several times in the result.
      if (out.empty() || out.back().id != device) out.push_back(core::DeviceBatteryHistory{.id = device});
      auto& history = out.back();
      // Name and kind are overwritten by every row. Rows come oldest first, so a renamed accessory
      // ends up with its newest name for all points.
      history.name = s.getColumn(2).getString();
      history.kind = core::fromString<core::PeripheralBattery::Kind>(s.getColumn(3).getString())
                         .value_or(core::PeripheralBattery::Kind::other);
      history.points.push_back(point);
    }
    // The rows came ordered by device ID, but the result is ordered by name. The stable sort keeps
    // devices whose names compare equal in ID order, so two accessories with the same name do not
    // change places between calls.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return core::compareNamesIgnoringCase(a.name, b.name) < 0; });
    return out;
  });
}

// ---- recorded apps ---------------------------------------------------------------------

std::expected<std::vector<core::RecordedApp>, core::StoreError> SQLiteHistoryStore::recordedApps() {
  return guarded<std::vector<core::RecordedApp>>([&] {
    SQLite::Statement s(db_->db, "SELECT name, bundleID, kind FROM app WHERE bundleID IS NOT NULL AND bundleID != ''");
    std::vector<core::RecordedApp> out;
    while (s.executeStep())
      out.push_back(core::RecordedApp{s.getColumn(0).getString(), s.getColumn(1).getString(),
                                      s.getColumn(2).getString() == "app"});
    return out;
  });
}

}  // namespace ombrelith::history
